#include "processor/stages/LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

void LevelMeter::prepare (double sampleRate) noexcept
{
    const double sr = sampleRate > 0.0 ? sampleRate : 48000.0;
    a = (float) std::exp (-1.0 / (0.3 * sr));
    r = (float) std::exp (-1.0 / (0.4 * sr));
    msL = msR = peakL = peakR = product = ms2L = ms2R = 0.0f;
    pubPeakL = pubPeakR = pubRmsL = pubRmsR = pubCorr = 0.0f;
}

void LevelMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;
    if (right == nullptr)
        right = left;

    // The three smoothed terms run as lanes of one vector (left square, right square, product)
    // and the two peaks as lanes of another; each lane does exactly the scalar arithmetic, so
    // the readings are the same as a sample-by-sample loop. A sample that is not a finite
    // number reads as silence: it would otherwise stay in the running sums for good.
    const float b = 1.0f - a;
    const __m128 av = _mm_set1_ps (a), bv = _mm_set1_ps (b), rv = _mm_set1_ps (r);
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 infinity = _mm_set1_ps (INFINITY);
    __m128 sums = _mm_setr_ps (msL, msR, product, 0.0f);
    __m128 peaks = _mm_setr_ps (peakL, peakR, 0.0f, 0.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        __m128 x = _mm_setr_ps (left[i], right[i], left[i], 0.0f);
        x = _mm_and_ps (x, _mm_cmplt_ps (_mm_and_ps (x, absMask), infinity));
        const __m128 partner = _mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 1, 1, 0));  // l, r, r, 0
        sums = _mm_add_ps (_mm_mul_ps (sums, av), _mm_mul_ps (_mm_mul_ps (x, partner), bv));

        const __m128 mag = _mm_and_ps (x, absMask);
        const __m128 rising = _mm_cmpgt_ps (mag, peaks);
        peaks = _mm_or_ps (_mm_and_ps (rising, mag), _mm_andnot_ps (rising, _mm_mul_ps (peaks, rv)));
    }

    alignas (16) float s[4], p[4];
    _mm_store_ps (s, sums);
    _mm_store_ps (p, peaks);
    msL = s[0];
    msR = s[1];
    product = s[2];
    peakL = p[0];
    peakR = p[1];
    // The second pair of mean squares follows the same rule from the same start, so it is
    // always equal to the first.
    ms2L = msL;
    ms2R = msR;

    pubPeakL.store (peakL, std::memory_order_relaxed);
    pubPeakR.store (peakR, std::memory_order_relaxed);
    pubRmsL.store (std::sqrt (msL), std::memory_order_relaxed);
    pubRmsR.store (std::sqrt (msR), std::memory_order_relaxed);
    const float root = std::sqrt (msL * msR);
    pubCorr.store (root > 1.0e-9f ? std::clamp (product / root, -1.0f, 1.0f) : 0.0f, std::memory_order_relaxed);
}
