#pragma once

#include "JsonValues.h"
#include "SavedResults.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QIODevice;

namespace backtrail::engine {

namespace results_json {

// A landing page or a day of a row's details, as read.
struct DetailItem
{
    results_json::Scalar clicks;
    std::string text; // the path or the date
};

// A row of the results, as read, before it is checked.
struct RowRead
{
    bool isObject = false;
    results_json::Scalar referrer, landing, ext, clicks, firstSeen, lastSeen, sourceKind, source, bot;
    bool hasLandings = false, hasDays = false;
    std::vector<DetailItem> landings, days;
    std::size_t landingCount = 0, dayCount = 0;

    void clear()
    {
        isObject = hasLandings = hasDays = false;
        for (results_json::Scalar* s :
             {&referrer, &landing, &ext, &clicks, &firstSeen, &lastSeen, &sourceKind, &source, &bot})
            s->kind = results_json::Scalar::Kind::Missing;
        landingCount = dayCount = 0;
    }
};

} // namespace results_json

/// Reads saved results (as backtrail-scan --format json writes them, of
/// version 1 or 2) member by member from a JsonStream, and their rows one by
/// one into a part: the file is never held whole, nor a tree of it made.
/// Every refusal of the tree reader before it stands, with its words.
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

    /// Reads the results in `device` into `read` (their rows into the part
    /// `beforeRows` gave). False, with `error` saying what is wrong, when
    /// they are no such results; what was read is then of no use.
    bool read(QIODevice& device, SavedResults& read, QString* error);

private:
    bool member(std::string_view key);
    bool settingsOf(simdjson::ondemand::value value);
    bool row(std::string_view text);
    bool addRow(const results_json::RowRead& row);
    bool readDetails(const results_json::RowRead& row, std::uint32_t entry, std::uint32_t rowClicks,
                     EntryDetails& details);
    bool scalarMember(results_json::Scalar& into);
    bool refuse(const QString& why)
    {
        *problem = why;
        return false;
    }

    std::function<ScanPart*(SavedResults&, QString*)> beforeRows;
    std::map<std::string, std::string>* more;
    JsonStream* stream = nullptr;
    results_json::ValueReader values;
    SavedResults* results = nullptr;
    QString* problem = nullptr;
    bool settingsSeen = false; // a settings member with members in it
    bool rowsSeen = false;
    bool sawFormat = false;
    std::optional<QString> logFormat; // as the settings name it
    results_json::Scalar counters[6];
    results_json::Scalar version, format;
    ScanPart* part = nullptr;
    std::int64_t clicksInRows = 0;
    std::string rowsWaiting; // rows met before the settings (a file written by hand), one after the other
    std::vector<std::size_t> rowsWaitingEnds; // where each of them ends
    results_json::RowRead current;
};

} // namespace backtrail::engine
