// The main window's results extras as a user reaches them: the context menu's
// landing page, grouping by site, drops and command-line files in the picker,
// the CSV export from the File menu, Enter and Ctrl+F in the table.
#include "../results/ModalBoxes.h"
#include "WindowFixtures.h"

#include "MainWindow.h"

#include "engine/scan/ScanDriver.h"
#include "results/CsvExport.h"
#include "results/DirListBox.h"
#include "results/FileListBox.h"
#include "results/LogFilePicker.h"
#include "results/ResultsModel.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace backtrail;
using shell::MainWindow;

namespace {

QStringList selectedNames(const results::FileListBox& files)
{
    QStringList names;
    for (int i = 0; i < files.entryCount(); ++i)
        if (files.entrySelected(i))
            names << files.entryName(i);
    return names;
}

// Answers the next text prompt (the find dialog) with `text` from inside its own event loop.
class PromptAnswerer
{
public:
    explicit PromptAnswerer(const QString& answer)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!prompt || !prompt->isVisible())
                return;
            offered << prompt->textValue();
            prompt->setTextValue(answer);
            prompt->accept();
        });
        timer.start(10);
    }
    QStringList offered; // what each prompt held when it opened

private:
    QTimer timer;
};

} // namespace

class MainWindowExtrasTest : public ResultsWindowFixture
{
    Q_OBJECT
public:
    static void initMain() { PrepareGuiTestEnvironment(); }

private slots:
    void init() { prepare(); }
    void cleanup() { release(); }
    void contextMenuOpensTheLandingPageOfTheOwnSite();
    void groupBySiteSortsOpensAndSurvivesANewScan();
    void dropOnTheWindowShowsTheFolderAndSelects();
    void commandLineFilesAreSelectedAtStart();
    void exportCsvWritesTheRowsAsShown();
    void exportReportWritesThePageAndShowsItInTheBrowserPane();
    void enterOpensAndCtrlFFinds();
};

void MainWindowExtrasTest::contextMenuOpensTheLandingPageOfTheOwnSite()
{
    makeWindow();
    scan({"a.log"});
    QCOMPARE(columnTexts(*window->resultsModel(), 3), (QStringList {"/index.html", "/tool.zip?v=2"}));
    auto* menu = window->findChild<QMenu*>("mnuResults");
    auto* landing = window->findChild<QAction*>("mnuResultsOpenLanding");
    auto* open = window->findChild<QAction*>("mnuResultsOpen");
    QVERIFY(menu && landing && open);
    QCOMPARE(landing->text().remove(u'&'), QStringLiteral("Open Landing Page"));

    // A right click on the second row picks it and offers both ends of its link.
    const QRect cell = list()->visualRect(window->resultsModel()->index(1, 2));
    const QPoint at(cell.left() + 20, cell.center().y());
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &click);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(landing->isEnabled() && open->isEnabled());
    QCOMPARE(list()->selectionModel()->selectedRows().value(0).row(), 1);
    QCOMPARE(panel(2), QStringLiteral("http://127.0.0.1:9/Beta"));
    menu->hide();
    landing->trigger();
    QCOMPARE(address()->text(), QStringLiteral("http://localhost:7/tool.zip?v=2"));
    QCOMPARE(panel(3), QStringLiteral("connecting http://localhost:7/tool.zip?v=2"));
    open->trigger();
    QCOMPARE(address()->text(), QStringLiteral("http://127.0.0.1:9/Beta"));

    // A right click below the rows picks nothing: nothing to open.
    list()->clearSelection();
    const QPoint below(5, list()->viewport()->height() - 3);
    QContextMenuEvent empty(QContextMenuEvent::Mouse, below, list()->viewport()->mapToGlobal(below));
    QApplication::sendEvent(list()->viewport(), &empty);
    QVERIFY(!landing->isEnabled() && !open->isEnabled());
    menu->hide();
    landing->trigger();
    QCOMPARE(address()->text(), QStringLiteral("http://127.0.0.1:9/Beta"));
    // Reached anyway with nothing selected, the command says so.
    ModalBoxWatcher boxes;
    window->mnuResultsOpenLanding_Click();
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("You must select at least one referrer"));
}

void MainWindowExtrasTest::groupBySiteSortsOpensAndSurvivesANewScan()
{
    makeWindow();
    QAbstractItemModelTester tester(window->resultsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto* group = window->findChild<QAction*>("mnuActionGroup");
    QVERIFY(group && group->isCheckable());
    QCOMPARE(group->text().remove(u'&'), QStringLiteral("Group by Site"));
    QVERIFY(window->findChild<QMenu*>("mnuAction")->actions().contains(group));
    scan({"g.log"});
    const results::ResultsModel& rows = *window->resultsModel();
    QCOMPARE(rows.rowCount(), 4);

    group->trigger();
    QVERIFY(group->isChecked());
    QCOMPARE(columnTexts(rows, 2), (QStringList {"alpha.example", "127.0.0.1", "beta.example"}));
    QCOMPARE(columnTexts(rows, 1), (QStringList {"0000003", "0000001", "0000003"}));
    window->lstResults_ColumnClick(1); // Clicks, descending; equal counts keep their order
    QCOMPARE(columnTexts(rows, 2), (QStringList {"alpha.example", "beta.example", "127.0.0.1"}));
    QCOMPARE(list()->header()->sortIndicatorSection(), 1);

    // A site row opens the site's front page.
    list()->setCurrentIndex(rows.index(2, 0));
    window->lstResults_DblClick();
    QCOMPARE(address()->text(), QStringLiteral("http://127.0.0.1/"));
    window->Command9_Click();
    QCOMPARE(panel(3), QStringLiteral("connecting http://127.0.0.1/"));

    // Unchecked: the scan's rows again, in the same sort.
    group->trigger();
    QCOMPARE(columnTexts(rows, 1), (QStringList {"0000003", "0000002", "0000001", "0000001"}));
    QCOMPARE(columnTexts(rows, 2).first(), QStringLiteral("http://beta.example/"));

    // Checked during a new scan: its rows arrive grouped and sorted; the HTML export keeps the working list.
    group->trigger();
    scan({"a.log"});
    QCOMPARE(columnTexts(rows, 2), QStringList {"127.0.0.1"});
    QCOMPARE(columnTexts(rows, 1), QStringList {"0000003"});
    ModalBoxWatcher boxes;
    window->findChild<QToolButton*>("cmdHtml")->click();
    QFile exported(logs + "/referers.html");
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QVERIFY(exported.readAll().startsWith("<a href='http://127.0.0.1:9/alpha'>0000002|http://127.0.0.1:9/alpha"));
}

void MainWindowExtrasTest::dropOnTheWindowShowsTheFolderAndSelects()
{
    const QString dropped = dir->path() + "/dropped";
    QDir().mkpath(dropped);
    writeFile(dropped + "/x.log", logLine("/x", "http://127.0.0.1:9/x"));
    writeFile(dropped + "/y.log", logLine("/y", "http://127.0.0.1:9/y"));
    writeFile(dropped + "/z.log", logLine("/z", "http://127.0.0.1:9/z"));
    makeWindow();
    QCOMPARE(files()->path(), logs);
    window->Command10_Click(); // the results are in view when the files arrive

    auto drop = [this](const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        const QPointF at(window->width() / 2.0, window->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
        QVERIFY(event.isAccepted());
    };
    drop({dropped + "/z.log", dropped + "/x.log"});
    QCOMPARE(files()->path(), dropped);
    QCOMPARE(window->findChild<results::DirListBox*>("Dir1")->path(), dropped);
    QCOMPARE(selectedNames(*files()), (QStringList {"x.log", "z.log"}));
    QVERIFY(window->findChild<QGroupBox*>("frmMain")->isVisible());
    QCOMPARE(store->read(u"data", u"path", {}), dropped);

    // A folder: all its files.
    drop({logs});
    QCOMPARE(files()->path(), logs);
    QCOMPARE(selectedNames(*files()), (QStringList {"a.log", "g.log"}));

    // Files of another folder are named, not silently lost.
    {
        ModalBoxWatcher boxes;
        drop({dropped + "/y.log", logs + "/a.log"});
        QCOMPARE(selectedNames(*files()), QStringList {"y.log"});
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QVERIFY(boxes.boxes[0].text.contains(logs + "/a.log"));
    }
    // The dropped selection is what a scan reads.
    window->cmdGo_Click();
    QVERIFY(scanEnds(*window));
    QCOMPARE(columnTexts(*window->resultsModel(), 2), QStringList {"http://127.0.0.1:9/y"});

    // Something that is not a local file is refused.
    QMimeData text;
    text.setText("http://127.0.0.1:9/");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(!enter.isAccepted());
}

void MainWindowExtrasTest::commandLineFilesAreSelectedAtStart()
{
    const QString other = dir->path() + "/other";
    QDir().mkpath(other);
    writeFile(other + "/p.log", {});
    writeFile(other + "/q.log", {});
    makeWindow({other + "/q.log"});
    QCOMPARE(files()->path(), other);
    QCOMPARE(selectedNames(*files()), QStringList {"q.log"});
    QCOMPARE(files()->currentName(), QStringLiteral("q.log"));
    cleanup();

    // Nothing that exists: the remembered folder stays and the user is told.
    init();
    ModalBoxWatcher boxes;
    makeWindow({dir->path() + "/missing.log"});
    QCOMPARE(files()->path(), logs);
    QVERIFY(selectedNames(*files()).isEmpty());
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    QVERIFY(boxes.boxes[0].text.contains(dir->path() + "/missing.log"));
}

void MainWindowExtrasTest::exportCsvWritesTheRowsAsShown()
{
    makeWindow();
    auto* exportCsv = window->findChild<QAction*>("mnuFileExportCsv");
    QVERIFY(exportCsv);
    QCOMPARE(exportCsv->text().remove(u'&'), QStringLiteral("Export CSV..."));
    QList<QAction*> fileItems = window->findChild<QMenu*>("MenuFile")->actions();
    QVERIFY(fileItems.indexOf(exportCsv) < fileItems.indexOf(window->findChild<QAction*>("mnuFileExit")));

    scan({"a.log"});
    window->lstResults_ColumnClick(2); // Referrer, descending
    csvAnswer = dir->path() + "/list.csv";
    exportCsv->trigger();
    QCOMPARE(lastSuggested, logs + "/referrers.csv");
    QFile file(csvAnswer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("Type,Clicks,Referrer,Landing Page,First Seen,Last Seen,Source\r\n"
                        "ZIP,0000001,http://127.0.0.1:9/Beta,/tool.zip?v=2,2015-05-17T10:05:03+00:00,"
                        "2015-05-17T10:05:03+00:00,127.0.0.1 (Website)\r\n"
                        "HTM,0000002,http://127.0.0.1:9/alpha,/index.html,2015-05-17T10:05:03+00:00,"
                        "2015-05-17T10:05:03+00:00,127.0.0.1 (Website)\r\n"));
    QCOMPARE(panel(2), "saved as " + csvAnswer);

    // Cancelled: nothing written, nothing said.
    csvAnswer.clear();
    ModalBoxWatcher boxes;
    exportCsv->trigger();
    QCOMPARE(boxes.boxes.size(), std::size_t(0));

    // A place that cannot be written: the message names it and the old file stays.
    QVERIFY(QDir().mkpath(dir->path() + "/taken.csv"));
    csvAnswer = dir->path() + "/taken.csv";
    exportCsv->trigger();
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    QVERIFY(boxes.boxes[0].text.startsWith("The referrer list could not be saved as " + csvAnswer));
    QVERIFY(QFileInfo(csvAnswer).isDir());

    // A folder chosen in the dialog and deleted before the file is written:
    // said so, not reported as saved, and nothing made in its place.
    QVERIFY(QDir().mkpath(dir->path() + "/chosen"));
    csvAnswer = dir->path() + "/chosen/list.csv";
    QVERIFY(QDir(dir->path() + "/chosen").removeRecursively());
    exportCsv->trigger();
    QCOMPARE(boxes.boxes.size(), std::size_t(2));
    QVERIFY(boxes.boxes[1].text.startsWith("The referrer list could not be saved as " + csvAnswer));
    QVERIFY(boxes.boxes[1].text.contains("No such file or directory"));
    QVERIFY(!panel(2).startsWith("saved as " + csvAnswer));
    QVERIFY(!QFileInfo::exists(dir->path() + "/chosen"));
}

void MainWindowExtrasTest::exportReportWritesThePageAndShowsItInTheBrowserPane()
{
    makeWindow();
    auto* exportReport = window->findChild<QAction*>("mnuFileExportReport");
    QVERIFY(exportReport);
    QCOMPARE(exportReport->text().remove(u'&'), QStringLiteral("Export Report..."));
    scan({"a.log"});
    const QString status = panel(2);
    QVERIFY(status.startsWith(QStringLiteral("COMPLETE: ")));
    window->mnuActionGroup_Click(true); // the page groups by site itself: it gets the scan's rows

    // Written, then shown in the browser pane when the offer is taken.
    reportAnswer = dir->path() + "/report.html";
    {
        ModalBoxWatcher boxes;
        exportReport->trigger();
        QCOMPARE(lastSuggested, logs + "/referrers-report.html");
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QVERIFY(boxes.boxes[0].text.startsWith("The report is saved as " + reportAnswer));
    }
    QFile file(reportAnswer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray page = file.readAll();
    QVERIFY(page.contains("default-src 'none'"));
    // Each referrer's origin once in a table, the rows holding the rest.
    QVERIFY(page.contains("\"referrer\":[\"/alpha\",\"/Beta\"]"));
    QVERIFY(page.contains("\"origins\":[\"http://127.0.0.1:9\"]"));
    QVERIFY(page.contains(("\"files\":[\"" + logs + "/a.log\"]").toUtf8()));
    const QString shown = QUrl::fromLocalFile(reportAnswer).toString();
    QTRY_COMPARE_WITH_TIMEOUT(window->frmBrowser->WebBrowser1->LocationURL(), shown, 30000);
    // The page's own script runs there under its policy: the totals and the status line show.
    QString seen;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            window->frmBrowser->WebBrowser1->view()->page()->runJavaScript(
                QStringLiteral("document.body.dataset.ready + '|' + document.getElementById('total-people')"
                               ".textContent + '|' + document.getElementById('status').textContent"),
                [&](const QVariant& value) { seen = value.toString(); });
            return seen == QStringLiteral("true|3|") + status;
        }(),
        30000);

    // Cancelled: nothing written, nothing said; a place that cannot be written: said, nothing shown.
    window->frmBrowser->WebBrowser1->Navigate(QStringLiteral("about:blank"));
    QTRY_COMPARE(window->frmBrowser->WebBrowser1->LocationURL(), QStringLiteral("about:blank"));
    QVERIFY(QFile::remove(reportAnswer));
    ModalBoxWatcher boxes;
    reportAnswer.clear();
    exportReport->trigger();
    QCOMPARE(boxes.boxes.size(), std::size_t(0));
    QVERIFY(!QFile::exists(dir->path() + "/report.html"));
    QVERIFY(QDir().mkpath(dir->path() + "/taken.html"));
    reportAnswer = dir->path() + "/taken.html";
    exportReport->trigger();
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    QVERIFY(boxes.boxes[0].text.startsWith("The report could not be saved as " + reportAnswer));
    QCOMPARE(window->frmBrowser->WebBrowser1->LocationURL(), QStringLiteral("about:blank"));
}

void MainWindowExtrasTest::enterOpensAndCtrlFFinds()
{
    makeWindow();
    scan({"a.log", "g.log"});
    const results::ResultsModel& rows = *window->resultsModel();
    QCOMPARE(rows.rowCount(), 6);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    list()->setFocus();
    list()->setCurrentIndex(rows.index(1, 0));
    QTest::keyClick(list(), Qt::Key_Return);
    QCOMPARE(address()->text(), QStringLiteral("http://127.0.0.1:9/Beta"));
    QCOMPARE(panel(3), QStringLiteral("connecting http://127.0.0.1:9/Beta"));

    // Ctrl+F looks on from the current row.
    {
        PromptAnswerer answer("ALPHA");
        QTest::keyClick(list(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(answer.offered, QStringList {QString()});
    }
    QCOMPARE(list()->currentIndex().row(), 2);
    QCOMPARE(panel(2), QStringLiteral("http://www.Alpha.example/1"));
    // F3 goes on with the same text and wraps round to the top. (The offscreen
    // platform has no window manager to give the window back its activation
    // when the prompt closes: the test does it.)
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(list()->hasFocus());
    QTest::keyClick(list(), Qt::Key_F3);
    QCOMPARE(list()->currentIndex().row(), 3);
    QTest::keyClick(list(), Qt::Key_F3);
    QCOMPARE(list()->currentIndex().row(), 0);
    QCOMPARE(list()->selectionModel()->selectedRows().value(0).row(), 0);

    // Nothing matches: said so, the row stays; the prompt offers the last text.
    {
        PromptAnswerer answer("nowhere");
        ModalBoxWatcher boxes;
        QTest::keyClick(list(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(answer.offered, QStringList {"ALPHA"});
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("No referrer contains \"nowhere\"."));
    }
    QCOMPARE(list()->currentIndex().row(), 0);
}

QTEST_MAIN(MainWindowExtrasTest)
#include "MainWindowExtrasTest.moc"
