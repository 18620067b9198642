// The results of a scan through the main window as a user views them: sorted
// by a header click, a row opened, exported, the views toggled and the
// frames laid out.
#include "../results/ModalBoxes.h"
#include "WindowFixtures.h"

#include "LayoutControls.h"
#include "MainWindow.h"

#include "engine/results/Export.h"
#include "results/ResultsModel.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <cmath>

using namespace backtrail;
using shell::MainWindow;

class MainWindowViewTest : public ScanWindowFixture
{
    Q_OBJECT
public:
    static void initMain() { PrepareGuiTestEnvironment(); }

private slots:
    void init() { prepare(); }
    void cleanup() { release(); }
    void headerClicksSortAndASecondScanArrivesSorted();
    void rowClickDoubleClickAndOpen();
    void exportWritesTheWorkingListEscaped();
    void exportFailureSaysSoAndChangesNothing();
    void exportIntoAFolderThatDisappearedSaysSo();
    void toggleViewAndExpandContract();
    void layoutIsAppliedToTheWidgets();
};

void MainWindowViewTest::headerClicksSortAndASecondScanArrivesSorted()
{
    QVERIFY(store->write(u"data", u"bDisplayStats", "0"));
    makeWindow();
    auto* list = window->findChild<QTreeView*>("lstResults");
    QHeaderView* header = list->header();
    auto clickHeader = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    // No rows yet: a click changes nothing.
    window->Command10_Click();
    clickHeader(1);
    QVERIFY(!window->resultsModel()->sorted());

    window->Command10_Click();
    selectRows({0, 1});
    window->cmdGo_Click();
    QVERIFY(scanEnds(*window));
    clickHeader(1); // Clicks, descending
    QCOMPARE(columnTexts(*window->resultsModel(), 1), (QStringList {"0000003", "0000002", "0000001"}));
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader(0); // Type, ascending
    QCOMPARE(columnTexts(*window->resultsModel(), 0), (QStringList {"HTM", "PDF", "ZIP"}));
    clickHeader(2); // Referrer, descending; letter case ignored
    QCOMPARE(columnTexts(*window->resultsModel(), 2),
             (QStringList {"http://127.0.0.1:9/gamma", "http://127.0.0.1:9/Beta", "http://127.0.0.1:9/alpha"}));

    window->Command10_Click();
    selectRows({0});
    window->cmdGo_Click();
    QVERIFY(scanEnds(*window));
    QCOMPARE(columnTexts(*window->resultsModel(), 2),
             (QStringList {"http://127.0.0.1:9/Beta", "http://127.0.0.1:9/alpha"}));
    QCOMPARE(columnTexts(*window->resultsModel(), 1), (QStringList {"0000001", "0000003"}));
}

void MainWindowViewTest::rowClickDoubleClickAndOpen()
{
    QVERIFY(store->write(u"data", u"bDisplayStats", "0"));
    makeWindow();
    auto* address = window->findChild<QLineEdit*>("Text1");
    // Open with nothing to open says so and changes nothing.
    window->Command10_Click();
    address->setText("http://127.0.0.1:9/typed");
    {
        ModalBoxWatcher boxes;
        window->findChild<QToolButton*>("Command9")->click();
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("You must select at least one referrer"));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Backtrail"));
    }
    QCOMPARE(address->text(), QStringLiteral("http://127.0.0.1:9/typed"));
    QCOMPARE(panel(3), QString());

    // A double-click with no row selected opens the address box's text again.
    window->lstResults_DblClick();
    QCOMPARE(panel(3), QStringLiteral("connecting http://127.0.0.1:9/typed"));

    window->Command10_Click();
    selectRows({0});
    window->cmdGo_Click();
    QVERIFY(scanEnds(*window));
    auto* list = window->findChild<QTreeView*>("lstResults");
    // The referrer column is far wider than the view: click near its left edge.
    const QRect cell = list->visualRect(window->resultsModel()->index(1, 2));
    const QPoint second(cell.left() + 20, cell.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(panel(2), QStringLiteral("http://127.0.0.1:9/Beta"));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(address->text(), QStringLiteral("http://127.0.0.1:9/Beta"));
    QCOMPARE(panel(3), QStringLiteral("connecting http://127.0.0.1:9/Beta"));

    list->setCurrentIndex(window->resultsModel()->index(0, 0));
    window->findChild<QToolButton*>("Command9")->click();
    QCOMPARE(address->text(), QStringLiteral("http://127.0.0.1:9/alpha"));
    QCOMPARE(panel(3), QStringLiteral("connecting http://127.0.0.1:9/alpha"));
}

void MainWindowViewTest::exportWritesTheWorkingListEscaped()
{
    QVERIFY(store->write(u"data", u"bDisplayStats", "0"));
    writeFile(logs + "/quote.log",
              logLine("/a.html", "http://127.0.0.1:9/it's<here>")
                  + logLine("/a.html", "http://127.0.0.1:9/it's<here>"));
    makeWindow();
    selectRows({0, 2}); // a.log and quote.log
    window->cmdGo_Click();
    QVERIFY(scanEnds(*window));
    // Sorting the view does not change the file's order.
    window->lstResults_ColumnClick(2);
    ModalBoxWatcher boxes;
    window->findChild<QToolButton*>("cmdHtml")->click();
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    QCOMPARE(boxes.boxes[0].text, "saved as " + logs + "/referers.html");
    QFile file(logs + "/referers.html");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("<a href='http://127.0.0.1:9/alpha'>0000003|http://127.0.0.1:9/alpha</a><br>\r\n"
                        "<a href='http://127.0.0.1:9/Beta'>0000001|http://127.0.0.1:9/Beta</a><br>\r\n"
                        "<a href='http://127.0.0.1:9/it&#39;s&lt;here&gt;'>0000002|http://127.0.0.1:9/it&#39;s&lt;"
                        "here&gt;</a><br>\r\n"));
}

void MainWindowViewTest::exportFailureSaysSoAndChangesNothing()
{
    makeWindow();
    // A folder where the file should go: it cannot be written.
    QVERIFY(QDir().mkpath(logs + "/referers.html"));
    ModalBoxWatcher boxes;
    window->findChild<QToolButton*>("cmdHtml")->click();
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    QVERIFY(!boxes.boxes[0].text.startsWith("saved as"));
    QVERIFY(boxes.boxes[0].text.contains(logs + "/referers.html"));
    QVERIFY(QFileInfo(logs + "/referers.html").isDir());
}

void MainWindowViewTest::exportIntoAFolderThatDisappearedSaysSo()
{
    QVERIFY(store->write(u"data", u"bDisplayStats", "0"));
    makeWindow();
    selectRows({0});
    window->cmdGo_Click();
    QVERIFY(scanEnds(*window));
    QCOMPARE(window->resultsModel()->rowCount(), 2);
    // The folder of the file list is deleted after it was chosen.
    QVERIFY(QDir(logs).removeRecursively());
    ModalBoxWatcher boxes;
    window->findChild<QToolButton*>("cmdHtml")->click();
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    const QString text = boxes.boxes[0].text;
    QVERIFY2(text.startsWith("The referrer list could not be saved as " + logs + "/referers.html."), qPrintable(text));
    QVERIFY2(text.contains("No such file or directory"), qPrintable(text));
    QVERIFY(!panel(2).startsWith("saved as"));
    // Nothing was made: not the folder, not the file, not a half-written file beside it.
    QVERIFY(!QFileInfo::exists(logs));
    QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {"settings.ini"});
    // The rows are still there to export elsewhere.
    QCOMPARE(window->resultsModel()->rowCount(), 2);
}

void MainWindowViewTest::toggleViewAndExpandContract()
{
    makeWindow();
    auto* picker = window->findChild<QGroupBox*>("frmMain");
    auto* results = window->findChild<QGroupBox*>("Frame1");
    auto* browser = window->findChild<QGroupBox*>("frmBrowser");
    window->findChild<QToolButton*>("Command10")->click();
    QVERIFY(picker->isHidden() && results->isVisible());
    window->findChild<QAction*>("mnuActionToggle")->trigger();
    QVERIFY(picker->isVisible() && results->isHidden());

    // Expand: both frames three quarters of the window's outer width.
    window->resize(600, window->height());
    const int wide = int(std::lround(window->frameGeometry().width() * 0.75));
    auto* expand = window->findChild<QToolButton*>("cmdExpnd");
    expand->click();
    QCOMPARE(expand->text(), QStringLiteral("Contract"));
    QCOMPARE(picker->width(), wide);
    QCOMPARE(results->width(), wide);
    QCOMPARE(browser->x(), picker->x() + wide);
    // A narrower window keeps the frames' width; the browser shrinks.
    const int browserWidth = browser->width();
    window->resize(560, window->height());
    QCOMPARE(picker->width(), wide);
    QVERIFY(browser->width() < browserWidth);
    expand->click();
    QCOMPARE(expand->text(), QStringLiteral("Expand"));
    QCOMPARE(picker->width(), 249); // 3735 twips
    QCOMPARE(results->width(), 249);
    QCOMPARE(browser->x(), picker->x() + 249);
}

void MainWindowViewTest::layoutIsAppliedToTheWidgets()
{
    makeWindow();
    shell::LayoutInput in;
    in.windowWidth = float(window->frameGeometry().width()) * 15;
    in.windowHeight = float(window->frameGeometry().height()) * 15;
    in.statusBarTop = float(window->centralWidget()->height() - 21) * 15;
    in.statusBarHeight = 315;
    in.clientWidth = float(window->centralWidget()->width()) * 15;
    const shell::MainLayout l = shell::LayoutControls(in);
    auto pixels = [](float twips) { return int(std::lround(twips / 15)); };
    auto* browser = window->findChild<QGroupBox*>("frmBrowser");
    QCOMPARE(browser->geometry(),
             QRect(pixels(l.frmBrowser.left), pixels(l.frmBrowser.top), pixels(l.frmBrowser.width),
                   pixels(l.frmBrowser.height)));
    QCOMPARE(window->findChild<QTreeView*>("lstResults")->height(), pixels(l.lstResults.height));
    QCOMPARE(window->StatusBar1->panelWidth(2), pixels(l.panelWidth[1]));
    QCOMPARE(window->ProgressBar1->geometry().left(), 2);
    // Nothing runs into the status bar at the design size.
    QVERIFY(browser->geometry().bottom() < window->StatusBar1->geometry().top());
    QVERIFY(window->findChild<QGroupBox*>("frmMain")->geometry().bottom() < window->StatusBar1->geometry().top());
    // Minimizing changes nothing; the layout runs again on restore.
    const QRect before = browser->geometry();
    window->showMinimized();
    window->showNormal();
    QCOMPARE(browser->geometry(), before);
}

QTEST_MAIN(MainWindowViewTest)
#include "MainWindowViewTest.moc"
