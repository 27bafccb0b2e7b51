#pragma once

#include <algorithm>
#include <cmath>

namespace Press
{
// One-pole coefficient for a time in milliseconds: after that time a step has covered 63 % of the
// way. Computed in double so long release times at high rates keep their precision.
inline float timeConstant (double ms, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / (std::max (ms, 0.01) * 0.001 * sampleRate));
}

// 10^(dB/20), with -100 dB and below giving silence.
inline float gainFromDb (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}
} // namespace Press
