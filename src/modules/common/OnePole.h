#pragma once

#include <cmath>

namespace Dsp
{
// Coefficient of a one-pole low-pass (y += c * (x - y)) with its corner at cornerHz, designed in
// double precision.
inline float onePoleCoefficient (double cornerHz, double sampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    return (float) (1.0 - std::exp (-twoPi * cornerHz / sampleRate));
}
} // namespace Dsp
