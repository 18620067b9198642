// The live report's rows against a plain reference on random rounds: pages
// that join at any round and apply each update they get hold the rows of the
// last round, exactly; an update carries the rows that are new or changed and
// no other; a round that changed nothing sends nothing.
#include "LiveRows.h"

#include "engine/results/ResultTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace backtrail::serve {
namespace {

using engine::LineTime;

// A row as the test makes it: plain values, compared plainly.
struct PlainRow
{
    std::string referrer, type, clicks, landing;
    bool bot = false;
    LineTime first, last;
    bool operator==(const PlainRow&) const = default;
};

LineTime timeAt(int day, int second)
{
    LineTime t;
    t.valid = true;
    t.year = 2026;
    t.month = 12;
    t.day = std::uint8_t(1 + day);
    t.hour = std::uint8_t(second / 3600);
    t.minute = std::uint8_t(second / 60 % 60);
    t.second = std::uint8_t(second % 60);
    t.offsetMinutes = 120;
    return t;
}

engine::ResultTable tableOf(const std::vector<PlainRow>& rows)
{
    engine::ResultTable table;
    for (const PlainRow& r : rows)
        table.append(r.type, r.clicks, r.referrer, r.landing, r.bot ? engine::kCrawlerMark : engine::kPersonMark,
                     r.first, r.last);
    return table;
}

QJsonObject parse(const std::string& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

// A page: the rows it holds, by number, as the updates gave them.
struct Page
{
    std::uint64_t seen = 0;
    std::map<int, QJsonObject> rows;
    void apply(const QJsonObject& update)
    {
        if (update[QStringLiteral("reset")].toBool())
            rows.clear();
        // A row the page has may come with its counts and times alone.
        for (const QJsonValue row : update[QStringLiteral("rows")].toArray()) {
            QJsonObject& held = rows[row[QStringLiteral("i")].toInt()];
            const QJsonObject fields = row.toObject();
            for (auto field = fields.begin(); field != fields.end(); ++field)
                held[field.key()] = field.value();
        }
        const int count = update[QStringLiteral("count")].toInt();
        rows.erase(rows.lower_bound(count), rows.end());
        seen = std::uint64_t(update[QStringLiteral("version")].toInteger());
    }
};

TEST(LiveRows, PagesJoiningAtAnyRoundHoldTheLastRoundsRowsAndUpdatesCarryOnlyWhatChanged)
{
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        LiveRows live;
        std::vector<PlainRow> rows, before;
        std::vector<Page> pages;
        engine::ResultsToWrite scan;
        scan.files = {QStringLiteral("/var/log/a.log")};
        for (int round = 0; round < 25; ++round) {
            // Some rows change their clicks or last seen, some are new; or nothing changes.
            if (pick(4) != 0) {
                for (PlainRow& r : rows) {
                    if (pick(5) == 0) {
                        r.clicks = std::to_string(std::stoi(r.clicks) + 1);
                        r.last = timeAt(pick(5), pick(86400));
                    }
                }
                for (int k = pick(6); k > 0; --k) {
                    PlainRow r;
                    r.referrer
                        = "https://site" + std::to_string(pick(50)) + ".example/p?q=<b>\"" + std::to_string(round);
                    r.type = pick(3) ? "HTM" : "JPG";
                    r.clicks = std::to_string(1 + pick(3));
                    r.landing = "/page" + std::to_string(pick(9));
                    r.bot = pick(4) == 0;
                    if (pick(3)) {
                        r.first = timeAt(pick(5), pick(86400));
                        r.last = r.first;
                    }
                    rows.push_back(r);
                }
            }
            // The reference: the numbers of the rows new or changed since the last round.
            std::set<int> changed;
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (i >= before.size() || !(rows[i] == before[i]))
                    changed.insert(int(i));
            const std::uint64_t version = live.version();
            const bool any = live.take(scan, tableOf(rows), false, {}, "12:03:05");
            EXPECT_EQ(any, !changed.empty() || round == 0) << "seed " << seed << " round " << round;
            if (!any) {
                EXPECT_EQ(live.version(), version);
                EXPECT_TRUE(live.changesSince(version).empty());
            } else {
                const QJsonObject update = parse(live.changesSince(version));
                std::set<int> sent;
                for (const QJsonValue row : update[QStringLiteral("rows")].toArray()) {
                    const int i = row[QStringLiteral("i")].toInt();
                    sent.insert(i);
                    // A row the pages have, named as before, comes with its counts alone.
                    const bool known = std::size_t(i) < before.size()
                        && before[std::size_t(i)].referrer == rows[std::size_t(i)].referrer;
                    EXPECT_EQ(row.toObject().contains(QStringLiteral("r")), !known) << "row " << i;
                }
                EXPECT_EQ(sent, changed) << "seed " << seed << " round " << round;
                for (Page& page : pages)
                    page.apply(update);
            }
            before = rows;
            // A page joins now and then; one that lost its connection asks for what it missed.
            if (pick(3) == 0)
                pages.push_back(Page());
            for (Page& page : pages) {
                if (pick(4) == 0 || page.seen == 0) {
                    const std::string missed = live.changesSince(page.seen);
                    if (!missed.empty())
                        page.apply(parse(missed));
                }
                ASSERT_EQ(page.rows.size(), rows.size()) << "seed " << seed << " round " << round;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const QJsonObject& row = page.rows[int(i)];
                    EXPECT_EQ(row[QStringLiteral("r")].toString().toStdString(), rows[i].referrer);
                    EXPECT_EQ(row[QStringLiteral("c")].toInt(), std::stoi(rows[i].clicks));
                    EXPECT_EQ(row[QStringLiteral("b")].toInt(), rows[i].bot ? 1 : 0);
                    const QJsonValue last = row[QStringLiteral("a")];
                    EXPECT_EQ(last.isNull(), !rows[i].last.valid);
                    if (rows[i].last.valid) {
                        EXPECT_EQ(last[0].toInteger(), rows[i].last.localKey());
                    }
                }
            }
        }
    }
}

TEST(LiveRows, UpdatesAreOneLineOfJsonWhateverTheLogHolds)
{
    // An event's data ends at a line end: a row's texts must never hold one.
    LiveRows live;
    std::vector<PlainRow> rows {{"http://x.example/\n\r<script>\x01\xff", "HTM", "1", "/\n", false, {}, {}}};
    engine::ResultsToWrite scan;
    ASSERT_TRUE(live.take(scan, tableOf(rows), false, {}, "00:00:00"));
    const std::string update = live.changesSince(0);
    EXPECT_EQ(update.find('\n'), std::string::npos);
    EXPECT_EQ(update.find('\r'), std::string::npos);
    EXPECT_EQ(parse(update)[QStringLiteral("rows")][0][QStringLiteral("r")].toString().left(18),
              QStringLiteral("http://x.example/\n"));
}

} // namespace
} // namespace backtrail::serve
