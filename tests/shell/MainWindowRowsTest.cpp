// What the rows of the main window tell and where they come from, as a user
// meets them: crawlers and spam apart, marked or hidden; where visitors come
// from, grouped and filtered; saved results opened; logs followed as they grow.
#include "../results/ModalBoxes.h"
#include "WindowFixtures.h"

#include "MainWindow.h"

#include "engine/scan/ScanDriver.h"
#include "results/ResultsModel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

using namespace backtrail;
using shell::MainWindow;

class MainWindowRowsTest : public ResultsWindowFixture
{
    Q_OBJECT
public:
    static void initMain() { PrepareGuiTestEnvironment(); }

private slots:
    void init() { prepare(); }
    void cleanup() { release(); }
    void openResultsShowsThemAsTheirScanWould();
    void crawlersAndSpamApartMarkedAndHidden();
    void sourcesShownGroupedAndFiltered();
    void followLogsShowsWhatTheLogsAdd();
};

void MainWindowRowsTest::openResultsShowsThemAsTheirScanWould()
{
    // Results of another machine's scan, as backtrail-scan --format json writes them.
    resultsAnswer = dir->path() + "/other.json";
    writeFile(resultsAnswer,
              R"({"settings": {"domain": "127.0.0.1:7", "dupes": true, "types": true, "https": true, "by_site": false},
 "stopped": false, "files_done": 2, "lines_scanned": 10, "links_found": 5,
 "rows": [{"type": "JPG", "clicks": "0000003", "referrer": "http://a.example/<b>", "landing": "/a.jpg", "bot": false, "ext": "JPG"},
          {"type": "BOT", "clicks": "0000002", "referrer": "http://bot.example/", "landing": "/", "bot": true, "ext": "HTM"}],
 "unreadable": [{"path": "/var/log/gone.log", "error": "No such file or directory"}]})");
    makeWindow();
    ModalBoxWatcher boxes;
    window->findChild<QAction*>("mnuFileOpenResults")->trigger();
    QCOMPARE(window->resultsModel()->rowCount(), 2);
    auto cell = [this](int row, int column) {
        return window->resultsModel()->data(window->resultsModel()->index(row, column)).toString();
    };
    QCOMPARE(cell(0, results::ResultsModel::TypeColumn), QStringLiteral("JPG"));
    QCOMPARE(cell(0, results::ResultsModel::ClicksColumn), QStringLiteral("0000003"));
    QCOMPARE(cell(0, results::ResultsModel::ReferrerColumn), QStringLiteral("http://a.example/<b>"));
    QCOMPARE(cell(1, results::ResultsModel::TypeColumn), QStringLiteral("BOT"));
    QCOMPARE(panel(2),
             QStringLiteral("COMPLETE: 2 files done : 10 lines scanned : 5 links found : 3 duplicates "
                            "removed : 2 unique links"));
    QVERIFY(window->findChild<QGroupBox*>("Frame1")->isVisible());
    QCOMPARE(boxes.boxes.size(), std::size_t(1)); // the file the other scan could not read
    QVERIFY(boxes.boxes[0].text.contains("/var/log/gone.log"));

    // A file that holds no results says so and leaves the list as it was.
    writeFile(resultsAnswer, "not results");
    window->findChild<QAction*>("mnuFileOpenResults")->trigger();
    QCOMPARE(boxes.boxes.size(), std::size_t(2));
    QVERIFY(boxes.boxes[1].text.startsWith("These are no results that Backtrail can show"));
    QCOMPARE(window->resultsModel()->rowCount(), 2);
}

void MainWindowRowsTest::crawlersAndSpamApartMarkedAndHidden()
{
    auto visit = [](const QByteArray& referrer, const QByteArray& agent) {
        return "10.1.2.3 - - [17/May/2015:10:05:03 +0000] \"GET /a.html HTTP/1.1\" 200 512 \"" + referrer + "\" \""
            + agent + "\"\n";
    };
    writeFile(logs + "/v.log",
              visit("http://127.0.0.1:9/p", "Mozilla/5.0 (X11; Linux x86_64)")
                  + visit("http://127.0.0.1:9/p", "Mozilla/5.0 (compatible; GPTBot/1.2)")
                  + visit("http://www.junk.example/x", "Mozilla/5.0 (X11; Linux x86_64)")
                  + visit("http://127.0.0.1:9/p", "Mozilla/5.0 (X11; Linux x86_64)"));
    makeWindow();
    auto* hideCrawlers = window->findChild<QAction*>("mnuActionHideCrawlers");
    auto* hideSpam = window->findChild<QAction*>("mnuActionHideSpam");
    QVERIFY(hideCrawlers && hideSpam && hideCrawlers->isCheckable() && hideSpam->isCheckable());
    QCOMPARE(hideCrawlers->text().remove(u'&'), QStringLiteral("Hide Crawlers"));
    QCOMPARE(hideSpam->text().remove(u'&'), QStringLiteral("Hide Spam"));
    QVERIFY(window->findChild<QMenu*>("mnuAction")->actions().contains(hideSpam));
    QVERIFY(!hideCrawlers->isChecked() && !hideSpam->isChecked());

    // A crawler's visit is a row of its own, apart from the people sent by the same page.
    scan({"v.log"});
    const results::ResultsModel& rows = *window->resultsModel();
    QCOMPARE(columnTexts(rows, 0), (QStringList {"HTM", "BOT", "HTM"}));
    QCOMPARE(columnTexts(rows, 1), (QStringList {"0000002", "0000001", "0000001"}));

    // Mark Site as Spam, from the row's context menu: the user's list grows and the row is typed at once.
    const QRect cell = list()->visualRect(rows.index(2, 2));
    const QPoint at(cell.left() + 20, cell.center().y());
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &click);
    auto* menu = window->findChild<QMenu*>("mnuResults");
    auto* mark = window->findChild<QAction*>("mnuResultsMarkSpam");
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(mark && mark->isEnabled());
    QCOMPARE(mark->text().remove(u'&'), QStringLiteral("Mark Site as Spam"));
    menu->hide();
    mark->trigger();
    QCOMPARE(columnTexts(rows, 0), (QStringList {"HTM", "BOT", "SPM"}));
    QFile spam(dir->path() + "/spam.txt");
    QVERIFY(spam.open(QIODevice::ReadOnly));
    QCOMPARE(spam.readAll().trimmed(), QByteArray("junk.example"));

    // Hidden from the next scan on, and remembered; every line still counts as scanned.
    hideSpam->trigger();
    QCOMPARE(store->read(u"data", u"bHideSpam", {}), QStringLiteral("1"));
    scan({"v.log"});
    QCOMPARE(columnTexts(rows, 0), (QStringList {"HTM", "BOT"}));
    hideCrawlers->trigger();
    scan({"v.log"});
    QCOMPARE(columnTexts(rows, 0), QStringList {"HTM"});
    QCOMPARE(window->scanner().state().counters.LinesScanned, 4);
    QCOMPARE(window->scanner().state().counters.LinksFound, 2);
    QCOMPARE(window->scanner().state().HiddenCrawlerLines, 1);
    QCOMPARE(window->scanner().state().HiddenSpamLines, 1);

    window.reset();
    makeWindow();
    QVERIFY(window->findChild<QAction*>("mnuActionHideCrawlers")->isChecked());
    QVERIFY(window->findChild<QAction*>("mnuActionHideSpam")->isChecked());
}

void MainWindowRowsTest::sourcesShownGroupedAndFiltered()
{
    // The referrers are never opened here: only their sources are looked at.
    auto visit = [](const QByteArray& referrer, const QByteArray& agent) {
        return "10.1.2.3 - - [17/May/2015:10:05:03 +0000] \"GET /a.html HTTP/1.1\" 200 512 \"" + referrer + "\" \""
            + agent + "\"\n";
    };
    const QByteArray person = "Mozilla/5.0 (X11; Linux x86_64)";
    writeFile(logs + "/s.log",
              visit("https://www.google.com/search?q=referrer+logs", person)
                  + visit("https://www.google.de/search?q=referrer+logs", person)
                  + visit("https://www.google.co.uk/search?q=caf%C3%A9", person) + visit("https://chatgpt.com/", person)
                  + visit("https://m.facebook.com/story", person) + visit("http://127.0.0.1:9/p", person)
                  + visit("http://127.0.0.1:9/p", "Mozilla/5.0 (compatible; GPTBot/1.2)")
                  + visit("https://notfacebook.com/", person));
    makeWindow();
    QAbstractItemModelTester tester(window->resultsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    scan({"s.log"});
    const results::ResultsModel& rows = *window->resultsModel();
    QCOMPARE(rows.headerData(results::ResultsModel::SourceColumn, Qt::Horizontal).toString(), QStringLiteral("Source"));
    QCOMPARE(columnTexts(rows, results::ResultsModel::SourceColumn),
             (QStringList {"Google (Search)", "Google (Search)", "Google (Search)", "ChatGPT (AI assistant)",
                           "Facebook (Social)", "127.0.0.1 (Website)", "ai-crawler (Crawler)",
                           "notfacebook.com (Website)"}));

    // Group by Source: one row a source, clicks summed; Group by Site goes off.
    auto* bySite = window->findChild<QAction*>("mnuActionGroup");
    auto* bySource = window->findChild<QAction*>("mnuActionGroupSource");
    QVERIFY(bySource && bySource->isCheckable());
    QCOMPARE(bySource->text().remove(u'&'), QStringLiteral("Group by Source"));
    QVERIFY(window->findChild<QMenu*>("mnuAction")->actions().contains(bySource));
    bySite->trigger();
    bySource->trigger();
    QVERIFY(bySource->isChecked() && !bySite->isChecked());
    QCOMPARE(columnTexts(rows, 2),
             (QStringList {"Google", "ChatGPT", "Facebook", "127.0.0.1", "ai-crawler", "notfacebook.com"}));
    QCOMPARE(columnTexts(rows, 1).first(), QStringLiteral("0000003"));
    QCOMPARE(columnTexts(rows, 0)[4], QStringLiteral("BOT"));
    QCOMPARE(rows.keywordsOf(0), (std::vector<engine::KeywordClicks> {{"referrer logs", 2}, {"caf\xC3\xA9", 1}}));

    // The kind filter hides rows without a scan, and the status bar counts them.
    auto kind = [this](const char* name) { return window->findChild<QAction*>(name); };
    QCOMPARE(kind("mnuActionKindAIassistants")->text().remove(u'&'), QStringLiteral("AI assistants"));
    const std::pair<const char*, QStringList> shown[] = {
        {"mnuActionKindPeople", {"Google", "ChatGPT", "Facebook", "127.0.0.1", "notfacebook.com"}},
        {"mnuActionKindSearch", {"Google"}},
        {"mnuActionKindSocial", {"Facebook"}},
        {"mnuActionKindAIassistants", {"ChatGPT"}},
        {"mnuActionKindWebsites", {"127.0.0.1", "notfacebook.com"}},
        {"mnuActionKindCrawlers", {"ai-crawler"}},
        {"mnuActionKindSpam", {}},
    };
    const qint64 linesBefore = window->scanner().state().counters.LinesScanned;
    for (const auto& [name, referrers] : shown) {
        kind(name)->trigger();
        QCOMPARE(columnTexts(rows, 2), referrers);
        QCOMPARE(panel(2), QStringLiteral("%1 of 6 rows shown").arg(referrers.size()));
    }
    // Ungrouped, the filter holds: the scan's search rows.
    kind("mnuActionKindSearch")->trigger();
    bySource->trigger();
    QCOMPARE(rows.rowCount(), 3);
    QCOMPARE(panel(2), QStringLiteral("3 of 8 rows shown"));
    kind("mnuActionKindAll")->trigger();
    QCOMPARE(rows.rowCount(), 8);
    QCOMPARE(panel(2), QStringLiteral("8 of 8 rows shown"));
    QCOMPARE(window->scanner().state().counters.LinesScanned, linesBefore); // no new scan
}

void MainWindowRowsTest::followLogsShowsWhatTheLogsAdd()
{
    makeWindow();
    QAbstractItemModelTester tester(window->resultsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto* follow = window->findChild<QAction*>("mnuActionFollow");
    QVERIFY(follow && follow->isCheckable() && !follow->isChecked());
    QCOMPARE(follow->text().remove(u'&'), QStringLiteral("Follow Logs"));
    follow->trigger();
    QCOMPARE(store->read(u"data", u"bFollowLogs", "0"), QStringLiteral("1"));
    window->setFollowInterval(20);
    scan({"g.log"});
    const results::ResultsModel& rows = *window->resultsModel();
    QCOMPARE(rows.rowCount(), 4);
    window->lstResults_ColumnClick(2); // by referrer
    const QStringList sorted = columnTexts(rows, 2);
    const int beta = int(sorted.indexOf("http://beta.example/"));
    list()->setCurrentIndex(rows.index(beta, 0));

    // Lines appended: a new row, clicks counted on, in the same sort, the same row selected.
    QFile log(logs + "/g.log");
    QVERIFY(log.open(QIODevice::Append));
    log.write(logLine("/5", "http://gamma.example/") + logLine("/4", "http://beta.example/"));
    log.close();
    QTRY_COMPARE_WITH_TIMEOUT(rows.rowCount(), 5, 60000);
    QVERIFY(scanEnds(*window)); // the round has ended and said what it read
    // The rows that were there keep their order; the new one finds its place.
    QStringList resorted = columnTexts(rows, 2);
    QStringList old = resorted;
    old.removeAll("http://gamma.example/");
    QCOMPARE(old, sorted);
    QCOMPARE(list()->header()->sortIndicatorSection(), 2);
    const int betaNow = int(resorted.indexOf("http://beta.example/"));
    QCOMPARE(list()->currentIndex().row(), betaNow);
    QCOMPARE(columnTexts(rows, 1).at(betaNow), QStringLiteral("0000004"));
    QCOMPARE(panel(2), QStringLiteral("Following 1 files: 2 new lines"));

    // Rotated: the log renamed and a new one started; both are read once.
    QVERIFY(QFile::rename(logs + "/g.log", logs + "/g.log.1"));
    writeFile(logs + "/g.log", logLine("/6", "http://delta.example/"));
    QTRY_COMPARE_WITH_TIMEOUT(rows.rowCount(), 6, 60000);
    QVERIFY(scanEnds(*window));
    QCOMPARE(columnTexts(rows, 1).at(int(columnTexts(rows, 2).indexOf("http://beta.example/"))),
             QStringLiteral("0000004"));
    QCOMPARE(panel(2), QStringLiteral("Following 1 files: 3 new lines"));

    // Stop ends following: what is added then stays out.
    window->cmdStop_Click();
    QVERIFY(log.open(QIODevice::Append));
    log.write(logLine("/7", "http://epsilon.example/"));
    log.close();
    QTest::qWait(200);
    QCOMPARE(rows.rowCount(), 6);
    QVERIFY(!window->findChild<QAction*>("mnuActionFollow")->isChecked());

    // Remembered for the next window.
    follow->trigger();
    window.reset();
    makeWindow();
    QVERIFY(window->findChild<QAction*>("mnuActionFollow")->isChecked());
}

QTEST_MAIN(MainWindowRowsTest)
#include "MainWindowRowsTest.moc"
