/*
 * Times EqDsp::process on the shared noise block for three band sets: every band active, the same
 * with four dynamic bells, and each band at its default frequency only. Each case builds a fresh
 * EqDsp and times it with denormals flushed, with no warm-up blocks before timing.
 */
#include "BenchUtil.h"

#include "modules/eq/EqDsp.h"

namespace
{
using Bands = std::array<EqDsp::BandParams, EqDsp::numBands>;

// Every band doing work: 24 dB/oct cuts, both shelves and four bells, mixed lanes.
Bands allBandsActive()
{
    // Bands 0 and 7 take slope 3 for the cuts, bands 1 and 6 carry the shelf gains, and bands 2 to
    // 5 are the bells.
    Bands b;
    b[0].freq = 40.0f;
    b[0].slope = 3;
    b[1].freq = 90.0f;
    b[1].gain = 3.0f;
    const float bellFreq[4] = { 250.0f, 1000.0f, 3500.0f, 8000.0f };
    const float bellGain[4] = { -4.0f, 2.5f, -3.0f, 4.0f };
    // Two bells on lane 0 and one each on lanes 1 and 2, set through chan.
    const int bellLane[4] = { 0, 1, 0, 2 };
    for (int i = 0; i < 4; ++i)
    {
        auto& bell = b[(size_t) (2 + i)];
        bell.freq = bellFreq[i];
        bell.gain = bellGain[i];
        bell.q = 1.4f;
        bell.chan = bellLane[i];
    }
    b[6].freq = 12000.0f;
    b[6].gain = 2.0f;
    b[7].freq = 16000.0f;
    b[7].slope = 3;
    return b;
}

Bands fourDynamicBells()
{
    auto b = allBandsActive();
    for (int i = 2; i < 6; ++i)
    {
        b[(size_t) i].dynThr = -40.0f;
        // Bands 2 and 4 get a range of -6 and bands 3 and 5 a range of +4, so both signs run; the
        // 0.3-amplitude noise peaks near -10.5 dBFS, above the -40 threshold.
        b[(size_t) i].dynRange = (i % 2 == 0) ? -6.0f : 4.0f;
    }
    return b;
}

void runEq (benchmark::State& state, const Bands& bands)
{
    juce::ScopedNoDenormals noDenormals;
    EqDsp eq;
    eq.prepare (BenchUtil::sampleRate);
    auto input = BenchUtil::noiseBlock();
    juce::AudioBuffer<float> buffer (2, BenchUtil::blockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        eq.process (buffer, bands);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    BenchUtil::reportPerFrame (state);
}

void BM_EqEightBands (benchmark::State& state) { runEq (state, allBandsActive()); }
BENCHMARK (BM_EqEightBands);

void BM_EqFourDynamicBells (benchmark::State& state) { runEq (state, fourDynamicBells()); }
BENCHMARK (BM_EqFourDynamicBells);

void BM_EqDefaults (benchmark::State& state)
{
    Bands b;
    // Only the frequencies are set; every other band field keeps its default.
    const float defaults[8] = { 20.0f, 90.0f, 250.0f, 1000.0f, 3500.0f, 8000.0f, 12000.0f, 20000.0f };
    for (size_t i = 0; i < 8; ++i)
        b[i].freq = defaults[i];
    runEq (state, b);
}
BENCHMARK (BM_EqDefaults);
} // namespace
