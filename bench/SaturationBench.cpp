#include "BenchUtil.h"

#include "modules/saturation/SaturationDsp.h"

namespace
{
const char* const voiceNames[9] = { "Tape", "Tube", "Drive", "Fuzz", "Air", "Console", "Transformer", "Soft", "Hard" };

// One voice at drive 0.5 with a little Color (so the post tilt runs too), fully wet, on noise.
void BM_SaturationVoice (benchmark::State& state)
{
    const int voice = (int) state.range (0);
    SaturationDsp dsp;
    dsp.prepare (BenchUtil::sampleRate);
    SaturationDsp::Settings s;
    s.voice = (float) voice;
    s.drive = 0.5f;
    s.color = 0.3f;
    s.mix = 1.0f;

    auto input = BenchUtil::noiseBlock();
    juce::AudioBuffer<float> buffer (2, BenchUtil::blockSize);
    for (int i = 0; i < 200; ++i)  // past the glides and the settle period
    {
        buffer.makeCopyOf (input, true);
        dsp.process (buffer, s);
    }
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        dsp.process (buffer, s);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    BenchUtil::reportPerFrame (state, voiceNames[voice]);
}
BENCHMARK (BM_SaturationVoice)->DenseRange (0, 8);

// The module as a new instance leaves it: Tape at drive 0, no Color, fully wet (the default state).
void BM_SaturationRestingTape (benchmark::State& state)
{
    SaturationDsp dsp;
    dsp.prepare (BenchUtil::sampleRate);
    const SaturationDsp::Settings s;
    auto input = BenchUtil::noiseBlock();
    juce::AudioBuffer<float> buffer (2, BenchUtil::blockSize);
    for (int i = 0; i < 200; ++i)
    {
        buffer.makeCopyOf (input, true);
        dsp.process (buffer, s);
    }
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        dsp.process (buffer, s);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    BenchUtil::reportPerFrame (state, "Tape");
}
BENCHMARK (BM_SaturationRestingTape);
} // namespace
