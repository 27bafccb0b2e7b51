#pragma once

// Second-order sections in transposed direct form II (a0 normalised to 1), shared by every module
// that runs one: one recursion, so every section computes exactly the same way.
namespace Dsp
{
// One sample through a section with state s1, s2.
template <typename T>
inline T tdf2Step (T x, T b0, T b1, T b2, T a1, T a2, T& s1, T& s2) noexcept
{
    const T y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
}

// A single-precision section with its own state.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    float process (float x) noexcept { return tdf2Step (x, b0, b1, b2, a1, a2, s1, s2); }

    void clear() noexcept { s1 = s2 = 0.0f; }

    void setCoefficients (double nb0, double nb1, double nb2, double na1, double na2) noexcept
    {
        b0 = (float) nb0;
        b1 = (float) nb1;
        b2 = (float) nb2;
        a1 = (float) na1;
        a2 = (float) na2;
    }
};
} // namespace Dsp
