#include "SimdTargets.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace backtrail::engine {

namespace {

#if defined(__x86_64__) || defined(__i386__)
SimdTarget FindBest()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return SimdTarget::Baseline;
    const unsigned ecx1 = c;
    const unsigned edx1 = d;
    unsigned ebx7 = 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d))
        ebx7 = b;
    unsigned ecxExt = 0;
    if (__get_cpuid(0x80000001u, &a, &b, &c, &d))
        ecxExt = c;
    auto all = [](unsigned reg, std::initializer_list<int> bits) {
        for (const int bit : bits) {
            if (!(reg >> bit & 1u))
                return false;
        }
        return true;
    };
    // The features each of Highway's targets asks for, as it checks them.
    const bool ssse3 = all(edx1, {25, 26}) && all(ecx1, {0, 9}); // SSE, SSE2; SSE3, SSSE3
    const bool sse4 = ssse3 && all(ecx1, {1, 19, 20, 25}); // PCLMUL, SSE4.1, SSE4.2, AES
    bool avx2 = sse4 && all(ecx1, {12, 28, 29}) && all(ebx7, {3, 5, 8}) // FMA, AVX, F16C; BMI, AVX2, BMI2
        && all(ecxExt, {5}); // LZCNT
    bool avx3 = avx2 && all(ebx7, {16, 17, 30, 31}); // AVX-512 F, DQ, BW, VL
    // The wide registers also need the operating system to keep them.
    std::uint64_t kept = 0;
    if (all(ecx1, {27})) { // OSXSAVE
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        kept = (std::uint64_t(high) << 32) | low;
    }
    avx2 = avx2 && (kept & 0x6) == 0x6; // XMM and YMM state
    avx3 = avx3 && avx2 && (kept & 0xE0) == 0xE0; // opmask and ZMM state
    if (avx3 && (HWY_TARGETS & HWY_AVX3))
        return SimdTarget::Avx3;
    if (avx2 && (HWY_TARGETS & HWY_AVX2))
        return SimdTarget::Avx2;
    if (sse4 && (HWY_TARGETS & HWY_SSE4))
        return SimdTarget::Sse4;
    if (ssse3 && (HWY_TARGETS & HWY_SSSE3))
        return SimdTarget::Ssse3;
    return SimdTarget::Baseline;
}
#else
SimdTarget FindBest()
{
    return SimdTarget::Baseline;
}
#endif

} // namespace

namespace {
// The active target, -1 until first asked for.
std::atomic<int> active {-1};
} // namespace

SimdTarget BestSimdTarget()
{
    static const SimdTarget best = FindBest();
    return best;
}

SimdTarget ActiveSimdTarget()
{
    int target = active.load(std::memory_order_relaxed);
    if (target < 0) {
        target = int(BestSimdTarget());
        active.store(target, std::memory_order_relaxed);
    }
    return SimdTarget(target);
}

std::vector<SimdTarget> RunnableSimdTargets()
{
    static constexpr bool compiled[] = {(HWY_TARGETS & HWY_AVX3) != 0, (HWY_TARGETS & HWY_AVX2) != 0,
                                        (HWY_TARGETS & HWY_SSE4) != 0, (HWY_TARGETS & HWY_SSSE3) != 0};
    std::vector<SimdTarget> targets;
    for (int t = int(BestSimdTarget()); t < int(SimdTarget::Baseline); ++t) {
        if (compiled[t])
            targets.push_back(SimdTarget(t));
    }
    targets.push_back(SimdTarget::Baseline);
    return targets;
}

void UseSimdTarget(SimdTarget target)
{
    active.store(int(target), std::memory_order_relaxed);
}

const char* SimdTargetName(SimdTarget target)
{
    switch (target) {
    case SimdTarget::Avx3:
        return "AVX3";
    case SimdTarget::Avx2:
        return "AVX2";
    case SimdTarget::Sse4:
        return "SSE4";
    case SimdTarget::Ssse3:
        return "SSSE3";
    case SimdTarget::Baseline:
        break;
    }
#if HWY_STATIC_TARGET == HWY_EMU128
    return "EMU128";
#elif HWY_STATIC_TARGET == HWY_SCALAR
    return "SCALAR";
#else
    return "baseline";
#endif
}

} // namespace backtrail::engine
