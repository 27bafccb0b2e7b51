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
inline constexpr float halfPi = 1.57079632679489661923f;
inline constexpr double halfPiD = 1.57079632679489661923;
inline constexpr double ln2 = 0.69314718055994530942;
inline constexpr float denominatorFloor = 1.0e-5f;

inline float signOf (float v) noexcept { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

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

// Exponential clip of the Fuzz voice: sign(u) (1 - exp(-k|u|)).
inline float fuzzClip (float u, float k) noexcept { return signOf (u) * -std::expm1 (-k * std::abs (u)); }

// ln cosh(u), written so that large |u| does not overflow.
inline double logCosh (double u) noexcept
{
    const double a = std::abs (u);
    return a + std::log1p (std::exp (-2.0 * a)) - ln2;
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

// One voice's curve, nonlinearity and antiderivative. Tape is also the fallback for any index
// outside the table.
template <int V>
struct VoiceCurve
{
    static Curve make (float d) noexcept
    {
        using namespace CurveMath;
        const float c = clampedDrive (d);
        const float L = referenceLevel (c);
        Curve cv;
        switch (V)
        {
            case tube:
            case air:
            {
                const float k = V == tube ? 3.0f * c + 0.02f : 6.0f * c + 0.02f;
                const float b = V == tube ? 0.3f * c : 0.22f * c;
                cv.preGain = k;
                cv.bias = b;
                cv.dcOffset = std::tanh (k * b);
                cv.makeup = 2.0f * L / floored (std::tanh (k * (L + b)) + std::tanh (k * (L - b)));
                break;
            }
            case driveVoice:
            {
                const float k = 5.0f * c + 1.0f / 3.0f;
                cv.preGain = k;
                cv.makeup = 0.5f / floored (twoStage (0.5f * k)) / (1.0f + 0.7f * c);
                break;
            }
            case fuzz:
            {
                const float k = 14.0f * c + 0.0002f;
                const float b = 0.25f * c;
                cv.preGain = k;
                cv.bias = b;
                cv.dcOffset = CurveMath::fuzzClip (b, k);
                cv.makeup = 2.0f * L / floored (CurveMath::fuzzClip (L + b, k) + CurveMath::fuzzClip (L - b, k));
                break;
            }
            case console:
            {
                const float k = 1.35f * c + 0.02f;
                cv.preGain = k;
                cv.makeup = L / floored (std::sin (k * L));
                break;
            }
            case transformer:
            {
                const float k = 5.0f * c + 0.02f;
                cv.preGain = k;
                cv.makeup = L / floored (std::tanh (k * L)) / (1.0f + 0.12f * c);
                break;
            }
            case soft:
            {
                const float k = 4.0f * c + 0.01f;
                cv.preGain = k;
                cv.makeup = L / floored (cubic (k * L));
                break;
            }
            case hard:
            {
                const float k = 11.0f * c + 1.0f;
                cv.preGain = k;
                cv.makeup = 0.5f / std::clamp (0.5f * k, -1.0f, 1.0f);
                break;
            }
            default:
            {
                const float k = 3.5f * c + 0.02f;
                cv.preGain = k;
                cv.makeup = L / floored (std::tanh (k * L));
                break;
            }
        }
        return cv;
    }

    static float shape (float x, const Curve& cv) noexcept
    {
        using namespace CurveMath;
        const float k = cv.preGain;
        float g;
        switch (V)
        {
            case tube:
            case air: g = std::tanh (k * (x + cv.bias)) - cv.dcOffset; break;
            case driveVoice: g = twoStage (k * x); break;
            case fuzz: g = CurveMath::fuzzClip (x + cv.bias, k) - cv.dcOffset; break;
            case console:
            {
                const float u = k * x;
                g = std::abs (u) < halfPi ? std::sin (u) : signOf (u);
                break;
            }
            case soft: g = cubic (k * x); break;
            case hard: g = std::clamp (k * x, -1.0f, 1.0f); break;
            default: g = std::tanh (k * x); break;
        }
        return cv.makeup * g;
    }

    static double integral (float xf, const Curve& cv) noexcept
    {
        using namespace CurveMath;
        const double x = xf;
        const double k = cv.preGain;
        double G;
        switch (V)
        {
            case tube:
            case air: G = logCosh (k * (x + (double) cv.bias)) / k - (double) cv.dcOffset * x; break;
            case driveVoice:
            {
                const double u = k * x;
                const double a = std::abs (u);
                double H;
                if (a < 1.0 / 3.0)
                    H = u * u;
                else if (a < 2.0 / 3.0)
                {
                    const double e = 2.0 - 3.0 * a;
                    H = e * e * e / 27.0 - e / 3.0 + 11.0 / 27.0;
                }
                else
                    H = a - 7.0 / 27.0;
                G = H / k;
                break;
            }
            case fuzz:
            {
                const double v = std::abs (x + (double) cv.bias);
                G = std::expm1 (-k * v) / std::max (k, 1.0e-7) + v - (double) cv.dcOffset * x;
                break;
            }
            case console:
            {
                const double u = k * x;
                const double a = std::abs (u);
                G = (a < halfPiD ? 1.0 - std::cos (u) : a - halfPiD + 1.0) / k;
                break;
            }
            case soft:
            {
                const double u = k * x;
                const double a = std::abs (u);
                G = (a < 1.0 ? u * u / 2.0 - (u * u) * (u * u) / 12.0 : 2.0 * a / 3.0 - 0.25) / k;
                break;
            }
            case hard:
            {
                const double u = k * x;
                const double a = std::abs (u);
                G = (a < 1.0 ? u * u / 2.0 : a - 0.5) / k;
                break;
            }
            default: G = logCosh (k * x) / k; break;
        }
        return (double) cv.makeup * G;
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
