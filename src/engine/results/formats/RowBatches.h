#pragma once

#include "Output.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <thread>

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
/// With `threads` of 2 or more and more than one batch of rows, each batch
/// of 2 x kRowsPerBatch rows is formatted in two halves at once, and a
/// third thread writes the batches formatted before while the next is
/// formatted (a pipe takes its bytes about as slowly as they are made).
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
    BatchWriter writer(output);
    std::string second;
    for (std::size_t begin = 0; begin < count;) {
        const std::size_t middle = std::min(count, begin + kRowsPerBatch);
        const std::size_t end = std::min(count, middle + kRowsPerBatch);
        std::thread helper([&] {
            for (std::size_t k = middle; k < end; ++k)
                format(second, k, 1);
        });
        for (std::size_t k = begin; k < middle; ++k)
            format(text, k, 0);
        helper.join();
        writer.write(text);
        writer.write(second);
        begin = end;
    }
    writer.finish();
}

} // namespace backtrail::engine
