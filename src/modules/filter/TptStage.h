#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace Sweep
{
// One state-variable stage in topology-preserving-transform form, with exactly the arithmetic of
// juce::dsp::StateVariableTPTFilter. Coefficients are passed in rather than held, because several
// stages and both channels sit at the same cutoff: its tan() is taken once per sample (or once per
// block while nothing moves), not once per stage and channel.
struct TptState
{
    float s1 = 0.0f, s2 = 0.0f;
};

struct TptOut
{
    float low, band, high;
};

inline float tptG (float cutoffHz, double fs) noexcept
{
    return (float) std::tan (juce::MathConstants<double>::pi * cutoffHz / fs);
}

inline float tptR2 (float q) noexcept { return (float) (1.0 / q); }

inline float tptH (float g, float R2) noexcept { return (float) (1.0 / (1.0 + R2 * g + g * g)); }

inline TptOut tptTick (float x, float g, float R2, float h, TptState& s) noexcept
{
    const float high = h * (x - s.s1 * (g + R2) - s.s2);
    const float band = high * g + s.s1;
    s.s1 = high * g + band;
    const float low = band * g + s.s2;
    s.s2 = band * g + low;
    return { low, band, high };
}
} // namespace Sweep
