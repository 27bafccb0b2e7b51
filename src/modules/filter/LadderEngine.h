#pragma once

#include "modules/filter/Glide.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace Sweep
{
// The Ladder character: a 24 dB/oct ladder low-pass into a 24 dB/oct ladder high-pass, with the
// level the ladders lose to their drive stage given back, so raising drive changes the tone but
// not the broad loudness. Works a whole block at a time, ahead of the module's sample loop.
//
// Each ladder is juce::dsp::LadderFilter's Moog model, operation for operation (its cutoff and
// resonance glides, its tanh table, its stage and output arithmetic), so the sound is that
// filter's to the last bit. It is written out here because both ladders and both channels can then
// run side by side in one vector: the high-pass works one sample behind the low-pass, on the
// sample the low-pass has just finished, and the four recursions advance together.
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

    // One ladder's controls: the same fields, glides and formulas as the framework's ladder.
    struct Controls
    {
        void setSampleRate (float fs) noexcept;
        void setHighPass (bool highPass) noexcept;
        void setCutoffFrequencyHz (float hz) noexcept;
        void setResonance (float r) noexcept;
        void setDrive (float d) noexcept;
        void snap() noexcept;   // glides jump to their targets, as the framework's reset() does

        Glide cutoffTransform, scaledResonance;   // the framework's linear glides, block at a time
        float cutoffFreqScaler = 0.0f, cutoffHz = 200.0f, resonance = 0.0f;
        float drive = 1.2f, drive2 = 1.0f, gain = 1.0f, gain2 = 1.0f, comp = 0.5f;
        std::array<float, 5> A {};
    };

    using State = std::array<float, 5>;

private:
    void runPair (const float* x0, const float* x1, float* y0, float* y1, State& lp0, State& lp1, State& hp0,
                  State& hp1, int n, bool moving) noexcept;

    Controls lowPass, highPass;
    std::vector<State> lpStates, hpStates;
    State spareLp {}, spareHp {};
    std::vector<float> rows;          // per-sample glide values of both ladders, interleaved by step
    std::vector<float> glideRows;     // the four glides' values of one block, a row each
    float* rowBase = nullptr;         // rows, 16-byte aligned
    std::vector<float> silence, spare;
    float previousCompensation = 1.0f;
    bool started = false;
};
} // namespace Sweep
