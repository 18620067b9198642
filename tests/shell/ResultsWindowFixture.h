#pragma once

// The main window over a.log and g.log (referrers on 127.0.0.1 and of a few
// sites), the statistics box switched off, and its file dialogs answered by
// the test: what the suites of the results' extras share.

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

class ResultsWindowFixture : public QObject
{
protected:
    /// The folder of logs and the settings that name it: a suite's init()
    /// calls prepare(), its cleanup() release().
    void prepare()
    {
        dir = std::make_unique<QTemporaryDir>();
        logs = dir->path() + "/logs";
        QDir().mkpath(logs);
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
        store = std::make_unique<backtrail::engine::IniSettingsStore>(dir->path() + "/settings.ini");
        QVERIFY(store->write(u"data", u"path", logs));
        QVERIFY(store->write(u"data", u"strYourWebsite", "localhost:7"));
        QVERIFY(store->write(u"data", u"bDisplayStats", "0"));
        lastSuggested.clear();
        csvAnswer.clear();
        reportAnswer.clear();
    }

    void release()
    {
        window.reset();
        store.reset();
        dir.reset();
    }

    void makeWindow(const QStringList& startFiles = {})
    {
        backtrail::shell::MainWindowSetup setup;
        setup.store = store.get();
        setup.startPage = QStringLiteral("about:blank");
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
        window = std::make_unique<backtrail::shell::MainWindow>(setup);
        QSignalSpy loaded(window->frmBrowser->WebBrowser1, &backtrail::browser::WebBrowser::DownloadComplete);
        window->Form_Load();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 30000);
    }

    /// Scans the files named, from the file list, and waits for the results.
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
    QString panel(int n) const { return window->StatusBar1->panelText(n); }
    QTreeView* list() const { return window->findChild<QTreeView*>("lstResults"); }
    QLineEdit* address() const { return window->findChild<QLineEdit*>("Text1"); }
    backtrail::results::FileListBox* files() const
    {
        return window->findChild<backtrail::results::FileListBox*>("File1");
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<backtrail::engine::IniSettingsStore> store;
    std::unique_ptr<backtrail::shell::MainWindow> window;
    QString logs;
    QString lastSuggested; // the file name the last save dialog suggested
    QString csvAnswer; // what the save dialogs answer (empty: cancelled)
    QString resultsAnswer;
    QString reportAnswer;
};
