#pragma once

#include "engine/input/FilePieces.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace backtrail::engine {

/// One piece of a scan's work: a piece of a selected file (the whole file
/// when it is not cut), read into a part of its own.
struct PlannedPiece
{
    int file = 0; ///< its place among the selected files
    FilePiece piece; ///< the bytes read, when it is a cut piece of a plain file
    bool whole = true; ///< the file from its start (through `bounds` when they are set)
    std::int64_t bytes = 0; ///< its size on disk, for the progress bar and the read block
    /// The part of the file to read when not all of it: a gzip file, or one
    /// with a prefix, is then read as one piece through a window.
    FileRange bounds;
    bool operator==(const PlannedPiece&) const = default;
};

/// A selected file and its pieces, [firstPiece, endPiece) of the plan's; none
/// for a path that is no ordinary file (gone, hidden), which the scan passes
/// over without a word.
struct PlannedFile
{
    QString path;
    FileRange range;
    std::size_t firstPiece = 0;
    std::size_t endPiece = 0;
    bool operator==(const PlannedFile&) const = default;
};

/// What a scan reads, fixed before any thread starts: the selected files in
/// list order, each cut into its pieces.
struct ScanPlan
{
    std::vector<PlannedFile> files;
    std::vector<PlannedPiece> pieces;
};

/// What the plan asks of a file.
struct PlanFacts
{
    bool exists = false; ///< an ordinary file
    std::int64_t size = 0;
    bool gzip = false;
    /// Its first byte could be read and is no '#': no W3C field names come
    /// first, which every piece would need.
    bool cuttable = false;
};

/// A plain file of more than about this many bytes is cut into pieces when
/// more than one thread reads: smaller ones are read whole, next to the other
/// files. Nor is a piece larger than kLargestPiece: each piece's part holds
/// the different referrers of its bytes until it is merged, and a few are in
/// flight at once, so smaller pieces keep memory near what the answer needs.
inline constexpr std::int64_t kSmallestPiece = std::int64_t(32) << 20;
inline constexpr std::int64_t kLargestPiece = std::int64_t(64) << 20;

/// The plan for the selected files (path and part to read) and `workers`
/// threads: a plain file of more than one piece (`pieceBytes`, or when 0 a
/// size chosen from the file's size and the threads) is cut at line ends by
/// `cut`, within its part; a gzip file, a file that names W3C fields first, a
/// small file and any file on one thread is one piece. `facts` tells of each
/// file.
ScanPlan MakeScanPlan(const std::vector<std::pair<QString, FileRange>>& selected, int workers, std::int64_t pieceBytes,
                      const std::function<PlanFacts(const QString&)>& facts,
                      const std::function<std::vector<FilePiece>(const QString&, std::int64_t)>& cut);

/// The same, with the facts read from the files and the cuts made by CutAtLineEnds.
ScanPlan PlanScan(const std::vector<std::pair<QString, FileRange>>& selected, int workers, std::int64_t pieceBytes);

} // namespace backtrail::engine
