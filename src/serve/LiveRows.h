#pragma once

#include "engine/fields/LineTime.h"
#include "engine/results/formats/Formats.h"

#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace backtrail::serve {

/// The rows of a live report as its page takes them. Each row is kept written
/// once, as the JSON object the page reads, beside the number of the update
/// that last changed it; a round's update is the rows it added or changed, and
/// a page that missed updates (it connected late, or lost its connection) gets
/// the rows changed since the last one it saw. Memory follows the rows, not
/// the rounds: nothing of an update is kept once it is sent.
class LiveRows
{
public:
    /// Takes a round's rows (grouped by site when `bySite`, with
    /// `siteMembers` as the formats have them) and the time of the round as
    /// the status line shows it ("12:03:05"). Returns whether anything changed:
    /// a new row, a row changed, a new file; the update's number then grows by one.
    bool take(const engine::ResultsToWrite& scan, const engine::ResultTable& rows, bool bySite,
              const std::vector<std::vector<std::size_t>>& siteMembers, std::string_view time);
    /// The number of the last update; 0 before the first.
    std::uint64_t version() const { return current; }
    /// The update that brings a page that saw update `since` up to now, as one
    /// JSON object: {"version","count","rows":[changed rows],"files","status",
    /// "time","domain","period","unreadable","reset"}; "reset" is true for
    /// `since` 0 (the page has nothing yet). Empty when nothing changed since.
    std::string changesSince(std::uint64_t since) const;
    /// The number of rows held.
    std::size_t size() const { return rowJson.size(); }

private:
    std::vector<std::string> rowJson; // each row's object, as the page reads it
    std::vector<std::uint64_t> fingerprints; // of what a row shows: a change in it is a changed row
    std::vector<std::uint64_t> changedIn; // the update that last changed each row
    QStringList files; // every file followed, in the order first read
    std::string status, time, domain, unreadable;
    engine::LineTime periodFirst, periodLast;
    std::uint64_t current = 0;
};

/// What of a row its page shows, as a number: two rows that show the same
/// (referrer, type, clicks, landing page, crawler mark, first and last seen) have the same.
std::uint64_t RowFingerprint(const engine::ResultRow& row);

} // namespace backtrail::serve
