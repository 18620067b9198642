#pragma once

#include "Output.h"
#include "engine/base/OrderedExecutor.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace backtrail::engine {

/// The rows a batch of formatted rows holds before it is written: large
/// enough that a thread's start and a write are rare, small enough that two
/// batches in flight stay a few megabytes.
inline constexpr std::size_t kRowsPerBatch = 4096;

/// Appends rows 0 to count-1, in order, to `text` and writes them to
/// `output` in large blocks; `text` may begin with what comes before the
/// rows, and holds what is not yet written when it returns (the caller
/// appends what follows and writes it). `format(out, k, worker)` appends
/// row k to `out`; `worker` (0 or 1) names the thread that formats it, so
/// that each may keep caches of its own.
///
/// With `threads` of 2 or more and more than one batch of rows, batches of
/// kRowsPerBatch rows are formatted two at a time on the executor's
/// workers while the caller writes the batch before them (a pipe takes its
/// bytes about as slowly as they are made). The two batches in flight are
/// always neighbours, so `worker` is the batch's number modulo 2.
/// This is the one place where formats format rows in parallel.
template<class Format>
void WriteRowsInOrder(Output& output, std::string& text, std::size_t count, int threads, Format&& format)
{
    if (threads < 2 || count <= kRowsPerBatch) {
        for (std::size_t k = 0; k < count; ++k) {
            format(text, k, 0);
            output.writeSome(text);
        }
        return;
    }
    output.write(text); // what comes before the rows
    const std::size_t batches = (count + kRowsPerBatch - 1) / kRowsPerBatch;
    // Two workers, and at most two batches started beyond the one written:
    // the batch awaited and the next.
    RunInOrder<std::string>(
        2, batches,
        [&](std::size_t batch) {
            std::string out;
            const std::size_t end = std::min(count, (batch + 1) * kRowsPerBatch);
            for (std::size_t k = batch * kRowsPerBatch; k < end; ++k)
                format(out, k, int(batch % 2));
            return out;
        },
        [&](std::size_t, std::string out) { output.write(out); }, 2);
}

} // namespace backtrail::engine
