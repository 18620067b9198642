#include "JsonStream.h"

#include <QIODevice>

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace backtrail::engine {

namespace {

// Bytes read at a time: large enough that a read costs little per byte,
// small enough that a merge holds little besides its answer.
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

// The bytes that begin a string, or open or close an object or array.
constexpr std::array<bool, 256> kOpensOrCloses = [] {
    std::array<bool, 256> table {};
    for (const char c : {'"', '{', '}', '[', ']'})
        table[std::uint8_t(c)] = true;
    return table;
}();

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool readHex4(std::string_view text, std::size_t at, char32_t& unit)
{
    if (at + 4 > text.size())
        return false;
    unit = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const int digit = hexValue(text[at + k]);
        if (digit < 0)
            return false;
        unit = unit << 4 | char32_t(digit);
    }
    return true;
}

// Walks a JSON string's escaped text: `run(bytes)` gets each stretch of
// plain (UTF-8) bytes, `unit(u)` each escaped character, a lone surrogate
// as itself. False at a bad escape or an unescaped quote.
template<class Run, class Unit> bool walkString(std::string_view text, Run&& run, Unit&& unit)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const void* found = std::memchr(text.data() + i, '\\', text.size() - i);
        const std::size_t slash = found ? std::size_t(static_cast<const char*>(found) - text.data()) : text.size();
        run(text.substr(i, slash - i));
        if (slash == text.size())
            break;
        if (slash + 1 >= text.size())
            return false;
        i = slash + 2;
        switch (text[slash + 1]) {
        case '"':
            unit(U'"');
            break;
        case '\\':
            unit(U'\\');
            break;
        case '/':
            unit(U'/');
            break;
        case 'b':
            unit(U'\b');
            break;
        case 'f':
            unit(U'\f');
            break;
        case 'n':
            unit(U'\n');
            break;
        case 'r':
            unit(U'\r');
            break;
        case 't':
            unit(U'\t');
            break;
        case 'u': {
            char32_t code = 0;
            if (!readHex4(text, i, code))
                return false;
            i += 4;
            // A high surrogate and the low one after it are one character.
            char32_t low = 0;
            if (code >= 0xD800 && code <= 0xDBFF && i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u'
                && readHex4(text, i + 2, low) && low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            unit(code);
            break;
        }
        default:
            // Another ASCII character escaped stands for itself, as Qt's JSON reads it.
            if (std::uint8_t(text[slash + 1]) >= 0x80)
                return false;
            unit(char32_t(text[slash + 1]));
        }
    }
    return true;
}

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

bool DecodeJsonString(std::string_view escaped, std::string& bytes)
{
    bytes.clear();
    return walkString(
        escaped, [&](std::string_view plain) { bytes.append(plain); },
        [&](char32_t code) {
            if (code >= 0xDC80 && code <= 0xDCFF)
                bytes += char(code - 0xDC00); // a byte of the log that was no UTF-8
            else if (code >= 0xD800 && code <= 0xDFFF)
                bytes += '?'; // what Qt makes of any other lone surrogate
            else
                appendUtf8(bytes, code);
        });
}

bool DecodeJsonString(std::string_view escaped, QString& text)
{
    text.clear();
    return walkString(
        escaped, [&](std::string_view plain) { text += QString::fromUtf8(plain.data(), qsizetype(plain.size())); },
        [&](char32_t code) {
            if (code >= 0x10000) {
                text += QChar(char16_t(0xD800 + ((code - 0x10000) >> 10)));
                text += QChar(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
            } else {
                text += QChar(char16_t(code));
            }
        });
}

JsonStream::JsonStream(QIODevice& from)
    : device(from)
{
}

bool JsonStream::fail(const char* what)
{
    if (problem.isEmpty())
        problem = QString::fromLatin1(what);
    return false;
}

bool JsonStream::fill()
{
    if (atEnd)
        return false;
    // What is kept moves to the front; the block read follows it.
    if (keep > 0) {
        std::memmove(buffer.data(), buffer.data() + keep, end - keep);
        end -= keep;
        at -= keep;
        keep = 0;
    }
    const std::size_t room = std::max(kBlockBytes, end);
    if (buffer.size() < end + room + simdjson::SIMDJSON_PADDING)
        buffer.resize(end + room + simdjson::SIMDJSON_PADDING);
    const qint64 got = device.read(buffer.data() + end, qint64(room));
    if (got <= 0) {
        atEnd = true;
        if (got < 0)
            problem = device.errorString();
        return false;
    }
    end += std::size_t(got);
    return true;
}

bool JsonStream::skipSpace()
{
    for (;;) {
        while (at < end && isSpace(buffer[at]))
            ++at;
        if (at < end)
            return true;
        keep = at;
        if (!fill())
            return false;
    }
}

// Finds where the value at `at` ends (one past its last byte), reading on as
// needed; `keep` holds the value's start meanwhile.
bool JsonStream::valueEnd(std::size_t& valueEndAt)
{
    keep = at;
    std::size_t i = at;
    std::size_t j = 0;
    int depth = 0;
    // Reads on; the bytes kept move to the front, and with them the places looked at.
    auto more = [&]() {
        const std::size_t shift = keep;
        if (!fill())
            return false;
        i -= shift;
        j -= std::min(j, shift);
        return true;
    };
    for (;;) {
        if (i == end && !more()) {
            // A number, true, false or null at the very end of the text.
            if (depth == 0 && i > at && buffer[at] != '"')
                break;
            return fail("the text ends within a value");
        }
        // Within an object or array only quotes and brackets matter: the
        // bytes between them are passed over a run at a time.
        if (depth > 0 && !kOpensOrCloses[std::uint8_t(buffer[i])]) {
            while (i < end && !kOpensOrCloses[std::uint8_t(buffer[i])])
                ++i;
            continue;
        }
        const char c = buffer[i];
        if (c == '"') {
            // The string's end: the next quote not escaped.
            for (j = i + 1;;) {
                const void* quote = j < end ? std::memchr(buffer.data() + j, '"', end - j) : nullptr;
                if (!quote) {
                    j = end;
                    if (!more())
                        return fail("the text ends within a string");
                    continue;
                }
                const std::size_t q = std::size_t(static_cast<const char*>(quote) - buffer.data());
                std::size_t slashes = 0;
                while (q - slashes > i + 1 && buffer[q - slashes - 1] == '\\')
                    ++slashes;
                if (slashes % 2 == 0) {
                    i = q + 1;
                    break;
                }
                j = q + 1;
            }
            if (depth == 0)
                break;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) // a number or a word ends here
                break;
            if (--depth == 0) {
                ++i;
                break;
            }
        } else if (depth == 0 && (c == ',' || c == ':' || isSpace(c))) {
            break;
        }
        ++i;
    }
    if (i == at)
        return fail("a value is missing");
    valueEndAt = i;
    return true;
}

bool JsonStream::forEachMember(const std::function<bool(std::string_view key)>& member)
{
    if (!skipSpace())
        return fail("the text is empty");
    // A byte order mark before the text is no part of it.
    if (buffer.compare(at, 3, "\xEF\xBB\xBF") == 0) {
        at += 3;
        if (!skipSpace())
            return fail("the text is empty");
    }
    if (buffer[at] != '{')
        return fail("the results are no JSON object");
    ++at;
    bool first = true;
    std::string escaped;
    std::string key;
    for (;;) {
        if (!skipSpace())
            return fail("the text ends within its object");
        if (buffer[at] == '}' && first) {
            ++at;
            break;
        }
        if (buffer[at] != '"')
            return fail("a member without its name");
        std::size_t keyEnd = 0;
        if (!valueEnd(keyEnd))
            return false;
        escaped.assign(buffer, at + 1, keyEnd - at - 2);
        at = keyEnd;
        if (!simdjson::validate_utf8(escaped.data(), escaped.size()) || !DecodeJsonString(escaped, key))
            return fail("a member's name is no string");
        if (!skipSpace() || buffer[at] != ':')
            return fail("a member's name without a colon");
        ++at;
        if (!skipSpace())
            return fail("a member without its value");
        if (!member(key))
            return false;
        first = false;
        if (!skipSpace())
            return fail("the text ends within its object");
        if (buffer[at] == ',') {
            ++at;
            continue;
        }
        if (buffer[at] != '}')
            return fail("a member not followed by a comma");
        ++at;
        break;
    }
    // Nothing but white space may follow.
    if (skipSpace())
        return fail("garbage at the end of the text");
    return problem.isEmpty();
}

bool JsonStream::value(std::string_view& text)
{
    std::size_t valueEndAt = 0;
    if (!skipSpace() || !valueEnd(valueEndAt))
        return fail("a member without its value");
    text = std::string_view(buffer.data() + at, valueEndAt - at);
    at = valueEndAt;
    return true;
}

bool JsonStream::elements(const std::function<bool(std::string_view text)>& element, bool& isArray)
{
    if (!skipSpace())
        return fail("a member without its value");
    isArray = buffer[at] == '[';
    if (!isArray) {
        std::string_view skipped;
        return value(skipped);
    }
    ++at;
    bool first = true;
    for (;;) {
        if (!skipSpace())
            return fail("the text ends within an array");
        if (buffer[at] == ']' && first) {
            ++at;
            return true;
        }
        std::size_t valueEndAt = 0;
        if (!valueEnd(valueEndAt))
            return false;
        if (!element(std::string_view(buffer.data() + at, valueEndAt - at)))
            return false;
        at = valueEndAt;
        first = false;
        if (!skipSpace())
            return fail("the text ends within an array");
        if (buffer[at] == ',') {
            ++at;
            continue;
        }
        if (buffer[at] != ']')
            return fail("an array's element not followed by a comma");
        ++at;
        return true;
    }
}

} // namespace backtrail::engine
