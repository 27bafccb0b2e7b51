#pragma once

#include "modules/filter/MovingNotch.h"
#include "modules/filter/Ms20Engine.h"
#include "modules/filter/TptStage.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace Sweep
{
// While a cutoff glides, every sample needs its own tan(). The library tan is a call with a long
// dependency chain per value; the rows below take a whole block of them with a branch-free form
// the compiler runs two or four at a time, and keep the library's float results exactly:
//
// tanReduced is Cephes' tan (three-part π/4 reduction, 2/4 rational fit), within 3 units in the
// last place of a double over 0..0.45π (the widest a cutoff gets). A float rounded from it can
// differ from one rounded from the library's tan only when the double lies within a few units of
// a point halfway between two floats; nearFloatTie spots that (a margin of 256 units, so it fires
// about once in a million values) and that one value is taken from the library instead.
inline double tanReduced (double x) noexcept
{
    constexpr double dp1 = 7.853981554508209228515625E-1, dp2 = 7.94662735614792836714E-9,
                     dp3 = 3.06161699786838294307E-17;
    constexpr double p0 = -1.30936939181383777646E4, p1 = 1.15351664838587416140E6, p2 = -1.79565251976484877988E7;
    constexpr double q0 = 1.36812963470692954678E4, q1 = -1.32089234440210967447E6, q2 = 2.50083801823357915839E7,
                     q3 = -5.38695755929454629881E7;
    // Above π/4 the fit runs on x - π/2 and the result is -1/tan of that.
    const bool upper = x * 1.27323954473516268615 >= 1.0;
    const double y = upper ? 2.0 : 0.0;
    const double z = ((x - y * dp1) - y * dp2) - y * dp3;
    const double zz = z * z;
    const double p = (p0 * zz + p1) * zz + p2;
    const double q = (((zz + q0) * zz + q1) * zz + q2) * zz + q3;
    const double t = z + z * (zz * p / q);
    return upper ? -1.0 / t : t;
}

// tanReduced on two arguments at once, operation for operation (so the same bits per lane).
inline __m128d tanReduced2 (__m128d x) noexcept
{
    const __m128d two = _mm_set1_pd (2.0);
    const __m128d upper = _mm_cmpge_pd (_mm_mul_pd (x, _mm_set1_pd (1.27323954473516268615)), _mm_set1_pd (1.0));
    const __m128d y = _mm_and_pd (upper, two);
    __m128d z = _mm_sub_pd (x, _mm_mul_pd (y, _mm_set1_pd (7.853981554508209228515625E-1)));
    z = _mm_sub_pd (z, _mm_mul_pd (y, _mm_set1_pd (7.94662735614792836714E-9)));
    z = _mm_sub_pd (z, _mm_mul_pd (y, _mm_set1_pd (3.06161699786838294307E-17)));
    const __m128d zz = _mm_mul_pd (z, z);
    __m128d p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (-1.30936939181383777646E4), zz), _mm_set1_pd (1.15351664838587416140E6));
    p = _mm_add_pd (_mm_mul_pd (p, zz), _mm_set1_pd (-1.79565251976484877988E7));
    __m128d q = _mm_add_pd (zz, _mm_set1_pd (1.36812963470692954678E4));
    q = _mm_add_pd (_mm_mul_pd (q, zz), _mm_set1_pd (-1.32089234440210967447E6));
    q = _mm_add_pd (_mm_mul_pd (q, zz), _mm_set1_pd (2.50083801823357915839E7));
    q = _mm_add_pd (_mm_mul_pd (q, zz), _mm_set1_pd (-5.38695755929454629881E7));
    const __m128d t = _mm_add_pd (z, _mm_mul_pd (z, _mm_div_pd (_mm_mul_pd (zz, p), q)));
    const __m128d flipped = _mm_div_pd (_mm_set1_pd (-1.0), t);
    return _mm_or_pd (_mm_and_pd (upper, flipped), _mm_andnot_pd (upper, t));
}

inline __m128d twoFloats (const float* p) noexcept
{
    return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))));
}

inline bool nearFloatTie (double v) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    constexpr std::uint32_t half = 0x10000000u, margin = 256u;
    const auto low = (std::uint32_t) bits & 0x1fffffffu;   // the 29 bits a float drops
    return low - (half - margin) <= 2u * margin;
}

// out[i] = tptG (min (cut[i], highest), fs) for n samples; scratch holds n doubles.
inline void tptGRow (const float* cut, float highest, double fs, double* scratch, float* out, int n) noexcept
{
    const __m128d pi = _mm_set1_pd (juce::MathConstants<double>::pi), rate = _mm_set1_pd (fs);
    const __m128 top = _mm_set1_ps (highest);
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        const __m128 c = _mm_min_ps (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (cut + i))), top);
        _mm_storeu_pd (scratch + i, tanReduced2 (_mm_div_pd (_mm_mul_pd (pi, _mm_cvtps_pd (c)), rate)));
    }
    for (; i < n; ++i)
        scratch[i] = tanReduced (juce::MathConstants<double>::pi * (double) (cut[i] < highest ? cut[i] : highest) / fs);
    for (i = 0; i < n; ++i)
        out[i] = nearFloatTie (scratch[i]) ? tptG (std::min (cut[i], highest), fs) : (float) scratch[i];
}

// out[i] = ms20Gain (cut[i], fs) for n samples; scratch holds n doubles.
inline void ms20GainRow (const float* cut, double fs, double* scratch, float* out, int n) noexcept
{
    const __m128d pi = _mm_set1_pd (3.141592653589793), rate = _mm_set1_pd (fs), one = _mm_set1_pd (1.0);
    const __m128d top = _mm_set1_pd (0.45 * fs), bottom = _mm_set1_pd (5.0);
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        const __m128d hz = _mm_min_pd (_mm_max_pd (twoFloats (cut + i), bottom), top);
        const __m128d t = tanReduced2 (_mm_div_pd (_mm_mul_pd (pi, hz), rate));
        _mm_storeu_pd (scratch + i, _mm_div_pd (t, _mm_add_pd (one, t)));
    }
    for (; i < n; ++i)
    {
        const double c = (double) cut[i];
        const double hz = std::min (0.45 * fs, std::max (5.0, c));
        const double t = tanReduced (3.141592653589793 * hz / fs);
        scratch[i] = t / (1.0 + t);
    }
    for (i = 0; i < n; ++i)
        out[i] = nearFloatTie (scratch[i]) ? ms20Gain (cut[i], fs) : (float) scratch[i];
}

// out[i] = MovingNotch::coefficientsFor (fs, freq[i], q[i], bufferSize); scratch holds 3n doubles.
inline void combCoefficientRow (const float* freq, const float* q, double fs, int bufferSize, double* scratch,
                                MovingNotch::Coefficients* out, int n) noexcept
{
    double* a1s = scratch;
    double* a2s = scratch + n;
    double* a3s = scratch + 2 * n;
    const __m128d pi = _mm_set1_pd (3.141592653589793), rate = _mm_set1_pd (fs), one = _mm_set1_pd (1.0);
    const __m128d top = _mm_set1_pd (0.45 * fs), bottom = _mm_set1_pd (20.0), qFloor = _mm_set1_pd (0.05);
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        const __m128d hz = _mm_min_pd (_mm_max_pd (twoFloats (freq + i), bottom), top);
        const __m128d g = tanReduced2 (_mm_div_pd (_mm_mul_pd (pi, hz), rate));
        const __m128d k = _mm_div_pd (one, _mm_max_pd (twoFloats (q + i), qFloor));
        const __m128d a1 = _mm_div_pd (one, _mm_add_pd (one, _mm_mul_pd (g, _mm_add_pd (g, k))));
        _mm_storeu_pd (a1s + i, a1);
        _mm_storeu_pd (a2s + i, _mm_mul_pd (g, a1));
        _mm_storeu_pd (a3s + i, _mm_mul_pd (_mm_mul_pd (g, g), a1));
    }
    for (; i < n; ++i)
    {
        const double hz = std::min (0.45 * fs, std::max (20.0, (double) freq[i]));
        const double g = tanReduced (3.141592653589793 * hz / fs);
        const double k = 1.0 / std::max (0.05, (double) q[i]);
        const double a1 = 1.0 / (1.0 + g * (g + k));
        a1s[i] = a1;
        a2s[i] = g * a1;
        a3s[i] = g * g * a1;
    }
    // The notch's Q rarely moves with the frequency: its reciprocal is taken again only when it does.
    float lastQ = q[0];
    float lastK = (float) (1.0 / std::max (0.05, (double) lastQ));
    for (i = 0; i < n; ++i)
    {
        if (nearFloatTie (a1s[i]) || nearFloatTie (a2s[i]) || nearFloatTie (a3s[i]))
        {
            out[i] = MovingNotch::coefficientsFor (fs, freq[i], q[i], bufferSize);
            continue;
        }
        auto& c = out[i];
        const double d = MovingNotch::delayFor (fs, freq[i], bufferSize);
        c.delayInt = (int) d;
        c.delayFrac = (float) (d - (double) c.delayInt);
        c.a1 = (float) a1s[i];
        c.a2 = (float) a2s[i];
        c.a3 = (float) a3s[i];
        if (! (q[i] == lastQ))
        {
            lastQ = q[i];
            lastK = (float) (1.0 / std::max (0.05, (double) lastQ));
        }
        c.k = lastK;
    }
}
} // namespace Sweep
