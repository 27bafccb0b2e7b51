#include "BenchUtil.h"

#include "modules/filter/FilterDsp.h"

namespace
{
// One benchmark per character: state.range(0) is the mode, state.range(1) is 0 for a knob held
// still (typical active settings) and 1 for a knob sweeping continuously across its travel.
void BM_Filter (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const bool sweeping = state.range (1) != 0;

    FilterDsp filter;
    filter.prepare ({ BenchUtil::sampleRate, (juce::uint32) BenchUtil::blockSize, 2 });
    const auto input = BenchUtil::noiseBlock();
    juce::AudioBuffer<float> buffer (2, BenchUtil::blockSize);

    FilterDsp::Settings s { (float) mode, -0.45f, 0.4f, 0.0f };
    // Let the mode crossfade and the ramps finish before timing.
    for (int i = 0; i < 16; ++i)
    {
        buffer.makeCopyOf (input, true);
        filter.process (buffer, s);
    }

    float knob = -0.9f, direction = 1.0f;
    for (auto _ : state)
    {
        if (sweeping)
        {
            // About 0.6 s from end to end at 48 kHz: every block moves the cutoffs.
            knob += direction * 0.035f;
            if (knob > 0.9f || knob < -0.9f)
                direction = -direction;
            s.knob = knob;
        }
        buffer.makeCopyOf (input, true);
        filter.process (buffer, s);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    BenchUtil::reportPerFrame (state);
}

void modes (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "mode", "sweep" });
    for (int sweep = 0; sweep < 2; ++sweep)
        for (int mode = 0; mode < Sweep::numModes; ++mode)
            b->Args ({ mode, sweep });
}
BENCHMARK (BM_Filter)->Apply (modes);

// The knob resting in the THRU zone with resonance and drive up: the engines keep running (so a
// move out of THRU continues from live state) while the output is the dry input.
void BM_FilterThru (benchmark::State& state)
{
    FilterDsp filter;
    filter.prepare ({ BenchUtil::sampleRate, (juce::uint32) BenchUtil::blockSize, 2 });
    const auto input = BenchUtil::noiseBlock();
    juce::AudioBuffer<float> buffer (2, BenchUtil::blockSize);
    const FilterDsp::Settings s { (float) state.range (0), 0.01f, 0.8f, 0.5f };
    for (int i = 0; i < 16; ++i)
    {
        buffer.makeCopyOf (input, true);
        filter.process (buffer, s);
    }
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        filter.process (buffer, s);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    BenchUtil::reportPerFrame (state);
}
BENCHMARK (BM_FilterThru)->ArgName ("mode")->DenseRange (0, Sweep::numModes - 1);
} // namespace
