/*
 * Times ReverbDsp::process for each of the three types, once without and once with shimmer at 0.6,
 * on the shared noise block with denormals flushed. Fields not set here keep the Params defaults.
 */
#include "BenchUtil.h"

#include "modules/reverb/ReverbDsp.h"

namespace
{
// Typical active settings: half-way size, decay and damping, a quarter wet, some pre-delay.
void runReverb (benchmark::State& state, int type, float shimmer)
{
    ReverbDsp dsp;
    dsp.prepare (BenchUtil::sampleRate);
    ReverbDsp::Params p;
    p.type = type;
    p.mix = 0.25f;
    p.preDelayMs = 20.0f;
    p.shimmer = shimmer;
    p.colour = 0.2f;

    auto input = BenchUtil::noiseBlock();
    juce::AudioBuffer<float> buffer (2, BenchUtil::blockSize);
    // Declared before the warm-up loop, so both the warm-up and the timed blocks run with
    // denormals flushed.
    juce::ScopedNoDenormals noDenormals;
    // 100 blocks of 512 frames at 48 kHz is about 1.07 s of audio before timing starts.
    for (int warm = 0; warm < 100; ++warm)  // past the start-up glides
    {
        buffer.makeCopyOf (input, true);
        dsp.process (buffer, p);
    }
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        dsp.process (buffer, p);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // No label is given, so the result carries only the kernel path.
    BenchUtil::reportPerFrame (state);
}

void BM_ReverbPlate (benchmark::State& state) { runReverb (state, ReverbDsp::Plate, 0.0f); }
void BM_ReverbRoom (benchmark::State& state) { runReverb (state, ReverbDsp::Room, 0.0f); }
void BM_ReverbHall (benchmark::State& state) { runReverb (state, ReverbDsp::Hall, 0.0f); }
void BM_ReverbPlateShimmer (benchmark::State& state) { runReverb (state, ReverbDsp::Plate, 0.6f); }
void BM_ReverbRoomShimmer (benchmark::State& state) { runReverb (state, ReverbDsp::Room, 0.6f); }
void BM_ReverbHallShimmer (benchmark::State& state) { runReverb (state, ReverbDsp::Hall, 0.6f); }
BENCHMARK (BM_ReverbPlate);
BENCHMARK (BM_ReverbRoom);
BENCHMARK (BM_ReverbHall);
BENCHMARK (BM_ReverbPlateShimmer);
BENCHMARK (BM_ReverbRoomShimmer);
BENCHMARK (BM_ReverbHallShimmer);
} // namespace
