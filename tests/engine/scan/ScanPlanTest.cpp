// The scan's plan against a plain planner on random files and thread counts.
#include "engine/scan/ScanPlan.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace backtrail::engine;

namespace {

struct FakeFile
{
    PlanFacts facts;
    std::vector<std::int64_t> lineEnds; // the offsets just after each line end
};

// Cuts as CutAtLineEnds does: after the first line end at or after each
// multiple of the target, the last piece to the end.
std::vector<FilePiece> plainCuts(const FakeFile& file, std::int64_t target)
{
    if (target <= 0 || file.facts.size <= target)
        return {FilePiece()};
    std::vector<FilePiece> pieces;
    std::int64_t begin = 0;
    for (;;) {
        std::int64_t cut = -1;
        for (const std::int64_t end : file.lineEnds) {
            if (end > begin + target) {
                cut = end;
                break;
            }
        }
        if (begin + target >= file.facts.size || cut < 0 || cut >= file.facts.size)
            break;
        pieces.push_back({begin, cut});
        begin = cut;
    }
    pieces.push_back({begin, -1});
    return pieces;
}

// The plan as its rules say, piece by piece.
std::vector<PlannedPiece> plainPlan(const std::vector<FakeFile>& files, const std::vector<FileRange>& ranges,
                                    int workers, std::int64_t pieceBytes)
{
    std::vector<PlannedPiece> pieces;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const PlanFacts& facts = files[f].facts;
        const FileRange& range = ranges[f];
        if (!facts.exists)
            continue;
        const bool cut = workers > 1 && !facts.gzip && facts.cuttable;
        const std::int64_t size = range.end < 0 ? facts.size : std::min(range.end, facts.size);
        const std::int64_t begin = std::min(range.begin, size);
        if (!range.whole() && (facts.gzip || !range.prefix.empty() || !cut)) {
            pieces.push_back({int(f), {}, true, facts.gzip ? facts.size : size - begin, range});
            continue;
        }
        std::int64_t target = pieceBytes;
        if (target <= 0)
            target = std::min(std::max(size / (workers * 4), kSmallestPiece), kLargestPiece);
        if (range.whole() && (!cut || size <= target)) {
            pieces.push_back({int(f), {}, true, facts.size, {}});
            continue;
        }
        const std::size_t first = pieces.size();
        for (const FilePiece& p : plainCuts(files[f], target)) {
            const std::int64_t from = std::max(p.begin, begin);
            const std::int64_t to = p.end < 0 ? size : std::min(p.end, size);
            if (from < to)
                pieces.push_back({int(f), {from, to}, false, to - from, {}});
        }
        if (pieces.size() == first)
            pieces.push_back({int(f), {begin, begin}, false, 0, {}});
    }
    return pieces;
}

} // namespace

TEST(ScanPlan, AsThePlainPlannerOnRandomFilesAndThreads)
{
    std::mt19937 random(20261211);
    for (int round = 0; round < 3000; ++round) {
        const int workers = 1 + int(random() % 8);
        const std::int64_t pieceBytes = random() % 3 == 0 ? 0 : 1 + std::int64_t(random() % 5000);
        std::vector<FakeFile> files(random() % 6);
        std::vector<std::pair<QString, FileRange>> selected;
        std::vector<FileRange> ranges;
        for (std::size_t f = 0; f < files.size(); ++f) {
            FakeFile& file = files[f];
            file.facts.exists = random() % 8 != 0;
            // Mostly small sizes; now and then one past the smallest piece.
            file.facts.size = random() % 10 == 0 ? kSmallestPiece * std::int64_t(1 + random() % 8) + random() % 999
                                                 : std::int64_t(random() % 20000);
            file.facts.gzip = random() % 5 == 0;
            file.facts.cuttable = random() % 6 != 0;
            for (std::int64_t at = 1 + std::int64_t(random() % 300); at <= file.facts.size;
                 at += 1 + std::int64_t(random() % (file.facts.size > 100000 ? 9000000 : 300)))
                file.lineEnds.push_back(at);
            FileRange range;
            if (random() % 3 == 0) {
                range.begin = std::int64_t(random() % 25000);
                range.end = random() % 2 ? -1 : range.begin + std::int64_t(random() % 25000);
                if (random() % 4 == 0)
                    range.prefix = "#Fields: date time cs(Referer)\n";
            }
            ranges.push_back(range);
            selected.emplace_back(QStringLiteral("f%1.log").arg(f), range);
        }
        auto facts = [&](const QString& path) { return files[std::size_t(path.mid(1).chopped(4).toInt())].facts; };
        auto cut = [&](const QString& path, std::int64_t target) {
            return plainCuts(files[std::size_t(path.mid(1).chopped(4).toInt())], target);
        };
        const ScanPlan plan = MakeScanPlan(selected, workers, pieceBytes, facts, cut);
        ASSERT_EQ(plan.pieces, plainPlan(files, ranges, workers, pieceBytes)) << "round " << round;

        // Every selected file is in the plan, in order, and owns the pieces
        // of its number, which cover its part without gaps.
        ASSERT_EQ(plan.files.size(), files.size());
        std::size_t next = 0;
        for (std::size_t f = 0; f < files.size(); ++f) {
            const PlannedFile& file = plan.files[f];
            ASSERT_EQ(file.path, selected[f].first);
            ASSERT_EQ(file.firstPiece, next);
            ASSERT_GE(file.endPiece, file.firstPiece);
            ASSERT_EQ(file.endPiece > file.firstPiece, files[f].facts.exists);
            for (std::size_t k = file.firstPiece; k < file.endPiece; ++k) {
                ASSERT_EQ(plan.pieces[k].file, int(f));
                if (k > file.firstPiece) {
                    ASSERT_EQ(plan.pieces[k].piece.begin, plan.pieces[k - 1].piece.end);
                }
            }
            if (workers == 1) {
                ASSERT_LE(file.endPiece - file.firstPiece, 1u);
            }
            next = file.endPiece;
        }
        ASSERT_EQ(next, plan.pieces.size());
    }
}
