#include "PlainSavedResults.h"
#include "RandomResults.h"
#include "TestSupport.h"

#include "engine/results/SavedResults.h"
#include "engine/results/formats/Formats.h"
#include "engine/results/formats/Output.h"
#include "engine/results/formats/TextOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

using namespace backtrail;
using namespace backtrail::engine;
using backtrail::testing::hostile;
using backtrail::testing::Model;
using backtrail::testing::randomModel;
using backtrail::testing::writePlain;

namespace {

// All that results hold, as text: equal texts are equal results.
std::string digest(SavedResults&& r)
{
    std::ostringstream out;
    const ScanSettings& s = r.settings;
    out << Utf8(s.strYourWebsite) << '|' << s.bRemoveDupes << s.bGetFileTypes << s.bHttps << s.bHideCrawlers
        << s.bHideSpam << int(s.logFormat) << Utf8(s.strDateSince) << '|' << Utf8(s.strDateUntil) << '|' << r.bySite
        << r.bySource << r.stopped << r.details << '|' << r.filesDone << ' ' << r.part.lines << ' ' << r.part.links
        << ' ' << r.part.hiddenCrawlerLines << ' ' << r.part.hiddenSpamLines << ' ' << r.part.outsideRangeLines << '\n';
    for (const auto& [path, why] : r.unreadable)
        out << "unreadable " << QByteArray(reinterpret_cast<const char*>(path.utf16()), path.size() * 2).toHex().data()
            << ' ' << QByteArray(reinterpret_cast<const char*>(why.utf16()), why.size() * 2).toHex().data() << '\n';
    const WorkingLists& e = r.part.entries();
    for (std::size_t i = 0; i < e.size(); ++i)
        out << QByteArray::fromStdString(std::string(e.List1[i])).toHex().data() << ' '
            << QByteArray::fromStdString(std::string(e.landing[i])).toHex().data() << ' '
            << (i < e.bot.size() ? int(e.bot[i]) : -1) << ' ' << (i < e.List2.size() ? int(e.List2[i]) : -1) << ' '
            << (i < e.counts.size() ? e.counts[i] : 0) << ' ' << (i < e.firstSeen.size() ? e.firstSeen[i].iso() : "")
            << ' ' << (i < e.lastSeen.size() ? e.lastSeen[i].iso() : "") << '\n';
    if (r.part.collectsDetails()) {
        EntryDetails details = r.part.takeDetails();
        details.index(e.size());
        for (std::size_t i = 0; i < e.size(); ++i) {
            const std::size_t one[] = {i};
            for (const LandingClicks& l : details.landingsOf(one))
                out << "landing " << i << ' ' << QByteArray::fromStdString(l.path).toHex().data() << ' ' << l.clicks
                    << '\n';
            for (const DayClicks& d : details.daysOf(one))
                out << "day " << i << ' ' << d.day << ' ' << d.clicks << '\n';
        }
    }
    return out.str();
}

// Reads the text with both readers: they take and refuse alike, and read alike.
void expectReadAlike(const std::string& text, const std::string& what, bool sameRefusal = true)
{
    const QByteArray json = QByteArray::fromStdString(text);
    SavedResults streamed, plain;
    QString streamedError, plainError;
    const bool streamedOk = ReadSavedResults(json, streamed, &streamedError);
    const bool plainOk = backtrail::testing::PlainReadSavedResults(json, plain, &plainError);
    ASSERT_EQ(streamedOk, plainOk) << what << "\nstreamed: " << Utf8(streamedError) << "\nplain: " << Utf8(plainError)
                                   << "\n"
                                   << text;
    if (streamedOk) {
        EXPECT_EQ(digest(std::move(streamed)), digest(std::move(plain))) << what << "\n" << text;
    } else if (sameRefusal && !plainError.startsWith(u"not JSON")) {
        EXPECT_EQ(Utf8(streamedError), Utf8(plainError)) << what << "\n" << text;
    } else {
        EXPECT_FALSE(streamedError.isEmpty());
    }
}

// The engine's own JSON of the results: read back by the plain reader and
// written again by the scanner's JSON writer.
std::string engineJson(const std::string& plainText)
{
    SavedResults read;
    QString error;
    if (!backtrail::testing::PlainReadSavedResults(QByteArray::fromStdString(plainText), read, &error))
        return {};
    backtrail::testing::FakeFrontEnd frontEnd;
    Scanner scanner(frontEnd, read.settings);
    scanner.setCollectDetails(read.details);
    scanner.ShowResults(std::move(read.part), read.filesDone, read.unreadable);
    ResultsToWrite scan = ResultsToWriteOf(scanner.state());
    scan.settings = read.settings;
    for (const auto& [path, why] : frontEnd.unreadable)
        scan.unreadable.push_back(UnreadableFile {path, why});
    std::ostringstream stream;
    Output out(stream, QString());
    WriteJson(out, scan, frontEnd.rows, false, read.details, {}, 1, RowSourcesOut());
    QString unused;
    out.finish(&unused);
    return stream.str();
}

// One fault that makes results impossible, put into a model's text.
std::string withFault(std::string text, int fault, std::mt19937& random)
{
    auto replace = [&](std::string_view from, std::string_view to) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    switch (fault) {
    case 0:
        replace("\"lines_scanned\": ", "\"lines_scanned\": -");
        break;
    case 1:
        replace("\"files_done\": ", "\"files_done\": 0.5, \"x\": ");
        break;
    case 2:
        replace("\"hidden_spam_lines\": ", "\"hidden_spam_lines\": 900000000");
        break;
    case 3:
        replace("\"clicks\": ", random() % 2 ? "\"clicks\": \"0000000\", \"x\": " : "\"clicks\": 0, \"x\": ");
        break;
    case 4:
        replace("\"first_seen\": ", "\"first_seen\": \"2026-13-01T00:00:00+00:00\", \"x\": ");
        break;
    case 5:
        replace("\"last_seen\": ", "\"last_seen\": \"2000-01-01T00:00:00+00:00\", \"x\": ");
        break;
    case 6:
        replace("\"log_format\": ", "\"log_format\": \"squid\", \"x\": ");
        break;
    case 7:
        replace("\"rows\": [", "\"rows\": [[], ");
        break;
    case 8:
        replace("\"referrer\": ", "\"referrer\": 5, \"x\": ");
        break;
    case 9:
        replace("\"links_found\": ", "\"links_found\": 1");
        break;
    case 10:
        replace("{\"path\": ", "{\"path\": \"/x\", \"clicks\": 99999}, {\"path\": ");
        break;
    case 11:
        replace("{\"date\": ", "{\"date\": \"someday\", \"clicks\": 1}, {\"date\": ");
        break;
    case 12:
        replace("\"settings\": {", "\"settings\": {}, \"x\": {");
        break;
    case 13:
        replace("\"rows\": [", "\"rows\": {}, \"x\": [");
        break;
    case 14:
        text.insert(1, random() % 2 ? "\"version\": 3, " : "\"version\": \"2\", ");
        break;
    case 15:
        text.insert(1, "\"format\": \"another-program\", ");
        break;
    case 16:
        replace("\"clicks\": ", "\"clicks\": \"many\", \"x\": ");
        break;
    }
    return text;
}

} // namespace

// Results of every kind, written by the engine's JSON writer and by plain
// writers of both versions, read by the streaming reader as the tree reader
// before it read them; and results with one impossible thing in them refused
// by both with the same words.
TEST(SavedResults, StreamingReaderReadsWhatTheTreeReaderRead)
{
    std::mt19937 random(34);
    for (int round = 0; round < 400; ++round) {
        const Model model = randomModel(random);
        const std::string v1 = writePlain(model, 1, random);
        const std::string v2 = writePlain(model, 2, random);
        expectReadAlike(v1, "version 1, round " + std::to_string(round));
        expectReadAlike(v2, "version 2, round " + std::to_string(round));
        const std::string engine = engineJson(v1);
        ASSERT_FALSE(engine.empty()) << v1;
        expectReadAlike(engine, "engine, round " + std::to_string(round));
        for (int fault = 0; fault <= 16; ++fault)
            expectReadAlike(withFault(random() % 2 ? v1 : v2, fault, random),
                            "fault " + std::to_string(fault) + ", round " + std::to_string(round));
    }
}

// Results damaged at random bytes are refused by both readers, or taken by
// both as the same results: never taken apart otherwise.
TEST(SavedResults, DamagedResultsAreRefusedOrReadAlike)
{
    std::mt19937 random(35);
    const char bytes[] = "0123456789-\"{}[],: \\u";
    for (int round = 0; round < 600; ++round) {
        const Model model = randomModel(random);
        std::string text = writePlain(model, 1 + int(random() % 2), random);
        for (int k = 1 + int(random() % 2); k > 0 && !text.empty(); --k) {
            const std::size_t at = random() % text.size();
            if (random() % 6 == 0)
                text.resize(at);
            else
                text[at] = bytes[random() % (sizeof bytes - 1)];
        }
        expectReadAlike(text, "damage, round " + std::to_string(round), false);
    }
}

// Results read from a file stream block by block read as from memory, rows
// far apart included (a block's end falls inside values).
TEST(SavedResults, ReadFromAFileAsFromMemory)
{
    std::mt19937 random(36);
    Model model = randomModel(random);
    model.dupes = true;
    model.details = false;
    model.rows.clear();
    model.links = 0;
    for (int n = 0; n < 30000; ++n) {
        Model::Row r;
        r.referrer = "http://r" + std::to_string(n % 20000) + ".example/" + hostile(random);
        r.landing = hostile(random);
        r.ext = "HTM";
        r.clicks = 1 + std::uint32_t(random() % 9);
        model.links += r.clicks;
        model.rows.push_back(std::move(r));
    }
    model.lines = model.links + model.hiddenCrawler;
    const std::string text = writePlain(model, 2, random);
    ASSERT_GT(text.size(), std::size_t(3) << 20);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.json"));
    backtrail::testing::WriteBytes(path, text);
    SavedResults merged, plain;
    QString error;
    ASSERT_TRUE(MergeSavedResults({path}, merged, &error)) << Utf8(error);
    ASSERT_TRUE(backtrail::testing::PlainReadSavedResults(QByteArray::fromStdString(text), plain, &error))
        << Utf8(error);
    EXPECT_EQ(digest(std::move(merged)), digest(std::move(plain)));
}

// Results of several files merged, some of them read side by side, are what
// the plain reader's results merged one after the other make; a file made
// with other settings is refused by its name.
TEST(SavedResults, MergedFilesAreThePlainResultsMergedInOrder)
{
    std::mt19937 random(37);
    QTemporaryDir dir;
    for (int round = 0; round < 40; ++round) {
        Model first = randomModel(random);
        first.domain = "own.example"; // one text however it is written
        QStringList paths;
        SavedResults expected;
        QString error;
        for (int k = 0, files = 1 + int(random() % 5); k < files; ++k) {
            const Model model = randomModel(random, &first);
            // The settings of the first, but other rows.
            Model same = first;
            same.rows = model.rows;
            same.links = model.links;
            same.lines = model.lines;
            same.hiddenCrawler = model.hiddenCrawler;
            same.unreadable = model.unreadable;
            const std::string text = writePlain(same, 1 + int(random() % 2), random);
            paths << dir.filePath(QStringLiteral("r%1-%2.json").arg(round).arg(k));
            backtrail::testing::WriteBytes(paths.back(), text);
            SavedResults one;
            ASSERT_TRUE(backtrail::testing::PlainReadSavedResults(QByteArray::fromStdString(text), one, &error))
                << Utf8(error) << text;
            if (k == 0) {
                expected = std::move(one);
                continue;
            }
            expected.filesDone += one.filesDone;
            expected.part.merge(std::move(one.part));
            expected.unreadable += one.unreadable;
        }
        SavedResults merged;
        ASSERT_TRUE(MergeSavedResults(paths, merged, &error)) << Utf8(error);
        EXPECT_EQ(digest(std::move(merged)), digest(std::move(expected))) << "round " << round;
        // One file of other settings among them.
        Model other = first;
        other.domain = "other.example";
        const QString otherPath = dir.filePath(QStringLiteral("other%1.json").arg(round));
        backtrail::testing::WriteBytes(otherPath, writePlain(other, 2, random));
        paths.insert(int(random() % std::uint32_t(paths.size())) + 1, otherPath);
        EXPECT_FALSE(MergeSavedResults(paths, merged, &error));
        EXPECT_TRUE(error.startsWith(otherPath + QStringLiteral(" was made with other settings"))) << Utf8(error);
    }
}
