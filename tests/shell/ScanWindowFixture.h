#pragma once

// The main window over a folder of two small logs (and a hidden one), with
// its own settings: what the suites of whole scans through the window share.

#include "MainWindowTestSupport.h"

#include "StatusBar.h"
#include "browser/BrowserPane.h"
#include "browser/WebBrowser.h"
#include "engine/base/Settings.h"
#include "results/FileListBox.h"
#include "shell/MainWindow.h"

#include <QDir>
#include <QObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <memory>

class ScanWindowFixture : public QObject
{
protected:
    /// The folder of logs and the settings that name it: a suite's init()
    /// calls prepare(), its cleanup() release().
    void prepare()
    {
        dir = std::make_unique<QTemporaryDir>();
        logs = dir->path() + "/logs";
        QDir().mkpath(logs);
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
        store = std::make_unique<backtrail::engine::IniSettingsStore>(dir->path() + "/settings.ini");
        QVERIFY(store->write(u"data", u"path", logs));
        QVERIFY(store->write(u"data", u"strYourWebsite", "www.your-site.example"));
    }

    void release()
    {
        window.reset();
        store.reset();
        dir.reset();
    }

    void makeWindow()
    {
        backtrail::shell::MainWindowSetup setup;
        setup.store = store.get();
        setup.startPage = QStringLiteral("about:blank");
        window = std::make_unique<backtrail::shell::MainWindow>(setup);
        // The start page's status texts share the status line with the scan: let them settle first.
        QSignalSpy loaded(window->frmBrowser->WebBrowser1, &backtrail::browser::WebBrowser::DownloadComplete);
        window->Form_Load();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 30000);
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
    QString panel(int n) const { return window->StatusBar1->panelText(n); }
    /// A log far longer than a scan reads before a click made as it starts
    /// lands: kLongLogLines lines from seven referrers.
    static constexpr int kLongLogLines = 300000;

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<backtrail::engine::IniSettingsStore> store;
    std::unique_ptr<backtrail::shell::MainWindow> window;
    QString logs;
};
