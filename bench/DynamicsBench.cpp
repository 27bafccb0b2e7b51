#include "BenchUtil.h"

#include "modules/dynamics/DynamicsDsp.h"

namespace
{
// Typical working settings: the compressor and the stage both have something to do on the
// 0.3-amplitude noise of the benchmark block.
void runDynamics (benchmark::State& state, const DynamicsDsp::Params& p)
{
    juce::ScopedNoDenormals noDenormals;  // as the processor runs every block
    DynamicsDsp dsp;
    dsp.prepare (BenchUtil::sampleRate);
    const auto input = BenchUtil::noiseBlock();
    juce::AudioBuffer<float> buffer (2, BenchUtil::blockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        dsp.process (buffer, p);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    BenchUtil::reportPerFrame (state);
}

void BM_DynamicsGlueLimiter (benchmark::State& state)
{
    DynamicsDsp::Params p;  // Glue, auto release
    p.threshold = -24.0f;
    p.makeup = 6.0f;
    p.stageInput = 6.0f;
    runDynamics (state, p);
}
BENCHMARK (BM_DynamicsGlueLimiter);

void BM_DynamicsDrumClipper (benchmark::State& state)
{
    DynamicsDsp::Params p;
    p.mode = DynamicsDsp::Drum;
    p.threshold = -24.0f;
    p.ratio = 6.0f;
    p.attack = 5.0f;
    p.release = 120.0f;
    p.stage = 1;
    p.stageInput = 9.0f;
    runDynamics (state, p);
}
BENCHMARK (BM_DynamicsDrumClipper);

void BM_DynamicsMulti (benchmark::State& state)
{
    DynamicsDsp::Params p;
    p.mode = DynamicsDsp::Multi;
    p.depth = 0.7f;
    p.stageInput = 3.0f;
    runDynamics (state, p);
}
BENCHMARK (BM_DynamicsMulti);

void BM_DynamicsLimiterOnly (benchmark::State& state)
{
    // The stage alone: a compressor that never engages, the limiter working hard.
    DynamicsDsp::Params p;
    p.stageInput = 12.0f;
    runDynamics (state, p);
}
BENCHMARK (BM_DynamicsLimiterOnly);
} // namespace
