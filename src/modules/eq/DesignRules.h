#pragma once

#include <algorithm>
#include <cmath>

// Shared rules of the EQ's filter design: the sample rate used when none is known, the range a
// band frequency is pulled into, the Q range and the "unchanged" test that keeps a band from being
// redesigned when a host re-sends the same value.
namespace Sculpt
{
inline constexpr double fallbackRate = 48000.0;
inline constexpr double minDesignFreq = 10.0;
inline constexpr double maxDesignFraction = 0.49;  // of the sample rate: keeps every design below Nyquist
inline constexpr float minQ = 0.1f;
inline constexpr float maxQ = 18.0f;

inline double designRate (double rate) noexcept { return rate > 0.0 ? rate : fallbackRate; }

// Frequency a band is actually designed at: floored at 10 Hz so a cut cannot collapse onto DC,
// capped at 0.49 fs so a 20 kHz band at 32 kHz still has a valid design.
inline double designFrequency (double freq, double rate) noexcept
{
    if (freq < minDesignFreq)
        return minDesignFreq;
    return std::min (freq, maxDesignFraction * rate);
}

inline double clampQ (double q) noexcept { return std::clamp (q, (double) minQ, (double) maxQ); }

// True when two parameter readings describe the same setting (equal up to float rounding).
inline bool approxEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;
    const float diff = std::abs (a - b);
    return diff <= 1.17549435e-38f || diff <= std::max (std::abs (a), std::abs (b)) * 1.1920929e-7f;
}
} // namespace Sculpt
