/*
 * Implements the comb notch's setup, its per-moment coefficients, and a block path that runs
 * process()'s arithmetic for channels a and b together. prepare must run first, since it sizes the
 * two power-of-two rings that every read masks into. coefficientsFor supplies the settings that
 * processPair's Rows point at. processPair takes a vector path when both notches' rings share a
 * mask and a write position, and otherwise a scalar path over copied state; both paths write the
 * advanced positions and states back to both notches.
 */
#include "modules/filter/MovingNotch.h"

#include "modules/common/OnePole.h"

#include <algorithm>
#include <emmintrin.h>
#include <cmath>

namespace Sweep
{
void MovingNotch::prepare (double sampleRate, int maxDelay)
{
    // A non-positive rate falls back to 48000, so the tangent and the one-pole coefficient stay
    // finite.
    fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    // The rings double from 8 until they hold maxDelay + 4 slots, so indices wrap with an AND:
    // maxDelay 1200 needs 1204 and gets 2048 (mask 2047), and a negative maxDelay counts as 0 and
    // leaves 8.
    std::size_t size = 8;
    while (size < (std::size_t) std::max (0, maxDelay) + 4)
        size <<= 1;
    inputHistory.assign (size, 0.0f);
    outputHistory.assign (size, 0.0f);
    mask = (std::uint32_t) size - 1;
    // The loop's 150 Hz high-pass keeps the feedback from piling up low end and DC.
    loopCoeff = Dsp::onePoleCoefficient (150.0, fs);
    // reset also sets both write positions to 0, which lets processPair take its vector path from
    // the first block.
    reset();
}

void MovingNotch::reset() noexcept
{
    std::fill (inputHistory.begin(), inputHistory.end(), 0.0f);
    std::fill (outputHistory.begin(), outputHistory.end(), 0.0f);
    inputWrite = outputWrite = 0;
    s1 = s2 = loopLow = 0.0f;
}

MovingNotch::Coefficients MovingNotch::coefficientsFor (double fs, float combFreqHz, float notchQ, int bufferSize) noexcept
{
    Coefficients c;
    // delayFor keeps d within 2..bufferSize − 2, so neither tap at d or d + 1 lands on the slot
    // being written. Example: 700 Hz at 48 kHz gives d = 34.2857, so delayInt is 34 and delayFrac
    // is 0.2857.
    const double d = delayFor (fs, combFreqHz, bufferSize);
    c.delayInt = (int) d;
    c.delayFrac = (float) (d - (double) c.delayInt);

    // The notch frequency is held within 20 Hz..0.45·fs so the tangent stays finite. Q is floored
    // at 0.05, so k never exceeds 20.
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

namespace
{
// processPair with the two channels in the low two lanes of one vector: each lane does process()'s
// arithmetic in process()'s order. Both rings must stand at the same write position (they always
// do: they are cleared together and advance one place per sample).
template <bool Held>
void runSideBySide (float* inA, float* inB, float* outA, float* outB, std::uint32_t mask, std::uint32_t& write,
                    __m128& low, __m128 coeff, __m128& s1, __m128& s2, const float* xa, const float* xb, float* ya,
                    float* yb, const MovingNotch::Rows& rows, int n) noexcept
{
    const __m128 nine = _mm_set1_ps (0.9f), half = _mm_set1_ps (0.5263158f), two = _mm_set1_ps (2.0f);
    // pairAt puts channel a's value in lane 0 and b's in lane 1, with lanes 2 and 3 zero. store
    // writes lane 0 to p and lane 1 to q.
    auto pairAt = [] (const float* p, const float* q, std::uint32_t i)
    { return _mm_unpacklo_ps (_mm_load_ss (p + i), _mm_load_ss (q + i)); };
    auto store = [] (float* p, float* q, std::uint32_t i, __m128 v)
    {
        _mm_store_ss (p + i, v);
        _mm_store_ss (q + i, _mm_shuffle_ps (v, v, 0x55));
    };

    // With Held, every setting comes from row 0, broadcast once before the loop instead of once
    // per sample.
    const auto& c0 = rows.co[0];
    const __m128 heldA1 = _mm_set1_ps (c0.a1), heldA2 = _mm_set1_ps (c0.a2), heldA3 = _mm_set1_ps (c0.a3),
                 heldK = _mm_set1_ps (c0.k), heldF = _mm_set1_ps (c0.delayFrac), heldFb = _mm_set1_ps (rows.feedback[0]);
    const float heldDrive = rows.drive[0];
    std::uint32_t w = write;
    for (int i = 0; i < n; ++i)
    {
        const auto& c = rows.co[Held ? 0 : (i & rows.coMask)];
        const auto d = (std::uint32_t) c.delayInt;
        const __m128 f = Held ? heldF : _mm_set1_ps (c.delayFrac);
        const float drive = Held ? heldDrive : rows.drive[i & rows.driveMask];

        // Both taps are read at the old w before the new sample is written there, matching
        // process(), which reads before it writes.
        const std::uint32_t r0 = (w - d) & mask, r1 = (w - d - 1) & mask;
        const __m128 x0 = pairAt (inA, inB, r0), x1 = pairAt (inA, inB, r1);
        const __m128 xi = _mm_add_ps (x0, _mm_mul_ps (f, _mm_sub_ps (x1, x0)));
        inA[w] = xa[i];
        inB[w] = xb[i];
        const __m128 y0 = pairAt (outA, outB, r0), y1 = pairAt (outA, outB, r1);
        const __m128 yi = _mm_add_ps (y0, _mm_mul_ps (f, _mm_sub_ps (y1, y0)));
        low = _mm_add_ps (low, _mm_mul_ps (coeff, _mm_sub_ps (yi, low)));
        __m128 fb = _mm_sub_ps (yi, low);
        // g scales the feedback into the tanh and divides it back out; drive 0.5 gives g = 3.02.
        // At drive 1.0e-4 or below, the loop stays linear.
        if (drive > 1.0e-4f)
        {
            const __m128 g = _mm_set1_ps (6.0f * drive + 0.02f);
            fb = _mm_div_ps (fastTanh4 (_mm_mul_ps (fb, g)), g);
        }
        const __m128 feedback = Held ? heldFb : _mm_set1_ps (rows.feedback[i & rows.feedbackMask]);
        const __m128 x = pairAt (xa, xb, (std::uint32_t) i);
        const __m128 v = _mm_add_ps (_mm_mul_ps (_mm_add_ps (x, _mm_mul_ps (nine, xi)), half), _mm_mul_ps (feedback, fb));
        // v goes into the output ring at the old w, after that ring's taps were read. w then
        // advances once for both rings.
        store (outA, outB, w, v);
        w = (w + 1) & mask;

        const __m128 a1 = Held ? heldA1 : _mm_set1_ps (c.a1), a2 = Held ? heldA2 : _mm_set1_ps (c.a2);
        const __m128 a3 = Held ? heldA3 : _mm_set1_ps (c.a3), k = Held ? heldK : _mm_set1_ps (c.k);
        // Trapezoidal state-variable step: bb is the band-pass value and lo the low-pass one, and
        // v − k·bb removes the band, leaving the notch.
        const __m128 u = _mm_sub_ps (v, s2);
        const __m128 bb = _mm_add_ps (_mm_mul_ps (a1, s1), _mm_mul_ps (a2, u));
        const __m128 lo = _mm_add_ps (_mm_add_ps (s2, _mm_mul_ps (a2, s1)), _mm_mul_ps (a3, u));
        s1 = _mm_sub_ps (_mm_mul_ps (two, bb), s1);
        s2 = _mm_sub_ps (_mm_mul_ps (two, lo), s2);
        store (ya, yb, (std::uint32_t) i, _mm_sub_ps (v, _mm_mul_ps (k, bb)));
    }
    write = w;
}
} // namespace

void MovingNotch::processPair (MovingNotch& a, MovingNotch& b, const float* xa, const float* xb, float* ya, float* yb,
                               const Rows& rows, int n) noexcept
{
    // The vector path needs one mask and four equal write positions, because runSideBySide
    // advances a single w for all four rings.
    if (a.mask == b.mask && a.inputWrite == a.outputWrite && b.inputWrite == a.inputWrite && b.outputWrite == a.inputWrite)
    {
        // Lane 0 carries a's state and lane 1 b's; lanes 2 and 3 start at zero and stay there.
        __m128 low = _mm_setr_ps (a.loopLow, b.loopLow, 0.0f, 0.0f), s1 = _mm_setr_ps (a.s1, b.s1, 0.0f, 0.0f),
               s2 = _mm_setr_ps (a.s2, b.s2, 0.0f, 0.0f);
        const __m128 coeff = _mm_setr_ps (a.loopCoeff, b.loopCoeff, 0.0f, 0.0f);
        std::uint32_t w = a.inputWrite;
        // held means every row mask is 0, i.e. one setting for the whole block.
        const bool held = rows.coMask == 0 && rows.feedbackMask == 0 && rows.driveMask == 0;
        (held ? runSideBySide<true> : runSideBySide<false>) (a.inputHistory.data(), b.inputHistory.data(),
                                                             a.outputHistory.data(), b.outputHistory.data(), a.mask, w,
                                                             low, coeff, s1, s2, xa, xb, ya, yb, rows, n);
        alignas (16) float lanes[3][4];
        _mm_store_ps (lanes[0], low);
        _mm_store_ps (lanes[1], s1);
        _mm_store_ps (lanes[2], s2);
        a.inputWrite = a.outputWrite = b.inputWrite = b.outputWrite = w;
        a.loopLow = lanes[0][0];
        b.loopLow = lanes[0][1];
        a.s1 = lanes[1][0];
        b.s1 = lanes[1][1];
        a.s2 = lanes[2][0];
        b.s2 = lanes[2][1];
        return;
    }

    // Everything the recursion touches lives in locals for the block, so the history writes can
    // never be taken for writes to the states.
    struct Lane
    {
        float* in;
        float* out;
        std::uint32_t mask, inW, outW;
        float s1, s2, low, coeff;
    };
    // Each channel keeps its own mask and positions here, so this path also handles rings of
    // different sizes or offsets.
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
        // This first pass gathers both channels' high-passed feedback, so the two saturations can
        // share one vector call below.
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
            // fb[0] and fb[1] sit in lanes 0 and 1; the shuffle brings lane 1 down so b's result
            // can be read.
            const __m128 v = _mm_div_ps (fastTanh4 (_mm_mul_ps (_mm_setr_ps (fb[0], fb[1], 0.0f, 0.0f), g)), g);
            fb[0] = _mm_cvtss_f32 (v);
            fb[1] = _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 0x55));
        }
        for (int k = 0; k < 2; ++k)
        {
            auto& s = l[k];
            // Same mix and notch step as process(), with sample i's settings for both channels.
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
