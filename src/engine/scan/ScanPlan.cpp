#include "ScanPlan.h"

#include "engine/input/FileRoutines.h"
#include "engine/input/LogSource.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace backtrail::engine {

ScanPlan MakeScanPlan(const std::vector<std::pair<QString, FileRange>>& selected, int workers, std::int64_t pieceBytes,
                      const std::function<PlanFacts(const QString&)>& facts,
                      const std::function<std::vector<FilePiece>(const QString&, std::int64_t)>& cut)
{
    ScanPlan plan;
    workers = std::max(workers, 1);
    for (std::size_t f = 0; f < selected.size(); ++f) {
        const auto& [path, bounds] = selected[f];
        PlannedFile& file = plan.files.emplace_back();
        file.path = path;
        file.range = bounds;
        file.firstPiece = plan.pieces.size();
        const PlanFacts fact = facts(path);
        if (fact.exists) {
            auto add = [&](FilePiece piece, bool whole, std::int64_t bytes, FileRange within = {}) {
                plan.pieces.push_back({int(f), piece, whole, bytes, std::move(within)});
            };
            const bool cuttable = workers > 1 && !fact.gzip && fact.cuttable;
            const std::int64_t size = bounds.end < 0 ? fact.size : std::min<std::int64_t>(bounds.end, fact.size);
            const std::int64_t begin = std::min(bounds.begin, size);
            const std::int64_t target
                = pieceBytes > 0 ? pieceBytes : std::clamp(size / (workers * 4), kSmallestPiece, kLargestPiece);
            if (!bounds.whole() && (fact.gzip || !bounds.prefix.empty() || !cuttable)) {
                // A part of a file that cannot be cut there: read through a window on the whole file.
                add(FilePiece(), true, fact.gzip ? fact.size : size - begin, bounds);
            } else if (bounds.whole() && (!cuttable || size <= target)) {
                add(FilePiece(), true, fact.size);
            } else {
                // The cuts and the part's ends are all line ends; a file with
                // nothing new still has its (empty) piece, and is done.
                for (const FilePiece& piece : cut(path, target)) {
                    const FilePiece within {std::max(piece.begin, begin),
                                            piece.end < 0 ? size : std::min(piece.end, size)};
                    if (within.begin < within.end)
                        add(within, false, within.end - within.begin);
                }
                if (plan.pieces.size() == file.firstPiece)
                    add(FilePiece {begin, begin}, false, 0);
            }
        }
        file.endPiece = plan.pieces.size();
    }
    return plan;
}

ScanPlan PlanScan(const std::vector<std::pair<QString, FileRange>>& selected, int workers, std::int64_t pieceBytes)
{
    auto facts = [&](const QString& path) {
        PlanFacts fact;
        fact.exists = xdirExists(path);
        if (!fact.exists)
            return fact;
        fact.size = QFileInfo(path).size();
        fact.gzip = LogSource::isGzipFile(path);
        // The first byte tells only where pieces may be cut: on one thread, or for a gzip file, nothing is.
        if (workers > 1 && !fact.gzip) {
            QFile probe(path);
            char first = 0;
            fact.cuttable = probe.open(QIODevice::ReadOnly) && probe.getChar(&first) && first != '#';
        }
        return fact;
    };
    return MakeScanPlan(selected, workers, pieceBytes, facts, CutAtLineEnds);
}

} // namespace backtrail::engine
