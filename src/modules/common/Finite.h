#pragma once

#include <algorithm>
#include <cmath>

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
} // namespace Dsp
