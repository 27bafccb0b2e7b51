#pragma once

#include <cstdint>
#include <cstring>

namespace Press
{
// Decibel conversions for the per-sample detectors and gain stages, accurate to about 1e-6 dB
// (far below anything audible or metered) at a fraction of the cost of the library calls, which
// dominate the multiband section otherwise.
namespace FastDecibels
{
// log2 of a positive, normal float: exponent from the bits, the mantissa folded into
// [sqrt(1/2), sqrt(2)) and an atanh series that is exact to float precision there.
inline float log2 (float x) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    int exponent = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000;
    float m;
    std::memcpy (&m, &bits, sizeof m);
    if (m > 1.41421356f)
    {
        m *= 0.5f;
        ++exponent;
    }
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float s4 = s2 * s2;
    const float ln = 2.0f * s * ((1.0f + s2 * (1.0f / 3.0f)) + s4 * ((1.0f / 5.0f + s2 * (1.0f / 7.0f)) + s4 * (1.0f / 9.0f)));
    return (float) exponent + ln * 1.44269504088896341f;
}

// 2^y for y within about +-126: the integer part into the exponent bits, the rest (within
// +-0.5) by a short Taylor series of e^(y ln 2).
inline float exp2 (float y) noexcept
{
    y = y < -126.0f ? -126.0f : (y > 126.0f ? 126.0f : y);
    const int n = (int) (y + (y >= 0.0f ? 0.5f : -0.5f));
    const float u = (y - (float) n) * 0.693147180559945309f;
    // Evaluated in independent pairs (Estrin) so the multiplications overlap.
    const float u2 = u * u;
    const float e = (1.0f + u) + u2 * ((0.5f + u * (1.0f / 6.0f))
                                       + u2 * ((1.0f / 24.0f + u * (1.0f / 120.0f)) + u2 * (1.0f / 720.0f)));
    const std::int32_t bits = (n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return e * scale;
}

// 10 log10 of a power (positive, normal).
inline float fromPower (float power) noexcept { return 3.01029995663981195f * log2 (power); }

// 20 log10 of an amplitude (positive, normal).
inline float fromAmplitude (float amplitude) noexcept { return 6.02059991327962390f * log2 (amplitude); }

// 10^(dB/20).
inline float toGain (float dB) noexcept { return exp2 (dB * 0.166096404744368118f); }
} // namespace FastDecibels
} // namespace Press
