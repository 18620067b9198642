#pragma once

// Reading JSON values of saved results with simdjson's On-Demand parser, as
// the tree reader before read them with Qt's JSON: what SavedResultsReader
// takes each member and row apart with.

#include "JsonStream.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace backtrail::engine::results_json {

using namespace simdjson;

// The largest count a result may hold: every integer up to it is exact in
// JSON's doubles, and no log of this world has that many lines.
constexpr double kMostCount = 9007199254740992.0; // 2^53

// A value as the results ask of it: which kind it is and, for a string, a
// number or a truth, what it says. A value of another kind reads as an empty
// string, no number and false, as Qt's JSON reads it.
struct Scalar
{
    enum class Kind { Missing, String, Number, Bool, Other } kind = Kind::Missing;
    // A string's bytes (log bytes that were no UTF-8 among them): the JSON's
    // own while it has no escape, else those decoded into `decoded`.
    std::string_view text;
    std::string decoded;
    double number = 0;
    bool truth = false;
};

// A count of the results: a whole number from 0 to kMostCount, else -1.
// Results written before a counter was kept have none: 0.
inline std::int64_t counterOf(const Scalar& value)
{
    if (value.kind == Scalar::Kind::Missing)
        return 0;
    if (value.kind != Scalar::Kind::Number)
        return -1;
    const double number = value.number;
    if (!(number >= 0 && number <= kMostCount) || number != double(std::int64_t(number)))
        return -1;
    return std::int64_t(number);
}

inline bool clicksOf(const Scalar& value, std::uint32_t& clicks)
{
    const double number = value.kind == Scalar::Kind::Number ? value.number : -1;
    const bool ok = number >= 0 && number <= double(UINT32_MAX) && number == double(std::uint64_t(number));
    clicks = ok ? std::uint32_t(number) : 0;
    return ok;
}

// A string's text between its quotes, from its JSON token (which may end in
// white space).
inline std::string_view stringInside(std::string_view token)
{
    while (!token.empty() && token.back() != '"')
        token.remove_suffix(1);
    return token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view();
}

// Reads JSON values with simdjson's On-Demand parser, every value checked
// to its end (the tree reader before refused any damage anywhere).
class ValueReader
{
public:
    // Parses `text` (padded) and gives its value to `use`. False at damage.
    template<class Use> bool parse(std::string_view text, Use&& use)
    {
        if (!text.empty() && (text.front() == '{' || text.front() == '[')) {
            ondemand::document document;
            ondemand::value value;
            if (parser.iterate(text.data(), text.size(), text.size() + SIMDJSON_PADDING).get(document)
                || document.get_value().get(value))
                return damaged();
            return use(value) && !failed;
        }
        // A lone number, string or word is read as an array's only element
        // (a document of a scalar is no value to simdjson).
        wrapped.assign(1, '[');
        wrapped.append(text);
        wrapped += ']';
        wrapped.append(SIMDJSON_PADDING, ' ');
        ondemand::document document;
        ondemand::array array;
        if (parser.iterate(wrapped.data(), text.size() + 2, wrapped.size()).get(document)
            || document.get_array().get(array))
            return damaged();
        for (auto element : array) {
            ondemand::value value;
            if (std::move(element).get(value))
                return damaged();
            return use(value) && !failed;
        }
        return damaged();
    }

    // Reads a scalar into `out` (an array or object is checked and read as Other).
    bool scalar(ondemand::value value, Scalar& out)
    {
        ondemand::json_type type;
        if (value.type().get(type))
            return damaged();
        switch (type) {
        case ondemand::json_type::string: {
            out.kind = Scalar::Kind::String;
            const std::string_view inside = stringInside(value.raw_json_token());
            if (std::memchr(inside.data(), '\\', inside.size()) == nullptr) {
                out.text = inside;
                return true;
            }
            if (!DecodeJsonString(inside, out.decoded))
                return damaged();
            out.text = out.decoded;
            return true;
        }
        case ondemand::json_type::number:
            out.kind = Scalar::Kind::Number;
            return !value.get_double().get(out.number) || damaged();
        case ondemand::json_type::boolean:
            out.kind = Scalar::Kind::Bool;
            return !value.get_bool().get(out.truth) || damaged();
        default:
            out.kind = Scalar::Kind::Other;
            return check(value);
        }
    }

    // A string read into `text` as UTF-16 (lone surrogates kept); any
    // other value into `other`.
    bool text(ondemand::value value, QString& text, Scalar& other)
    {
        ondemand::json_type type;
        if (value.type().get(type))
            return damaged();
        if (type != ondemand::json_type::string)
            return scalar(value, other);
        other.kind = Scalar::Kind::String;
        return DecodeJsonString(stringInside(value.raw_json_token()), text) || damaged();
    }

    bool string(ondemand::value value, std::string& bytes)
    {
        return DecodeJsonString(stringInside(value.raw_json_token()), bytes) || damaged();
    }

    // Reads a value only to find damage in it.
    bool check(ondemand::value value)
    {
        ondemand::json_type type;
        if (value.type().get(type))
            return damaged();
        switch (type) {
        case ondemand::json_type::array: {
            ondemand::array array;
            if (value.get_array().get(array))
                return damaged();
            for (auto element : array) {
                ondemand::value item;
                if (std::move(element).get(item) || !check(item))
                    return damaged();
            }
            return true;
        }
        case ondemand::json_type::object: {
            ondemand::object object;
            if (value.get_object().get(object))
                return damaged();
            for (auto member : object) {
                ondemand::field field;
                std::string_view key;
                if (std::move(member).get(field) || field.unescaped_key().get(key) || !check(field.value()))
                    return damaged();
            }
            return true;
        }
        case ondemand::json_type::string:
            return string(value, scratch);
        case ondemand::json_type::number: {
            double number = 0;
            return !value.get_double().get(number) || damaged();
        }
        case ondemand::json_type::boolean: {
            bool truth = false;
            return !value.get_bool().get(truth) || damaged();
        }
        case ondemand::json_type::null: {
            bool null = false;
            return (!value.is_null().get(null) && null) || damaged();
        }
        }
        return damaged();
    }

    // Walks an object's members: `member(key, value)` reads each value (or
    // check()s it). `isObject` tells whether it was an object; another value
    // is checked and passed over.
    template<class Member> bool members(ondemand::value value, bool& isObject, Member&& member)
    {
        ondemand::json_type type;
        if (value.type().get(type))
            return damaged();
        isObject = type == ondemand::json_type::object;
        if (!isObject)
            return check(value);
        ondemand::object object;
        if (value.get_object().get(object))
            return damaged();
        for (auto item : object) {
            ondemand::field field;
            if (std::move(item).get(field))
                return damaged();
            // The key as it stands between its quotes, decoded only when it has an escape.
            const char* const raw = field.key().raw();
            const char* end = raw;
            while (*end != '"' && *end != '\\')
                ++end;
            std::string_view key(raw, std::size_t(end - raw));
            if (*end == '\\') {
                while (*end != '"')
                    end += *end == '\\' ? 2 : 1;
                if (!DecodeJsonString(std::string_view(raw, std::size_t(end - raw)), keyText))
                    return damaged();
                key = keyText;
            }
            if (!member(key, field.value()))
                return false;
        }
        return true;
    }

    // The same for an array's elements.
    template<class Element> bool elements(ondemand::value value, bool& isArray, Element&& element)
    {
        ondemand::json_type type;
        if (value.type().get(type))
            return damaged();
        isArray = type == ondemand::json_type::array;
        if (!isArray)
            return check(value);
        ondemand::array array;
        if (value.get_array().get(array))
            return damaged();
        for (auto item : array) {
            ondemand::value one;
            if (std::move(item).get(one) || !element(one))
                return false;
        }
        return true;
    }

    bool damaged()
    {
        failed = true;
        return false;
    }
    bool failed = false;

private:
    ondemand::parser parser;
    std::string wrapped;
    std::string scratch;
    std::string keyText;
};

} // namespace backtrail::engine::results_json
