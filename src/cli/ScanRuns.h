#pragma once

#include "CommandTypes.h"
#include "ScanRequest.h"
#include "StateFile.h"

#include "engine/aggregate/ScanPart.h"
#include "engine/base/OrderedExecutor.h"
#include "engine/results/SavedResults.h"
#include "engine/visitors/VisitorLists.h"

#include <memory>
#include <optional>
#include <vector>

namespace backtrail::engine {
class SettingsStore;
}

namespace backtrail::serve {
class LiveServer;
}

namespace backtrail::cli {

/// The runs of backtrail-scan, one per request: a scan of the logs, a merge
/// of results, a run that goes on from a state, or one that follows the logs
/// as they grow. Each ends with the exit status.
class ScanRuns
{
public:
    ScanRuns(ScanRequest request, const engine::SettingsStore& store, CommandStreams& streams);
    ~ScanRuns();
    ScanRuns(const ScanRuns&) = delete;
    ScanRuns& operator=(const ScanRuns&) = delete;

    /// Runs what the request asks for.
    int run();

private:
    int scan();
    int merge();
    /// With --state, --follow or both: the state read, then what is new in
    /// the logs read onto it, once or, following, round after round.
    int goOn();
    /// Starts loading the crawler, spam and source lists on a thread of
    /// their own: reading them takes a while, and results, a state or the
    /// file list can be read meanwhile.
    void startLoadingLists();
    /// Waits for the lists and says their problems; false when unusable.
    bool listsLoaded();
    /// One scan of `list` (of each file the part in `ranges`, after the
    /// earlier results) and its output written; a state too.
    int scanAndWrite(std::vector<Entry> list, std::vector<engine::FileRange> ranges,
                     std::optional<engine::ScanPart>& earlier, bool later);

    ScanRequest request;
    const engine::SettingsStore& store;
    CommandStreams& streams;
    engine::VisitorLists lists;
    std::vector<Entry> entries; ///< the files to scan this round
    QStringList files; ///< their paths (or the results merged)
    std::vector<Problem> missing; ///< the files named that could not be looked at
    engine::SavedResults merged; ///< the results merged (--merge)
    ScanStateFile kept; ///< the state (--state, --follow)
    std::unique_ptr<engine::SideJob> loading; ///< the lists being loaded
    std::unique_ptr<serve::LiveServer> server; ///< --serve: the report served live
};

/// Writes the rows in the format asked for: the one place a writer is chosen.
void WriteRows(engine::Output& out, const engine::ResultFormat& format, const engine::ResultsToWrite& scan,
               const engine::ResultTable& rows, bool grouped, bool details,
               const std::vector<std::vector<std::size_t>>& siteMembers, int threads,
               const engine::RowSourcesOut& sources, const engine::RowOrder& order, std::size_t width);

} // namespace backtrail::cli
