#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Guards for control values that come from outside a module: nothing that is not a number may
// reach a coefficient or a feedback memory.
namespace Dsp
{
inline float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

// Clamped into [lo, hi]; lo when not a number.
inline float clampFinite (float value, float lo, float hi) noexcept
{
    return std::isfinite (value) ? std::clamp (value, lo, hi) : lo;
}

// Replaces every sample that is not a finite number by 0. Written on the bits (an exponent of
// all ones is infinity or NaN) so the loop runs on whole vectors.
inline void zeroNonFinite (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, x + i, sizeof bits);
        bits = (bits & 0x7f800000u) == 0x7f800000u ? 0u : bits;
        std::memcpy (x + i, &bits, sizeof bits);
    }
}
} // namespace Dsp
