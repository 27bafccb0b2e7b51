/*
 * Implements a real-input FFT. The constructor clamps the order, precomputes the bit-reversal
 * permutation of the half-size indices, the per-stage twiddles and the split factors, and sizes
 * the two scratch arrays once. forward then loads the input into those arrays in bit-reversed
 * order and runs the radix-2 stages in place. It then unpacks the half-size complex result into
 * the n/2 + 1 bins. forward reads every table without bounds checks, so it depends on the sizes
 * set here.
 */
#include "editor/panels/RealFft.h"

#include <algorithm>
#include <cmath>

RealFft::RealFft (int order)
{
    // Out-of-range orders are clamped rather than rejected: order 20 gives 65536 samples, and
    // order 2 gives n = 4, half = 2, bits = 1.
    order = std::clamp (order, 2, 16);
    n = 1 << order;
    half = n / 2;
    const int bits = order - 1;

    // Each entry reverses the low order - 1 bits of its index. For order 4 (half 8, bits 3), 1
    // (001) maps to 4 (100) and 3 (011) maps to 6 (110).
    reversed.resize ((size_t) half);
    for (int i = 0; i < half; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        reversed[(size_t) i] = r;
    }

    // Twiddles computed in double, so each carries one rounding only.
    constexpr double twoPi = 6.283185307179586476925286766559;
    twiddleRe.assign ((size_t) half, 1.0f);
    twiddleIm.assign ((size_t) half, 0.0f);
    // Span h keeps its twiddles at [h, 2h), so all stages fit in half entries; slot 0 is unused
    // and stays 1 + 0i. For h = 2, slots 2 and 3 hold 1 and -i.
    for (int h = 1; h < half; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const double a = -twoPi * j / (2.0 * h);
            twiddleRe[(size_t) (h + j)] = (float) std::cos (a);
            twiddleIm[(size_t) (h + j)] = (float) std::sin (a);
        }
    // This table has half + 1 entries because k runs up to the Nyquist bin, where the factor is
    // -1.
    splitRe.resize ((size_t) half + 1);
    splitIm.resize ((size_t) half + 1);
    for (int k = 0; k <= half; ++k)
    {
        const double a = -twoPi * k / n;
        splitRe[(size_t) k] = (float) std::cos (a);
        splitIm[(size_t) k] = (float) std::sin (a);
    }
    // The scratch arrays are sized here so forward never allocates.
    re.assign ((size_t) half, 0.0f);
    im.assign ((size_t) half, 0.0f);
}

void RealFft::forward (const float* in, float* out) noexcept
{
    float* __restrict zr = re.data();
    float* __restrict zi = im.data();

    // Even samples as the real parts, odd ones as the imaginary parts, in bit-reversed order.
    for (int m = 0; m < half; ++m)
    {
        // Because the input is loaded in bit-reversed order, the in-place stages leave the
        // spectrum in natural order.
        const int r = reversed[(size_t) m];
        zr[m] = in[2 * r];
        zi[m] = in[2 * r + 1];
    }

    // Radix-2 stages over the half-size complex signal.
    for (int s = 0; s < half; s += 2)
    {
        // The span-1 stage's only twiddle is 1, so it reduces to plain sums and differences and is
        // done apart from the others.
        const float ar = zr[s], ai = zi[s], br = zr[s + 1], bi = zi[s + 1];
        zr[s] = ar + br;
        zi[s] = ai + bi;
        zr[s + 1] = ar - br;
        zi[s + 1] = ai - bi;
    }
    // Stages run from h = 2 while h < half. With half = 2, only the span-1 stage above runs.
    for (int h = 2; h < half; h *= 2)
    {
        const float* __restrict wr = twiddleRe.data() + h;
        const float* __restrict wi = twiddleIm.data() + h;
        for (int s = 0; s < half; s += 2 * h)
        {
            float* __restrict ar = zr + s;
            float* __restrict ai = zi + s;
            float* __restrict br = zr + s + h;
            float* __restrict bi = zi + s + h;
            for (int j = 0; j < h; ++j)
            {
                const float xr = br[j] * wr[j] - bi[j] * wi[j];
                const float xi = br[j] * wi[j] + bi[j] * wr[j];
                const float pr = ar[j], pi = ai[j];
                ar[j] = pr + xr;
                ai[j] = pi + xi;
                br[j] = pr - xr;
                bi[j] = pi - xi;
            }
        }
    }

    // Pull the spectra of the even and the odd samples apart and join them into the real
    // signal's spectrum: X_k = E_k + e^(-2 pi i k / n) O_k.
    for (int k = 0; k <= half; ++k)
    {
        // a and b index Z_k and Z_(half-k), with k = half wrapped to 0 because the half-size
        // spectrum repeats every half bins. At k = 0, bin 0 gets Re Z_0 + Im Z_0 and bin half gets
        // their difference, both with zero imaginary part.
        const int a = k == half ? 0 : k, b = k == 0 ? 0 : half - k;
        // E_k = (Z_k + conj Z_(half-k)) / 2 and O_k = (Z_k - conj Z_(half-k)) / 2i, written out in
        // real and imaginary parts.
        const float evenRe = 0.5f * (zr[a] + zr[b]), evenIm = 0.5f * (zi[a] - zi[b]);
        const float oddRe = 0.5f * (zi[a] + zi[b]), oddIm = -0.5f * (zr[a] - zr[b]);
        const float wr = splitRe[(size_t) k], wi = splitIm[(size_t) k];
        out[2 * k] = evenRe + wr * oddRe - wi * oddIm;
        out[2 * k + 1] = evenIm + wr * oddIm + wi * oddRe;
    }
}
