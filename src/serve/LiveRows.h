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
    /// `since` 0 (the page has nothing yet). A row the page has whose name is
    /// as it was comes with its number, counts and times alone (the page
    /// keeps the rest). Empty when nothing changed since.
    std::string changesSince(std::uint64_t since) const;
    /// The same, appended to `out` (nothing when nothing changed since).
    void appendChangesSince(std::string& out, std::uint64_t since) const;
    /// The number of rows held.
    std::size_t size() const { return named.size(); }

private:
    // Each row's JSON in two parts: what names it (referrer, type, landing
    // page, crawler and spam marks, source), written when the row is new or
    // one of these changed, and its counts and times, written when they
    // change. A page that has the row gets the second part alone.
    std::vector<std::string> named, counted;
    std::vector<std::uint64_t> nameFingerprints, countFingerprints; // a change in them is a changed row
    std::vector<std::uint64_t> namedIn, changedIn; // the updates that last wrote each part
    QStringList files; // every file followed, in the order first read
    std::string status, time, domain, unreadable;
    engine::LineTime periodFirst, periodLast;
    std::uint64_t current = 0;
};

/// What names a row, as a number: two rows of the same referrer, type,
/// landing page and crawler mark have the same.
std::uint64_t RowNameFingerprint(const engine::ResultRow& row);
/// What a row counts, as a number: two rows of the same clicks and first and last seen have the same.
std::uint64_t RowCountFingerprint(const engine::ResultRow& row);

} // namespace backtrail::serve
