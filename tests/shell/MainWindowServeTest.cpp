// File > Serve Live Report...: the list served on 127.0.0.1, its address
// shown and copied, the page's events carrying the scan's rows and then a
// round of Follow Logs; Stop ends serving.
#include "../results/ModalBoxes.h"
#include "MainWindowTestSupport.h"

#include "MainWindow.h"
#include "ServeReportDialog.h"

#include "browser/BrowserPane.h"
#include "browser/WebBrowser.h"
#include "engine/base/Settings.h"
#include "results/FileListBox.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace backtrail;
using shell::MainWindow;

namespace {

// The events of the page at `url` (http://127.0.0.1:PORT/), read until `until` shows in them.
class Events
{
public:
    explicit Events(const QUrl& url)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(std::uint16_t(url.port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        const QByteArray request
            = "GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(url.port()) + "\r\n\r\n";
        connected = connected && ::send(fd, request.data(), std::size_t(request.size()), 0) == request.size();
    }
    ~Events() { ::close(fd); }
    bool waitFor(const QByteArray& until)
    {
        return QTest::qWaitFor(
            [&] {
                char buffer[65536];
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0)
                    text.append(buffer, got);
                return text.contains(until);
            },
            30000);
    }
    bool connected = false;
    QByteArray text;

private:
    int fd = -1;
};

} // namespace

class MainWindowServeTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { PrepareGuiTestEnvironment(); }

private slots:
    void servedListChangesWithFollowLogsAndStopEndsIt();
};

void MainWindowServeTest::servedListChangesWithFollowLogsAndStopEndsIt()
{
    QTemporaryDir dir;
    const QString logs = dir.path() + "/logs";
    QDir().mkpath(logs);
    writeFile(logs + "/g.log", logLine("/1", "http://alpha.example/1") + logLine("/2", "http://beta.example/2"));
    engine::IniSettingsStore store(dir.path() + "/settings.ini");
    QVERIFY(store.write(u"data", u"path", logs));
    QVERIFY(store.write(u"data", u"strYourWebsite", "localhost:7"));
    QVERIFY(store.write(u"data", u"bDisplayStats", "0"));
    shell::MainWindowSetup setup;
    setup.store = &store;
    setup.startPage = QStringLiteral("about:blank");
    MainWindow window(setup);
    QSignalSpy loaded(window.frmBrowser->WebBrowser1, &browser::WebBrowser::DownloadComplete);
    window.Form_Load();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 30000);
    window.setFollowInterval(20);
    if (window.findChild<QGroupBox*>("frmMain")->isHidden())
        window.Command10_Click();
    QCOMPARE(window.findChild<results::FileListBox*>("File1")->selectEntries({"g.log"}), 1);
    window.cmdGo_Click();
    QVERIFY(scanEnds(window));

    window.findChild<QAction*>("mnuFileServeReport")->trigger();
    auto* dialog = window.findChild<shell::ServeReportDialog*>("frmServeReport");
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(!dialog->cmdStop->isEnabled());
    dialog->spnPort->setValue(0); // any free port
    dialog->cmdStart->click();
    const QUrl url(dialog->txtUrl->text());
    QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(url.port() > 0);
    QVERIFY(!url.hasQuery()); // no token on this machine's own address
    dialog->cmdCopy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), url.toString());

    Events events(url);
    QVERIFY(events.connected);
    QVERIFY2(events.waitFor("http://beta.example/2"), events.text.constData());
    QVERIFY(events.text.contains("\"count\":2"));

    // A round of Follow Logs: the page gets the new row alone.
    window.findChild<QAction*>("mnuActionFollow")->trigger();
    QFile log(logs + "/g.log");
    QVERIFY(log.open(QIODevice::Append));
    log.write(logLine("/3", "http://gamma.example/3"));
    log.close();
    QVERIFY2(events.waitFor("http://gamma.example/3"), events.text.constData());
    const QByteArray update = events.text.mid(events.text.lastIndexOf("data: "));
    QVERIFY(update.contains("\"count\":3"));
    QVERIFY(!update.contains("beta.example"));

    dialog->cmdStop->click();
    QVERIFY(dialog->txtUrl->text().isEmpty());
    QVERIFY(dialog->cmdStart->isEnabled());
    Events after(url);
    QVERIFY(!after.connected);
    window.cmdStop_Click();
    QVERIFY(scanEnds(window));
}

QTEST_MAIN(MainWindowServeTest)
#include "MainWindowServeTest.moc"
