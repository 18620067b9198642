#pragma once

#include "LiveServer.h"

#include <QString>

#include <iosfwd>
#include <memory>

namespace backtrail::cli {

/// --serve [ADDRESS:]PORT (`serveAddress`): starts the live report's server for the scan's
/// settings and prints the page's address (with its token where one is needed)
/// on `err`. Null without an address, and null with `error` set when the address
/// is wrong or cannot be bound.
std::unique_ptr<serve::LiveServer> StartLiveServer(const QString& serveAddress, const engine::ScanSettings& settings,
                                                   std::ostream& err, QString* error);

} // namespace backtrail::cli
