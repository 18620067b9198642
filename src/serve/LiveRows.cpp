#include "LiveRows.h"

#include "engine/results/RowSources.h"
#include "engine/results/formats/RowDetailsVisit.h"
#include "engine/results/formats/TextOutput.h"
#include "engine/visitors/SourceLists.h"
#include "engine/visitors/SpamList.h"

#include <charconv>
#include <functional>
#include <optional>

namespace backtrail::serve {

using namespace backtrail::engine;
using namespace std::string_view_literals;

namespace {

void appendNumber(std::string& out, std::int64_t number)
{
    char digits[24];
    out.append(digits, std::size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
}

// A time as [seconds of the date and time as the line wrote it, offset from UTC in minutes], or null.
void appendTime(std::string& out, const LineTime& time)
{
    if (!time.valid) {
        out += "null"sv;
        return;
    }
    out += '[';
    appendNumber(out, time.localKey());
    out += ',';
    appendNumber(out, time.offsetMinutes);
    out += ']';
}

const SpamList& shippedSpam()
{
    static const SpamList spam = SpamList::Shipped();
    return spam;
}

std::uint64_t mix(std::uint64_t seed, std::uint64_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

std::uint64_t RowNameFingerprint(const ResultRow& row)
{
    const std::hash<std::string_view> hash;
    std::uint64_t h = hash(row.referrer);
    for (const std::string_view text : {row.type, row.landing})
        h = mix(h, hash(text));
    return mix(h, std::uint64_t(row.bot) << 8 | row.botMark);
}

std::uint64_t RowCountFingerprint(const ResultRow& row)
{
    std::uint64_t h = std::hash<std::string_view>()(row.clicks);
    for (const LineTime* time : {&row.firstSeen, &row.lastSeen})
        h = mix(h,
                time->valid ? std::uint64_t(time->localKey()) * 4096 + std::uint64_t(time->offsetMinutes + 2048) : 1);
    return h;
}

bool LiveRows::take(const ResultsToWrite& scan, const ResultTable& rows, bool bySite,
                    const std::vector<std::vector<std::size_t>>& siteMembers, std::string_view roundTime)
{
    bool changed = rows.size() != named.size();
    for (const QString& file : scan.files) {
        if (!files.contains(file)) {
            files.push_back(file);
            changed = true;
        }
    }
    const std::uint64_t next = current + 1;
    std::optional<RowSourceFinder> findSource; // made when a row needs its source
    named.resize(rows.size());
    counted.resize(rows.size());
    nameFingerprints.resize(rows.size(), 0);
    countFingerprints.resize(rows.size(), 0);
    namedIn.resize(rows.size(), 0);
    changedIn.resize(rows.size(), 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ResultRow row = rows.row(i);
        const std::uint64_t nameFingerprint = RowNameFingerprint(row);
        const std::uint64_t countFingerprint = RowCountFingerprint(row);
        // (A row just added has no JSON yet, whatever its fingerprints.)
        const bool renamed = named[i].empty() || nameFingerprint != nameFingerprints[i];
        if (!renamed && countFingerprint == countFingerprints[i])
            continue;
        countFingerprints[i] = countFingerprint;
        changedIn[i] = next;
        changed = true;
        if (row.firstSeen.valid && (!periodFirst.valid || row.firstSeen.instant() < periodFirst.instant()))
            periodFirst = row.firstSeen;
        if (row.lastSeen.valid && (!periodLast.valid || row.lastSeen.instant() > periodLast.instant()))
            periodLast = row.lastSeen;
        if (renamed) {
            nameFingerprints[i] = nameFingerprint;
            namedIn[i] = next;
            // A row grouped by site has the source of its first row, as the report gives it.
            ResultRow sourceRow = row;
            if (bySite && i < siteMembers.size() && !siteMembers[i].empty() && scan.lists) {
                const std::size_t first = siteMembers[i].front();
                if (first < scan.lists->List1.size() && first < scan.lists->bot.size()) {
                    sourceRow.referrer = scan.lists->List1[first];
                    sourceRow.botMark = scan.lists->bot[first];
                    sourceRow.bot = scan.lists->isBot(first);
                }
            }
            if (!findSource)
                findSource.emplace(SourceLists::Shipped(), &shippedSpam());
            const Source source = (*findSource)(sourceRow);
            std::string& out = named[i];
            out = R"(,"r":)";
            AppendJsonString(out, row.referrer);
            out += ",\"t\":"sv;
            AppendJsonString(out, row.type);
            out += row.bot ? ",\"b\":1"sv : ",\"b\":0"sv;
            out += row.type == "SPM"sv ? ",\"s\":1"sv : ",\"s\":0"sv;
            out += ",\"l\":"sv;
            AppendJsonString(out, row.landing);
            out += ",\"k\":"sv;
            AppendJsonString(out, SourceKindName(source.kind));
            out += ",\"m\":"sv;
            AppendJsonString(out, source.name);
        }
        std::string& out = counted[i];
        out = R"(,"c":)";
        appendNumber(out, RowClicks(row.clicks));
        out += ",\"f\":"sv;
        appendTime(out, row.firstSeen);
        out += ",\"a\":"sv;
        appendTime(out, row.lastSeen);
        // Landing pages and days as [text or day, clicks] pairs, most clicks first and by date.
        std::string landings, days;
        auto pair = [](std::string& list, auto&& first, std::uint64_t count) {
            list += list.empty() ? "["sv : ",["sv;
            first(list);
            list += ',';
            appendNumber(list, std::int64_t(count));
            list += ']';
        };
        VisitRowDetails(
            scan, i, bySite, siteMembers,
            [&](std::uint32_t page, std::uint64_t count) {
                pair(
                    landings, [&](std::string& to) { AppendJsonString(to, scan.details->landingName(page)); }, count);
            },
            [&](std::string_view path, std::uint64_t count) {
                pair(
                    landings, [&](std::string& to) { AppendJsonString(to, path); }, count);
            },
            [&](std::int32_t day, std::uint64_t count) {
                pair(
                    days, [&](std::string& to) { appendNumber(to, day); }, count);
            });
        out += ",\"lp\":["sv;
        out += landings;
        out += "],\"d\":["sv;
        out += days;
        out += ']';
    }
    std::string newStatus = Utf8(scan.status);
    std::string newDomain = Utf8(scan.settings.strYourWebsite);
    std::string newUnreadable;
    for (const UnreadableFile& file : scan.unreadable) {
        newUnreadable += newUnreadable.empty() ? "["sv : ",["sv;
        AppendJsonString(newUnreadable, Utf8(file.path));
        newUnreadable += ',';
        AppendJsonString(newUnreadable, Utf8(file.error));
        newUnreadable += ']';
    }
    changed = changed || newUnreadable != unreadable || newDomain != domain;
    if (!changed)
        return false;
    status = std::move(newStatus);
    domain = std::move(newDomain);
    unreadable = std::move(newUnreadable);
    time = std::string(roundTime);
    current = next;
    return true;
}

std::string LiveRows::changesSince(std::uint64_t since) const
{
    std::string out;
    appendChangesSince(out, since);
    return out;
}

void LiveRows::appendChangesSince(std::string& out, std::uint64_t since) const
{
    if (since >= current)
        return;
    // The update's size first, so that it takes one block of memory, not a
    // row of ever larger ones left behind (an update of a busy round is megabytes).
    std::size_t size = out.size() + 1024 + status.size() + unreadable.size() + std::size_t(files.size()) * 256;
    for (std::size_t i = 0; i < named.size(); ++i)
        if (changedIn[i] > since)
            size += 24 + (namedIn[i] > since ? named[i].size() : 0) + counted[i].size();
    out.reserve(size);
    out += R"({"version":)";
    appendNumber(out, std::int64_t(current));
    out += ",\"reset\":"sv;
    out += since == 0 ? "true"sv : "false"sv;
    out += ",\"count\":"sv;
    appendNumber(out, std::int64_t(named.size()));
    out += ",\"rows\":["sv;
    bool first = true;
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (changedIn[i] <= since)
            continue;
        out += first ? "{\"i\":"sv : ",{\"i\":"sv;
        first = false;
        appendNumber(out, std::int64_t(i));
        if (namedIn[i] > since)
            out += named[i];
        out += counted[i];
        out += '}';
    }
    out += "],\"files\":["sv;
    for (qsizetype k = 0; k < files.size(); ++k) {
        if (k)
            out += ',';
        AppendJsonString(out, Utf8(files[k]));
    }
    out += "],\"status\":"sv;
    AppendJsonString(out, status);
    out += ",\"time\":"sv;
    AppendJsonString(out, time);
    out += ",\"domain\":"sv;
    AppendJsonString(out, domain);
    out += ",\"unreadable\":["sv;
    out += unreadable;
    out += "],\"period\":[\""sv;
    periodFirst.appendIso(out);
    out += "\",\""sv;
    periodLast.appendIso(out);
    out += "\"]}"sv;
}

} // namespace backtrail::serve
