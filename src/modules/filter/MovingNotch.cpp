#include "modules/filter/MovingNotch.h"

#include "modules/common/OnePole.h"

#include <algorithm>
#include <emmintrin.h>
#include <cmath>

namespace Sweep
{
void MovingNotch::prepare (double sampleRate, int maxDelay)
{
    fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    std::size_t size = 8;
    while (size < (std::size_t) std::max (0, maxDelay) + 4)
        size <<= 1;
    inputHistory.assign (size, 0.0f);
    outputHistory.assign (size, 0.0f);
    mask = (std::uint32_t) size - 1;
    // The loop's 150 Hz high-pass keeps the feedback from piling up low end and DC.
    loopCoeff = Dsp::onePoleCoefficient (150.0, fs);
    reset();
}

void MovingNotch::reset() noexcept
{
    std::fill (inputHistory.begin(), inputHistory.end(), 0.0f);
    std::fill (outputHistory.begin(), outputHistory.end(), 0.0f);
    inputWrite = outputWrite = 0;
    s1 = s2 = loopLow = 0.0f;
}

double MovingNotch::delayFor (double fs, float combFreqHz, int bufferSize) noexcept
{
    const double d = fs / (2.0 * std::max (20.0, (double) combFreqHz));
    return std::clamp (d, 2.0, (double) bufferSize - 2.0);
}

MovingNotch::Coefficients MovingNotch::coefficientsFor (double fs, float combFreqHz, float notchQ, int bufferSize) noexcept
{
    Coefficients c;
    const double d = delayFor (fs, combFreqHz, bufferSize);
    c.delayInt = (int) d;
    c.delayFrac = (float) (d - (double) c.delayInt);

    const double hz = std::min (0.45 * fs, std::max (20.0, (double) combFreqHz));
    const double g = std::tan (3.141592653589793 * hz / fs);
    const double k = 1.0 / std::max (0.05, (double) notchQ);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    c.a1 = (float) a1;
    c.a2 = (float) (g * a1);
    c.a3 = (float) (g * g * a1);
    c.k = (float) k;
    return c;
}

void MovingNotch::processPair (MovingNotch& a, MovingNotch& b, const float* xa, const float* xb, float* ya, float* yb,
                               const Rows& rows, int n) noexcept
{
    // Everything the recursion touches lives in locals for the block, so the history writes can
    // never be taken for writes to the states.
    struct Lane
    {
        float* in;
        float* out;
        std::uint32_t mask, inW, outW;
        float s1, s2, low, coeff;
    };
    Lane l[2] = { { a.inputHistory.data(), a.outputHistory.data(), a.mask, a.inputWrite, a.outputWrite, a.s1, a.s2,
                    a.loopLow, a.loopCoeff },
                  { b.inputHistory.data(), b.outputHistory.data(), b.mask, b.inputWrite, b.outputWrite, b.s1, b.s2,
                    b.loopLow, b.loopCoeff } };
    const float* x[2] = { xa, xb };
    float* y[2] = { ya, yb };

    for (int i = 0; i < n; ++i)
    {
        const auto& c = rows.co[i & rows.coMask];
        const float feedback = rows.feedback[i & rows.feedbackMask];
        const float drive = rows.drive[i & rows.driveMask];
        const auto d = (std::uint32_t) c.delayInt;
        const float f = c.delayFrac;

        float fb[2], xi[2];
        for (int k = 0; k < 2; ++k)
        {
            auto& s = l[k];
            const float x0 = s.in[(s.inW - d) & s.mask];
            const float x1 = s.in[(s.inW - d - 1) & s.mask];
            xi[k] = x0 + f * (x1 - x0);
            s.in[s.inW] = x[k][i];
            s.inW = (s.inW + 1) & s.mask;

            const float y0 = s.out[(s.outW - d) & s.mask];
            const float y1 = s.out[(s.outW - d - 1) & s.mask];
            const float yi = y0 + f * (y1 - y0);
            s.low += s.coeff * (yi - s.low);
            fb[k] = yi - s.low;
        }
        if (drive > 1.0e-4f)
        {
            const float dg = 6.0f * drive + 0.02f;
            const __m128 g = _mm_set1_ps (dg);
            const __m128 v = _mm_div_ps (fastTanh4 (_mm_mul_ps (_mm_setr_ps (fb[0], fb[1], 0.0f, 0.0f), g)), g);
            fb[0] = _mm_cvtss_f32 (v);
            fb[1] = _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 0x55));
        }
        for (int k = 0; k < 2; ++k)
        {
            auto& s = l[k];
            const float v = (x[k][i] + 0.9f * xi[k]) * 0.5263158f + feedback * fb[k];
            s.out[s.outW] = v;
            s.outW = (s.outW + 1) & s.mask;

            const float u = v - s.s2;
            const float bb = c.a1 * s.s1 + c.a2 * u;
            const float lo = s.s2 + c.a2 * s.s1 + c.a3 * u;
            s.s1 = 2.0f * bb - s.s1;
            s.s2 = 2.0f * lo - s.s2;
            y[k][i] = v - c.k * bb;
        }
    }

    MovingNotch* m[2] = { &a, &b };
    for (int k = 0; k < 2; ++k)
    {
        m[k]->inputWrite = l[k].inW;
        m[k]->outputWrite = l[k].outW;
        m[k]->s1 = l[k].s1;
        m[k]->s2 = l[k].s2;
        m[k]->loopLow = l[k].low;
    }
}
} // namespace Sweep
