#include "ScanRuns.h"

#include "CliFrontEnd.h"
#include "FollowedFiles.h"
#include "LiveServing.h"
#include "ScanInputs.h"

#include "engine/results/Grouping.h"
#include "engine/results/RowSources.h"
#include "engine/results/formats/Formats.h"
#include "engine/results/formats/Output.h"
#include "engine/results/formats/ResultFormats.h"
#include "engine/results/formats/TextOutput.h"
#include "engine/scan/ScanDriver.h"

#include <QDir>

#include <algorithm>
#include <memory>
#include <ostream>

namespace backtrail::cli {

using namespace backtrail::engine;

namespace {

QStringList pathsOf(const std::vector<Entry>& entries)
{
    QStringList paths;
    for (const Entry& entry : entries)
        paths.push_back(QDir(entry.folder).filePath(entry.name));
    return paths;
}

} // namespace

void WriteRows(Output& out, const ResultFormat& format, const ResultsToWrite& scan, const ResultTable& rows,
               bool grouped, bool details, const std::vector<std::vector<std::size_t>>& siteMembers, int threads,
               const RowSourcesOut& sources, const RowOrder& order, std::size_t width)
{
    format.write(out, {scan, rows, sources, order, siteMembers, grouped, details, threads, width});
}

ScanRuns::ScanRuns(ScanRequest asked, const SettingsStore& settingsStore, CommandStreams& io)
    : request(std::move(asked))
    , store(settingsStore)
    , streams(io)
{
    streams.progressBar = streams.progressBar && !request.quiet;
}

int ScanRuns::run()
{
    if (request.merging)
        return merge();
    if (!request.serveAddress.isEmpty()) {
        QString why;
        server = StartLiveServer(request.serveAddress, request.settings, streams.err, &why);
        if (!server) {
            streams.err << "backtrail-scan: " << Utf8(why) << "\nTry 'backtrail-scan --help'.\n";
            return int(ExitStatus::Usage);
        }
    }
    if (request.tracking())
        return goOn();
    return scan();
}

ScanRuns::~ScanRuns()
{
    if (loading)
        loading->wait();
}

void ScanRuns::startLoadingLists()
{
    auto load = [this] {
        lists = LoadVisitorLists(request.crawlerList, request.spamList, store.fileName(), request.sourceLists);
    };
    loading = std::make_unique<SideJob>(load);
    if (!loading->started())
        load(); // no thread to be had: loaded here
}

bool ScanRuns::listsLoaded()
{
    if (loading)
        loading->wait();
    for (const QString& problem : lists.problems)
        streams.err << "backtrail-scan: " << Utf8(problem) << '\n';
    return lists.usable;
}

int ScanRuns::scan()
{
    // The file list: each file as given, each folder as all the files it lists.
    startLoadingLists();
    ListInputs(request.paths, entries, missing);
    if (!listsLoaded())
        return int(ExitStatus::Usage);
    files = pathsOf(entries);
    std::optional<ScanPart> none;
    return scanAndWrite(std::move(entries), {}, none, false);
}

int ScanRuns::merge()
{
    auto usageError = [&](const QString& message) {
        streams.err << "backtrail-scan: " << Utf8(message) << "\nTry 'backtrail-scan --help'.\n";
        return int(ExitStatus::Usage);
    };
    // The lists load while the results are read.
    startLoadingLists();
    QString why;
    if (!MergeSavedResults(request.paths, merged, &why)) {
        streams.err << "backtrail-scan: " << Utf8(why) << '\n';
        return int(ExitStatus::Usage);
    }
    request.settings = merged.settings;
    if (request.details && !merged.details) {
        return usageError(
            request.detailsOption
                ? QStringLiteral("--details needs results that were written with --details")
                : QStringLiteral("--format %1 needs results that were written with --details")
                      .arg(QString::fromUtf8(request.format->name.data(), qsizetype(request.format->name.size()))));
    }
    // Results written with their details carry them into the merge.
    request.details = merged.details;
    if (!listsLoaded())
        return int(ExitStatus::Usage);
    files = request.paths;
    std::optional<ScanPart> none;
    return scanAndWrite({}, {}, none, false);
}

int ScanRuns::goOn()
{
    // The lists load while the state is read.
    startLoadingLists();
    ListInputs(request.paths, entries, missing);
    files = pathsOf(entries);
    SavedResults wanted;
    wanted.settings = request.settings;
    wanted.details = request.details;
    wanted.bySite = request.bySite;
    QString why;
    const bool opened = OpenStateFile(request.statePath, wanted, kept, &why);
    if (!listsLoaded())
        return int(ExitStatus::Usage);
    if (!opened) {
        streams.err << "backtrail-scan: " << Utf8(why) << '\n';
        return int(ExitStatus::Usage);
    }
    FollowedFiles followed;
    std::optional<ScanPart> earlier = std::move(kept.results.part);
    // Ctrl+C while following: one last round reads what is new and writes it
    // (a Ctrl+C more stops that round, and the last output written stands).
    bool lastRound = false;
    const int interrupted = int(ExitStatus::Interrupted);
    for (int round = 0;; ++round) {
        if (round > 0) {
            // Waits, then reads on in the files that changed (and the new ones of a folder).
            if (!FollowedFiles::wait(request.interval)) {
                InterruptCount().store(0);
                lastRound = true;
            }
            entries.clear();
            missing.clear();
            ListInputs(request.paths, entries, missing);
            missing.clear(); // a file gone keeps its results
            followed.keepChanged(entries);
            if (entries.empty()) {
                if (lastRound)
                    return interrupted;
                continue;
            }
            files = pathsOf(entries);
        }
        if (request.follow && round == 0)
            followed.note(entries); // as they are before they are read
        std::vector<FileRange> ranges;
        const std::size_t problemsBefore = missing.size();
        if (!PlanStateReads(files, kept, ranges, missing, &why)) {
            streams.err << "backtrail-scan: " << Utf8(why) << '\n';
            return int(ExitStatus::FileProblem);
        }
        // A file that could not be looked at is not scanned: it is said once.
        for (std::size_t p = problemsBefore; p < missing.size(); ++p) {
            const qsizetype at = files.indexOf(missing[p].path);
            if (at < 0)
                continue;
            files.removeAt(at);
            entries.erase(entries.begin() + at);
            ranges.erase(ranges.begin() + at);
        }
        if (round > 0 && std::all_of(ranges.begin(), ranges.end(), [](const FileRange& r) {
                return r.end >= 0 && r.end <= r.begin;
            })) {
            if (lastRound)
                return interrupted;
            continue; // nothing new: the output stands
        }
        const int status = scanAndWrite(std::move(entries), std::move(ranges), earlier, round > 0);
        if (!request.follow || lastRound || (status != int(ExitStatus::Ok) && status != int(ExitStatus::FileProblem)))
            return lastRound ? interrupted : status;
        entries.clear();
    }
}

int ScanRuns::scanAndWrite(std::vector<Entry> list, std::vector<FileRange> ranges, std::optional<ScanPart>& earlier,
                           bool later)
{
    const ScanSettings& settings = request.settings;
    const bool withDetails = request.details;
    const QString& statePath = request.statePath;
    CliFrontEnd frontEnd(std::move(list), streams);
    frontEnd.ranges = std::move(ranges);
    for (const Problem& problem : missing)
        frontEnd.fileUnreadable(problem.path, problem.error);
    Scanner scanner(frontEnd, settings);
    scanner.setThreads(request.threads);
    scanner.setVisitorLists(lists.crawlers, lists.spam);
    scanner.setCollectDetails(withDetails);
    frontEnd.attach(scanner);
    if (earlier)
        scanner.setEarlierResults(std::move(*earlier));
    earlier.reset();
    if (request.merging)
        scanner.ShowResults(std::move(merged.part), merged.filesDone, merged.unreadable);
    else
        scanner.StartScan();
    frontEnd.endBar();

    const ScanState& state = scanner.state();
    // Stopped while following: the last output and state written stand.
    if (later && state.counters.StopRequested)
        return int(ExitStatus::Interrupted);
    // The state is written as the rows stand before any grouping, and
    // replaces FILE only once the output is written too; a stopped run, or
    // one where a file could not be read to its end, leaves it as it was.
    const bool fileFailed = frontEnd.problems.size() > missing.size();
    // Each row's source, found as the row is written (a crawler's row keeps
    // its kind of crawler through the state too).
    RowSourcesOut sources;
    sources.lists = lists.sources.get();
    sources.spam = lists.spam.get();
    // What the formats write besides the rows; the state names no unreadable files.
    ResultsToWrite scan = ResultsToWriteOf(state);
    scan.settings = settings;
    scan.status = frontEnd.status;
    scan.files = files;
    const bool grouped = request.bySite || request.bySource;
    const bool writeState = !statePath.isEmpty() && !state.counters.StopRequested && !fileFailed;
    // The state's rows are the output's when the output is JSON of the rows
    // as they stand: both are written from one formatting of them.
    const bool stateIsOutput = writeState && request.format == FindResultFormat("json") && !grouped
        && request.sort == RowSort::Standing && frontEnd.problems.empty() && !(server && request.outputPath.isEmpty());
    std::unique_ptr<Output> stateOut;
    if (writeState) {
        stateOut = std::make_unique<Output>(streams.err, statePath);
        if (!stateIsOutput)
            WriteJson(*stateOut, scan, frontEnd.rows, false, withDetails, {}, scanner.threadCount(), sources,
                      StateMembers(kept.marks, request.bySite));
    } else if (!statePath.isEmpty() && fileFailed) {
        streams.err << "backtrail-scan: " << Utf8(statePath)
                    << ": not written, for a file could not be read to its end; it is left as it was\n";
    }
    if (request.follow && !state.counters.StopRequested)
        earlier = scanner.resultsAsPart();
    // Rows grouped by site take their first row's source, without search words.
    std::vector<std::vector<std::size_t>> siteMembers;
    ResultTable ungrouped;
    if (request.bySource) {
        sources.bySource = true;
        sources.memberSources = RowSources(frontEnd.rows, *lists.sources, sources.spam);
        ungrouped = frontEnd.rows.share();
        frontEnd.rows
            = GroupBySource(ungrouped, sources.memberSources, settings.bGetFileTypes, sources.rows, &siteMembers);
        sources.memberRows = &ungrouped;
        sources.members = siteMembers;
    } else if (request.bySite) {
        ungrouped = frontEnd.rows.share();
        frontEnd.rows = GroupBySite(ungrouped, &siteMembers);
        RowSourceFinder find(*lists.sources, sources.spam);
        for (const std::vector<std::size_t>& members : siteMembers) {
            sources.rows.push_back(members.empty() ? Source() : find(ungrouped.row(members.front())));
            sources.rows.back().keyword.clear();
        }
    }
    scan.unreadable = frontEnd.problems;
    const ResultTable& rows = frontEnd.rows;
    if (server)
        server->publish(scan, rows, grouped, siteMembers); // each page gets the new and changed rows
    // Served alone, without --output, the report is the output.
    const bool writeOutput = !(server && request.outputPath.isEmpty());
    const RowOrder order = SortedRows(rows, request.sort);
    const QString& outputPath = request.outputPath;
    Output out(streams.out, outputPath);
    if (stateIsOutput) {
        StateAndOutput both(out, *stateOut);
        std::ostream bothStream(&both);
        Output written(bothStream, QString());
        WriteRows(written, *request.format, scan, rows, grouped, withDetails, siteMembers, scanner.threadCount(),
                  sources, order, 0);
        QString unused;
        written.finish(&unused);
        if (!both.finish(StateMembers(kept.marks, request.bySite))) {
            // Results that end otherwise than JSON results do: no state is made of them.
            streams.err << "backtrail-scan: " << Utf8(statePath) << ": not written; it is left as it was\n";
            stateOut.reset();
        }
    } else if (writeOutput) {
        WriteRows(out, *request.format, scan, rows, grouped, withDetails, siteMembers, scanner.threadCount(), sources,
                  order, outputPath.isEmpty() ? streams.outWidth : 0);
    }
    QString writeError;
    if (!out.finish(&writeError)) {
        streams.err << "backtrail-scan: cannot write " << Utf8(outputPath) << ": " << Utf8(writeError) << '\n';
        return int(ExitStatus::FileProblem);
    }
    if (stateOut && !stateOut->finish(&writeError)) {
        streams.err << "backtrail-scan: cannot write " << Utf8(statePath) << ": " << Utf8(writeError) << '\n';
        return int(ExitStatus::FileProblem);
    }
    if (!request.quiet)
        streams.err << Utf8(frontEnd.status) << '\n';
    if (state.counters.StopRequested)
        return int(ExitStatus::Interrupted);
    return frontEnd.problems.empty() ? int(ExitStatus::Ok) : int(ExitStatus::FileProblem);
}

} // namespace backtrail::cli
