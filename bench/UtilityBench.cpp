/*
 * Times UtilityDsp on its own with width, bass mono, balance, DC block and gain all active, on the
 * shared noise block and with no warm-up, reported as CPU time per frame.
 */
#include "BenchUtil.h"

#include "processor/stages/UtilityDsp.h"

namespace
{
void BM_UtilityActive (benchmark::State& state)
{
    UtilityDsp utility;
    utility.prepare (BenchUtil::sampleRate, BenchUtil::blockSize);
    UtilityDsp::Params p;
    p.width = 1.4f;
    p.bassMono = true;
    p.balance = 0.2f;
    p.dcBlock = true;
    p.gain = -2.0f;
    const auto input = BenchUtil::noiseBlock();
    juce::AudioBuffer<float> buffer (2, BenchUtil::blockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        utility.process (buffer, p);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    BenchUtil::reportPerFrame (state);
}
BENCHMARK (BM_UtilityActive);
} // namespace
