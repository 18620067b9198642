#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QIODevice;

namespace backtrail::engine {

/// A JSON text whose top value is an object, read from a file or memory in
/// blocks: its members one by one, and of a member that is a long array its
/// elements one by one. Only the text of the value at hand is held (with the
/// block around it), so a file of a million rows is read in the memory of
/// one block; each value's text is then read with simdjson's On-Demand
/// parser, which needs the SIMDJSON_PADDING bytes that follow every text
/// handed out here.
///
/// The stream checks what lies between the values (the object's braces,
/// commas, colons, keys and white space); each value's own JSON is checked
/// by whoever reads it.
class JsonStream
{
public:
    /// Reads from `device`, which stays open while the stream is used.
    explicit JsonStream(QIODevice& device);

    /// False with `error` set when the text is no object, or its members are
    /// damaged; `member(key)` is called for each member in order, and must
    /// read its value with value() or elements() (false from it stops the
    /// walk, its error being the caller's).
    bool forEachMember(const std::function<bool(std::string_view key)>& member);

    /// The text of the member's value at hand (valid until the stream is
    /// read on), padded for simdjson. False at damage.
    bool value(std::string_view& text);
    /// Walks the member's value at hand when it is an array: `element` is
    /// given each element's text (padded). `isArray` tells whether it was
    /// one; a value of another kind is passed over. False at damage, or when
    /// `element` returned false.
    bool elements(const std::function<bool(std::string_view text)>& element, bool& isArray);

    /// What is wrong with the text, when a call returned false for damage.
    const QString& error() const { return problem; }

private:
    bool fill();
    bool skipSpace();
    bool valueEnd(std::size_t& end);
    bool fail(const char* what);

    QIODevice& device;
    std::string buffer; // the bytes read and not yet passed, then padding
    std::size_t at = 0; // the next byte to look at
    std::size_t end = 0; // the end of the bytes read
    std::size_t keep = 0; // bytes from here on are kept when the buffer is refilled
    bool atEnd = false;
    QString problem;
};

/// Decodes the text between a JSON string's quotes into the bytes it stands
/// for: UTF-8, where an escaped lone surrogate U+DC80 to U+DCFF stands for
/// the byte 0x80 to 0xFF that was no UTF-8 in a log (as the results are
/// written). Other lone surrogates become "?", as Qt writes them in UTF-8. False when the text is no
/// JSON string's (a bad escape; the string's end was found before).
bool DecodeJsonString(std::string_view escaped, std::string& bytes);

/// The same, into UTF-16 as Qt holds a JSON string: lone surrogates stay.
bool DecodeJsonString(std::string_view escaped, QString& text);

} // namespace backtrail::engine
