#pragma once

#include "BlockMarks.h"
#include "LineEnds.h"
#include "LogSource.h"
#include "MappedFile.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace backtrail::engine {

/// Longest line the reader keeps whole. A longer line is taken as its first
/// kMaxLineBytes bytes; the rest of it is skipped up to its line end, and it
/// still counts as one line.
inline constexpr std::size_t kMaxLineBytes = std::size_t(64) << 20;

/// Cuts a log's bytes into lines: CR LF, a lone CR or a lone LF ends a line,
/// the last line needs no terminator, an empty source has no lines.
///
/// The bytes are read in large blocks and never copied line by line. For each
/// line, `onLine(line, marks)` is called, where marks tell where the line's
/// quotes, brackets and "://" stand: one pass over the bytes finds them with
/// the line ends (MarkStructure), so a line's fields are taken without
/// searching the line again. `onLine` returns false to
/// stop reading. Returns false when the source failed; lines handed out before
/// the failure stay handed out. A source held in memory is cut where it lies
/// (its lines must be shorter than kMaxLineBytes); so is a mapped file, a block
/// at a time, which gives the same lines as reading it. A mapped file cut short
/// while it is read ends where it ends now, as read() would end it: every line
/// handed out lies before that end (but for a line that was being read as the
/// file lost its bytes, on another thread's doing, which may read zeros there).
class LineScanner
{
public:
    /// Reads `blockSize` bytes at a time, and marks them `window` bytes at a
    /// time: the marks of a window stay in the fastest caches while its lines are read.
    explicit LineScanner(std::size_t blockSize = std::size_t(1) << 20, std::size_t windowSize = std::size_t(64) << 10)
        : blockBytes(std::max<std::size_t>(blockSize, 1))
        , window(std::max<std::size_t>(windowSize, 1))
    {
    }

    template<class OnLine> bool run(LogSource& source, OnLine&& onLine)
    {
        return run(source, std::forward<OnLine>(onLine), [] {});
    }
    /// The same; `beforeReuse()` is called whenever the bytes of the lines
    /// handed out so far are about to be overwritten (their views are valid
    /// until then, and after the end of reading until the scanner goes).
    template<class OnLine, class BeforeReuse> bool run(LogSource& source, OnLine&& onLine, BeforeReuse&& beforeReuse)
    {
        bool skipping = false; // inside the unkept tail of an over-long line
        bool pendingCr = false; // the last block ended in CR, and a LF may follow
        if (const std::optional<std::string_view> bytes = source.inMemory()) {
            // Bytes already in memory are cut where they lie.
            if (!bytes->empty())
                cutLines(bytes->data(), bytes->data() + bytes->size(), true, skipping, pendingCr, onLine, Unguarded());
            return true;
        }
        if (MappedFile* file = source.mapped())
            return runMapped(source, *file, onLine, beforeReuse);
        std::size_t filled = 0;
        if (buffer.empty())
            buffer.resize(blockBytes); // made on first need: a mapped file needs none
        for (;;) {
            if (filled == buffer.size())
                buffer.resize(buffer.size() * 2);
            const std::int64_t got = source.read(buffer.data() + filled, buffer.size() - filled);
            if (got < 0)
                return false;
            const bool atEnd = got == 0;
            const char* const begin = buffer.data();
            const char* p = begin;
            const char* const end = begin + filled + std::size_t(got);
            if (pendingCr && p < end) {
                pendingCr = false;
                if (*p == '\n')
                    ++p;
            }
            p = cutLines(p, end, atEnd, skipping, pendingCr, onLine, Unguarded());
            if (!p)
                return true;
            // Roll the partial line to the front of the buffer.
            std::size_t left = std::size_t(end - p);
            if (left >= kMaxLineBytes && !skipping) {
                mark(p, kMaxLineBytes);
                if (!onLine(std::string_view(p, kMaxLineBytes), LineMarks(marks.data(), 0, kMaxLineBytes)))
                    return true;
                skipping = true;
            }
            if (skipping)
                left = 0; // the tail holds no line end: all of it belongs to the unkept part
            beforeReuse();
            std::memmove(buffer.data(), p, left);
            filled = left;
        }
    }

private:
    // Whether a line's bytes are still there before it is handed out: always,
    // but in a mapped file cut short while it is read.
    struct Unguarded
    {
        bool intact(const char*, bool) const { return true; }
    };
    struct MappedGuard
    {
        MappedFile& file;
        // The line's last byte is read: when the file lost its page, the
        // fault handler marks the mapping lost; when the file lost it within
        // the page that holds its new end, it reads zero where the marks
        // found a line end. What a file loses is its end, so a line whose
        // last byte is there is there whole.
        bool intact(const char* lastByte, bool lineEnd) const
        {
            const char byte = *static_cast<const volatile char*>(lastByte);
            if (lineEnd && byte != '\n' && byte != '\r')
                file.noteCutShort();
            return !file.lost();
        }
    };

    // The lines of a mapped file, cut a block at a time where they lie, as
    // run() cuts them from its buffer: a block holds the partial line left
    // from the one before and the bytes read after it, and a block without a
    // line end grows. The memory of the bytes read is given back a block at a
    // time.
    template<class OnLine, class BeforeReuse>
    bool runMapped(LogSource& source, MappedFile& file, OnLine& onLine, BeforeReuse& beforeReuse)
    {
        const MappedFile::Reading reading(file);
        bool skipping = false;
        bool pendingCr = false;
        std::size_t at = 0; // where the partial line starts, in the mapping
        std::size_t span = blockBytes;
        for (;;) {
            std::size_t end = file.size();
            if (at + span >= end && file.grow())
                end = file.size();
            std::size_t stop = std::min(end, at + span);
            if (!file.prepare(at, stop))
                end = stop = std::max(at, std::min(stop, file.intactBytes()));
            bool atEnd = stop == end;
            const char* const data = file.data();
            const char* p = data + at;
            if (pendingCr && p < data + stop) {
                pendingCr = false;
                if (*p == '\n')
                    ++p;
            }
            p = cutLines(p, data + stop, atEnd, skipping, pendingCr, onLine, MappedGuard {file});
            if (file.lost() && p) {
                // The file lost its end while the block was read: its lines are
                // handed out up to where it ends now, the last one unended.
                const std::size_t intact = std::max(std::size_t(p - data), file.intactBytes());
                if (std::size_t(p - data) < intact)
                    cutLines(p, data + intact, true, skipping, pendingCr, onLine, Unguarded());
                p = nullptr;
            }
            source.tookMapped(std::int64_t(p ? std::size_t(p - data) : stop));
            if (!p)
                return true;
            std::size_t left = std::size_t(data + stop - p);
            if (left >= kMaxLineBytes && !skipping) {
                mark(p, kMaxLineBytes);
                if (!onLine(std::string_view(p, kMaxLineBytes), LineMarks(marks.data(), 0, kMaxLineBytes)))
                    return true;
                skipping = true;
            }
            if (skipping)
                left = 0;
            const std::size_t next = stop - left;
            // The partial line alone fills a block: the next one is larger.
            span = next == at ? span * 2 : span;
            beforeReuse();
            file.release(next);
            at = next;
        }
    }

    void mark(const char* from, std::size_t size)
    {
        const std::size_t words = size / 64 + 1;
        if (marks.size() < words)
            marks.resize(words);
        MarkStructure(from, size, marks.data());
    }

    // Hands out the lines of [p, end): all of them at the end of the source,
    // otherwise those whose line end is in the block. Returns where the
    // partial line left over starts, or null when reading is over (the end
    // reached, or onLine asked to stop).
    template<class OnLine, class Guard>
    const char* cutLines(const char* p, const char* const end, bool atEnd, bool& skipping, bool& pendingCr,
                         OnLine& onLine, const Guard& guard)
    {
        std::size_t span = window;
        for (;;) {
            const std::size_t size = std::min(span, std::size_t(end - p));
            const bool lastWindow = p + size == end;
            mark(p, size);
            std::size_t lineStart = 0;
            const std::size_t words = (size + 63) / 64;
            bool carry = false; // the window ends inside a line
            for (std::size_t w = 0; w < words && !carry; ++w) {
                for (std::uint64_t ends = marks[w].lineEnds; ends != 0; ends &= ends - 1) {
                    const std::size_t lineEnd = w * 64 + std::size_t(std::countr_zero(ends));
                    if (lineEnd < lineStart)
                        continue; // the LF of a CR LF
                    std::size_t next = NextLineStart(std::string_view(p, size), lineEnd, lastWindow);
                    if (next == 0) {
                        carry = true; // a LF may follow in the next window: the line is read there
                        break;
                    }
                    if (!guard.intact(p + next - 1, true))
                        return p + lineStart; // a mapped file cut short: the caller ends it
                    if (next == size && lineEnd + 1 == size && p[lineEnd] == '\r' && !atEnd)
                        pendingCr = true; // and a LF may begin the next block
                    if (skipping) {
                        skipping = false;
                    } else if (!onLine(std::string_view(p + lineStart, lineEnd - lineStart),
                                       LineMarks(marks.data(), lineStart, lineEnd - lineStart))) {
                        return nullptr;
                    }
                    lineStart = next;
                }
            }
            if (lastWindow) {
                if (!atEnd)
                    return p + lineStart; // a partial line: kept for the next block
                if (lineStart < size && !skipping && !guard.intact(p + size - 1, false))
                    return p + lineStart;
                if (lineStart < size && !skipping)
                    onLine(std::string_view(p + lineStart, size - lineStart),
                           LineMarks(marks.data(), lineStart, size - lineStart));
                return nullptr;
            }
            // Mark on from the partial line; a window without a line end grows.
            span = lineStart == 0 ? span * 2 : window;
            p += lineStart;
        }
    }

    std::size_t blockBytes;
    std::vector<char> buffer;
    std::size_t window;
    std::vector<MarkWord> marks;
};

} // namespace backtrail::engine
