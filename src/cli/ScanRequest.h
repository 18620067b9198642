#pragma once

#include "CommandTypes.h"

#include "engine/base/Settings.h"
#include "engine/results/RowOrder.h"

#include <QString>
#include <QStringList>

namespace backtrail::engine {
class SettingsStore;
struct ResultFormat;
} // namespace backtrail::engine

namespace backtrail::cli {

/// What one run of backtrail-scan is asked to do, read from its options.
struct ScanRequest
{
    engine::ScanSettings settings; ///< the stored settings with the options applied
    const engine::ResultFormat* format = nullptr; ///< --format, from the table of formats
    engine::RowSort sort = engine::RowSort::Standing;
    int threads = 0; ///< --threads; 0: as many as the machine has cores
    QStringList paths; ///< the logs (or folders) to scan, or the results to merge
    bool merging = false; ///< --merge: the paths are results
    bool details = false; ///< each row's landing pages and days (--details, or a report)
    bool detailsOption = false; ///< --details itself
    bool bySite = false;
    bool bySource = false;
    bool quiet = false;
    bool follow = false; ///< --follow (or --serve): read on as the logs grow
    QString serveAddress; ///< --serve [ADDRESS:]PORT: the report served live; empty: not served
    double interval = 5; ///< seconds between the reads of --follow
    QString statePath; ///< --state FILE
    QString outputPath; ///< --output FILE; empty: the output stream
    QString crawlerList, spamList, sourceLists; ///< the lists the options name instead of the shipped ones

    /// The state and following keep what was read from run to run.
    bool tracking() const { return !statePath.isEmpty() || follow; }
};

/// Reads backtrail-scan's arguments (without the program name) into
/// `request`, the settings coming from `store` unless options override them.
/// -1 when the run goes on; else the exit status the run ends with, its
/// help, version or usage error said on `streams`.
int ReadScanRequest(const QStringList& arguments, const engine::SettingsStore& store, const CommandStreams& streams,
                    ScanRequest& request);

} // namespace backtrail::cli
