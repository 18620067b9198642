#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace backtrail::engine {

/// The bytes of a plain file mapped into memory, so that its lines are read
/// where they lie instead of being copied into a buffer by read().
///
/// A file cut short while it is mapped (a log truncated under the reader)
/// would end the program with SIGBUS as soon as a byte it lost is read. While
/// a Reading guard of the mapping lives on a thread, such a fault on that
/// thread is caught instead: the lost pages read as zeros from then on, and
/// lost() tells the reader, which ends the file where the file ends now, as
/// read() would have ended it.
class MappedFile
{
public:
    /// Maps the bytes [begin, end) of the open file `fd` (end -1: up to its
    /// size now). Null when the file cannot be mapped (the caller reads it
    /// with read()); an empty mapping for an empty range.
    static std::unique_ptr<MappedFile> map(int fd, std::int64_t begin, std::int64_t end);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    /// The mapped bytes; valid until grow() or the mapping goes.
    const char* data() const { return bytes; }
    std::size_t size() const { return length; }

    /// Makes the bytes [from, to) present in memory with one call, rather than
    /// a page fault every few pages as they are read; false when some of them
    /// are gone (lost() is then true).
    bool prepare(std::size_t from, std::size_t to);
    /// Gives back the memory of the bytes before `upTo`, which the reader is
    /// done with (they stay in the system's file cache): the mapping of a
    /// large file never holds more than what is being read.
    void release(std::size_t upTo);
    /// For a mapping up to the file's end: maps what the file has grown by
    /// since it was mapped, and says whether it grew. data() may move.
    bool grow();

    /// Says that a reader found the file cut short (a byte it read is not the
    /// one it read before): the mapping counts as lost from the file's end now.
    void noteCutShort();
    /// True once a byte of the mapping was found lost: the file was cut short.
    bool lost() const { return lostFrom.load(std::memory_order_relaxed) != kNothingLost; }
    /// The bytes of the mapping that are still the file's: where the file ends
    /// now, and never past a page found lost. size() while nothing was lost.
    std::size_t intactBytes() const;

    /// While it lives, a read of a lost byte of `file` on this thread is
    /// caught (see above). One guard a thread at a time.
    class Reading
    {
    public:
        explicit Reading(MappedFile& file);
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
    };

private:
    MappedFile(int fd, std::int64_t begin, bool toEnd);
    bool mapTo(std::int64_t end);
    friend struct MappedFileFaults;

    static constexpr std::size_t kNothingLost = ~std::size_t(0);
    int fd;
    std::int64_t fileBegin; // the file offset of data()[0]
    std::int64_t mapBegin; // the page-aligned offset the mapping starts at
    bool toEnd; // mapped up to the file's end, which may move
    char* base = nullptr; // the mapping, from mapBegin
    std::size_t mapLength = 0;
    const char* bytes = nullptr;
    std::size_t length = 0;
    std::size_t released = 0; // bytes before it are given back
    // The first byte of the first page found lost, counted from data()[0];
    // written by the fault handler.
    std::atomic<std::size_t> lostFrom {kNothingLost};
};

} // namespace backtrail::engine
