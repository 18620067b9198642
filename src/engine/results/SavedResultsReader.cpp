#include "SavedResultsReader.h"

#include "engine/fields/FileType.h"
#include "engine/fields/LineTime.h"
#include "engine/visitors/CrawlerKinds.h"

#include <QIODevice>

#include <charconv>

namespace backtrail::engine {

using namespace results_json;

namespace {

std::string_view viewOf(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

const char* const kCounterKeys[] = {"files_done",           "lines_scanned",     "links_found",
                                    "hidden_crawler_lines", "hidden_spam_lines", "lines_outside_range"};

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

} // namespace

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

bool ResultsReader::row(std::string_view text)
{
    if (!settingsSeen) {
        // Rows before the settings (a file written by hand) wait for them.
        rowsWaiting.append(text);
        rowsWaitingEnds.push_back(rowsWaiting.size());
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
        // Most rows were seen once: their last time is the text of the first.
        seen[k] = k == 1 && seen[0].valid && text == textOf(r.firstSeen) ? seen[0] : FindLineTime(text, W3cFields());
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
    for (std::size_t k = 0, at = 0; k < rowsWaitingEnds.size(); at = rowsWaitingEnds[k++]) {
        std::string text = rowsWaiting.substr(at, rowsWaitingEnds[k] - at);
        text.append(SIMDJSON_PADDING, ' ');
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

} // namespace backtrail::engine
