#pragma once

// Which of the instruction sets that Highway compiles the byte passes for
// this processor runs, found once with CPUID, without Highway's run-time
// library (whose loading measures a timer at the start of every process).
//
// A file compiled for each target through foreach_target.h calls its
// function with BACKTRAIL_SIMD_CHOOSE(Name)(arguments), in its HWY_ONCE part.

#include <hwy/highway.h>

#include <vector>

namespace backtrail::engine {

/// The targets tried, best first; Baseline is the one compiled for the
/// build's own flags, which runs everywhere.
enum class SimdTarget { Avx3, Avx2, Sse4, Ssse3, Baseline };

/// The best target that is compiled and that this processor (and its
/// operating system) runs.
SimdTarget BestSimdTarget();
/// The target the byte passes run on: the best, unless a test chose another.
SimdTarget ActiveSimdTarget();
/// Every target that is compiled and runs here, best first, the baseline last.
std::vector<SimdTarget> RunnableSimdTargets();
/// Runs the byte passes on `target` (one of RunnableSimdTargets) from now
/// on: for tests, which try every one. BestSimdTarget() goes back.
void UseSimdTarget(SimdTarget target);
/// Its name, as Highway names it ("AVX2", say).
const char* SimdTargetName(SimdTarget target);

/// Each target's function, null where that target is not compiled: the
/// active target's, else the next compiled one below it.
template<class F> F ChooseSimd(F avx3, F avx2, F sse4, F ssse3, F baseline)
{
    const F each[] = {avx3, avx2, sse4, ssse3};
    for (int t = int(ActiveSimdTarget()); t < int(SimdTarget::Baseline); ++t) {
        if (each[t])
            return each[t];
    }
    return baseline;
}

} // namespace backtrail::engine

#if HWY_TARGETS & HWY_AVX3
#define BACKTRAIL_SIMD_AVX3(name) &N_AVX3::name
#else
#define BACKTRAIL_SIMD_AVX3(name) nullptr
#endif
#if HWY_TARGETS & HWY_AVX2
#define BACKTRAIL_SIMD_AVX2(name) &N_AVX2::name
#else
#define BACKTRAIL_SIMD_AVX2(name) nullptr
#endif
#if HWY_TARGETS & HWY_SSE4
#define BACKTRAIL_SIMD_SSE4(name) &N_SSE4::name
#else
#define BACKTRAIL_SIMD_SSE4(name) nullptr
#endif
#if HWY_TARGETS & HWY_SSSE3
#define BACKTRAIL_SIMD_SSSE3(name) &N_SSSE3::name
#else
#define BACKTRAIL_SIMD_SSSE3(name) nullptr
#endif
#define BACKTRAIL_SIMD_CHOOSE(name)                                                                                    \
    ::backtrail::engine::ChooseSimd<decltype(&HWY_STATIC_DISPATCH(name))>(                                             \
        BACKTRAIL_SIMD_AVX3(name), BACKTRAIL_SIMD_AVX2(name), BACKTRAIL_SIMD_SSE4(name), BACKTRAIL_SIMD_SSSE3(name),   \
        &HWY_STATIC_DISPATCH(name))
