#pragma once

// Random results for the tests of saved results: a model of what a scan can
// have found, with texts of every kind a log holds, and plain writers of its
// JSON in both versions.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace backtrail::testing {

// Results as a scan could have written them: what the text writers below
// turn into JSON of version 1 or 2.
struct Model
{
    struct Item
    {
        std::string text; // a landing page's path, or a day's date
        std::uint32_t clicks = 0;
    };
    struct Row
    {
        std::string type, referrer, landing, ext, firstSeen, lastSeen, sourceKind, source;
        std::uint32_t clicks = 1;
        bool bot = false;
        std::vector<Item> landings, days;
    };
    bool dupes = true, details = false, types = true, https = true, crawlers = false, spam = false;
    std::string domain, since, until, logFormat = "auto";
    std::int64_t filesDone = 1, lines = 0, links = 0, hiddenCrawler = 0, hiddenSpam = 0, outside = 0;
    std::vector<Row> rows;
    std::vector<std::pair<std::string, std::string>> unreadable;
};

// Bytes a log can hold in a referrer or a path: plain text, the JSON's own
// quote and backslash, control characters, UTF-8 of all lengths, and bytes
// that are no UTF-8.
inline std::string hostile(std::mt19937& random)
{
    static const char* const pieces[] = {"a",
                                         "http://x.example/",
                                         "\"",
                                         "\\",
                                         "\n",
                                         "\t",
                                         "\x01",
                                         "\x1f",
                                         "\x7f",
                                         "/",
                                         "é",
                                         "€",
                                         "😀",
                                         "\x80",
                                         "\xff",
                                         "\xc3",
                                         "\xed\xa0\x80",
                                         " ",
                                         "</",
                                         "\\u0041"};
    std::string text;
    for (int n = int(random() % 8); n > 0; --n)
        text += pieces[random() % std::size(pieces)];
    return text;
}

// The length of the UTF-8 sequence at `p` (0 when it is none, or a surrogate's).
inline std::size_t utf8Length(std::string_view text, std::size_t p)
{
    const auto byte = [&](std::size_t k) { return k < text.size() ? unsigned(std::uint8_t(text[k])) : 0U; };
    const unsigned c = byte(p);
    const auto follows = [&](std::size_t n) {
        for (std::size_t k = 1; k < n; ++k)
            if ((byte(p + k) & 0xC0) != 0x80)
                return false;
        return true;
    };
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c < 0xE0 && follows(2))
        return 2;
    if (c >= 0xE0 && c < 0xF0 && follows(3) && !(c == 0xE0 && byte(p + 1) < 0xA0)
        && !(c == 0xED && byte(p + 1) >= 0xA0))
        return 3;
    if (c >= 0xF0 && c < 0xF5 && follows(4) && !(c == 0xF0 && byte(p + 1) < 0x90)
        && !(c == 0xF4 && byte(p + 1) >= 0x90))
        return 4;
    return 0;
}

// A JSON string of the bytes, each character written one of the ways JSON
// allows at random; a byte that is no UTF-8 as the lone surrogate standing for it.
inline std::string jsonString(std::string_view bytes, std::mt19937& random, bool loneSurrogate = false)
{
    // Each hex digit in either letter case. (The digit is taken apart from the
    // choice of case: the undefined-behaviour sanitizer of GCC 12 computed the shift wrongly when both
    // stood in one expression.)
    auto unit = [&](std::string& out, std::uint32_t u) {
        static constexpr char kLower[] = "0123456789abcdef";
        static constexpr char kUpper[] = "0123456789ABCDEF";
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            const std::uint32_t digit = (u >> shift) & 0xF;
            out += random() % 2 ? kLower[digit] : kUpper[digit];
        }
    };
    std::string out = "\"";
    for (std::size_t p = 0; p < bytes.size();) {
        const std::size_t n = utf8Length(bytes, p);
        const auto c = std::uint8_t(bytes[p]);
        if (n == 0) {
            unit(out, 0xDC00 + c);
            ++p;
            continue;
        }
        std::uint32_t code = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < n; ++k)
            code = code << 6 | (std::uint8_t(bytes[p + k]) & 0x3F);
        const bool mustEscape = code < 0x20 || code == '"' || code == '\\';
        if (mustEscape && random() % 2 && (code == '"' || code == '\\' || code == '\n' || code == '\t')) {
            out += '\\';
            out += code == '\n' ? 'n' : code == '\t' ? 't' : char(code);
        } else if (mustEscape || random() % 4 == 0) {
            if (code >= 0x10000) {
                unit(out, 0xD800 + ((code - 0x10000) >> 10));
                unit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                unit(out, code);
            }
        } else {
            out.append(bytes.substr(p, n));
        }
        p += n;
    }
    // Now and then a lone surrogate that stands for no byte (Qt's UTF-8 writes it as "?").
    if (loneSurrogate && random() % 16 == 0)
        unit(out, random() % 2 ? 0xD801 : 0xDC05);
    return out + '"';
}

// Writes the model as JSON of version 1 (clicks as seven digits) or 2 (a
// format name and version first, clicks as numbers), with its members and
// white space in an order of the random's choosing.
inline std::string writePlain(const Model& m, int version, std::mt19937& random)
{
    const bool shuffled = random() % 4 == 0;
    const std::string gap = random() % 2 ? "\n  " : "";
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    auto str = [&](std::string_view text) { return jsonString(text, random); };
    // A text of the log's, where anything may stand.
    auto any = [&](std::string_view text) { return jsonString(text, random, true); };
    std::vector<std::string> members;
    if (version == 2)
        members = {"\"format\": \"backtrail-results\"", "\"version\": 2"};
    members.push_back("\"settings\": {\"domain\": " + str(m.domain) + ", \"dupes\": " + flag(m.dupes) + ", \"types\": "
                      + flag(m.types) + ", \"https\": " + flag(m.https) + ", \"hide_crawlers\": " + flag(m.crawlers)
                      + ", \"hide_spam\": " + flag(m.spam) + ", \"since\": " + str(m.since)
                      + ", \"until\": " + str(m.until) + ", \"log_format\": " + str(m.logFormat)
                      + ", \"details\": " + flag(m.details) + ", \"by_site\": false, \"by_source\": false}");
    members.push_back("\"stopped\": false");
    const std::pair<const char*, std::int64_t> counters[] = {{"files_done", m.filesDone},
                                                             {"lines_scanned", m.lines},
                                                             {"links_found", m.links},
                                                             {"hidden_crawler_lines", m.hiddenCrawler},
                                                             {"hidden_spam_lines", m.hiddenSpam},
                                                             {"lines_outside_range", m.outside}};
    for (const auto& [name, value] : counters)
        members.push_back("\"" + std::string(name) + "\": " + std::to_string(value));
    members.push_back("\"status\": " + any(hostile(random)));
    std::string rows = "\"rows\": [";
    for (std::size_t i = 0; i < m.rows.size(); ++i) {
        const Model::Row& r = m.rows[i];
        std::string clicks;
        if (version == 2)
            clicks = std::to_string(r.clicks);
        else if (m.dupes)
            clicks = "\"" + std::string(7 - std::min<std::size_t>(7, std::to_string(r.clicks).size()), '0')
                + std::to_string(r.clicks) + "\"";
        else
            clicks = "\"\"";
        std::vector<std::string> fields = {"\"type\": " + any(r.type),
                                           "\"clicks\": " + clicks,
                                           "\"referrer\": " + any(r.referrer),
                                           "\"landing\": " + any(r.landing),
                                           "\"first_seen\": " + str(r.firstSeen),
                                           "\"last_seen\": " + str(r.lastSeen),
                                           "\"bot\": " + flag(r.bot),
                                           "\"ext\": " + str(r.ext)};
        if (!r.sourceKind.empty()) {
            fields.push_back("\"source_kind\": " + str(r.sourceKind));
            fields.push_back("\"source\": " + str(r.source));
            fields.push_back("\"keyword\": " + any(hostile(random)));
        }
        if (m.details) {
            for (const auto* list : {&r.landings, &r.days}) {
                std::string items = list == &r.landings ? "\"landings\": [" : "\"days\": [";
                for (std::size_t k = 0; k < list->size(); ++k)
                    items += std::string(k ? ", " : "") + (list == &r.landings ? "{\"path\": " : "{\"date\": ")
                        + str((*list)[k].text) + ", \"clicks\": " + std::to_string((*list)[k].clicks) + "}";
                fields.push_back(items + "]");
            }
        }
        if (shuffled)
            std::shuffle(fields.begin(), fields.end(), random);
        rows += (i ? ",\n    {" : "\n    {");
        for (std::size_t k = 0; k < fields.size(); ++k)
            rows += (k ? ", " : "") + fields[k];
        rows += '}';
    }
    members.push_back(rows + "]");
    std::string unreadable = "\"unreadable\": [";
    for (std::size_t i = 0; i < m.unreadable.size(); ++i)
        unreadable += std::string(i ? ", " : "") + "{\"path\": " + any(m.unreadable[i].first)
            + ", \"error\": " + any(m.unreadable[i].second) + "}";
    members.push_back(unreadable + "]");
    if (shuffled) // rows before the settings too
        std::shuffle(members.begin(), members.end(), random);
    std::string text = "{";
    for (std::size_t k = 0; k < members.size(); ++k)
        text += (k ? "," : "") + gap + members[k];
    return text + "\n}\n";
}

// Random results; `like` gives its duplicate removal and details.
inline Model randomModel(std::mt19937& random, const Model* like = nullptr)
{
    Model m;
    m.dupes = like ? like->dupes : random() % 5 != 0;
    m.details = like ? like->details : m.dupes && random() % 2;
    m.types = random() % 2;
    m.crawlers = random() % 3 == 0;
    m.domain = hostile(random);
    m.since = random() % 3 ? "" : hostile(random);
    const char* const formats[] = {"auto", "access", "w3c", "json", "text"};
    m.logFormat = formats[random() % 5];
    const char* const exts[] = {"", "HTM", "PNG", "JPG", "PHP", "XYZ", "BOT"};
    const char* const kinds[] = {"", "feed-reader", "search-engine", "monitor", "no kind"};
    std::vector<std::string> referrers;
    for (int n = int(random() % 12); n > 0; --n) {
        Model::Row r;
        // A referrer again now and then: a merge adds such rows up.
        r.referrer = !referrers.empty() && random() % 5 == 0 ? referrers[random() % referrers.size()] : hostile(random);
        referrers.push_back(r.referrer);
        r.landing = hostile(random);
        r.ext = exts[random() % std::size(exts)];
        r.type = random() % 2 ? r.ext : hostile(random);
        r.clicks = m.dupes ? 1 + std::uint32_t(random() % (random() % 4 ? 30 : 5000000)) : 1;
        r.bot = random() % 3 == 0;
        if (r.bot && random() % 2) {
            r.sourceKind = "crawler";
            r.source = kinds[random() % std::size(kinds)];
        } else if (random() % 4 == 0) {
            r.sourceKind = "search";
            r.source = hostile(random);
        }
        if (random() % 5) {
            const int day = 1 + int(random() % 20);
            const char* const offsets[] = {"+00:00", "+05:30", "-08:00"};
            const char* const offset = offsets[random() % 3];
            auto time = [&](int d, int hour) {
                char text[40];
                std::snprintf(text, sizeof text, "2026-11-%02dT%02d:00:07%s", d, hour, offset);
                return std::string(text);
            };
            r.firstSeen = time(day, int(random() % 12));
            r.lastSeen = random() % 2 ? r.firstSeen : time(day + int(random() % 5), 12 + int(random() % 12));
        }
        if (m.details) {
            std::uint32_t left = r.clicks;
            while (left > 0) {
                const std::uint32_t part = left == 1 || random() % 3 == 0 ? left : 1 + std::uint32_t(random() % left);
                r.landings.push_back({hostile(random), part});
                left -= part;
            }
            left = r.clicks - std::uint32_t(random() % 2 ? 0 : random() % (r.clicks + 1));
            for (int d = 1; left > 0; ++d) {
                const std::uint32_t part = d >= 28 || random() % 2 ? left : 1 + std::uint32_t(random() % left);
                char date[24];
                std::snprintf(date, sizeof date, "2026-10-%02d", d);
                r.days.push_back({date, part});
                left -= part;
            }
        }
        m.links += r.clicks;
        m.rows.push_back(std::move(r));
    }
    m.hiddenCrawler = random() % 3;
    m.lines = m.links + m.hiddenCrawler + std::int64_t(random() % 100);
    m.filesDone = std::int64_t(random() % 4);
    for (int n = int(random() % 3); n > 0; --n)
        m.unreadable.emplace_back(hostile(random), hostile(random));
    return m;
}

} // namespace backtrail::testing
