#include "engine/input/BlockMarks.h"
#include "engine/input/SimdTargets.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

using namespace backtrail::engine;

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::array<Mark, 5> kKinds {Mark::Quote, Mark::Bracket, Mark::Scheme, Mark::AddressEnd, Mark::HostStop};

// Whether byte `at` of `bytes` is of `kind`, read the plain way.
bool plainIs(Mark kind, std::string_view bytes, std::size_t at)
{
    const auto c = static_cast<unsigned char>(bytes[at]);
    const bool endsAddress = c < 0x20 || c == 0x7F || c == '"' || c == ')' || c == ' ';
    switch (kind) {
    case Mark::Quote:
        return c == '"';
    case Mark::Bracket:
        return c == '[';
    case Mark::Scheme:
        return bytes.substr(at, 3) == "://";
    case Mark::AddressEnd:
        return endsAddress;
    case Mark::HostStop:
        return endsAddress || std::string_view("/?#\\@:]").find(char(c)) != npos;
    }
    return false;
}

// Mostly the bytes the pass marks and their neighbours in value, so that the
// marks are dense and every class's edges are crossed.
std::string randomBytes(std::mt19937& random, std::size_t size)
{
    static constexpr std::string_view kNear = "\"()[]:/ \\@?#!$*.-_09AZaz{|}~`^\x1f\x20\x21\x7e\x7f\x80\xff\n\r\t";
    std::string bytes(size, ' ');
    for (char& c : bytes)
        c = random() % 3 == 0 ? char(random() % 256) : kNear[random() % kNear.size()];
    return bytes;
}

// The best instruction set again once a test is done, a failed one too.
struct AllTargetsAfterwards
{
    ~AllTargetsAfterwards() { UseSimdTarget(BestSimdTarget()); }
};

// The structural pass on every instruction set here marks each byte as a byte
// loop does, on random bytes at random alignments and of random sizes, and
// marks nothing past the bytes given.
TEST(BlockMarks, EveryMarkAgreesWithAPlainLoopOnEveryInstructionSet)
{
    const AllTargetsAfterwards restore;
    for (const SimdTarget target : RunnableSimdTargets()) {
        UseSimdTarget(target);
        SCOPED_TRACE(StructureTarget());
        std::mt19937 random(17);
        for (int round = 0; round < 2000; ++round) {
            const std::string buffer = randomBytes(random, 64 + random() % (round % 4 ? 200 : 1000));
            const std::size_t from = random() % 64;
            const std::string_view bytes = std::string_view(buffer).substr(from, random() % (buffer.size() - from + 1));
            // Filled with marks beforehand: each word is written whole.
            MarkWord filled;
            filled.lineEnds = filled.quotes = filled.brackets = filled.schemes = filled.addressEnds = filled.hostStops
                = ~std::uint64_t(0);
            std::vector<MarkWord> words((bytes.size() + 63) / 64, filled);
            MarkStructure(bytes.data(), bytes.size(), words.data());
            for (std::size_t at = 0; at < words.size() * 64; ++at) {
                const MarkWord& word = words[at / 64];
                const std::uint64_t bit = std::uint64_t(1) << (at % 64);
                const bool given = at < bytes.size();
                const auto c = given ? static_cast<unsigned char>(bytes[at]) : 0;
                auto is = [&](Mark kind) { return given && plainIs(kind, bytes, at); };
                const auto where = [&] {
                    return ::testing::Message() << "round " << round << ", byte " << at << " of " << bytes.size();
                };
                ASSERT_EQ((word.lineEnds & bit) != 0, given && (c == '\n' || c == '\r')) << where();
                ASSERT_EQ((word.quotes & bit) != 0, is(Mark::Quote)) << where();
                ASSERT_EQ((word.brackets & bit) != 0, is(Mark::Bracket)) << where();
                ASSERT_EQ((word.schemes & bit) != 0, is(Mark::Scheme)) << where();
                ASSERT_EQ((word.addressEnds & bit) != 0, is(Mark::AddressEnd)) << where();
                ASSERT_EQ((word.hostStops & bit) != 0, is(Mark::HostStop)) << where();
            }
        }
    }
}

// A line's marks, cut from a block's at any start and length, give each
// kind's next byte as a plain search of the line does; a line held on its own
// gives the same.
TEST(BlockMarks, LineMarksFindWhatAPlainSearchFinds)
{
    std::mt19937 random(29);
    for (int round = 0; round < 3000; ++round) {
        const std::string block = randomBytes(random, random() % 700);
        std::vector<MarkWord> words((block.size() + 63) / 64);
        MarkStructure(block.data(), block.size(), words.data());
        const std::size_t start = random() % (block.size() + 1);
        const std::size_t length = random() % (block.size() - start + 1);
        const std::string_view line = std::string_view(block).substr(start, length);
        const LineMarks inBlock(words.data(), start, length);
        const OwnLineMarks own(line);
        const LineMarks onItsOwn = own;
        for (const Mark kind : kKinds) {
            const std::size_t from = random() % (length + 2);
            // A "://" is one of the bytes marked: in a block it may run on
            // past the end of a line cut at random (a real line ends at a line end).
            auto plainNext = [&](std::string_view bytes, std::size_t first) {
                for (std::size_t at = from; at < length; ++at) {
                    if (plainIs(kind, bytes, first + at))
                        return at;
                }
                return npos;
            };
            const auto where = [&] {
                return ::testing::Message() << "round " << round << ", kind " << int(kind) << ", from " << from;
            };
            ASSERT_EQ(inBlock.next(kind, from), plainNext(block, start)) << where();
            ASSERT_EQ(onItsOwn.next(kind, from), plainNext(line, 0)) << where();
        }
    }
}

} // namespace
