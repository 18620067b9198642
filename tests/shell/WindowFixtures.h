#pragma once

// The main window over a folder of small logs with settings of its own: what
// the suites of whole scans and of the results' extras through the window share.

#include "MainWindowTestSupport.h"

#include "StatusBar.h"
#include "browser/BrowserPane.h"
#include "browser/WebBrowser.h"
#include "engine/base/Settings.h"
#include "results/FileListBox.h"
#include "shell/MainWindow.h"

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <initializer_list>
#include <memory>

/// A suite's init() calls its fixture's prepare(), its cleanup() release().
class WindowFixture : public QObject
{
protected:
    /// A folder of its own with logs/ in it, and the settings file beside it.
    void makeFolders()
    {
        dir = std::make_unique<QTemporaryDir>();
        logs = dir->path() + "/logs";
        QDir().mkpath(logs);
        store = std::make_unique<backtrail::engine::IniSettingsStore>(dir->path() + "/settings.ini");
    }

    void release()
    {
        window.reset();
        store.reset();
        dir.reset();
    }

    /// Makes the window of `setup` (the store set here), shows it and waits
    /// for its start page.
    void showWindow(backtrail::shell::MainWindowSetup setup)
    {
        setup.store = store.get();
        setup.startPage = QStringLiteral("about:blank");
        window = std::make_unique<backtrail::shell::MainWindow>(setup);
        QSignalSpy loaded(window->frmBrowser->WebBrowser1, &backtrail::browser::WebBrowser::DownloadComplete);
        window->Form_Load();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 30000);
    }

    QString panel(int n) const { return window->StatusBar1->panelText(n); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<backtrail::engine::IniSettingsStore> store;
    std::unique_ptr<backtrail::shell::MainWindow> window;
    QString logs;
};

/// Two small logs and a hidden one, the own site www.your-site.example.
class ScanWindowFixture : public WindowFixture
{
protected:
    void prepare()
    {
        makeFolders();
        // a.log: three visitors from alpha, one from Beta, one from the own site.
        writeFile(logs + "/a.log",
                  logLine("/index.html", "http://127.0.0.1:9/alpha") + logLine("/pic.jpg", "http://127.0.0.1:9/alpha")
                      + logLine("/index.html", "http://127.0.0.1:9/alpha")
                      + logLine("/tool.zip", "http://127.0.0.1:9/Beta")
                      + logLine("/index.html", "http://www.your-site.example/inner"));
        // b.log: gamma twice, and a line without a referrer.
        writeFile(logs + "/b.log",
                  logLine("/x.pdf", "http://127.0.0.1:9/gamma") + logLine("/x.pdf", "http://127.0.0.1:9/gamma")
                      + logLine("/robots.txt", "-"));
        writeFile(logs + "/.hidden.log", logLine("/x", "http://127.0.0.1:9/hidden"));
        QVERIFY(store->write(u"data", u"path", logs));
        QVERIFY(store->write(u"data", u"strYourWebsite", "www.your-site.example"));
    }

    void makeWindow()
    {
        showWindow({});
        // The start page's status texts share the status line with the scan: let them settle first.
        QCOMPARE(window->StatusBar1->panelText(2), QStringLiteral("Done"));
    }

    static void writeLongLog(const QString& path)
    {
        QByteArray log;
        for (int i = 0; i < kLongLogLines; ++i)
            log += logLine("/page" + QByteArray::number(i % 50), "http://127.0.0.1:9/from" + QByteArray::number(i % 7));
        writeFile(path, log);
    }

    void selectRows(std::initializer_list<int> rows)
    {
        backtrail::results::FileListBox* files = window->findChild<backtrail::results::FileListBox*>("File1");
        QVERIFY(files);
        bool first = true;
        for (int row : rows) {
            QTest::mouseClick(files->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              files->visualItemRect(files->item(row)).center());
            first = false;
        }
    }

    /// A log far longer than a scan reads before a click made as it starts
    /// lands: kLongLogLines lines from seven referrers.
    static constexpr int kLongLogLines = 300000;
};

/// a.log and g.log (referrers on 127.0.0.1 and of a few sites), the
/// statistics box switched off, and the file dialogs answered by the test.
class ResultsWindowFixture : public WindowFixture
{
protected:
    void prepare()
    {
        makeFolders();
        // Every address a test opens lies on this machine: referrers on 127.0.0.1, the own site on localhost.
        writeFile(logs + "/a.log",
                  logLine("/index.html", "http://127.0.0.1:9/alpha") + logLine("/pic.jpg", "http://127.0.0.1:9/alpha")
                      + logLine("/tool.zip?v=2", "http://127.0.0.1:9/Beta")
                      + logLine("/index.html", "http://localhost:7/inner"));
        writeFile(logs + "/g.log",
                  logLine("/1", "http://www.Alpha.example/1") + logLine("/1", "http://www.Alpha.example/1")
                      + logLine("/2", "http://alpha.example:8080/2") + logLine("/3", "http://127.0.0.1:9/z")
                      + logLine("/4", "http://beta.example/") + logLine("/4", "http://beta.example/")
                      + logLine("/4", "http://beta.example/"));
        QVERIFY(store->write(u"data", u"path", logs));
        QVERIFY(store->write(u"data", u"strYourWebsite", "localhost:7"));
        QVERIFY(store->write(u"data", u"bDisplayStats", "0"));
        lastSuggested.clear();
        csvAnswer.clear();
        reportAnswer.clear();
    }

    void makeWindow(const QStringList& startFiles = {})
    {
        backtrail::shell::MainWindowSetup setup;
        setup.startFiles = startFiles;
        setup.resultsFileName = [this](QWidget*) { return resultsAnswer; };
        setup.csvFileName = [this](QWidget*, const QString& suggested) {
            lastSuggested = suggested;
            return csvAnswer;
        };
        setup.reportFileName = [this](QWidget*, const QString& suggested) {
            lastSuggested = suggested;
            return reportAnswer;
        };
        showWindow(setup);
    }

    void scan(std::initializer_list<const char*> names)
    {
        if (window->findChild<QGroupBox*>("frmMain")->isHidden())
            window->Command10_Click();
        QStringList wanted;
        for (const char* name : names)
            wanted << QString::fromLatin1(name);
        QCOMPARE(files()->selectEntries(wanted), int(wanted.size()));
        window->cmdGo_Click();
        QVERIFY(scanEnds(*window));
        QVERIFY(window->findChild<QGroupBox*>("Frame1")->isVisible());
    }

    QTreeView* list() const { return window->findChild<QTreeView*>("lstResults"); }
    QLineEdit* address() const { return window->findChild<QLineEdit*>("Text1"); }
    backtrail::results::FileListBox* files() const
    {
        return window->findChild<backtrail::results::FileListBox*>("File1");
    }

    QString lastSuggested; // the file name the last save dialog suggested
    QString csvAnswer; // what the save dialogs answer (empty: cancelled)
    QString resultsAnswer;
    QString reportAnswer;
};
