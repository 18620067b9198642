#include "ScanCommand.h"

#include "ScanRequest.h"
#include "ScanRuns.h"

namespace backtrail::cli {

std::atomic<int>& InterruptCount()
{
    static std::atomic<int> count {0};
    return count;
}

int RunScanCommand(const QStringList& arguments, const engine::SettingsStore& store, CommandStreams streams)
{
    ScanRequest request;
    if (const int status = ReadScanRequest(arguments, store, streams, request); status >= 0)
        return status;
    ScanRuns runs(std::move(request), store, streams);
    return runs.run();
}

} // namespace backtrail::cli
