#pragma once

#include "CommandTypes.h"

#include <QStringList>

namespace backtrail::engine {
class SettingsStore;
}

namespace backtrail::cli {

/// Runs `backtrail-scan` with the given arguments (without the program name):
/// scans the files, prints the rows to `out` or the --output file and reports
/// on `err`. Settings come from `store` unless options override them.
int RunScanCommand(const QStringList& arguments, const engine::SettingsStore& store, CommandStreams streams);

} // namespace backtrail::cli
