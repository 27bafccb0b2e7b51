#pragma once

#include <juce_dsp/juce_dsp.h>

namespace Sweep
{
// The Ladder character: a 24 dB/oct ladder low-pass into a 24 dB/oct ladder high-pass, with the
// level the ladders lose to their drive stage given back, so raising drive changes the tone but
// not the broad loudness. Works a whole block at a time, ahead of the module's sample loop.
class LadderEngine
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the ladders and lets the next block take its level compensation without a ramp.
    void reset() noexcept;

    // Runs the dry block (first numChannels channels, numSamples samples) through both ladders into
    // work. lpCut and hpCut are this block's cutoff targets; reso and drive are 0..1.
    void process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& work, int numChannels,
                  int numSamples, float lpCut, float hpCut, float reso, float drive) noexcept;

    // Sets the ladders to this block's controls without running them (used before clearing, so a
    // restarted engine begins at its cutoff instead of gliding there).
    void setControls (float lpCut, float hpCut, float reso, float drive) noexcept;

    // Gain that undoes the ladders' input stage at this drive (0..1): the inverse square of that
    // stage's small-signal gain g·D, once per ladder.
    static float compensation (float drive) noexcept;

private:
    juce::dsp::LadderFilter<float> lowPass, highPass;
    float previousCompensation = 1.0f;
    bool started = false;
};
} // namespace Sweep
