#pragma once

#include "modules/saturation/VoiceTables.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// The nine transfer curves, their antiderivatives and the per-drive scaling that makes each
// voice pass its reference level at a fixed gain, so turning Drive changes the colour more than
// the loudness.
//
// The antiderivatives are evaluated in double precision: the anti-aliasing divides the
// difference of two nearby antiderivative values by a tiny input step, and at the low drive the
// heat follower gives quiet material that difference sits many decades below the values
// themselves. In single precision the result was audibly noisy on quiet signals.
namespace Heat
{
struct Curve
{
    float preGain = 1.0f;   // k, the input gain in front of the nonlinearity
    float bias = 0.0f;      // offset that makes the asymmetric voices add even harmonics
    float dcOffset = 0.0f;  // the curve's output at silence, removed so silence stays silent
    float makeup = 1.0f;    // scales the reference level to its stated output level

    bool operator== (const Curve& o) const noexcept
    {
        return preGain == o.preGain && bias == o.bias && dcOffset == o.dcOffset && makeup == o.makeup;
    }
    bool operator!= (const Curve& o) const noexcept { return ! (*this == o); }
};

namespace CurveMath
{
inline constexpr double halfPi = 1.57079632679489661923;
inline constexpr float denominatorFloor = 1.0e-5f;

inline float signOf (float v) noexcept { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
inline double signOf (double v) noexcept { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

// Two-stage soft clip of the Drive voice: linear with slope 2, a parabolic knee, then flat.
inline float twoStage (float u) noexcept
{
    const float a = std::abs (u);
    if (a < 1.0f / 3.0f)
        return 2.0f * u;
    if (a < 2.0f / 3.0f)
    {
        const float e = 2.0f - 3.0f * a;
        return signOf (u) * (3.0f - e * e) / 3.0f;
    }
    return signOf (u);
}

// Cubic clip of the Soft voice.
inline float cubic (float u) noexcept
{
    if (std::abs (u) < 1.0f)
        return u - u * u * u / 3.0f;
    return signOf (u) * (2.0f / 3.0f);
}

// tanh(w) and ln cosh(w) from one exponential, m = exp(-2|w|) - 1:
//   tanh|w| = -m / (2 + m),   ln cosh w = |w| + ln((2 + m) / 2)   (= |w| + ln(1 + exp(-2|w|)) - ln 2).
// Sharing m and 2 + m keeps the per-sample cost to one exponential and one logarithm.
struct TanhParts
{
    double tanh, m, a;
};

inline TanhParts tanhParts (double w) noexcept
{
    const double a = std::abs (w);
    const double m = std::expm1 (-2.0 * a);
    const double t = -m / (2.0 + m);
    return { std::copysign (t, w), m, a };  // branch-free: noise flips the sign unpredictably
}

inline float tanhOf (double w) noexcept { return (float) tanhParts (w).tanh; }
inline double logCosh (const TanhParts& p) noexcept { return p.a + std::log (0.5 * (2.0 + p.m)); }

// Exponential clip of the Fuzz voice, F(v) = sign(v) (1 - exp(-k|v|)), with m = expm1(-k|v|).
struct FuzzParts
{
    double f, m, a;
};

inline FuzzParts fuzzParts (double v, double k) noexcept
{
    const double a = std::abs (v);
    const double m = std::expm1 (-k * a);
    return { -m * signOf (v), m, a };
}

inline float fuzzOf (double v, double k) noexcept { return (float) fuzzParts (v, k).f; }

// sin h and cos h for |h| <= pi/4 from their Taylor series (to h^15 and h^16; the first terms
// left out are below 6e-17 and 3e-18 relative there), within 2 ulp of the correctly rounded
// values. T is a double or a vector of doubles: the lanes of the stereo shaper run the very same
// operations, so they give the same bits as the one-sample form. Larger |h| gives finite garbage
// (callers select it away).
template <typename T>
inline void sinCosQuarterTurn (T h, T& s, T& c) noexcept
{
    const T z = h * h;
    T ps = T {} + (-1.0 / 1307674368000.0);  // -1/15!
    ps = ps * z + 1.0 / 6227020800.0;
    ps = ps * z - 1.0 / 39916800.0;
    ps = ps * z + 1.0 / 362880.0;
    ps = ps * z - 1.0 / 5040.0;
    ps = ps * z + 1.0 / 120.0;
    ps = ps * z - 1.0 / 6.0;
    s = h + (h * z) * ps;
    T pc = T {} + 1.0 / 20922789888000.0;  // 1/16!
    pc = pc * z - 1.0 / 87178291200.0;
    pc = pc * z + 1.0 / 479001600.0;
    pc = pc * z - 1.0 / 3628800.0;
    pc = pc * z + 1.0 / 40320.0;
    pc = pc * z - 1.0 / 720.0;
    pc = pc * z + 1.0 / 24.0;
    c = (1.0 - 0.5 * z) + (z * z) * pc;
}

// sin(u) and 1 - cos(u) from the half angle, which keeps 1 - cos accurate for small u; |u| < pi/2.
struct SinParts
{
    double sin, oneMinusCos;
};

inline SinParts sinParts (double u) noexcept
{
    const double h = 0.5 * u;
    double s, c;
    sinCosQuarterTurn (h, s, c);
    return { 2.0 * s * c, 2.0 * s * s };
}

inline float clampedDrive (float d) noexcept { return d > 0.0f ? std::min (d, 1.0f) : 0.0f; }

// Reference level: full scale at no drive, half scale at full drive.
inline float referenceLevel (float c) noexcept
{
    const float r = 1.0f - c;
    return 0.5f + 0.5f * (r * r) * (r * r);
}

inline float floored (float v) noexcept { return std::max (v, denominatorFloor); }
} // namespace CurveMath

// Every antiderivative here has the form makeup * (J(x) / k - dcOffset * x). The anti-aliasing
// works on J directly, which leaves it one division per sample. evaluate() gives the curve's
// value and J at one input from one shared exponential or sine.
struct ShapeAndPrimitive
{
    float shape;
    double primitive;  // J
};

// One voice's curve, nonlinearity and antiderivative. Tape is also the fallback for any index
// outside the table. evaluate() gives exactly the same shape value as shape().
template <int V>
struct VoiceCurve
{
    static constexpr bool isTanh = (V != tube && V != air && V != driveVoice && V != fuzz && V != console && V != soft && V != hard);

    static Curve make (float d) noexcept
    {
        using namespace CurveMath;
        const float c = clampedDrive (d);
        const float L = referenceLevel (c);
        Curve cv;
        if constexpr (V == tube || V == air)
        {
            const float k = V == tube ? 3.0f * c + 0.02f : 6.0f * c + 0.02f;
            const float b = V == tube ? 0.3f * c : 0.22f * c;
            cv.preGain = k;
            cv.bias = b;
            cv.dcOffset = tanhOf ((double) k * (double) b);
            cv.makeup = 2.0f * L / floored (tanhOf ((double) k * (double) (L + b)) + tanhOf ((double) k * (double) (L - b)));
        }
        else if constexpr (V == driveVoice)
        {
            const float k = 5.0f * c + 1.0f / 3.0f;
            cv.preGain = k;
            cv.makeup = 0.5f / floored (twoStage (0.5f * k)) / (1.0f + 0.7f * c);
        }
        else if constexpr (V == fuzz)
        {
            const float k = 14.0f * c + 0.0002f;
            const float b = 0.25f * c;
            cv.preGain = k;
            cv.bias = b;
            cv.dcOffset = fuzzOf (b, k);
            cv.makeup = 2.0f * L / floored (fuzzOf ((double) (L + b), k) + fuzzOf ((double) (L - b), k));
        }
        else if constexpr (V == console)
        {
            const float k = 1.35f * c + 0.02f;
            cv.preGain = k;
            cv.makeup = L / floored ((float) sinParts ((double) k * (double) L).sin);
        }
        else if constexpr (V == soft)
        {
            const float k = 4.0f * c + 0.01f;
            cv.preGain = k;
            cv.makeup = L / floored (cubic (k * L));
        }
        else if constexpr (V == hard)
        {
            const float k = 11.0f * c + 1.0f;
            cv.preGain = k;
            cv.makeup = 0.5f / std::clamp (0.5f * k, -1.0f, 1.0f);
        }
        else  // Tape, Transformer
        {
            const float k = (V == transformer ? 5.0f : 3.5f) * c + 0.02f;
            cv.preGain = k;
            cv.makeup = L / floored (tanhOf ((double) k * (double) L));
            if constexpr (V == transformer)
                cv.makeup /= 1.0f + 0.12f * c;
        }
        return cv;
    }

    static float shape (float x, const Curve& cv) noexcept
    {
        using namespace CurveMath;
        const float k = cv.preGain;
        float g;
        if constexpr (V == tube || V == air)
            g = tanhOf ((double) k * ((double) x + (double) cv.bias)) - cv.dcOffset;
        else if constexpr (V == driveVoice)
            g = twoStage (k * x);
        else if constexpr (V == fuzz)
            g = fuzzOf ((double) x + (double) cv.bias, k) - cv.dcOffset;
        else if constexpr (V == console)
        {
            const double u = (double) k * (double) x;
            g = std::abs (u) < halfPi ? (float) sinParts (u).sin : (float) signOf (u);
        }
        else if constexpr (V == soft)
            g = cubic (k * x);
        else if constexpr (V == hard)
            g = std::clamp (k * x, -1.0f, 1.0f);
        else
            g = tanhOf ((double) k * (double) x);
        return cv.makeup * g;
    }

    // The k that J is divided by (floored for Fuzz, whose k can be tiny).
    static double divisor (const Curve& cv) noexcept
    {
        return V == fuzz ? std::max ((double) cv.preGain, 1.0e-7) : (double) cv.preGain;
    }

    static ShapeAndPrimitive evaluate (float xf, const Curve& cv) noexcept
    {
        using namespace CurveMath;
        const double x = xf;
        const double k = cv.preGain;
        if constexpr (V == tube || V == air || isTanh)
        {
            const double bias = (V == tube || V == air) ? (double) cv.bias : 0.0;
            const auto p = tanhParts (k * (x + bias));
            return { cv.makeup * ((float) p.tanh - cv.dcOffset), logCosh (p) };
        }
        else if constexpr (V == fuzz)
        {
            const auto p = fuzzParts (x + (double) cv.bias, k);
            return { cv.makeup * ((float) p.f - cv.dcOffset), p.m + divisor (cv) * p.a };
        }
        else if constexpr (V == console)
        {
            const double u = k * x;
            const double a = std::abs (u);
            if (a < halfPi)
            {
                const auto p = sinParts (u);
                return { cv.makeup * (float) p.sin, p.oneMinusCos };
            }
            return { cv.makeup * (float) signOf (u), a - halfPi + 1.0 };
        }
        else
        {
            return { shape (xf, cv), primitive (xf, cv) };
        }
    }

    static double primitive (float xf, const Curve& cv) noexcept
    {
        if constexpr (V == driveVoice || V == soft || V == hard)
        {
            const double u = (double) cv.preGain * (double) xf;
            const double a = std::abs (u);
            if constexpr (V == driveVoice)
            {
                if (a < 1.0 / 3.0)
                    return u * u;
                if (a < 2.0 / 3.0)
                {
                    const double e = 2.0 - 3.0 * a;
                    return e * e * e / 27.0 - e / 3.0 + 11.0 / 27.0;
                }
                return a - 7.0 / 27.0;
            }
            else if constexpr (V == soft)
                return a < 1.0 ? u * u / 2.0 - (u * u) * (u * u) / 12.0 : 2.0 * a / 3.0 - 0.25;
            else
                return a < 1.0 ? u * u / 2.0 : a - 0.5;
        }
        else
        {
            return evaluate (xf, cv).primitive;
        }
    }

    static double integral (float x, const Curve& cv) noexcept
    {
        return (double) cv.makeup * (primitive (x, cv) / divisor (cv) - (double) cv.dcOffset * (double) x);
    }
};

// Calls f (std::integral_constant<int, V>) for a runtime voice index, so per-sample code can be
// compiled once per voice (anything outside the table is Tape).
template <typename F>
inline decltype (auto) withVoice (int voice, F&& f)
{
    using std::integral_constant;
    switch (voice)
    {
        case tube: return f (integral_constant<int, tube> {});
        case driveVoice: return f (integral_constant<int, driveVoice> {});
        case fuzz: return f (integral_constant<int, fuzz> {});
        case air: return f (integral_constant<int, air> {});
        case console: return f (integral_constant<int, console> {});
        case transformer: return f (integral_constant<int, transformer> {});
        case soft: return f (integral_constant<int, soft> {});
        case hard: return f (integral_constant<int, hard> {});
        default: return f (integral_constant<int, tape> {});
    }
}
} // namespace Heat
