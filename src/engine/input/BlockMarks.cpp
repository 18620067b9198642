// The structural pass, compiled once for each instruction set Highway offers
// and chosen at run time: this file includes itself through foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/input/BlockMarks.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/input/BlockMarks.h"
#include "engine/input/SimdTargets.h"

#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace backtrail::engine::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The bits of a mask of the lanes of one vector, lane i as bit i.
template<class D, class M> HWY_INLINE std::uint64_t maskBits(D d, M mask)
{
    constexpr std::size_t kMaxLanes = 64;
    std::uint8_t bytes[kMaxLanes / 8] = {};
    hn::StoreMaskBits(d, mask, bytes);
    std::uint64_t bits = 0;
    std::memcpy(&bits, bytes, sizeof bits);
    const std::size_t lanes = hn::Lanes(d);
    return lanes >= 64 ? bits : bits & ((std::uint64_t(1) << lanes) - 1);
}

// The bytes that end an address or stop its host's reading, told apart by
// their two halves (the nibble lookup of simdjson's stage 1): a byte's class is
// kLow[its low nibble] & kHigh[its high nibble], and each bit of a class stands
// for a rectangle of high and low nibbles.
//   kControl  0x00-0x1F                   ends an address
//   kQuoteOrParen  '"' 0x22, ')' 0x29          ends an address
//   kBlank    ' ' 0x20                    ends an address
//   kHashOrSlash     '#' 0x23, '/' 0x2F          stops a host
//   kColonOrQuery     ':' 0x3A, '?' 0x3F          stops a host
//   kAt       '@' 0x40                    stops a host
//   kBackslashOrBracket     '\\' 0x5C, ']' 0x5D         stops a host
//   kDelete   DEL 0x7F                    ends an address
// Every byte that ends an address also stops a host.
enum ByteClass : std::uint8_t {
    kControl = 1,
    kQuoteOrParen = 2,
    kBlank = 4,
    kHashOrSlash = 8,
    kColonOrQuery = 16,
    kAt = 32,
    kBackslashOrBracket = 64,
    kDelete = 128,
};
constexpr std::uint8_t kEndsAddress = kControl | kQuoteOrParen | kBlank | kDelete;

// By low nibble: every class whose rectangle holds that column.
alignas(16) constexpr std::uint8_t kLow[16] = {
    kControl | kBlank | kAt, // 0
    kControl, // 1
    kControl | kQuoteOrParen, // 2
    kControl | kHashOrSlash, // 3
    kControl, // 4
    kControl, // 5
    kControl, // 6
    kControl, // 7
    kControl, // 8
    kControl | kQuoteOrParen, // 9
    kControl | kColonOrQuery, // A
    kControl, // B
    kControl | kBackslashOrBracket, // C
    kControl | kBackslashOrBracket, // D
    kControl, // E
    kControl | kHashOrSlash | kColonOrQuery | kDelete, // F
};
// By high nibble: every class whose rectangle holds that row.
alignas(16) constexpr std::uint8_t kHigh[16] = {
    kControl,
    kControl,
    kQuoteOrParen | kBlank | kHashOrSlash,
    kColonOrQuery,
    kAt,
    kBackslashOrBracket,
    0,
    kDelete,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
};

// Marks 64 bytes at a time. The vectors it compares with are made once, for
// all the words of a call (a compiler does not hoist them out of its loop).
class Marker
{
public:
    // Written out, so that it is compiled for the instruction set at hand (an
    // implicit one is not).
    HWY_ATTR Marker() { }

    // Marks 64 bytes, all but the schemes, which the caller completes from
    // `colons` and `slashes` once it knows the slashes of the next 64 bytes.
    HWY_INLINE void mark(const std::uint8_t* bytes, MarkWord& word, std::uint64_t& colons, std::uint64_t& slashes) const
    {
        std::uint64_t lineEnds = 0, quotes = 0, brackets = 0, noAddressEnds = 0, noHostStops = 0;
        colons = 0;
        slashes = 0;
        for (std::size_t i = 0; i < 64; i += lanes) {
            const auto v = hn::LoadU(d, bytes + i);
            lineEnds |= maskBits(d, hn::Or(hn::Eq(v, lf), hn::Eq(v, cr))) << i;
            quotes |= maskBits(d, hn::Eq(v, quote)) << i;
            brackets |= maskBits(d, hn::Eq(v, bracket)) << i;
            colons |= maskBits(d, hn::Eq(v, colon)) << i;
            slashes |= maskBits(d, hn::Eq(v, slash)) << i;
            // The bytes of neither class: fewer steps than those of each on
            // some instruction sets, and the same on the others.
            const auto byteClass = classesOf(v);
            noAddressEnds |= maskBits(d, hn::Eq(hn::And(byteClass, endsAddress), zero)) << i;
            noHostStops |= maskBits(d, hn::Eq(byteClass, zero)) << i;
        }
        word.lineEnds = lineEnds;
        word.quotes = quotes;
        word.brackets = brackets;
        word.addressEnds = ~noAddressEnds;
        word.hostStops = ~noHostStops;
    }

private:
    using D = hn::ScalableTag<std::uint8_t>;
    using V = hn::Vec<D>;

    // The class of each byte of `v`.
    HWY_INLINE V classesOf(V v) const
    {
#if HWY_TARGET == HWY_SCALAR
        // One lane, and a byte shuffle needs sixteen: the tables are read as arrays.
        const std::uint8_t b = hn::GetLane(v);
        return hn::Set(d, std::uint8_t(kLow[b & 0x0F] & kHigh[b >> 4]));
#else
        return hn::And(hn::TableLookupBytes(low, hn::And(v, nibble)), hn::TableLookupBytes(high, hn::ShiftRight<4>(v)));
#endif
    }

    const D d;
    const std::size_t lanes = hn::Lanes(d);
    const V lf = hn::Set(d, '\n');
    const V cr = hn::Set(d, '\r');
    const V quote = hn::Set(d, '"');
    const V bracket = hn::Set(d, '[');
    const V colon = hn::Set(d, ':');
    const V slash = hn::Set(d, '/');
    const V low = hn::LoadDup128(d, kLow);
    const V high = hn::LoadDup128(d, kHigh);
    const V nibble = hn::Set(d, 0x0F);
    const V endsAddress = hn::Set(d, kEndsAddress);
    const V zero = hn::Zero(d);
};

void MarkStructureHere(const char* chars, std::size_t size, MarkWord* words)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chars);
    const std::size_t whole = size / 64;
    const std::size_t count = (size + 63) / 64;
    const Marker marker;
    std::uint64_t colons = 0;
    std::uint64_t slashes = 0;
    for (std::size_t w = 0; w < count; ++w) {
        std::uint64_t nextColons;
        std::uint64_t nextSlashes;
        if (w < whole) {
            marker.mark(bytes + 64 * w, words[w], nextColons, nextSlashes);
        } else {
            // The last bytes, padded with zeros: the zeros' marks (a zero is a
            // control byte) are taken away.
            alignas(64) std::uint8_t tail[64] = {};
            std::memcpy(tail, bytes + 64 * w, size - 64 * w);
            marker.mark(tail, words[w], nextColons, nextSlashes);
            const std::uint64_t given = (std::uint64_t(1) << (size - 64 * w)) - 1;
            words[w].addressEnds &= given;
            words[w].hostStops &= given;
        }
        if (w > 0) {
            // A colon followed by two slashes, which may stand in the next word.
            words[w - 1].schemes
                = colons & ((slashes >> 1) | (nextSlashes << 63)) & ((slashes >> 2) | (nextSlashes << 62));
        }
        colons = nextColons;
        slashes = nextSlashes;
    }
    if (count > 0)
        words[count - 1].schemes = colons & (slashes >> 1) & (slashes >> 2);
}

} // namespace backtrail::engine::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace backtrail::engine {

void MarkStructure(const char* bytes, std::size_t size, MarkWord* words)
{
    BACKTRAIL_SIMD_CHOOSE(MarkStructureHere)(bytes, size, words);
}

const char* StructureTarget()
{
    return SimdTargetName(ActiveSimdTarget());
}

} // namespace backtrail::engine
#endif
