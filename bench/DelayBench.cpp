#include "BenchUtil.h"

#include "modules/delay/DelayDsp.h"

namespace
{
// Typical active settings: a synced eighth at 120 BPM with moderate feedback, some ducking,
// a little offset and width, the loop filters in their default places.
DelayDsp::Params typical()
{
    DelayDsp::Params p;
    p.sync = true;
    p.division = 10;
    p.feedback = 0.45f;
    p.mix = 0.3f;
    p.highCut = 6000.0f;
    p.lowCut = 150.0f;
    p.duck = 0.3f;
    p.width = 1.2f;
    p.offset = 6.0f;
    return p;
}

void runDelay (benchmark::State& state, const DelayDsp::Params& p)
{
    DelayDsp dsp;
    dsp.prepare ({ BenchUtil::sampleRate, (juce::uint32) BenchUtil::blockSize, 2 });
    auto input = BenchUtil::noiseBlock();
    juce::AudioBuffer<float> buffer (2, BenchUtil::blockSize);
    for (int k = 0; k < 200; ++k)  // past every glide
    {
        buffer.makeCopyOf (input, true);
        dsp.process (buffer, p, 120.0);
    }
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        dsp.process (buffer, p, 120.0);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    BenchUtil::reportPerFrame (state);
}

void BM_DelayTypical (benchmark::State& state) { runDelay (state, typical()); }
BENCHMARK (BM_DelayTypical);

void BM_DelayPingPong (benchmark::State& state)
{
    auto p = typical();
    p.pingPong = true;
    runDelay (state, p);
}
BENCHMARK (BM_DelayPingPong);

void BM_DelayDiffusion (benchmark::State& state)
{
    auto p = typical();
    p.diffusion = 0.6f;
    runDelay (state, p);
}
BENCHMARK (BM_DelayDiffusion);
} // namespace
