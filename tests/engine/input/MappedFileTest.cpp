// A plain file's lines read where they lie in its mapping, against the plain
// rule of what a line is, and a file cut short while it is mapped.
#include "TestSupport.h"

#include "engine/input/FilePieces.h"
#include "engine/input/LineScanner.h"
#include "engine/input/LogSource.h"
#include "engine/input/MappedFile.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace backtrail::engine;
using backtrail::testing::WriteBytes;

namespace {

// The lines of `bytes`, plainly: CR LF, a lone CR or a lone LF ends a line,
// the last one needs none.
std::vector<std::string> plainLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r') {
            line += bytes[i];
            continue;
        }
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// A log of random lines (mostly short, now and then one of up to `longest`
// bytes), ended by LF, CR LF or CR, holding the bytes the marks look for.
std::string randomLog(std::mt19937& random, std::size_t size, std::size_t longest)
{
    static constexpr std::string_view kPieces[] = {"GET /a", "\"", "[", "http://r.example/", " ", "x", "://", "\t"};
    std::string log;
    while (log.size() < size) {
        const std::size_t length = random() % 50 == 0 ? random() % longest : random() % 300;
        const std::size_t start = log.size();
        while (log.size() - start < length)
            log += kPieces[random() % std::size(kPieces)];
        const unsigned end = random() % 10;
        log += end < 7 ? "\n" : end < 9 ? "\r\n" : "\r";
    }
    if (random() % 2)
        log += "last line without an end";
    return log;
}

// The lines a LineScanner hands out from a source.
std::vector<std::string> scannedLines(LogSource& source, std::size_t block, std::size_t window)
{
    LineScanner scanner(block, window);
    std::vector<std::string> lines;
    EXPECT_TRUE(scanner.run(source, [&](std::string_view line, const LineMarks&) {
        lines.emplace_back(line);
        return true;
    }));
    return lines;
}

} // namespace

TEST(MappedFile, WholeFilesAndTheirPiecesGiveTheLinesOfThePlainRule)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mapped.log"));
    std::mt19937 random(20261211);
    for (int round = 0; round < 16; ++round) {
        const std::string bytes = randomLog(random, 70000 + random() % 3000000, round % 4 == 0 ? 400000 : 3000);
        WriteBytes(path, bytes);
        const std::vector<std::string> expected = plainLines(bytes);
        const std::size_t block = 4096 + random() % 300000;
        const std::size_t window = 1 + random() % 100000;

        QString error;
        const std::unique_ptr<LogSource> whole = LogSource::open(path, &error);
        ASSERT_TRUE(whole) << error.toStdString();
        ASSERT_NE(whole->mapped(), nullptr);
        ASSERT_EQ(scannedLines(*whole, block, window), expected) << "round " << round;
        EXPECT_EQ(whole->fileBytesRead(), std::int64_t(bytes.size()));

        // Pieces cut at line ends, each mapped on its own (the small ones
        // read), give the same lines one after another.
        std::vector<std::string> joined;
        for (const FilePiece& piece : CutAtLineEnds(path, 1 + std::int64_t(random() % 400000))) {
            const std::unique_ptr<LogSource> part = OpenPiece(path, piece, &error);
            ASSERT_TRUE(part) << error.toStdString();
            for (std::string& line : scannedLines(*part, block, window))
                joined.push_back(std::move(line));
        }
        ASSERT_EQ(joined, expected) << "round " << round;
    }
}

TEST(MappedFile, AFileCutShortWhileItsLinesAreReadEndsWhereItEndsNow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.log"));
    std::mt19937 random(1211);
    for (int round = 0; round < 40; ++round) {
        const std::string bytes = randomLog(random, 100000 + random() % 1500000, 3000);
        WriteBytes(path, bytes);
        const std::vector<std::string> lines = plainLines(bytes);
        // After line k is handed out the file is cut to `size` bytes (also
        // inside a page that stays, or within a CR LF).
        const std::size_t k = random() % lines.size();
        const std::size_t size = random() % 3 == 0 ? 0 : random() % bytes.size();
        std::size_t afterK = 0; // where line k + 1 starts
        for (std::size_t i = 0; i <= k; ++i) {
            afterK += lines[i].size();
            afterK += bytes.compare(afterK, 2, "\r\n") == 0 ? 2 : afterK < bytes.size() ? 1 : 0;
        }
        // What read() would have given: the lines read so far, then those of
        // the bytes left before the new end.
        std::vector<std::string> expected(lines.begin(), lines.begin() + std::ptrdiff_t(k) + 1);
        if (size > afterK) {
            expected = plainLines(std::string_view(bytes).substr(0, size));
        }

        QString error;
        const std::unique_ptr<LogSource> source = LogSource::open(path, &error);
        ASSERT_TRUE(source) << error.toStdString();
        ASSERT_NE(source->mapped(), nullptr);
        LineScanner scanner(4096 + random() % 200000, 1 + random() % 70000);
        std::vector<std::string> read;
        const bool ended = scanner.run(*source, [&](std::string_view line, const LineMarks&) {
            read.emplace_back(line);
            if (read.size() == k + 1) {
                EXPECT_TRUE(QFile::resize(path, qint64(size)));
            }
            return true;
        });
        ASSERT_TRUE(ended) << "round " << round;
        ASSERT_EQ(read, expected) << "round " << round << ", cut to " << size << " after line " << k;
        ASSERT_TRUE(source->mapped()->lost() || size >= afterK);
    }
}

TEST(MappedFile, AFileCutShortByAnotherThreadEndsCleanly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rotated.log"));
    std::mt19937 random(712);
    for (int round = 0; round < 10; ++round) {
        const std::string bytes = randomLog(random, 8000000, 2000);
        WriteBytes(path, bytes);
        const std::vector<std::string> lines = plainLines(bytes);
        QString error;
        const std::unique_ptr<LogSource> source = LogSource::open(path, &error);
        ASSERT_TRUE(source) << error.toStdString();
        ASSERT_NE(source->mapped(), nullptr);
        const std::size_t size = random() % bytes.size();
        std::atomic<bool> reading {false};
        // Log rotation by copy and truncate, at some moment of the reading.
        std::thread rotator([&] {
            while (!reading.load())
                std::this_thread::yield();
            EXPECT_TRUE(QFile::resize(path, qint64(size)));
        });
        LineScanner scanner(1 << 16);
        std::vector<std::string> read;
        const bool ended = scanner.run(*source, [&](std::string_view line, const LineMarks&) {
            read.emplace_back(line);
            reading.store(true);
            return true;
        });
        rotator.join();
        ASSERT_TRUE(ended);
        // The lines read are the file's, but for the last one when the file
        // lost its bytes as it was being read: no line past that.
        ASSERT_LE(read.size(), lines.size());
        for (std::size_t i = 0; i + 1 < read.size(); ++i)
            ASSERT_EQ(read[i], lines[i]) << "line " << i;
        if (!read.empty()) {
            ASSERT_LE(read.back().size(), lines[read.size() - 1].size());
        }
    }
}
