#pragma once

#include "engine/base/Settings.h"

#include <string>

namespace backtrail::serve {

/// The live report's page: the report page with no rows yet, the live part of
/// its script before the report's own (it connects to /events and hands each
/// update to the page), the page's Content-Security-Policy kept as the report
/// has it, with the script's hash for the longer script and `connect-src
/// 'self'` added, so that the page may reach its own server and nothing else.
std::string LiveReportPage(const engine::ScanSettings& settings);

} // namespace backtrail::serve
