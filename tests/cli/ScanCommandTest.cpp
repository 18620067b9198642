#include "../engine/PlainLineFields.h"
#include "ScanCommandFixture.h"

#include "engine/base/Settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

using namespace backtrail;

namespace {

using backtrail::testing::Outcome;
using backtrail::testing::ScanCommand;

// Lines and referrer lines of a log counted the plain way: a line with an
// address none of whose addresses is the own site's.
std::pair<int, int> PlainCounts(const QString& path, const QString& domain)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const std::string own = domain.toStdString();
    int lines = 0, links = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        ++lines;
        std::string text = line.toStdString();
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        links += backtrail::testing::PlainFieldReferrer(text, {}, own, true).found;
    }
    if (bytes.endsWith('\n'))
        --lines; // the empty text after the last line end is no line
    return {lines, links};
}

// What the JSON of a scan of one sample log must say, whatever the sample.
void CheckJsonOfSample(const QJsonObject& o, const QString& path, const QString& domain)
{
    const auto [lines, links] = PlainCounts(path, domain);
    EXPECT_EQ(o[QStringLiteral("files_done")].toInt(), 1);
    EXPECT_EQ(o[QStringLiteral("lines_scanned")].toInt(), lines);
    EXPECT_EQ(o[QStringLiteral("links_found")].toInt(), links);
    const int removed = o[QStringLiteral("duplicates_removed")].toInt();
    const QJsonArray rows = o[QStringLiteral("rows")].toArray();
    EXPECT_GT(rows.size(), 0);
    EXPECT_EQ(o[QStringLiteral("unique_links")].toInt(), links - removed);
    EXPECT_EQ(rows.size(), links - removed);
    EXPECT_TRUE(o[QStringLiteral("status")].toString().startsWith(QStringLiteral("COMPLETE: 1 files done")));
    EXPECT_TRUE(o[QStringLiteral("unreadable")].toArray().isEmpty());
    int clicks = 0;
    for (const auto& value : rows) {
        const QJsonObject row = value.toObject();
        EXPECT_TRUE(row[QStringLiteral("clicks")].isDouble());
        clicks += row[QStringLiteral("clicks")].toInt();
        EXPECT_TRUE(row[QStringLiteral("referrer")].toString().contains(QStringLiteral("://")));
    }
    EXPECT_EQ(clicks, links); // every referrer line is a click of one row
}

TEST_F(ScanCommand, JsonOfTheBundledSampleLog)
{
    const QString sample = QStringLiteral(BACKTRAIL_BUNDLED_SAMPLE_LOG);
    const Outcome r = run({QStringLiteral("--domain"), QStringLiteral("www.example.org"), QStringLiteral("--format"),
                           QStringLiteral("json"), sample});
    ASSERT_EQ(r.status, 0) << r.err;
    CheckJsonOfSample(json(r.out), sample, QStringLiteral("www.example.org"));
    EXPECT_NE(r.err.find("COMPLETE: "), std::string::npos); // the completion text on stderr
}

TEST_F(ScanCommand, JsonOfTheSampleLog)
{
    const QString sample = QStringLiteral(BACKTRAIL_SAMPLE_LOG);
    if (!QFile::exists(sample))
        GTEST_SKIP() << "the real Apache sample is not beside the project: " << sample.toStdString();
    const Outcome r = run({QStringLiteral("--domain"), QStringLiteral("semicomplete.com"), QStringLiteral("--format"),
                           QStringLiteral("json"), sample});
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonObject o = json(r.out);
    CheckJsonOfSample(o, sample, QStringLiteral("semicomplete.com"));
    EXPECT_EQ(o[QStringLiteral("lines_scanned")].toInt(), 10000);
    EXPECT_EQ(o[QStringLiteral("links_found")].toInt(), 2872); // https:// referrers included by default
    const QJsonObject first = o[QStringLiteral("rows")].toArray()[0].toObject();
    EXPECT_TRUE(first[QStringLiteral("referrer")].toString().startsWith(QStringLiteral("http://www.google.ro/url?")));
    EXPECT_EQ(first[QStringLiteral("type")].toString(), QStringLiteral("HTM"));

    // People's clicks: Google's redirect addresses carry the site's address in
    // their query (percent-encoded, and four written out), and are Google's
    // clicks all the same.
    const Outcome people
        = run({QStringLiteral("--domain"), QStringLiteral("semicomplete.com"), QStringLiteral("--no-bots"),
               QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--quiet"), sample});
    ASSERT_EQ(people.status, 0) << people.err;
    const QJsonObject p = json(people.out);
    EXPECT_EQ(p[QStringLiteral("links_found")].toInt(), 882);
    int google = 0;
    for (const auto& row : p[QStringLiteral("rows")].toArray()) {
        const QUrl address(row.toObject()[QStringLiteral("referrer")].toString());
        if (address.host() == QStringLiteral("www.google.com"))
            google += row.toObject()[QStringLiteral("clicks")].toInt();
    }
    EXPECT_EQ(google, 227);
}

// Where the visitors of the real sample come from, grouped by source: the
// totals a site owner reads first.
TEST_F(ScanCommand, SourcesOfTheSampleLog)
{
    const QString sample = QStringLiteral(BACKTRAIL_SAMPLE_LOG);
    if (!QFile::exists(sample))
        GTEST_SKIP() << "the real Apache sample is not beside the project: " << sample.toStdString();
    const Outcome r = run({QStringLiteral("--domain"), QStringLiteral("semicomplete.com"), QStringLiteral("--types"),
                           QStringLiteral("--by-source"), QStringLiteral("--details"), QStringLiteral("--format"),
                           QStringLiteral("json"), QStringLiteral("--quiet"), sample});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, int> byKind;
    std::map<std::string, int> bySource;
    int withWords = 0;
    for (const auto& value : json(r.out)[QStringLiteral("rows")].toArray()) {
        const QJsonObject row = value.toObject();
        const int clicks = row[QStringLiteral("clicks")].toInt();
        const std::string kind = row[QStringLiteral("source_kind")].toString().toStdString();
        byKind[kind] += clicks;
        bySource[kind + ":" + row[QStringLiteral("source")].toString().toStdString()] += clicks;
        EXPECT_EQ(row[QStringLiteral("referrer")], row[QStringLiteral("source")]);
        EXPECT_EQ(row[QStringLiteral("type")].toString() == QStringLiteral("BOT"), kind == "crawler");
        for (const auto& words : row[QStringLiteral("keywords")].toArray())
            withWords += words.toObject()[QStringLiteral("clicks")].toInt();
    }
    EXPECT_EQ(byKind,
              (std::map<std::string, int> {{"crawler", 1990}, {"search", 586}, {"social", 37}, {"website", 259}}));
    EXPECT_EQ(bySource["crawler:search-engine"], 1069);
    EXPECT_EQ(bySource["crawler:feed-reader"], 302);
    EXPECT_EQ(bySource["crawler:seo"], 99);
    EXPECT_EQ(bySource["crawler:crawler (unknown kind)"], 481); // known only by an address in the user agent
    EXPECT_EQ(bySource["search:Google"], 553);
    EXPECT_EQ(bySource["search:DuckDuckGo"], 14);
    EXPECT_EQ(bySource["search:Google Images"], 8);
    EXPECT_EQ(bySource["social:StackOverflow"], 34);
    EXPECT_EQ(bySource["social:Twitter"], 3);
    EXPECT_GT(withWords, 0);

    // Merged results keep each crawler row's kind: grouped by source, the
    // merge prints what one scan of both files prints.
    const QString saved = dir.filePath(QStringLiteral("sample.json"));
    ASSERT_EQ(run({QStringLiteral("--domain"), QStringLiteral("semicomplete.com"), QStringLiteral("--types"),
                   QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--quiet"),
                   QStringLiteral("--output"), saved, sample})
                  .status,
              0);
    const Outcome merged = run({QStringLiteral("--merge"), QStringLiteral("--by-source"), QStringLiteral("--format"),
                                QStringLiteral("tsv"), QStringLiteral("--quiet"), saved, saved});
    const Outcome twice = run({QStringLiteral("--domain"), QStringLiteral("semicomplete.com"),
                               QStringLiteral("--types"), QStringLiteral("--by-source"), QStringLiteral("--format"),
                               QStringLiteral("tsv"), QStringLiteral("--quiet"), sample, sample});
    EXPECT_EQ(merged.out, twice.out);
    EXPECT_NE(merged.out.find("\tcrawler:feed-reader\n"), std::string::npos);

    // Lists of another folder, and a folder without them: a clear message and status 2.
    const Outcome missing = run(
        {QStringLiteral("--source-lists"), dir.filePath(QStringLiteral("none")), QStringLiteral("--quiet"), sample});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("SearchEngines.yml: "), std::string::npos) << missing.err;
    write(QStringLiteral("SearchEngines.yml"), "Find: [\n");
    write(QStringLiteral("Socials.yml"), "{}\n");
    write(QStringLiteral("AIAssistants.yml"), "{}\n");
    const Outcome malformed = run({QStringLiteral("--source-lists"), dir.path(), QStringLiteral("--quiet"), sample});
    EXPECT_EQ(malformed.status, 2);
    EXPECT_NE(malformed.err.find("SearchEngines.yml: "), std::string::npos) << malformed.err;
}

TEST_F(ScanCommand, SwitchesFormatsAndInvalidBytes)
{
    const std::string line = "1.1.1.1 - - [x] \"GET /a.gif HTTP/1.1\" 200 1 \"http://r.example/\xff<b>\" \"UA\"\n";
    const QString log = write(QStringLiteral("a.log"), line + line);
    Outcome r = run({QStringLiteral("--no-dupes"), QStringLiteral("--no-types"), QStringLiteral("--format=json"),
                     QStringLiteral("--quiet"), log});
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty());
    QJsonObject o = json(r.out);
    ASSERT_EQ(o[QStringLiteral("rows")].toArray().size(), 2);
    const QJsonObject row = o[QStringLiteral("rows")].toArray()[0].toObject();
    // The byte that is no UTF-8 is kept, as a lone surrogate.
    EXPECT_EQ(row[QStringLiteral("referrer")].toString(), QStringLiteral("http://r.example/") + QChar(0xDCFF) + "<b>");
    EXPECT_EQ(row[QStringLiteral("type")].toString(), QString());
    EXPECT_EQ(row[QStringLiteral("clicks")].toInt(), 1); // duplicates kept: each row is one link
    EXPECT_EQ(row[QStringLiteral("landing")].toString(), QStringLiteral("/a.gif"));

    r = run({QStringLiteral("--format"), QStringLiteral("html"), QStringLiteral("--quiet"), log});
    EXPECT_EQ(r.out, "<a href='http://r.example/\xff&lt;b&gt;'>0000002|http://r.example/\xff&lt;b&gt;</a><br>\r\n");

    r = run({QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("--quiet"), log});
    EXPECT_EQ(
        r.out,
        "type\tclicks\treferrer\tlanding\tfirst_seen\tlast_seen\tsource\nGIF\t0000002\thttp://r.example/\xEF\xBF\xBD<b>"
        "\t/a.gif\t\t\twebsite:r.example\n");

    r = run({QStringLiteral("--by-site"), QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("--quiet"),
             log});
    EXPECT_EQ(r.out,
              "type\tclicks\treferrer\tlanding\tfirst_seen\tlast_seen\tsource\n\t0000002\tr.example\t\t\t\twebsite:"
              "r.example\n");

    r = run({QStringLiteral("--quiet"), log});
    EXPECT_NE(r.out.find("Type  Clicks   Referrer"), std::string::npos);
    EXPECT_NE(r.out.find("GIF   0000002  http://r.example/"), std::string::npos);
}

// --format csv writes what the window's CSV export writes: its captions, the
// table's cells (bytes that are no UTF-8 as the table shows them, a cell with
// a comma quoted), CR LF.
TEST_F(ScanCommand, FormatCsvEndToEnd)
{
    const std::string line = "1.1.1.1 - - [08/Dec/2026:17:13:23 +0200] \"GET /a,b.gif HTTP/1.1\" 200 1 "
                             "\"http://r.example/\xff/x\" \"UA\"\n";
    const QString log = write(QStringLiteral("a.log"), line + line);
    const Outcome r = run({QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--quiet"), log});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Type,Clicks,Referrer,Landing Page,First Seen,Last Seen,Source\r\n"
              "GIF,0000002,http://r.example/\xEF\xBF\xBD/x,\"/a,b.gif\","
              "2026-12-08T17:13:23+02:00,2026-12-08T17:13:23+02:00,r.example (Website)\r\n");
}

// Results format 2 names itself first and writes every count as a number; the
// same results as version 1 wrote them (no format and version, clicks as
// seven-digit text) merge into the same answer.
TEST_F(ScanCommand, ResultsFormatTwoMergesAsVersionOneDid)
{
    std::mt19937 random(34);
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += "1.1.1.1 - - [0" + std::to_string(1 + random() % 9) + "/Dec/2026:17:13:23 +0200] \"GET /p"
            + std::to_string(random() % 5) + " HTTP/1.1\" 200 1 \"http://r" + std::to_string(random() % 40)
            + ".example/\" \"UA\"\n";
    const QString log = write(QStringLiteral("a.log"), bytes);
    for (const QString& dupes : {QStringLiteral("--dupes"), QStringLiteral("--no-dupes")}) {
        const Outcome written = run(
            {dupes, QStringLiteral("--details"), QStringLiteral("--format=json"), QStringLiteral("--quiet"), log});
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(written.out.rfind("{\n  \"format\": \"backtrail-results\",\n  \"version\": 2,\n", 0), 0u);
        QJsonObject version1 = json(written.out);
        for (const char* counter : {"files_done", "lines_scanned", "links_found", "duplicates_removed"})
            EXPECT_TRUE(version1[QLatin1String(counter)].isDouble()) << counter;
        version1.remove(QStringLiteral("format"));
        version1.remove(QStringLiteral("version"));
        QJsonArray rows;
        for (const auto& value : version1[QStringLiteral("rows")].toArray()) {
            QJsonObject row = value.toObject();
            ASSERT_TRUE(row[QStringLiteral("clicks")].isDouble());
            ASSERT_TRUE(
                row[QStringLiteral("landings")].toArray().first().toObject()[QStringLiteral("clicks")].isDouble());
            row[QStringLiteral("clicks")] = dupes == u"--dupes"
                ? QStringLiteral("%1").arg(row[QStringLiteral("clicks")].toInt(), 7, 10, QLatin1Char('0'))
                : QString();
            rows.append(row);
        }
        version1[QStringLiteral("rows")] = rows;
        const QString two = write(QStringLiteral("two.json"), written.out);
        const QString one = write(QStringLiteral("one.json"), QJsonDocument(version1).toJson().toStdString());
        const Outcome fromTwo = run({QStringLiteral("--merge"), QStringLiteral("--format=json"), two, two});
        const Outcome fromOne = run({QStringLiteral("--merge"), QStringLiteral("--format=json"), one, one});
        ASSERT_EQ(fromTwo.status, 0) << fromTwo.err;
        ASSERT_EQ(fromOne.status, 0) << fromOne.err;
        EXPECT_EQ(json(fromOne.out), json(fromTwo.out));
        EXPECT_GT(json(fromTwo.out)[QStringLiteral("rows")].toArray().size(), 0);
    }
}

TEST_F(ScanCommand, FoldersMissingFilesOutputFileAndUsage)
{
    const std::string line = "\"GET / HTTP/1.1\" \"http://r.example/\"\n";
    write(QStringLiteral("b.log"), line);
    write(QStringLiteral("A.log"), line);
    write(QStringLiteral(".hidden.log"), line);
    const QString output = dir.filePath(QStringLiteral("out.json"));
    Outcome r = run({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--output"), output,
                     dir.filePath(QStringLiteral("missing.log")), dir.path()});
    EXPECT_EQ(r.status, 1); // one line on stderr for the missing file, the others scanned
    EXPECT_NE(r.err.find("missing.log: No such file or directory"), std::string::npos);
    EXPECT_TRUE(r.out.empty());
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject o = json(file.readAll().toStdString());
    EXPECT_EQ(o[QStringLiteral("files_done")].toInt(), 2); // a folder stands for its listed files
    EXPECT_EQ(o[QStringLiteral("links_found")].toInt(), 2);
    EXPECT_EQ(o[QStringLiteral("unreadable")].toArray().size(), 1);

    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({QStringLiteral("--format"), QStringLiteral("xml"), dir.path()}).status, 2);
    EXPECT_EQ(run({QStringLiteral("--dupes"), QStringLiteral("--no-dupes"), dir.path()}).status, 2);
    EXPECT_EQ(run({QStringLiteral("--bogus"), dir.path()}).status, 2);
    r = run({QStringLiteral("--version")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("backtrail-scan ", 0), 0u);
    r = run({QStringLiteral("--help")});
    EXPECT_NE(r.out.find("--format"), std::string::npos);

    // An output folder that does not exist: a clear failure, nothing claimed written.
    r = run({QStringLiteral("--output"), dir.filePath(QStringLiteral("gone/out.txt")), dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos);
}

// A file that looks like no access log (binary bytes, or no line of a log's
// shape or with an address in its first 1,000) is named on stderr and
// scanned all the same, the exit status unchanged; a log is not named.
TEST_F(ScanCommand, AFileThatLooksLikeNoLogIsNamedAndScannedAllTheSame)
{
    std::string binary("\x7f"
                       "ELF\x02\x01\x01",
                       7);
    binary += std::string(300, '\0') + " see http://elf.example/ (x)\n";
    std::string prose;
    for (int i = 0; i < 1200; ++i)
        prose += "a line of words and nothing else\n";
    prose += "then http://late.example/ at last\n";
    const std::string log = "1.1.1.1 - - [01/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"Mozilla/5.0\"\n";
    const std::pair<QString, bool> files[] = {{write(QStringLiteral("ls"), binary), true},
                                              {write(QStringLiteral("notes.txt"), prose), true},
                                              {write(QStringLiteral("access.log"), log), false}};
    for (const auto& [path, named] : files) {
        const Outcome r = run({QStringLiteral("--quiet"), QStringLiteral("--format"), QStringLiteral("tsv"), path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("looks like no access log") != std::string::npos, named) << r.err;
        EXPECT_EQ(r.out.find("example/") != std::string::npos, named) << r.out; // scanned all the same
    }
}

TEST_F(ScanCommand, FollowsTheStoredSettings)
{
    store.write(u"data", u"strYourWebsite", QStringLiteral("r.example"));
    store.write(u"data", u"bHttps", QStringLiteral("1"));
    const QString log = write(QStringLiteral("a.log"), "\"http://r.example/\"\n\"https://s.example/\"\n");
    const Outcome r = run({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--quiet"), log});
    const QJsonArray rows = json(r.out)[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()[QStringLiteral("referrer")].toString(), QStringLiteral("https://s.example/"));
}

TEST(RealExecutable, ScansTheSampleAndPrintsJson)
{
    QTemporaryDir config;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(BACKTRAIL_SCAN_EXE),
                  {QStringLiteral("--domain"), QStringLiteral("www.example.org"), QStringLiteral("--format"),
                   QStringLiteral("json"), QStringLiteral(BACKTRAIL_BUNDLED_SAMPLE_LOG)});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    const QJsonObject o = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    CheckJsonOfSample(o, QStringLiteral(BACKTRAIL_BUNDLED_SAMPLE_LOG), QStringLiteral("www.example.org"));
    const auto lines = PlainCounts(QStringLiteral(BACKTRAIL_BUNDLED_SAMPLE_LOG), {}).first;
    EXPECT_TRUE(process.readAllStandardError().startsWith(
        QStringLiteral("COMPLETE: 1 files done : %1 lines scanned").arg(lines).toUtf8()));
}

} // namespace
