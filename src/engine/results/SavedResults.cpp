#include "SavedResults.h"

#include "Classify.h"
#include "JsonStream.h"
#include "engine/fields/FileType.h"
#include "engine/fields/LineTime.h"
#include "engine/visitors/CrawlerKinds.h"

#include <QBuffer>
#include <QFile>

#include <simdjson.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <thread>

namespace backtrail::engine {

namespace {

using namespace simdjson;

std::string_view viewOf(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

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
std::int64_t counterOf(const Scalar& value)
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

bool clicksOf(const Scalar& value, std::uint32_t& clicks)
{
    const double number = value.kind == Scalar::Kind::Number ? value.number : -1;
    const bool ok = number >= 0 && number <= double(UINT32_MAX) && number == double(std::uint64_t(number));
    clicks = ok ? std::uint32_t(number) : 0;
    return ok;
}

// A string's text between its quotes, from its JSON token (which may end in
// white space).
std::string_view stringInside(std::string_view token)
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

// A landing page or a day of a row's details, as read.
struct DetailItem
{
    Scalar clicks;
    std::string text; // the path or the date
};

// A row of the results, as read, before it is checked.
struct RowRead
{
    bool isObject = false;
    Scalar referrer, landing, ext, clicks, firstSeen, lastSeen, sourceKind, source, bot;
    bool hasLandings = false, hasDays = false;
    std::vector<DetailItem> landings, days;
    std::size_t landingCount = 0, dayCount = 0;

    void clear()
    {
        isObject = hasLandings = hasDays = false;
        for (Scalar* s : {&referrer, &landing, &ext, &clicks, &firstSeen, &lastSeen, &sourceKind, &source, &bot})
            s->kind = Scalar::Kind::Missing;
        landingCount = dayCount = 0;
    }
};

// Reads saved results member by member, their rows one by one into a part.
class ResultsReader
{
public:
    // `beforeRows(read)` is asked, once the settings are known and before
    // the first row, for the part the rows are added to (null: refuse, with
    // the error set).
    ResultsReader(std::function<ScanPart*(SavedResults& read, QString* error)> rowsInto,
                  std::map<std::string, std::string>* others)
        : beforeRows(std::move(rowsInto))
        , more(others)
    {
    }

    bool read(QIODevice& device, SavedResults& read, QString* error);

private:
    bool member(std::string_view key);
    bool settingsOf(ondemand::value value);
    bool row(std::string_view text);
    bool addRow(const RowRead& row);
    bool readDetails(const RowRead& row, std::uint32_t entry, std::uint32_t rowClicks, EntryDetails& details);
    bool scalarMember(Scalar& into);
    bool refuse(const QString& why)
    {
        *problem = why;
        return false;
    }

    std::function<ScanPart*(SavedResults&, QString*)> beforeRows;
    std::map<std::string, std::string>* more;
    JsonStream* stream = nullptr;
    ValueReader values;
    SavedResults* results = nullptr;
    QString* problem = nullptr;
    bool settingsSeen = false; // a settings member with members in it
    bool rowsSeen = false;
    bool sawFormat = false;
    std::optional<QString> logFormat; // as the settings name it
    Scalar counters[6];
    Scalar version, format;
    ScanPart* part = nullptr;
    std::int64_t clicksInRows = 0;
    std::string rowsWaiting; // rows met before the settings, each followed by a zero byte
    RowRead current;
};

const char* const kCounterKeys[] = {"files_done",           "lines_scanned",     "links_found",
                                    "hidden_crawler_lines", "hidden_spam_lines", "lines_outside_range"};

bool ResultsReader::scalarMember(Scalar& into)
{
    std::string_view text;
    if (!stream->value(text))
        return false;
    if (!values.parse(text, [&](ondemand::value value) { return values.scalar(value, into); }))
        return false;
    // Kept past the block it was read from.
    if (into.kind == Scalar::Kind::String && into.text.data() != into.decoded.data()) {
        into.decoded.assign(into.text);
        into.text = into.decoded;
    }
    return true;
}

bool ResultsReader::member(std::string_view key)
{
    if (key == "settings") {
        std::string_view text;
        return stream->value(text) && values.parse(text, [&](ondemand::value value) { return settingsOf(value); });
    }
    if (key == "rows") {
        if (rowsSeen)
            return refuse(QStringLiteral("not JSON: the rows twice"));
        rowsSeen = true;
        bool isArray = false;
        if (!stream->elements([&](std::string_view text) { return row(text); }, isArray))
            return false;
        if (!isArray)
            rowsSeen = false;
        return true;
    }
    if (key == "unreadable") {
        QList<QPair<QString, QString>> list;
        bool isArray = false;
        std::string bytes;
        const bool read = stream->elements(
            [&](std::string_view text) {
                return values.parse(text, [&](ondemand::value value) {
                    QString path, why;
                    bool isObject = false;
                    const bool ok = values.members(value, isObject, [&](std::string_view name, ondemand::value item) {
                        QString* into = name == "path" ? &path : name == "error" ? &why : nullptr;
                        if (!into)
                            return values.check(item);
                        ondemand::json_type type;
                        if (item.type().get(type))
                            return values.damaged();
                        if (type != ondemand::json_type::string) {
                            into->clear();
                            return values.check(item);
                        }
                        return DecodeJsonString(stringInside(item.raw_json_token()), *into) || values.damaged();
                    });
                    list.append({path, why});
                    return ok;
                });
            },
            isArray);
        results->unreadable = std::move(list);
        return read;
    }
    for (int k = 0; k < 6; ++k) {
        if (key == kCounterKeys[k])
            return scalarMember(counters[k]);
    }
    if (key == "stopped") {
        Scalar stopped;
        if (!scalarMember(stopped))
            return false;
        results->stopped = stopped.kind == Scalar::Kind::Bool && stopped.truth;
        return true;
    }
    if (key == "format") {
        sawFormat = true;
        return scalarMember(format);
    }
    if (key == "version")
        return scalarMember(version);
    std::string_view text;
    if (!stream->value(text))
        return false;
    if (more) {
        if (const auto wanted = more->find(std::string(key)); wanted != more->end()) {
            wanted->second.assign(text);
            return values.parse(text, [&](ondemand::value value) { return values.check(value); });
        }
    }
    return values.parse(text, [&](ondemand::value value) { return values.check(value); });
}

bool ResultsReader::settingsOf(ondemand::value value)
{
    SavedResults& read = *results;
    // A setting the results do not name is off (or empty), as Qt's JSON reads a missing member.
    read.settings = ScanSettings();
    read.settings.strYourWebsite.clear();
    read.settings.strDateSince.clear();
    read.settings.strDateUntil.clear();
    read.settings.bRemoveDupes = read.settings.bGetFileTypes = read.settings.bHttps = false;
    read.settings.bHideCrawlers = read.settings.bHideSpam = false;
    read.details = read.bySite = read.bySource = false;
    logFormat.reset();
    bool isObject = false;
    bool any = false;
    const bool ok = values.members(value, isObject, [&](std::string_view key, ondemand::value item) {
        any = true;
        // Texts as Qt holds them (a lone surrogate stays one), truths, and
        // nothing of any other kind.
        QString text;
        Scalar one;
        if (!values.text(item, text, one))
            return false;
        const bool truth = one.kind == Scalar::Kind::Bool && one.truth;
        if (key == "domain")
            read.settings.strYourWebsite = text;
        else if (key == "dupes")
            read.settings.bRemoveDupes = truth;
        else if (key == "types")
            read.settings.bGetFileTypes = truth;
        else if (key == "https")
            read.settings.bHttps = truth;
        else if (key == "hide_crawlers")
            read.settings.bHideCrawlers = truth;
        else if (key == "hide_spam")
            read.settings.bHideSpam = truth;
        else if (key == "since")
            read.settings.strDateSince = text;
        else if (key == "until")
            read.settings.strDateUntil = text;
        else if (key == "log_format")
            logFormat = text;
        else if (key == "details")
            read.details = truth;
        else if (key == "by_site")
            read.bySite = truth;
        else if (key == "by_source")
            read.bySource = truth;
        return true;
    });
    if (!ok)
        return false;
    settingsSeen = isObject && any;
    // Results written before lines were read by their shape name no log
    // format: they go on as the default reads (most lines' referrers are the same).
    read.settings.logFormat = LogFormat::Auto;
    if (logFormat) {
        const QByteArray name = logFormat->toLatin1();
        if (!LogFormatFromName(viewOf(name), read.settings.logFormat))
            return refuse(QStringLiteral("its log format '%1' is none this program knows").arg(*logFormat));
    }
    return true;
}

// The member of a row read into `r` under `key`: null for one read otherwise.
Scalar* rowField(RowRead& r, std::string_view key)
{
    // Told apart by their length and first letter before they are compared.
    Scalar* into = nullptr;
    std::string_view name;
    switch (key.size()) {
    case 3:
        into = key[0] == 'e' ? &r.ext : &r.bot;
        name = key[0] == 'e' ? "ext" : "bot";
        break;
    case 6:
        into = key[0] == 'c' ? &r.clicks : &r.source;
        name = key[0] == 'c' ? "clicks" : "source";
        break;
    case 7:
        into = &r.landing;
        name = "landing";
        break;
    case 8:
        into = &r.referrer;
        name = "referrer";
        break;
    case 9:
        into = &r.lastSeen;
        name = "last_seen";
        break;
    case 10:
        into = &r.firstSeen;
        name = "first_seen";
        break;
    case 11:
        into = &r.sourceKind;
        name = "source_kind";
        break;
    default:
        return nullptr;
    }
    return key == name ? into : nullptr;
}

bool ResultsReader::row(std::string_view text)
{
    if (!settingsSeen) {
        // Rows before the settings (a file written by hand) wait for them.
        rowsWaiting.append(text);
        rowsWaiting += '\0';
        return true;
    }
    if (!part) {
        part = beforeRows(*results, problem);
        if (!part)
            return false;
    }
    current.clear();
    RowRead& r = current;
    const bool parsed = values.parse(text, [&](ondemand::value value) {
        return values.members(value, r.isObject, [&](std::string_view key, ondemand::value item) {
            Scalar* into = rowField(r, key);
            if (into)
                return values.scalar(item, *into);
            const bool landings = key == "landings";
            if (!landings && key != "days")
                return values.check(item);
            std::vector<DetailItem>& list = landings ? r.landings : r.days;
            std::size_t& count = landings ? r.landingCount : r.dayCount;
            count = 0;
            bool& isArray = landings ? r.hasLandings : r.hasDays;
            return values.elements(item, isArray, [&](ondemand::value element) {
                if (list.size() <= count)
                    list.emplace_back();
                DetailItem& one = list[count++];
                one.clicks.kind = Scalar::Kind::Missing;
                one.text.clear();
                bool isObject = false;
                return values.members(element, isObject, [&](std::string_view name, ondemand::value field) {
                    if (name == "clicks")
                        return values.scalar(field, one.clicks);
                    if (name != (landings ? "path" : "date"))
                        return values.check(field);
                    Scalar textValue;
                    if (!values.scalar(field, textValue))
                        return false;
                    one.text.assign(textValue.kind == Scalar::Kind::String ? textValue.text : std::string_view());
                    return true;
                });
            });
        });
    });
    if (!parsed)
        return false;
    return addRow(r);
}

bool ResultsReader::addRow(const RowRead& r)
{
    SavedResults& read = *results;
    using Kind = Scalar::Kind;
    if (!r.isObject || r.referrer.kind != Kind::String || r.ext.kind != Kind::String)
        return refuse(QStringLiteral("a row without its referrer or its file type"));
    // Clicks as a number (results of version 2) or as digits (version 1);
    // none, or empty, without duplicate removal.
    std::uint32_t count = 1;
    if (r.clicks.kind == Kind::Number) {
        const double clicks = r.clicks.number;
        if (!(clicks >= 1 && clicks <= double(UINT32_MAX)) || clicks != double(std::uint64_t(clicks)))
            return refuse(QStringLiteral("a row whose clicks are not a number: %1").arg(QString::number(clicks)));
        count = std::uint32_t(clicks);
    } else {
        const std::string_view digits = r.clicks.kind == Kind::String ? std::string_view(r.clicks.text) : "";
        bool number = false;
        if (!digits.empty()) {
            std::uint64_t value = 0;
            const auto [end, wrong] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (wrong == std::errc() && end == digits.data() + digits.size() && digits.size() <= 10) {
                number = value <= UINT32_MAX;
                count = std::uint32_t(value);
            } else {
                // What else a count's text may be (spaces around, a plus), as Qt reads it.
                count = QString::fromUtf8(digits.data(), qsizetype(digits.size())).toUInt(&number);
            }
        }
        if ((!digits.empty() && (!number || count == 0)) || (digits.empty() && read.settings.bRemoveDupes))
            return refuse(QStringLiteral("a row whose clicks are not a number: %1")
                              .arg(QString::fromUtf8(digits.data(), qsizetype(digits.size()))));
    }
    clicksInRows += count;
    auto textOf = [](const Scalar& value) {
        return value.kind == Kind::String ? std::string_view(value.text) : std::string_view();
    };
    LineTime seen[2];
    const Scalar* const seenValues[] = {&r.firstSeen, &r.lastSeen};
    const char* const seenKeys[] = {"first_seen", "last_seen"};
    for (int k = 0; k < 2; ++k) {
        const std::string_view text = textOf(*seenValues[k]);
        if (text.empty())
            continue;
        seen[k] = FindLineTime(text, W3cFields());
        if (!seen[k].valid)
            return refuse(QStringLiteral("a row whose %1 is no time: %2")
                              .arg(QLatin1String(seenKeys[k]), QString::fromUtf8(text.data(), qsizetype(text.size()))));
    }
    if (seen[0].valid && seen[1].valid && seen[1].instant() < seen[0].instant())
        return refuse(QStringLiteral("a row last seen before it was first seen: %1")
                          .arg(QString::fromUtf8(r.referrer.text.data(), qsizetype(r.referrer.text.size()))));
    // A crawler's row names its kind of crawler as its source.
    const std::string_view crawlerKind = textOf(r.sourceKind) == "crawler" ? textOf(r.source) : std::string_view();
    const std::uint8_t bot = r.bot.kind == Kind::Bool && r.bot.truth ? CrawlerKindMark(crawlerKind) : kPersonMark;
    const std::size_t entry = part->addEntry(textOf(r.referrer), textOf(r.landing), bot,
                                             ExtensionIndexOfCode(textOf(r.ext)), count, seen[0], seen[1]);
    if (read.details && part->collectsDetails())
        return readDetails(r, std::uint32_t(entry), count, part->details());
    return true;
}

// A row's landing pages and days, added to its entry's details.
bool ResultsReader::readDetails(const RowRead& r, std::uint32_t entry, std::uint32_t rowClicks, EntryDetails& details)
{
    if (!r.hasLandings || !r.hasDays)
        return refuse(QStringLiteral("a row without its landings or days (write the results with --details)"));
    std::uint64_t landingClicks = 0;
    for (std::size_t k = 0; k < r.landingCount; ++k) {
        std::uint32_t clicks = 0;
        if (!clicksOf(r.landings[k].clicks, clicks))
            return refuse(QStringLiteral("a landing page whose clicks are not a count"));
        landingClicks += clicks;
        details.addLanding(entry, r.landings[k].text, clicks);
    }
    std::uint64_t dayClicks = 0;
    for (std::size_t k = 0; k < r.dayCount; ++k) {
        std::uint32_t clicks = 0;
        std::int32_t day = 0;
        const std::string& date = r.days[k].text;
        if (!clicksOf(r.days[k].clicks, clicks) || !ReadDayText(date, day))
            return refuse(QStringLiteral("a day that is no date with a count: %1")
                              .arg(QString::fromUtf8(date.data(), qsizetype(date.size()))));
        dayClicks += clicks;
        details.addDay(entry, day, clicks);
    }
    // Every click has its landing page; a click without a time has no day.
    if (landingClicks != rowClicks || dayClicks > rowClicks)
        return refuse(QStringLiteral("a row whose landing pages or days do not add up to its clicks"));
    return true;
}

bool ResultsReader::read(QIODevice& device, SavedResults& read, QString* error)
{
    JsonStream json(device);
    stream = &json;
    results = &read;
    problem = error;
    error->clear();
    const bool walked = json.forEachMember([&](std::string_view key) { return member(key); });
    if (!walked) {
        if (!json.error().isEmpty() || values.failed || error->isEmpty())
            *error = QStringLiteral("not JSON: %1")
                         .arg(!json.error().isEmpty() ? json.error() : QStringLiteral("a value is damaged"));
        return false;
    }
    // Results of another program, or of a later version of this one.
    if (sawFormat && (format.kind != Scalar::Kind::String || format.text != "backtrail-results"))
        return refuse(QStringLiteral("not results of Backtrail (their format is '%1', not backtrail-results)")
                          .arg(QString::fromUtf8(format.text.data(), qsizetype(format.text.size()))));
    if (version.kind != Scalar::Kind::Missing) {
        const std::int64_t number = counterOf(version);
        if (number < 1)
            return refuse(QStringLiteral("results of no version this program knows"));
        if (number > 2)
            return refuse(QStringLiteral("results of a later version (%1) of Backtrail; this one reads versions 1 "
                                         "and 2")
                              .arg(number));
    }
    if (!settingsSeen || (!rowsSeen && rowsWaiting.empty()))
        return refuse(QStringLiteral("not the results of a scan that can be merged (they have no settings or no "
                                     "rows; write them with backtrail-scan --format json)"));
    // The counters: whole numbers that a scan can have counted.
    std::int64_t counted[6] = {};
    for (int k = 0; k < 6; ++k) {
        counted[k] = counterOf(counters[k]);
        if (counted[k] < 0)
            return refuse(
                QStringLiteral("its %1 is no count a scan can have made").arg(QLatin1String(kCounterKeys[k])));
    }
    if (counted[0] > INT32_MAX || counted[2] + counted[3] + counted[4] + counted[5] > counted[1])
        return refuse(QStringLiteral("its counters do not add up (more links and hidden lines than lines scanned)"));
    // Rows met before the settings.
    for (std::size_t at = 0; at < rowsWaiting.size();) {
        const std::size_t zero = rowsWaiting.find('\0', at);
        std::string text = rowsWaiting.substr(at, zero - at);
        text.append(SIMDJSON_PADDING, ' ');
        at = zero + 1;
        if (!row(std::string_view(text.data(), text.size() - SIMDJSON_PADDING))) {
            if (values.failed)
                *error = QStringLiteral("not JSON: a value is damaged");
            return false;
        }
    }
    if (!part) {
        part = beforeRows(read, problem);
        if (!part)
            return false;
    }
    // Each link found is a click of a row.
    if (clicksInRows != counted[2])
        return refuse(
            QStringLiteral("its rows hold %1 clicks, not the %2 links found").arg(clicksInRows).arg(counted[2]));
    read.filesDone = std::int32_t(counted[0]);
    part->lines += counted[1];
    part->hiddenCrawlerLines += counted[3];
    part->hiddenSpamLines += counted[4];
    part->outsideRangeLines += counted[5];
    return true;
}

// Reads one file's results; the rows go into `read.part`.
bool readResults(QIODevice& device, SavedResults& read, QString* error, std::map<std::string, std::string>* more)
{
    ResultsReader reader(
        [](SavedResults& header, QString*) {
            header.part = ScanPart(header.settings.bRemoveDupes, header.details);
            return &header.part;
        },
        more);
    SavedResults into;
    if (!reader.read(device, into, error))
        return false;
    read = std::move(into);
    return true;
}

} // namespace

QByteArray ResultsTextBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plain = 0; // start of the run not yet converted
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (unit < 0xDC80 || unit > 0xDCFF)
            continue;
        bytes += QStringView(text).mid(plain, i - plain).toUtf8();
        bytes += char(unit - 0xDC00);
        plain = i + 1;
    }
    if (plain == 0)
        return text.toUtf8();
    bytes += QStringView(text).mid(plain).toUtf8();
    return bytes;
}

bool ReadSavedResults(const QByteArray& json, SavedResults& results, QString* error)
{
    QBuffer buffer;
    buffer.setData(json);
    buffer.open(QIODevice::ReadOnly);
    return readResults(buffer, results, error, nullptr);
}

bool ReadSavedResults(QIODevice& device, SavedResults& results, QString* error,
                      std::map<std::string, std::string>* more)
{
    return readResults(device, results, error, more);
}

QString SettingsDifference(const SavedResults& first, const SavedResults& next)
{
    const ScanSettings& a = first.settings;
    const ScanSettings& b = next.settings;
    if (a.strYourWebsite != b.strYourWebsite)
        return QStringLiteral("own domain '%1', not '%2'").arg(b.strYourWebsite, a.strYourWebsite);
    if (a.bRemoveDupes != b.bRemoveDupes)
        return QStringLiteral("duplicate removal %1").arg(b.bRemoveDupes ? "on" : "off");
    if (a.bGetFileTypes != b.bGetFileTypes)
        return QStringLiteral("type codes %1").arg(b.bGetFileTypes ? "on" : "off");
    if (a.bHttps != b.bHttps)
        return QStringLiteral("https referrers %1").arg(b.bHttps ? "on" : "off");
    if (a.bHideCrawlers != b.bHideCrawlers)
        return QStringLiteral("crawlers %1").arg(b.bHideCrawlers ? "hidden" : "shown");
    if (a.bHideSpam != b.bHideSpam)
        return QStringLiteral("referrer spam %1").arg(b.bHideSpam ? "hidden" : "shown");
    if (a.logFormat != b.logFormat)
        return QStringLiteral("log format %1")
            .arg(QLatin1String(LogFormatName(b.logFormat).data(), qsizetype(LogFormatName(b.logFormat).size())));
    if (a.strDateSince != b.strDateSince || a.strDateUntil != b.strDateUntil)
        return QStringLiteral("dates from '%1' to '%2'").arg(b.strDateSince, b.strDateUntil);
    if (first.details != next.details)
        return QStringLiteral("details %1").arg(next.details ? "written" : "not written");
    if (first.bySite != next.bySite)
        return QStringLiteral("rows %1").arg(next.bySite ? "grouped by site" : "not grouped by site");
    return {};
}

bool MergeSavedResults(const QStringList& paths, SavedResults& merged, QString* error)
{
    // Why the results of file i do not merge into `total`; empty when they do.
    SavedResults total;
    auto refusal = [&](int i, const SavedResults& next) {
        const QString& path = paths[i];
        if (next.bySite)
            return QStringLiteral("%1: its rows are grouped by site; merge results written without --by-site "
                                  "(and group the merge)")
                .arg(path);
        if (next.bySource)
            return QStringLiteral("%1: its rows are grouped by source; merge results written without "
                                  "--by-source (and group the merge)")
                .arg(path);
        if (next.stopped)
            return QStringLiteral("%1: the scan was stopped before its end").arg(path);
        if (i == 0)
            return QString();
        if (const QString differs = SettingsDifference(total, next); !differs.isEmpty())
            return QStringLiteral("%1 was made with other settings than %2 (%3); results merge only when "
                                  "their settings are the same")
                .arg(path, paths[0], differs);
        return QString();
    };
    // Reads file i; its rows go into `into` when given (once its settings
    // are found to merge), else into the part of its own results.
    auto readFile = [&](int i, SavedResults& next, ScanPart* into, QString* why) {
        QFile file(paths[i]);
        if (!file.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("%1: %2").arg(paths[i], file.errorString());
            return false;
        }
        bool refused = false;
        ResultsReader reader(
            [&](SavedResults& header, QString* wrong) -> ScanPart* {
                if (!into) {
                    header.part = ScanPart(header.settings.bRemoveDupes, header.details);
                    return &header.part;
                }
                if (const QString reason = refusal(i, header); !reason.isEmpty()) {
                    *wrong = reason;
                    refused = true;
                    return nullptr;
                }
                if (i == 0)
                    *into = ScanPart(header.settings.bRemoveDupes, header.details);
                return into;
            },
            nullptr);
        QString problem;
        if (!reader.read(file, next, &problem)) {
            *why = refused ? problem : QStringLiteral("%1: %2").arg(paths[i], problem);
            return false;
        }
        return true;
    };
    // The files are read a few at a time, one on each core: the first of
    // them straight into the answer, row by row, the others each into a part
    // of its own that is merged into the answer in order after it.
    const int cores = int(std::max(1U, std::thread::hardware_concurrency()));
    for (int first = 0; first < paths.size();) {
        const int count = std::min<int>(std::min(cores, 4), int(paths.size()) - first);
        std::vector<SavedResults> others(std::size_t(count - 1));
        std::vector<QString> otherErrors(others.size());
        std::vector<char> othersRead(others.size(), 0);
        std::vector<std::thread> helpers;
        for (int k = 1; k < count; ++k)
            helpers.emplace_back([&, k] {
                othersRead[std::size_t(k - 1)]
                    = readFile(first + k, others[std::size_t(k - 1)], nullptr, &otherErrors[std::size_t(k - 1)]);
            });
        SavedResults next;
        QString why;
        const bool read = readFile(first, next, &total.part, &why);
        for (std::thread& helper : helpers)
            helper.join();
        if (!read) {
            *error = why;
            return false;
        }
        for (int k = 0; k < count; ++k) {
            const int i = first + k;
            SavedResults& one = k == 0 ? next : others[std::size_t(k - 1)];
            if (k > 0 && !othersRead[std::size_t(k - 1)]) {
                *error = otherErrors[std::size_t(k - 1)];
                return false;
            }
            // A flag met after the rows, or a file read apart.
            if (const QString wrong = refusal(i, one); !wrong.isEmpty()) {
                *error = wrong;
                return false;
            }
            if (i == 0) {
                one.part = std::move(total.part);
                total = std::move(one);
                continue;
            }
            if (k > 0)
                total.part.merge(std::move(one.part));
            total.filesDone
                = std::int32_t(std::min<std::int64_t>(std::int64_t(total.filesDone) + one.filesDone, INT32_MAX));
            total.unreadable += one.unreadable;
        }
        first += count;
    }
    merged = std::move(total);
    return true;
}

} // namespace backtrail::engine
