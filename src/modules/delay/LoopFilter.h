#pragma once

#include <cmath>

namespace Relay
{
// A topology-preserving state-variable section (resonance 1/sqrt 2, so no peak) with one state
// pair per channel. Inside the feedback loop it is run as the high cut (its low-pass output) or
// the low cut (its high-pass output), so every repeat comes back a little darker or thinner.
// The arithmetic follows juce::dsp::StateVariableTPTFilter exactly; it lives here so the loop
// can run both channels without per-sample type switches.
class LoopFilter
{
public:
    // Recomputed once per block. The caller keeps the cutoff safely below Nyquist: near it the
    // tangent explodes and the loop would ring up instead of dying away.
    void setCutoff (float hz, double sampleRate) noexcept
    {
        const float resonance = (float) (1.0 / std::sqrt (2.0));
        g = (float) std::tan (3.141592653589793238 * (double) hz / sampleRate);
        r2 = (float) (1.0 / (double) resonance);
        h = (float) (1.0 / (1.0 + r2 * g + g * g));
        gr = g + r2;
    }

    void reset() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = 0.0f; }

    float lowpass (int channel, float x) noexcept
    {
        float lp;
        tick (channel, x, lp);
        return lp;
    }

    float highpass (int channel, float x) noexcept
    {
        float lp;
        return tick (channel, x, lp);
    }

private:
    // Advances one channel's state; returns the high-pass output and stores the low-pass one.
    float tick (int channel, float x, float& lp) noexcept
    {
        float& a = s1[channel];
        float& b = s2[channel];
        const float hp = h * (x - a * gr - b);
        const float bp = hp * g + a;
        a = hp * g + bp;
        lp = bp * g + b;
        b = bp * g + lp;
        return hp;
    }

    float g = 0.0f, h = 1.0f, r2 = 1.0f, gr = 1.0f;
    float s1[2] {}, s2[2] {};
};
} // namespace Relay
