#include "ScanCommandFixture.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

using namespace backtrail;

namespace {

using backtrail::testing::Outcome;
using backtrail::testing::ScanCommand;

TEST_F(ScanCommand, MergedResultsPrintWhatOneScanOfAllTheFilesPrints)
{
    std::mt19937 random(4242);
    auto randomLog = [&] {
        std::string log;
        for (int i = int(random() % 300); i > 0; --i) {
            const std::string referrer = random() % 6 == 0 ? "-"
                : random() % 5 == 0                        ? "http://mine.example/x"
                : random() % 7 == 0                        ? "http://s" + std::to_string(random() % 3) + ".spam.test/"
                : random() % 9 == 0                        ? "http://latin.example/\xe9t\xe9" // bytes that are no UTF-8
                                                           : "http://r" + std::to_string(random() % 25) + ".example/";
            const char* const agents[] = {"UA (+http://bot.example/)", "Mozilla/5.0 (X11; Linux x86_64)",
                                          "Mozilla/5.0 (compatible; GPTBot/1.2)"};
            const char* const offsets[] = {"+0000", "+0200", "-0700"};
            const std::string time = random() % 8 == 0 ? "[x]"
                                                       : "[0" + std::to_string(1 + random() % 4) + "/Dec/2026:1"
                    + std::to_string(random() % 3) + ":00:00 " + offsets[random() % 3] + "]";
            log += "1.1.1.1 - - " + time + " \"GET /p" + std::to_string(random() % 4)
                + (random() % 3 ? ".html" : ".jpg") + " HTTP/1.1\" 200 1 \"" + referrer + "\" \"" + agents[random() % 3]
                + "\"\n";
        }
        return log;
    };
    // The user's own spam hosts, beside the settings.
    QDir(dir.path()).mkpath(QStringLiteral("settings"));
    write(QStringLiteral("settings/spam.txt"), "spam.test\n");
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const QStringList scanArgs {QStringLiteral("--domain"),
                                    QStringLiteral("mine.example"),
                                    round % 2 ? QStringLiteral("--dupes") : QStringLiteral("--no-dupes"),
                                    round % 3 ? QStringLiteral("--types") : QStringLiteral("--no-types"),
                                    round % 4 < 2 ? QStringLiteral("--bots") : QStringLiteral("--no-bots"),
                                    round % 5 < 3 ? QStringLiteral("--spam") : QStringLiteral("--no-spam"),
                                    round % 4 == 3 ? QStringLiteral("--since=2026-12-02") : QStringLiteral("--https"),
                                    round % 5 == 4 ? QStringLiteral("--until=2026-12-03T11:00")
                                                   : QStringLiteral("--https")};
        // Details are written and merged, and asked of the merge too, or carried into it unasked.
        const QStringList detailArgs = round % 3 == 1 ? QStringList {QStringLiteral("--details")} : QStringList();
        const QStringList mergeDetailArgs = round % 2 ? QStringList() : detailArgs;
        QStringList logs;
        for (int f = 0; f < 4; ++f)
            logs << write(QStringLiteral("m%1-%2.log").arg(round).arg(f), randomLog());
        if (round % 4 == 0)
            logs.insert(1, dir.filePath(QStringLiteral("gone.log"))); // an unreadable file travels along
        auto json = [&](const QStringList& files, const QString& name) {
            const Outcome r = run(scanArgs + detailArgs
                                  + QStringList {QStringLiteral("--quiet"), QStringLiteral("--format"),
                                                 QStringLiteral("json"), QStringLiteral("--output"), dir.filePath(name)}
                                  + files);
            EXPECT_LE(r.status, 1) << r.err;
            return dir.filePath(name);
        };
        const QString a = json(logs.mid(0, 2), QStringLiteral("a.json"));
        const QString b = json(logs.mid(2, 1), QStringLiteral("b.json"));
        const QString c = json(logs.mid(3), QStringLiteral("c.json"));
        for (const QString& format : {QStringLiteral("json"), QStringLiteral("tsv"), QStringLiteral("html"),
                                      QStringLiteral("json --by-site")}) {
            const QStringList output = QStringList {QStringLiteral("--format")} + format.split(u' ');
            const Outcome whole = run(scanArgs + detailArgs + output + logs);
            ASSERT_LE(whole.status, 1) << whole.err;
            const Outcome merged
                = run(QStringList {QStringLiteral("--merge")} + mergeDetailArgs + output + QStringList {a, b, c});
            EXPECT_EQ(merged.out, whole.out) << format.toStdString();
            EXPECT_EQ(merged.err, whole.err);
            EXPECT_EQ(merged.status, whole.status);
        }
        // (a merge b) merge c and a merge (b merge c) alike.
        const QStringList mergeJson
            = QStringList {QStringLiteral("--merge"), QStringLiteral("--format"), QStringLiteral("json")} + detailArgs;
        run(mergeJson + QStringList {QStringLiteral("--output"), dir.filePath(QStringLiteral("ab.json")), a, b});
        run(mergeJson + QStringList {QStringLiteral("--output"), dir.filePath(QStringLiteral("bc.json")), b, c});
        const Outcome left = run(mergeJson + QStringList {dir.filePath(QStringLiteral("ab.json")), c});
        const Outcome right = run(mergeJson + QStringList {a, dir.filePath(QStringLiteral("bc.json"))});
        EXPECT_EQ(left.out, right.out);
        EXPECT_FALSE(left.out.empty());
    }
    // Results made with other settings, or grouped by site, are refused.
    const QString log = write(QStringLiteral("one.log"), randomLog());
    run({QStringLiteral("--https"), QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--output"),
         dir.filePath(QStringLiteral("on.json")), log});
    run({QStringLiteral("--no-https"), QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--output"),
         dir.filePath(QStringLiteral("off.json")), log});
    run({QStringLiteral("--by-site"), QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--output"),
         dir.filePath(QStringLiteral("site.json")), log});
    Outcome refused = run(
        {QStringLiteral("--merge"), dir.filePath(QStringLiteral("on.json")), dir.filePath(QStringLiteral("off.json"))});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("other settings"), std::string::npos) << refused.err;
    refused = run({QStringLiteral("--merge"), dir.filePath(QStringLiteral("site.json"))});
    EXPECT_EQ(refused.status, 2);
    refused = run({QStringLiteral("--merge"), log});
    EXPECT_EQ(refused.status, 2);
    // Lines read as another shape, and a shape that is none.
    run({QStringLiteral("--log-format=text"), QStringLiteral("--format"), QStringLiteral("json"),
         QStringLiteral("--output"), dir.filePath(QStringLiteral("text.json")), log});
    refused = run({QStringLiteral("--merge"), dir.filePath(QStringLiteral("on.json")),
                   dir.filePath(QStringLiteral("text.json"))});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("log format text"), std::string::npos) << refused.err;
    refused = run({QStringLiteral("--log-format=apache"), log});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--log-format takes"), std::string::npos) << refused.err;
}

TEST_F(ScanCommand, CrawlersAndSpamTypedApartOrHiddenWithTheirCounts)
{
    QDir(dir.path()).mkpath(QStringLiteral("settings"));
    write(QStringLiteral("settings/spam.txt"), "Spam.Test\n");
    auto line = [](const std::string& referrer, const std::string& agent) {
        return "1.1.1.1 - - [x] \"GET /a.html HTTP/1.1\" 200 1 \"" + referrer + "\" \"" + agent + "\"\n";
    };
    const std::string browser = "Mozilla/5.0 (X11; Linux x86_64) Firefox/120.0";
    const QString log = write(QStringLiteral("visitors.log"),
                              line("http://people.example/", browser) + line("http://people.example/", browser)
                                  + line("http://people.example/", "Mozilla/5.0 (compatible; GPTBot/1.2)")
                                  + line("http://www.spam.test/", browser)
                                  + line("-", "UniversalFeedParser/4.2 +http://feedparser.org/"));
    const QStringList base {QStringLiteral("--domain"), QStringLiteral("mine.example"), QStringLiteral("--quiet"),
                            QStringLiteral("--format"), QStringLiteral("json")};
    auto types = [](const QJsonObject& o) {
        QStringList all;
        for (const auto& row : o[QStringLiteral("rows")].toArray())
            all << row.toObject()[QStringLiteral("type")].toString() + QStringLiteral(" ")
                    + QString::number(row.toObject()[QStringLiteral("clicks")].toInt()) + QStringLiteral(" ")
                    + row.toObject()[QStringLiteral("referrer")].toString();
        return all;
    };
    Outcome r = run(base + QStringList {log});
    ASSERT_EQ(r.status, 0) << r.err;
    QJsonObject o = json(r.out);
    EXPECT_EQ(
        types(o),
        (QStringList {QStringLiteral("HTM 2 http://people.example/"), QStringLiteral("BOT 1 http://people.example/"),
                      QStringLiteral("SPM 1 http://www.spam.test/"), QStringLiteral("BOT 1 http://feedparser.org/")}));
    EXPECT_EQ(o[QStringLiteral("hidden_crawler_lines")].toInt(), 0);

    // Hidden: read and counted as scanned, no referrer lines, and the JSON says how many.
    r = run(base + QStringList {QStringLiteral("--no-bots"), QStringLiteral("--no-spam"), log});
    o = json(r.out);
    EXPECT_EQ(types(o), QStringList {QStringLiteral("HTM 2 http://people.example/")});
    EXPECT_EQ(o[QStringLiteral("lines_scanned")].toInt(), 5);
    EXPECT_EQ(o[QStringLiteral("links_found")].toInt(), 2);
    EXPECT_EQ(o[QStringLiteral("hidden_crawler_lines")].toInt(), 2);
    EXPECT_EQ(o[QStringLiteral("hidden_spam_lines")].toInt(), 1);
    EXPECT_TRUE(o[QStringLiteral("settings")].toObject()[QStringLiteral("hide_crawlers")].toBool());

    // Other lists: without crawler patterns only the address in the user agent tells a crawler.
    const QString noCrawlers = write(QStringLiteral("none.json"), "[]");
    const QString noSpam = write(QStringLiteral("none.txt"), "");
    r = run(base
            + QStringList {QStringLiteral("--crawler-list"), noCrawlers, QStringLiteral("--spam-list"), noSpam,
                           QStringLiteral("--by-site"), log});
    EXPECT_EQ(types(json(r.out)),
              (QStringList {QStringLiteral(" 3 people.example"),
                            QStringLiteral("SPM 1 spam.test"), // the user's own list
                            QStringLiteral("BOT 1 feedparser.org")}));

    EXPECT_EQ(run(base + QStringList {QStringLiteral("--bots"), QStringLiteral("--no-bots"), log}).status, 2);
    EXPECT_EQ(run(base + QStringList {QStringLiteral("--crawler-list"), dir.filePath(QStringLiteral("gone.json")), log})
                  .status,
              2);
    EXPECT_EQ(run(base + QStringList {QStringLiteral("--crawler-list"), noSpam, log}).status, 2); // no JSON list
    // A pattern that does not compile is named, not passed over.
    const QString badPattern
        = write(QStringLiteral("bad.json"), R"~([{"pattern": "Googlebot"}, {"pattern": "bot(?=x)"}, {"url": "x"}])~");
    r = run(base + QStringList {QStringLiteral("--crawler-list"), badPattern, log});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("entry 2: pattern 'bot(?=x)'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("entry 3: "), std::string::npos) << r.err;
    EXPECT_EQ(run({QStringLiteral("--merge"), QStringLiteral("--no-spam"), log}).status, 2);
}

TEST_F(ScanCommand, DateRangeEdgesTimeColumnsAndDetails)
{
    auto line = [](const std::string& time, const std::string& page) {
        return "1.1.1.1 - - [" + time + "] \"GET " + page + " HTTP/1.1\" 200 1 \"http://r.example/\" \"Mozilla/5.0\"\n";
    };
    // The first and the last second of 8 December on the server's clock, whatever its offset.
    const QString log = write(QStringLiteral("days.log"),
                              line("07/Dec/2026:23:59:59 +0000", "/a") + line("08/Dec/2026:00:00:00 -1200", "/b")
                                  + line("08/Dec/2026:23:59:59 +1400", "/b") + line("09/Dec/2026:00:00:00 +0000", "/c")
                                  + line("no time", "/d"));
    const QStringList base {QStringLiteral("--quiet"), QStringLiteral("--format"), QStringLiteral("json"),
                            QStringLiteral("--details")};
    Outcome r = run(base
                    + QStringList {QStringLiteral("--since"), QStringLiteral("2026-12-08"), QStringLiteral("--until"),
                                   QStringLiteral("2026-12-08"), log});
    ASSERT_EQ(r.status, 0) << r.err;
    QJsonObject o = json(r.out);
    EXPECT_EQ(o[QStringLiteral("lines_scanned")].toInt(), 5);
    EXPECT_EQ(o[QStringLiteral("links_found")].toInt(), 2);
    EXPECT_EQ(o[QStringLiteral("lines_outside_range")].toInt(), 3); // the day before, the day after, no time
    QJsonObject row = o[QStringLiteral("rows")].toArray()[0].toObject();
    // Compared as instants, 23:59:59 +1400 (09:59:59 UTC) comes before 00:00:00 -1200 (12:00 UTC).
    EXPECT_EQ(row[QStringLiteral("first_seen")].toString(), QStringLiteral("2026-12-08T23:59:59+14:00"));
    EXPECT_EQ(row[QStringLiteral("last_seen")].toString(), QStringLiteral("2026-12-08T00:00:00-12:00"));
    EXPECT_EQ(QJsonDocument(row[QStringLiteral("landings")].toArray()).toJson(QJsonDocument::Compact),
              QByteArray(R"([{"clicks":2,"path":"/b"}])"));
    EXPECT_EQ(QJsonDocument(row[QStringLiteral("days")].toArray()).toJson(QJsonDocument::Compact),
              QByteArray(R"([{"clicks":2,"date":"2026-12-08"}])"));

    // A date and time is that second; without a range every line counts, and a row without times has none.
    r = run(base + QStringList {QStringLiteral("--until"), QStringLiteral("2026-12-07T23:59:58"), log});
    EXPECT_EQ(json(r.out)[QStringLiteral("links_found")].toInt(), 0);
    r = run({QStringLiteral("--quiet"), QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("--no-dupes"),
             log});
    EXPECT_NE(r.out.find("\t/b\t2026-12-08T00:00:00-12:00\t2026-12-08T00:00:00-12:00\twebsite:"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\t/d\t\t\twebsite:"), std::string::npos) << r.out;
    r = run({QStringLiteral("--quiet"), log});
    EXPECT_NE(r.out.find("First Seen"), std::string::npos);

    for (const char* bad : {"2026-13-01", "08/Dec/2026", "2026-12-08T10", "2026-12-08Z", ""})
        EXPECT_EQ(run({QStringLiteral("--since"), QString::fromLatin1(bad), log}).status, 2) << bad;
    // An empty range is refused; one day, or one minute, is not.
    const Outcome empty = run({QStringLiteral("--since=2026-12-09"), QStringLiteral("--until=2026-12-08"), log});
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("the date range is empty"), std::string::npos) << empty.err;
    EXPECT_EQ(run({QStringLiteral("--since=2026-12-08"), QStringLiteral("--until=2026-12-08"), log}).status, 0);
    EXPECT_EQ(run({QStringLiteral("--since=2026-12-08T10:00"), QStringLiteral("--until=2026-12-08T10:00"), log}).status,
              0);
    run({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--output"),
         dir.filePath(QStringLiteral("plain.json")), log});
    EXPECT_EQ(run({QStringLiteral("--merge"), QStringLiteral("--details"), dir.filePath(QStringLiteral("plain.json"))})
                  .status,
              2);
    EXPECT_EQ(run({QStringLiteral("--merge"), QStringLiteral("--since=2026-12-08"),
                   dir.filePath(QStringLiteral("plain.json"))})
                  .status,
              2);
}

// Many rows are formatted on several threads: the output must be the one a
// single thread writes, row for row, and each row's landing pages and days
// those its lines add up to (thousands of pages and days, more than the
// writer keeps made up).
TEST_F(ScanCommand, ManyRowsPrintAlikeOnOneThreadAndOnSeveral)
{
    std::mt19937 random(5);
    std::string bytes;
    static const char* const kMonths[]
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Each row's clicks per page and per date, by referrer and bot flag.
    std::map<std::pair<QString, bool>, std::pair<std::map<QString, int>, std::map<QString, int>>> want;
    for (int i = 0; i < 40000; ++i) {
        const int year = 1990 + int(random() % 40);
        const int month = 1 + int(random() % 12);
        const int day = 1 + int(random() % 28);
        const std::string page = "/p" + std::to_string(random() % 7 ? random() % 7 : random() % 9000);
        const std::string referrer = "http://r" + std::to_string(random() % 25000) + ".example/";
        const bool bot = random() % 5 == 0;
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%s/%d", day, kMonths[month - 1], year);
        bytes += "1.1.1.1 - - [" + std::string(date) + ":10:00:00 +0000] \"GET " + page + " HTTP/1.1\" 200 1 \""
            + referrer + "\" \"" + (bot ? "Googlebot/2.1" : "Mozilla/5.0") + "\"\n";
        auto& [pages, days] = want[{QString::fromStdString(referrer), bot}];
        ++pages[QString::fromStdString(page)];
        ++days[QString::asprintf("%04d-%02d-%02d", year, month, day)];
    }
    const QString log = write(QStringLiteral("many.log"), bytes);
    for (const QStringList& extra : {QStringList {}, QStringList {QStringLiteral("--details")},
                                     QStringList {QStringLiteral("--details"), QStringLiteral("--by-site")}}) {
        const QStringList base
            = QStringList {QStringLiteral("--quiet"), QStringLiteral("--format"), QStringLiteral("json")} + extra;
        const Outcome one = run(base + QStringList {QStringLiteral("--threads"), QStringLiteral("1"), log});
        const Outcome several = run(base + QStringList {QStringLiteral("--threads"), QStringLiteral("3"), log});
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_EQ(several.status, 0) << several.err;
        const QJsonObject o = json(several.out);
        if (extra.empty()) {
            EXPECT_GT(o[QStringLiteral("rows")].toArray().size(), 16384);
        }
        if (!extra.contains(QStringLiteral("--by-site"))) {
            EXPECT_EQ(o[QStringLiteral("rows")].toArray().size(), o[QStringLiteral("unique_links")].toInt());
        }
        EXPECT_TRUE(one.out == several.out) << extra.join(QLatin1Char(' ')).toStdString();
        if (extra.size() != 1)
            continue;
        std::size_t checked = 0;
        for (const auto& value : o[QStringLiteral("rows")].toArray()) {
            const QJsonObject row = value.toObject();
            const auto& [pages, days]
                = want[{row[QStringLiteral("referrer")].toString(), row[QStringLiteral("bot")].toBool()}];
            std::map<QString, int> gotPages;
            std::map<QString, int> gotDays;
            for (const auto& landing : row[QStringLiteral("landings")].toArray())
                gotPages[landing[QStringLiteral("path")].toString()] += landing[QStringLiteral("clicks")].toInt();
            for (const auto& date : row[QStringLiteral("days")].toArray())
                gotDays[date[QStringLiteral("date")].toString()] += date[QStringLiteral("clicks")].toInt();
            EXPECT_EQ(gotPages, pages) << row[QStringLiteral("referrer")].toString().toStdString();
            EXPECT_EQ(gotDays, days) << row[QStringLiteral("referrer")].toString().toStdString();
            ++checked;
        }
        EXPECT_EQ(checked, want.size());
    }
}

TEST_F(ScanCommand, ReportIsOnePageWhoseCodeItsPolicyAllowsAndWhoseDataCannotCloseItsElement)
{
    const QString log
        = write(QStringLiteral("hostile.log"),
                "1.1.1.1 - - [01/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 1 "
                "\"http://a.example/</script><script>alert`1`</script><!--\" \"Mozilla/5.0 (X11; Linux x86_64)\"\n"
                "1.1.1.1 - - [02/Dec/2026:10:00:00 +0100] \"GET /x HTTP/1.1\" 200 1 "
                "\"http://b.example/\xff\" \"Googlebot/2.1\"\n");
    const QStringList base {QStringLiteral("--quiet"), QStringLiteral("--format"), QStringLiteral("report")};
    const Outcome one = run(base + QStringList {QStringLiteral("--threads"), QStringLiteral("1"), log});
    const Outcome several = run(base + QStringList {QStringLiteral("--threads"), QStringLiteral("3"), log});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, several.out);
    const QByteArray page = QByteArray::fromStdString(one.out);

    // The page's one script and one style are what its policy allows by hash, and nothing else.
    auto between = [&](const QByteArray& open, const QByteArray& close) {
        const qsizetype from = page.indexOf(open);
        EXPECT_GE(from, 0) << open.toStdString();
        const qsizetype start = from + open.size();
        return page.mid(start, page.indexOf(close, start) - start);
    };
    auto allowed = [](const QByteArray& code) {
        return "'sha256-" + QCryptographicHash::hash(code, QCryptographicHash::Sha256).toBase64() + "'";
    };
    const QByteArray policy = between("http-equiv=\"Content-Security-Policy\" content=\"", "\"");
    EXPECT_TRUE(policy.startsWith("default-src 'none'; ")) << policy.toStdString();
    EXPECT_TRUE(policy.contains("script-src " + allowed(between("<script>", "</script>"))));
    EXPECT_TRUE(policy.contains("style-src " + allowed(between("<style>", "</style>"))));
    EXPECT_FALSE(policy.contains("unsafe"));
    EXPECT_EQ(page.count("<script"), 2);
    EXPECT_EQ(page.count("</script>"), 2);

    // The data cannot end its element, and read back it holds both referrers byte for byte.
    const QByteArray data = between("<script type=\"application/json\" id=\"data\">", "</script>");
    EXPECT_FALSE(data.contains('<'));
    const QJsonObject o = json(data.toStdString());
    // A column of numbers: each zigzag-coded, five bits a character, lowest
    // first, the characters from the 33rd on saying that more follows.
    auto numbers = [](const QString& text) {
        static const QString digits
            = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
        std::vector<std::int64_t> out;
        std::uint64_t code = 0;
        int shift = 0;
        for (const QChar c : text) {
            const auto digit = std::uint64_t(digits.indexOf(c));
            code |= (digit & 31) << shift;
            shift += 5;
            if (digit < 32) {
                out.push_back(std::int64_t(code >> 1) ^ -std::int64_t(code & 1));
                code = 0;
                shift = 0;
            }
        }
        return out;
    };
    const QJsonObject rows = o[QStringLiteral("rows")].toObject();
    const QJsonArray rests = rows[QStringLiteral("referrer")].toArray();
    const std::vector<std::int64_t> origins = numbers(rows[QStringLiteral("origin")].toString());
    const std::vector<std::int64_t> classes = numbers(rows[QStringLiteral("class")].toString());
    ASSERT_EQ(rests.size(), 2);
    ASSERT_EQ(origins.size(), 2u);
    ASSERT_EQ(classes.size(), 2u);
    std::map<QString, int> botOf; // the referrer, its origin and the rest, and its class's crawler flag
    for (qsizetype i = 0; i < rests.size(); ++i)
        botOf[o[QStringLiteral("origins")][origins[std::size_t(i)]].toString() + rests[i].toString()]
            = o[QStringLiteral("classes")][classes[std::size_t(i)]][1].toInt();
    EXPECT_EQ(botOf,
              (std::map<QString, int> {{QStringLiteral("http://a.example/</script><script>alert`1`</script><!--"), 0},
                                       {QStringLiteral("http://b.example/") + QChar(0xDCFF), 1}}));

    // Merged results make a report only when they carry their details.
    const Outcome saved = run({QStringLiteral("--quiet"), QStringLiteral("--format"), QStringLiteral("json"), log});
    const QString results = write(QStringLiteral("results.json"), saved.out);
    const Outcome merged = run(base + QStringList {QStringLiteral("--merge"), results});
    EXPECT_EQ(merged.status, int(cli::ExitStatus::Usage));
    EXPECT_NE(merged.err.find("--format report needs results that were written with --details"), std::string::npos);
}

} // namespace
