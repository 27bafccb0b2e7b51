#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "modules/common/SimdDispatch.h"

#include <random>
#include <string>

// Shared shape of every benchmark: stereo blocks of 512 frames at 48 kHz, reported as
// CPU time per stereo frame ("per_frame").
namespace BenchUtil
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;

inline juce::AudioBuffer<float> noiseBlock (unsigned seed = 1, float amp = 0.3f)
{
    juce::AudioBuffer<float> b (2, blockSize);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amp, amp);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (c, i, d (rng));
    return b;
}

// Which form of the vectorised kernels ran (modules choose when they are prepared): "avx2" where
// the processor has AVX2 and FMA, "baseline" otherwise or under KV_SIMD=baseline. Run the
// benchmarks once each way to see both.
inline const char* kernelPath() { return SimdDispatch::useWide() ? "avx2" : "baseline"; }

inline void reportPerFrame (benchmark::State& state, const std::string& label = {})
{
    state.SetLabel (label.empty() ? std::string (kernelPath()) : label + " " + kernelPath());
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    // kIsRate divides by the measured CPU time and kInvert flips it: CPU seconds per frame,
    // printed with an SI prefix (e.g. "29.6ns").
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace BenchUtil
