#include "ScanDriver.h"
#include "ScanWork.h"

#include "ListKillDupes.h"
#include "ScanFrontEnd.h"
#include "ScanPlan.h"
#include "engine/base/OrderedExecutor.h"
#include "engine/fields/LineTime.h"
#include "engine/fields/LogReader.h"
#include "engine/fields/UserAgent.h"
#include "engine/input/FilePieces.h"
#include "engine/input/FileRoutines.h"
#include "engine/input/LineScanner.h"
#include "engine/input/LogSource.h"
#include "engine/results/Classify.h"
#include "engine/visitors/SpamList.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace backtrail::engine {

using namespace scanwork;

Scanner::Scanner(ScanFrontEnd& fe, const ScanSettings& values)
    : frontEnd(fe)
    , settings(values)
{
}

void Scanner::setVisitorLists(const CrawlerList& crawlers, std::shared_ptr<const SpamList> spamHosts)
{
    crawlerList = crawlers;
    spam = std::move(spamHosts);
}

const SpamList& Scanner::spamList() const
{
    if (!spam)
        spam = std::make_shared<const SpamList>(SpamList::Shipped());
    return *spam;
}

int Scanner::threadCount() const
{
    if (threads > 0)
        return threads;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

bool Scanner::StartScan()
{
    if (scanning)
        return false;
    RunningFlag guard(scanning);
    beginScan();
    ScanSelectedFiles();
    return true;
}

void Scanner::beginScan()
{
    current.reset();
    stopFlag.store(false);
    frontEnd.clearResults();
}

void Scanner::showProgress()
{
    frontEnd.setProgress(current.progress.value, current.progress.maximum);
}

void Scanner::setCounters(const ScanPart& total)
{
    current.counters.LinesScanned = capped(total.lines);
    current.counters.LinksFound = capped(total.links);
    current.HiddenCrawlerLines = total.hiddenCrawlerLines;
    current.HiddenSpamLines = total.hiddenSpamLines;
    current.OutsideRangeLines = total.outsideRangeLines;
}

void Scanner::SetProgressRange(const QString& path)
{
    // The bar counts the bytes taken from the file (compressed bytes for a
    // gzip file) as the readers take them: it moves as evenly as lines
    // would, and needs no pass over the file before it is read.
    current.progress.setRange(frontEnd.showsProgress() ? QFileInfo(path).size() : 0);
    showProgress();
    checkForStop();
}

void Scanner::checkForStop()
{
    if (frontEnd.stopRequested())
        StopScan();
    if (current.counters.StopRequested)
        stopFlag.store(true, std::memory_order_relaxed);
}

// What the sequential scan does with a file after a stop: it opens it, then
// stops before its first line.
void Scanner::passFileAfterStop(const QString& path)
{
    SetProgressRange(path);
    if (!xdirExists(path))
        return;
    QString error;
    const std::unique_ptr<LogSource> source = LogSource::open(path, &error);
    if (!source) {
        frontEnd.fileUnreadable(path, error);
        return;
    }
    // A file without a line is read to its end before the stop is looked at.
    char first = 0;
    const std::int64_t got = source->read(&first, 1);
    if (got == 0) {
        SaturatingIncrement(current.counters.FilesDone);
        frontEnd.setStatus(FinishedText(current.counters));
    } else if (got < 0) {
        frontEnd.fileUnreadable(path, source->errorText());
    } else {
        frontEnd.setStatus(QStringLiteral("Cancelled"));
        current.progress.value = 0.01;
        showProgress();
    }
}

// Says how a file's reading ended: stopped, read to its end (`bytes` read),
// or failed with `failure`; and a warning when it looks like no log.
void Scanner::reportFileEnd(const QString& path, std::int64_t bytes, bool stopped, const QString* failure,
                            const QString& noLog)
{
    if (stopped) {
        frontEnd.setStatus(QStringLiteral("Cancelled"));
        current.progress.value = 0.01;
        showProgress();
        return;
    }
    current.progress.value = 0;
    current.progress.step(bytes);
    showProgress();
    if (!noLog.isEmpty())
        frontEnd.fileLooksLikeNoLog(path, noLog);
    if (failure) {
        frontEnd.fileUnreadable(path, *failure);
        return;
    }
    SaturatingIncrement(current.counters.FilesDone);
    frontEnd.setStatus(FinishedText(current.counters));
}

std::vector<std::pair<QString, FileRange>> Scanner::selectedFiles() const
{
    std::vector<std::pair<QString, FileRange>> selected;
    for (int i = 0; i < frontEnd.fileCount(); ++i) {
        if (frontEnd.fileSelected(i))
            selected.emplace_back(JoinPath(frontEnd.fileFolder(i), frontEnd.fileName(i)), frontEnd.fileRange(i));
    }
    return selected;
}

// A scan's pieces as they run: the plan, a task and a result for each piece,
// and the executor that reads them.
struct Scanner::PieceRun
{
    const ScanPlan& plan;
    std::vector<Task> tasks;
    std::vector<std::unique_ptr<TaskResult>> results;
    OrderedExecutor* executor = nullptr;
    bool threaded = false;
};

void Scanner::ScanSelectedFiles()
{
    for (int k = 0; k < 2; ++k) {
        entriesRead[k].store(0, std::memory_order_relaxed);
        bytesRead[k].store(0, std::memory_order_relaxed);
        largestPart[k].store(0, std::memory_order_relaxed);
    }
    // What the reading depends on is fixed as the scan starts: every piece of
    // every file must be read alike. Made here, before any worker reads it.
    const SpamList& spamHosts = spamList();
    const QByteArray ownDomain = settings.strYourWebsite.toUtf8();
    const ReferrerMatcher matcher(std::string_view(ownDomain.constData(), std::size_t(ownDomain.size())),
                                  settings.bHttps, settings.logFormat);
    const Reading reading {&matcher,           &spamHosts,     settings.bRemoveDupes, settings.bHideCrawlers,
                           settings.bHideSpam, collectDetails, RangeOf(settings)};
    const int workers = threadCount();

    // The selected files in list order, each cut into its pieces, a task and a result for each.
    const ScanPlan plan = PlanScan(selectedFiles(), workers, pieceBytes);
    PieceRun run {plan, {}, {}};
    run.tasks.reserve(plan.pieces.size());
    run.results.reserve(plan.pieces.size());
    for (const PlannedPiece& piece : plan.pieces) {
        run.tasks.emplace_back(piece, plan.files[std::size_t(piece.file)].path, reading);
        run.results.push_back(std::make_unique<TaskResult>(reading.collapse, reading.details));
    }

    // The workers take the tasks in order, at most one a thread ahead of the
    // one merged next, so that finished parts do not pile up in memory while
    // the merging lags; this thread merges them in the same order. The last
    // tasks leave workers without work: a gzip file among them is scanned in
    // pieces by as many threads as are idle. The workers start when the first
    // file is reached, after the front end has had its first stop check (a
    // Stop there stops the scan before its first line, as it would stop the
    // sequential one); going away, the executor lets the running tasks end
    // at their next line.
    run.threaded = workers > 1 && !run.tasks.empty();
    const std::size_t count = run.tasks.size();
    OrderedExecutor executor(run.threaded ? workers : 1, count, std::size_t(workers), stopFlag,
                             [&](std::size_t k, bool onCaller) {
                                 const std::size_t left = count - k;
                                 runTask(run.tasks[k], *run.results[k], onCaller,
                                         !onCaller && left < std::size_t(workers) ? workers - int(left) : 0);
                             });
    run.executor = &executor;
    struct StopAndFinish
    {
        OrderedExecutor& executor;
        std::atomic<bool>& stop;
        ~StopAndFinish()
        {
            stop.store(true);
            executor.finish();
        }
    } finishing {executor, stopFlag};

    ScanPart total(reading.collapse, reading.details);
    if (earlier && earlier->collapses() == total.collapses() && earlier->collectsDetails() == total.collectsDetails())
        total = std::move(*earlier);
    earlier.reset();
    setCounters(total);
    bool stopped = false;
    for (std::size_t f = 0; f < plan.files.size(); ++f) {
        if (stopped)
            passFileAfterStop(plan.files[f].path);
        else
            stopped = scanFile(run, f, total);
    }
    // Pieces after a file's failure are not merged: they end at their next line.
    if (run.threaded)
        stopFlag.store(true);
    executor.finish();
    finishScan(std::move(total), reading.hideSpam);
}

void Scanner::awaitPiece(const PieceRun& run, std::size_t k, std::int64_t doneBefore, const ScanPart& total,
                         const ScanPart& file)
{
    if (!run.threaded) {
        linesBefore = total.lines + file.lines;
        linksBefore = total.links + file.links;
    }
    run.executor->await(k, stopCheckInterval, [&] {
        // The file's bytes read so far, over all its pieces.
        std::int64_t bytes = doneBefore;
        for (std::size_t j = k; j < run.plan.files[std::size_t(run.tasks[k].file)].endPiece; ++j)
            bytes += run.results[j]->bytesRead.load(std::memory_order_relaxed);
        current.progress.value = 0;
        current.progress.step(bytes);
        showProgress();
        checkForStop();
    });
}

bool Scanner::scanFile(const PieceRun& run, std::size_t f, ScanPart& total)
{
    const PlannedFile& planned = run.plan.files[f];
    SetProgressRange(planned.path);
    const std::size_t begin = planned.firstPiece;
    const std::size_t end = planned.endPiece;
    if (begin == end)
        return false;
    const bool collapse = total.collapses();
    const bool details = total.collectsDetails();
    // Merges a part into another, then checks for a stop asked for meanwhile.
    auto mergeParts = [&](ScanPart& into, ScanPart&& more) {
        into.merge(std::move(more));
        if (run.threaded)
            checkForStop();
    };
    ScanPart file(collapse, details);
    W3cFields fieldsSoFar;
    bool needsWholeRead = false;
    std::int64_t doneBefore = 0;
    QString failure;
    QString noLog;
    bool failed = false;
    bool stopped = false;
    for (std::size_t k = begin; k < end; ++k) {
        awaitPiece(run, k, doneBefore, total, file);
        TaskResult& r = *run.results[k];
        doneBefore += r.bytesRead.load();
        if (k == begin)
            noLog = r.noLogReason;
        if (!r.opened && k == begin) {
            failure = r.error;
            failed = true;
            break;
        }
        if (r.needsEarlierFields && fieldsSoFar.count > 0)
            needsWholeRead = true;
        if (r.namedFields || k == begin)
            fieldsSoFar = r.endFields;
        mergeParts(file, std::move(r.part));
        if (r.stopped) {
            stopped = true;
            break;
        }
        if (!r.readToEnd) {
            // The sequential reader ends the file at the failure: later pieces are not read.
            failure = r.error;
            failed = true;
            break;
        }
    }
    if (needsWholeRead && !failed) {
        // A piece began under W3C field names that an earlier piece set:
        // its landing pages are read again with the file as one piece (up
        // to the line where a stop ended it).
        Task again = run.tasks[begin];
        again.whole = planned.range.whole();
        again.piece = planned.range.whole() ? FilePiece() : FilePiece {planned.range.begin, planned.range.end};
        again.lineLimit = stopped ? file.lines : -1;
        TaskResult redo(collapse, details);
        linesBefore = total.lines;
        linksBefore = total.links;
        runTask(again, redo, true);
        file = std::move(redo.part);
        stopped = redo.stopped;
        failed = !redo.stopped && !redo.readToEnd;
        failure = redo.error;
    }
    mergeParts(total, std::move(file));
    setCounters(total);
    reportFileEnd(planned.path, doneBefore, stopped, failed ? &failure : nullptr, noLog);
    return stopped;
}

} // namespace backtrail::engine
