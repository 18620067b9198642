#include "MappedFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backtrail::engine {

namespace {

std::size_t pageSize()
{
    static const std::size_t size = std::size_t(::sysconf(_SC_PAGESIZE));
    return size;
}

// The mapping a Reading guard on this thread watches. Thread-local of the
// program itself (initial-exec), so the fault handler may read it.
thread_local MappedFile* watched = nullptr;

struct sigaction previousAction;

} // namespace

// What the fault handler may do with a mapping: it is MappedFile's friend.
struct MappedFileFaults
{
    static void onBusError(int signal, siginfo_t* info, void* context)
    {
        MappedFile* file = watched;
        char* const at = static_cast<char*>(info->si_addr);
        if (file && file->base && at >= file->base && at < file->base + file->mapLength) {
            // Zeros from the lost page to the mapping's end: the read that
            // faulted goes on, and the reader, told by lostFrom, ends the file.
            const std::size_t page = std::size_t(at - file->base) / pageSize() * pageSize();
            void* zeros = ::mmap(file->base + page, file->mapLength - page, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros != MAP_FAILED) {
                const std::size_t skipped = std::size_t(file->bytes - file->base);
                const std::size_t from = page > skipped ? page - skipped : 0;
                std::size_t before = file->lostFrom.load(std::memory_order_relaxed);
                while (from < before && !file->lostFrom.compare_exchange_weak(before, from)) { }
                return;
            }
        }
        // No read of a mapping guarded here: what was set before this handler.
        if ((previousAction.sa_flags & SA_SIGINFO) && previousAction.sa_sigaction) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
        if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
            previousAction.sa_handler(signal);
            return;
        }
        // The default: the faulting read runs again and ends the program.
        ::signal(SIGBUS, SIG_DFL);
    }

    static void install()
    {
        static std::once_flag installed;
        std::call_once(installed, [] {
            struct sigaction action = {};
            action.sa_sigaction = &MappedFileFaults::onBusError;
            action.sa_flags = SA_SIGINFO | SA_NODEFER;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGBUS, &action, &previousAction);
        });
    }
};

MappedFile::MappedFile(int file, std::int64_t begin, bool upToEnd)
    : fd(file)
    , fileBegin(begin)
    , mapBegin(begin / std::int64_t(pageSize()) * std::int64_t(pageSize()))
    , toEnd(upToEnd)
{
}

std::unique_ptr<MappedFile> MappedFile::map(int fd, std::int64_t begin, std::int64_t end)
{
    struct stat info;
    if (fd < 0 || begin < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    const std::int64_t stop = end < 0 ? std::int64_t(info.st_size) : std::min<std::int64_t>(end, info.st_size);
    std::unique_ptr<MappedFile> file(new MappedFile(fd, begin, end < 0));
    if (!file->mapTo(std::max(stop, begin)))
        return nullptr;
    MappedFileFaults::install();
    return file;
}

bool MappedFile::mapTo(std::int64_t end)
{
    const std::size_t wanted = std::size_t(end - mapBegin);
    const std::size_t skipped = std::size_t(fileBegin - mapBegin);
    if (wanted == 0 || wanted <= skipped) {
        bytes = base + skipped;
        length = 0;
        return true;
    }
    void* mapped = ::mmap(nullptr, wanted, PROT_READ, MAP_PRIVATE, fd, off_t(mapBegin));
    if (mapped == MAP_FAILED)
        return false;
    if (base)
        ::munmap(base, mapLength);
    base = static_cast<char*>(mapped);
    mapLength = wanted;
    bytes = base + skipped;
    length = wanted - skipped;
    ::madvise(base, mapLength, MADV_SEQUENTIAL);
    // What was given back before stays given back.
    released = std::min(released, length);
    return true;
}

MappedFile::~MappedFile()
{
    if (base)
        ::munmap(base, mapLength);
}

bool MappedFile::prepare(std::size_t from, std::size_t to)
{
    to = std::min(to, length);
    if (from >= to || lost())
        return !lost();
    const std::size_t skipped = std::size_t(bytes - base);
    const std::size_t first = (skipped + from) / pageSize() * pageSize();
    if (::madvise(base + first, skipped + to - first, MADV_POPULATE_READ) == 0)
        return true;
    if (errno != EFAULT)
        return true; // not offered by this system: the pages come as they are read
    // Pages past the file's end: it was cut short. Where it ends now is where
    // reading ends; a read of the lost pages is caught from here on.
    noteCutShort();
    return false;
}

void MappedFile::noteCutShort()
{
    const std::size_t intact = intactBytes();
    std::size_t before = lostFrom.load(std::memory_order_relaxed);
    // (A file whose bytes changed in place, its size kept, counts as lost from its end.)
    while (intact < before && !lostFrom.compare_exchange_weak(before, intact)) { }
}

void MappedFile::release(std::size_t upTo)
{
    const std::size_t skipped = std::size_t(bytes - base);
    const std::size_t end = (skipped + std::min(upTo, length)) / pageSize() * pageSize();
    const std::size_t begin = (skipped + released) / pageSize() * pageSize();
    if (end > begin) {
        ::madvise(base + begin, end - begin, MADV_DONTNEED);
        released = end - skipped;
    }
}

bool MappedFile::grow()
{
    if (!toEnd || lost())
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || std::int64_t(info.st_size) <= fileBegin + std::int64_t(length))
        return false;
    const std::size_t before = length;
    return mapTo(info.st_size) && length > before;
}

std::size_t MappedFile::intactBytes() const
{
    struct stat info;
    std::size_t intact = length;
    if (::fstat(fd, &info) == 0)
        intact = std::size_t(std::clamp<std::int64_t>(std::int64_t(info.st_size) - fileBegin, 0, std::int64_t(length)));
    return std::min(intact, lostFrom.load(std::memory_order_relaxed));
}

MappedFile::Reading::Reading(MappedFile& file)
{
    watched = &file;
}

MappedFile::Reading::~Reading()
{
    watched = nullptr;
}

} // namespace backtrail::engine
