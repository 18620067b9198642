#pragma once

#include "engine/results/formats/Formats.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <iosfwd>

namespace backtrail::cli {

/// Exit statuses of backtrail-scan.
enum class ExitStatus : int {
    Ok = 0,
    FileProblem = 1, ///< a file was missing or could not be read; the others were scanned
    Usage = 2,
    Interrupted = 130, ///< stopped by Ctrl+C; what was found is still printed
};

/// Where the scanner's interrupt requests arrive: a signal handler raises the
/// count, and the scan stops at its next yield once it is non-zero.
std::atomic<int>& InterruptCount();

struct CommandStreams
{
    std::ostream& out;
    std::ostream& err;
    bool progressBar = false; ///< draw a progress bar on `err` (it is a terminal)
    std::size_t outWidth = 0; ///< `out`'s width in columns when it is a terminal; 0 when it is none
};

/// A log file to scan: its folder and its name.
struct Entry
{
    QString folder;
    QString name;
};

/// A file that could not be scanned, and why.
using Problem = engine::UnreadableFile;

} // namespace backtrail::cli
