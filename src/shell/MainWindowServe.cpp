// File > Serve Live Report...: the list served as the live report (the page
// backtrail-scan --serve serves), sent anew after each scan and each round of
// Follow Logs.
#include "MainWindow.h"

#include "LiveServer.h"
#include "ServeReportDialog.h"

#include "engine/base/Settings.h"
#include "engine/results/formats/Formats.h"
#include "engine/scan/BackgroundScan.h"
#include "engine/scan/ScanDriver.h"
#include "results/ResultsModel.h"

#include <QDir>

namespace backtrail::shell {

void MainWindow::mnuFileServeReport_Click()
{
    if (!serveDialog) {
        serveDialog = new ServeReportDialog(this);
        connect(serveDialog, &ServeReportDialog::startRequested, this, &MainWindow::startServing);
        connect(serveDialog, &ServeReportDialog::stopRequested, this, &MainWindow::stopServing);
    }
    serveDialog->show();
    serveDialog->raise();
}

void MainWindow::startServing(const QString& address, int port)
{
    stopServing();
    // An IPv6 address goes in brackets, as --serve takes it.
    const QString host = address.contains(u':') ? u'[' + address + u']' : address;
    std::string why;
    const std::optional<serve::ServeAddress> where = serve::ParseServeAddress(
        QStringLiteral("%1:%2").arg(host.isEmpty() ? QStringLiteral("127.0.0.1") : host).arg(port).toStdString(), &why);
    auto server = std::make_unique<serve::LiveServer>();
    if (!where || !server->start(*where, engine::Globals(), &why)) {
        serveDialog->showServing(QString(), QStringLiteral("Not served: %1.").arg(QString::fromStdString(why)));
        return;
    }
    liveServer = std::move(server);
    publishLiveReport();
    serveDialog->showServing(QString::fromStdString(liveServer->url()));
}

void MainWindow::stopServing()
{
    liveServer.reset();
    if (serveDialog)
        serveDialog->showServing(QString());
}

void MainWindow::publishLiveReport()
{
    if (!liveServer || scan->running())
        return;
    engine::ResultsToWrite written = engine::ResultsToWriteOf(scan->scanner().state());
    written.settings = engine::Globals();
    written.status = scanStatus;
    written.files = followPaths.isEmpty() ? lastScanPaths : followPaths;
    for (const auto& [file, reason] : unreadableFiles)
        written.unreadable.push_back({file, reason});
    liveServer->publish(written, results->scanRows(), false, {});
}

} // namespace backtrail::shell
