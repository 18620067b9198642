#pragma once

// A log for the details window's tests and what a plain count over it gives
// for each row: clicks, landing pages, days, first and last seen.

#include "../MainWindowTestSupport.h"

#include "engine/aggregate/EntryDetails.h"
#include "engine/fields/LineTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace backtrail::testing {

// What a plain count over the log gives for one row (a referrer, or a site).
struct Expected
{
    QString site;
    bool bot = false;
    std::uint64_t clicks = 0;
    std::map<QString, std::uint64_t> landings;
    std::map<std::int32_t, std::uint64_t> days;
    std::int64_t first = 0;
    std::int64_t last = 0;
    QString firstText;
    QString lastText;
    int referrers = 0;

    void add(const Expected& other)
    {
        clicks += other.clicks;
        referrers += other.referrers;
        for (const auto& [path, n] : other.landings)
            landings[path] += n;
        for (const auto& [day, n] : other.days)
            days[day] += n;
        if (firstText.isEmpty() || other.first < first) {
            first = other.first;
            firstText = other.firstText;
        }
        if (lastText.isEmpty() || other.last > last) {
            last = other.last;
            lastText = other.lastText;
        }
    }
    // Most clicks first, equal clicks by path.
    std::vector<std::pair<QString, std::uint64_t>> landingRows() const
    {
        std::vector<std::pair<QString, std::uint64_t>> rows(landings.begin(), landings.end());
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        return rows;
    }
    std::vector<engine::DayClicks> dayRows() const
    {
        std::vector<engine::DayClicks> rows;
        for (const auto& [day, n] : days)
            rows.push_back({day, n});
        return rows;
    }
};

inline QString isoText(const QDateTime& local, int offsetSeconds)
{
    const int minutes = std::abs(offsetSeconds) / 60;
    return QLocale::c().toString(local, QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + (offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

/// Writes 400 lines from four referrers and a crawler (and one from the own
/// site, 127.0.0.1:7) to `path`, and returns what each row must show, by referrer.
inline std::map<QString, Expected> WriteDetailsLog(const QString& path)
{
    // Lines on 1, 2, 3, 5 and 6 December 2026 as the server wrote them, with
    // three offsets; each line's minute and second are its own, so no two
    // lines share an instant. A crawler announces itself in its user agent.
    const char* const referrers[] = {"http://www.alpha.example/a", "http://alpha.example/b", "http://beta.example/x",
                                     "http://gamma.example/y?q=1", "-"};
    const char* const sites[] = {"alpha.example", "alpha.example", "beta.example", "gamma.example", "google.com"};
    const char* const pages[] = {"/index.html", "/a/page.html", "/files/tool.zip", "/docs/x.pdf", "/"};
    const int days[] = {1, 2, 3, 5, 6};
    const int offsets[] = {0, 7200, -18000};
    std::mt19937 random(5);
    std::vector<QByteArray> lines;
    std::map<QString, Expected> expected;
    for (int i = 0; i < 400; ++i) {
        const int who = int(random() % 5);
        const int page = std::min(int(random() % 8), 4); // "/" half the time: some counts pass ten
        const int day = days[random() % 5];
        const int offset = offsets[random() % 3];
        const QDateTime local(QDate(2026, 12, day), QTime(int(random() % 24), (i / 60) % 60, i % 60), Qt::UTC);
        const std::int64_t instant = local.toSecsSinceEpoch() - offset;
        const QString when = QLocale::c().toString(local, QStringLiteral("dd/MMM/yyyy:HH:mm:ss"))
            + QStringLiteral(" %1%2")
                  .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                  .arg(std::abs(offset) / 36, 4, 10, QChar(u'0'));
        const bool bot = who == 4;
        lines.push_back("10.1.2." + QByteArray::number(i % 250) + " - - [" + when.toLatin1() + "] \"GET " + pages[page]
                        + " HTTP/1.1\" 200 512 \"" + referrers[who] + "\" \""
                        + (bot ? "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"
                               : "Mozilla/5.0 (X11; Linux x86_64)")
                        + "\"\n");
        Expected one;
        one.site = QString::fromLatin1(sites[who]);
        one.bot = bot;
        one.clicks = 1;
        one.referrers = 1;
        one.landings[QString::fromLatin1(pages[page])] = 1;
        one.days[engine::DaysFromCivil(2026, 12, unsigned(day))] = 1;
        one.first = one.last = instant;
        one.firstText = one.lastText = isoText(local, offset);
        const QString key
            = bot ? QStringLiteral("http://www.google.com/bot.html") : QString::fromLatin1(referrers[who]);
        Expected& row = expected[key];
        const int referrersBefore = row.referrers;
        row.add(one);
        row.referrers = std::max(referrersBefore, 1);
        row.site = one.site;
        row.bot = bot;
    }
    // The own site's lines are no referrer lines.
    lines.push_back(logLine("/inner", "http://127.0.0.1:7/"));
    std::shuffle(lines.begin(), lines.end(), random);
    QByteArray log;
    for (const QByteArray& line : lines)
        log += line;
    writeFile(path, log);
    return expected;
}

} // namespace backtrail::testing
