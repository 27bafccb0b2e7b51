#pragma once

#include "modules/common/RingSize.h"
#include <algorithm>
#include <cstdint>
#include <vector>

namespace Space
{
// A power-of-two ring of samples. The write position only ever increases; it is unsigned so it
// wraps cleanly after hours of running, and every position is taken modulo the size by masking.
class DelayBuffer
{
public:
    // Smallest power of two, at least 8, that holds minSize samples. Allocates: call from prepare.
    void prepare (int minSize)
    {
        const std::uint32_t size = Dsp::powerOfTwoAtLeast (minSize);
        data.assign (size, 0.0f);
        mask = size - 1;
        writePos = 0;
    }

    // Silence. Only differences between positions carry meaning, so the count may restart anywhere
    // (a check of the wrap-around starts it just below the top of the range).
    void clear (std::uint32_t startPosition = 0) noexcept
    {
        std::fill (data.begin(), data.end(), 0.0f);
        writePos = startPosition;
    }

    int size() const noexcept { return (int) mask + 1; }
    const float* samples() const noexcept { return data.data(); }
    std::uint32_t position() const noexcept { return writePos; }  // where the next sample goes
    std::uint32_t indexMask() const noexcept { return mask; }

    void push (float x) noexcept
    {
        data[writePos & mask] = x;
        ++writePos;
    }

    // n samples pushed at once (n no more than the size).
    void pushRun (const float* x, int n) noexcept
    {
        const std::uint32_t start = writePos & mask;
        const std::uint32_t first = std::min ((std::uint32_t) n, mask + 1u - start);
        std::copy (x, x + first, data.data() + start);
        std::copy (x + first, x + n, data.data());
        writePos += (std::uint32_t) n;
    }

    // The sample written n pushes ago (n = 0 is the one just written).
    float back (std::uint32_t n) const noexcept { return data[(writePos - 1u - n) & mask]; }

    // Linear interpolation between whole positions intPart and intPart + 1 back.
    float backInterpolated (std::uint32_t intPart, float frac) const noexcept
    {
        const std::uint32_t i0 = (writePos - 1u - intPart) & mask;
        const float a = data[i0];
        const float b = data[(i0 - 1u) & mask];
        return a + frac * (b - a);
    }

    // d samples back with a fractional d >= 0.
    float backInterpolated (float d) const noexcept
    {
        const auto whole = (std::uint32_t) d;
        return backInterpolated (whole, d - (float) whole);
    }

private:
    std::vector<float> data;
    std::uint32_t mask = 0;
    std::uint32_t writePos = 0;
};
} // namespace Space
