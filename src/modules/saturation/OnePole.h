#pragma once

#include <cmath>

namespace Heat
{
// Coefficient of a one-pole smoother/low-pass with corner f: y += c * (x - y).
inline float onePoleCoefficient (double cornerHz, double sampleRate) noexcept
{
    constexpr float twoPi = 6.28318530717958647692f;
    return 1.0f - std::exp (-twoPi * (float) cornerHz / (float) sampleRate);
}
} // namespace Heat
