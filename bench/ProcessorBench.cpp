#include "BenchUtil.h"

#include "processor/PluginProcessor.h"

namespace
{
void setParam (KelvoAudioProcessor& p, const char* id, float value)
{
    if (auto* param = p.apvts.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void runProcessor (benchmark::State& state, KelvoAudioProcessor& p)
{
    p.prepareToPlay (BenchUtil::sampleRate, BenchUtil::blockSize);
    auto input = BenchUtil::noiseBlock();
    juce::AudioBuffer<float> buffer (2, BenchUtil::blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    BenchUtil::reportPerFrame (state);
}

void BM_ProcessorDefault (benchmark::State& state)
{
    KelvoAudioProcessor p;
    runProcessor (state, p);
}
BENCHMARK (BM_ProcessorDefault);

void BM_ProcessorUtilityActive (benchmark::State& state)
{
    KelvoAudioProcessor p;
    setParam (p, "util.width", 140.0f);
    setParam (p, "util.bassMono", 1.0f);
    setParam (p, "util.balance", 0.2f);
    setParam (p, "util.dcBlock", 1.0f);
    runProcessor (state, p);
}
BENCHMARK (BM_ProcessorUtilityActive);
} // namespace
