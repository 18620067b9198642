#include "LiveServing.h"

#include <ostream>

namespace backtrail::cli {

std::unique_ptr<serve::LiveServer> StartLiveServer(const QString& serveAddress, const engine::ScanSettings& settings,
                                                   std::ostream& err, QString* error)
{
    if (serveAddress.isEmpty())
        return nullptr;
    std::string why;
    const std::optional<serve::ServeAddress> address = serve::ParseServeAddress(serveAddress.toStdString(), &why);
    if (!address) {
        *error = QStringLiteral("--serve takes [ADDRESS:]PORT, not '%1': %2")
                     .arg(serveAddress, QString::fromStdString(why));
        return nullptr;
    }
    auto server = std::make_unique<serve::LiveServer>();
    if (!server->start(*address, settings, &why)) {
        *error = QStringLiteral("--serve: %1").arg(QString::fromStdString(why));
        return nullptr;
    }
    err << "backtrail-scan: the live report is at " << server->url() << '\n';
    if (!address->loopback())
        err << "backtrail-scan: open it with this address once; the token in it lets that browser in (plain HTTP: "
               "put a reverse proxy with TLS in front of it for a network you do not trust)\n";
    err.flush();
    return server;
}

} // namespace backtrail::cli
