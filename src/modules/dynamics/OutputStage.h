#pragma once

#include "modules/dynamics/FastDecibels.h"
#include "modules/dynamics/HistoryLine.h"
#include "modules/dynamics/Lanes.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <vector>

namespace Press
{
// The stage that holds the module's output under the ceiling: a look-ahead peak limiter (which
// delays the audio by its look-ahead) or a soft clipper (no delay, no memory).
class OutputStage
{
public:
    enum Kind { limiterStage = 0, clipperStage = 1 };

    // Per-block constants shared by both kinds.
    struct Block
    {
        float ceiling = 1.0f;    // linear
        float linear = 0.65f;    // clipper: below this the signal passes untouched
        float softWidth = 0.35f; // clipper: the range over which the curve bends into the ceiling
        float release = 0.0f;    // limiter: one-pole recovery coefficient
    };

    static Block makeBlock (float ceilingDb, float softness, float releaseCoefficient) noexcept
    {
        Block b;
        b.ceiling = ceilingDb > -100.0f ? std::pow (10.0f, ceilingDb / 20.0f) : 0.0f;
        const float soft = std::clamp (softness, 0.0f, 1.0f);
        b.linear = (1.0f - soft) * b.ceiling;
        b.softWidth = soft * b.ceiling;
        b.release = releaseCoefficient;
        return b;
    }

    // Look-ahead of 2 ms, at least 2 samples (96 at 48 kHz, and at a rate that is not a
    // positive number). The processor reports its latency from this, through DynamicsDsp.
    static int lookaheadFor (double sampleRate) noexcept
    {
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return 96;
        return (int) std::max (std::lround (sampleRate * 2.0 * 0.001), 2L);
    }

    void prepare (double sampleRate);
    void reset() noexcept;

    int lookahead() const noexcept { return length; }

    // The clipper's curve for one sample: linear up to `linear`, then a tanh bend that never
    // passes the ceiling. Softness 0 is a plain hard clip.
    static float clip (float v, const Block& b) noexcept
    {
        const float a = std::abs (v);
        if (a <= b.linear)
            return v;
        const float out = b.softWidth <= 1.0e-6f ? std::min (a, b.ceiling)
                                                 : b.linear + b.softWidth * tanhPositive ((a - b.linear) / b.softWidth);
        return v < 0.0f ? -out : out;
    }

    // The clipper on a run of n samples (arrays padded to whole vectors; outR and the right
    // input are ignored in mono). stageGr[i] receives the sample's reduction in dB: the peak
    // ratio of input to output where the curve bent the peak, else 0. Returns whether the curve
    // bent any peak.
    static bool clipRun (const float* inL, const float* inR, bool stereo, const Block& b,
                         float* outL, float* outR, float* stageGr, int n) noexcept
    {
        using namespace Lanes;
        I4 active = I4 {};
        for (int v = 0; v < vectorsFor (n); ++v)
        {
            const F4 yl = load (inL + v * width);
            const F4 zl = clipLanes (yl, b);
            store (outL + v * width, zl);
            F4 peakIn = abs (yl), peakOut = abs (zl);
            if (stereo)
            {
                const F4 yr = load (inR + v * width);
                const F4 zr = clipLanes (yr, b);
                store (outR + v * width, zr);
                peakIn = max (peakIn, abs (yr));
                peakOut = max (peakOut, abs (zr));
            }
            const I4 bent = peakOut + 1.0e-5f < peakIn;
            const F4 gr = max (fromAmplitude (peakIn / max (peakOut, splat (1.0e-7f))), splat (-100.0f));
            store (stageGr + v * width, select (bent, gr, splat (0.0f)));
            active |= bent & (I4 { 0, 1, 2, 3 } + v * width < n);  // lanes past n do not count
        }
        return anyTrue (active);
    }

    // clip() on four samples.
    static Lanes::F4 clipLanes (Lanes::F4 v, const Block& b) noexcept
    {
        using namespace Lanes;
        const F4 a = abs (v);
        F4 out;
        if (b.softWidth <= 1.0e-6f)
            out = min (a, splat (b.ceiling));
        else
        {
            const F4 t = 1.0f - 2.0f / (exp2 ((a - b.linear) / b.softWidth * 2.88539008177792681f) + 1.0f);
            out = b.linear + b.softWidth * t;
        }
        return select (a <= b.linear, v, select (v < 0.0f, -out, out));
    }

    // Longest run that limitRun takes.
    static constexpr int maxRun = 256;

    // One limiter sample (both channels linked); returns the gain applied to the delayed audio.
    float limit (float inL, float inR, bool stereo, const Block& b, float& outL, float& outR) noexcept
    {
        limiterInput (0)[0] = inL;
        limiterInput (1)[0] = inR;
        float zl[Lanes::width], zr[Lanes::width], g[Lanes::width];
        const auto r = limitRun (stereo, b, zl, zr, g, 1);
        outL = r.left[0];
        outR = r.right[0];
        finishRun (1);
        return g[0];
    }

    // Where the next run's input goes, for channel 0 or 1: up to maxRun samples, and the lanes
    // up to the next whole vector may be written too. In mono the right input is ignored for the
    // peaks but still delayed (a mono caller writes silence there).
    float* limiterInput (int channel) noexcept { return (channel == 0 ? lineL : lineR).run(); }

    struct Output
    {
        bool working;       // false: the gain stayed exactly 1 throughout
        const float* left;  // the limited (or, when not working, just delayed) audio
        const float* right;
    };

    // A run of n <= maxRun samples, already written at limiterInput(), through the limiter: the
    // input delayed by N - 1 samples times the gain. gain[] receives the gain of every sample
    // (padded to whole vectors). Where the gain works the output goes into outL/outR; where it
    // provably stays at exactly 1 (nothing above the ceiling in the window and the gain fully
    // recovered) the output is the delayed input itself, read straight from the delay line.
    //
    // `side` (called once per sample, in order, as side(i)) lets the caller run a recursion of its
    // own that does not depend on this one inside the limiter's sample loop, where the processor
    // overlaps the two chains instead of waiting on each in turn.
    Output limitRun (bool stereo, const Block& b, float* outL, float* outR, float* gain, int n) noexcept
    {
        return limitRun (stereo, b, outL, outR, gain, n, [] (int) {});
    }

    template <typename Side>
    Output limitRun (bool stereo, const Block& b, float* outL, float* outR, float* gain, int n, Side&& side) noexcept
    {
        using namespace Lanes;
        const int h = length - 1;  // history kept in front of the run
        const float* inL = lineL.run();
        const float* inR = lineR.run();
        const float* delayedL = inL - h;
        const float* delayedR = inR - h;
        float* want = wantedLine.run();

        // The gain each sample asks for (1 unless its peak is above the ceiling).
        const F4 ceiling = splat (b.ceiling);
        I4 over = I4 {};
        for (int v = 0; v < vectorsFor (n); ++v)
        {
            const F4 l = abs (load (inL + v * width));
            const F4 peak = stereo ? max (l, abs (load (inR + v * width))) : l;
            const F4 w = select (peak > ceiling, ceiling / max (peak, splat (1.0e-9f)), splat (1.0f));
            store (want + v * width, w);
            over |= (w < 1.0f) & (I4 { 0, 1, 2, 3 } + v * width < n);
        }
        for (int i = n; i < vectorsFor (n) * width; ++i)
            want[i] = 1.0f;  // padding lanes never enter a window that counts

        // Quiet: no wanted gain below 1 in this run nor in the N - 1 samples before it, and the
        // gain fully recovered. Then every step keeps the hold at 1, the smoother full of ones
        // and its sum at N.
        const bool overNow = anyTrue (over);
        const bool quiet = ! overNow && samplesSinceOver >= h && below == 0.0f && unityRun >= length;
        if (overNow)
        {
            int last = n - 1;
            while (! (want[last] < 1.0f))
                --last;
            samplesSinceOver = n - 1 - last;
        }
        else
            samplesSinceOver = std::min (samplesSinceOver + n, length);

        Output result { ! quiet, delayedL, delayedR };
        float* holds = holdLine.run();
        if (quiet)
        {
            for (int i = 0; i < n; ++i)
                side (i);
            std::fill (gain, gain + vectorsFor (n) * width, 1.0f);
            std::fill (holds, holds + n, 1.0f);
            holdLine.advance (n);
            hold = 1.0f;
        }
        else
        {
            // Smallest wanted gain of the last N samples: minima over windows of 1, 2, 4, ...
            // samples, doubling up to the largest power of two within N, then two such windows
            // that overlap to cover exactly N. No recursion, four lanes at a time; the wanted
            // gains of the N - 1 samples before the run lie in front of it.
            const float* src = want - h;
            float* dst = minA.data();
            float* spare = minB.data();
            int span = 1, count = h + n;
            while (2 * span <= length)
            {
                count -= span;
                minPass (src, dst, count, span);
                src = dst;
                std::swap (dst, spare);
                span *= 2;
            }
            const float* windowMin = dst;
            minPass (src, dst, n, length - span);

            // Falls at once, recovers with the release time. The recovery is kept as the distance
            // below unity (g r + 1 - r = 1 - (1 - g) r): near unity a float gain moving by (1 - g)(1 - r)
            // per sample would stall up to a hundredth of a dB short of 1 and never come back to
            // bit-transparent; the distance decays all the way and settles on 0 once the gain
            // rounds to exactly 1.
            //
            // The boxcar over the look-ahead turns the drop into a ramp that is complete by the
            // time the peak leaves the delay line: a running sum in double of the holds entering
            // and leaving the window (the last N holds lie in front of the run).
            //
            // Only the two recursions stay in this loop, their state in registers; the restart of
            // the sum and the gain it gives are worked out after it.
            float bl = below;
            double sm = sum;
            const float release = b.release;
            double* sums = sumRun.data();
            for (int i = 0; i < n; ++i)
            {
                side (i);
                const float wMin = windowMin[i];
                bl = std::max (bl * release, 1.0f - wMin);
                if (bl < 2.9e-8f)
                    bl = 0.0f;
                const float hd = std::min (1.0f - bl, wMin);
                holds[i] = hd;
                sm += (double) hd - (double) holds[i - length];
                sums[i] = sm;
            }
            below = bl;
            hold = holds[n - 1];

            // A window of unity holds is exactly unity, whatever rounding went before: where the
            // last N holds are all 1 the sum starts again from exactly N. That happens only at the
            // end of a recovery; from the first such sample on the sum is taken again one step at
            // a time.
            const int restart = firstFullWindow (holds, n);
            const double n1 = (double) length;
            if (restart >= 0)
            {
                sm = n1;
                sums[restart] = sm;
                for (int i = restart + 1; i < n; ++i)
                {
                    sm += (double) holds[i] - (double) holds[i - length];
                    unityRun = holds[i] < 1.0f ? 0 : std::min (unityRun + 1, length);
                    if (unityRun >= length)
                        sm = n1;
                    sums[i] = sm;
                }
            }
            sum = sm;
            holdLine.advance (n);

            // The mean as a product with 1 / N: within one rounding step of the quotient in
            // double precision, so the float gain it rounds to is the quotient's but for one case
            // in some 10^8 (then one float step apart). A window of unity gains still gives
            // exactly 1: N (1 / N) rounds to 1 within a double step, which the float rounds away.
            meanOfSums (sums, 1.0 / n1, gain, n);
            for (int i = n; i < vectorsFor (n) * width; ++i)
                gain[i] = 1.0f;
            for (int v = 0; v < vectorsFor (n); ++v)
            {
                const F4 g = load (gain + v * width);
                store (outL + v * width, load (delayedL + v * width) * g);
                store (outR + v * width, load (delayedR + v * width) * g);
            }
            result.left = outL;
            result.right = outR;
        }
        return result;
    }

    // Call after the run's output has been used: the next run follows it in the delay line.
    void finishRun (int n) noexcept
    {
        wantedLine.advance (n);
        lineL.advance (n);
        lineR.advance (n);
    }

    float holdGain() const noexcept { return hold; }

    // tanh for x > 0 as 1 - 2 / (e^2x + 1): the same curve to float precision, without the
    // library call on every clipped sample.
    static float tanhPositive (float x) noexcept
    {
        return 1.0f - 2.0f / (FastDecibels::exp2 (x * 2.88539008177792681f) + 1.0f);
    }

private:
    // dst[i] = min (src[i], src[i + span]) for i < count, two vectors a step (the work arrays and
    // lines are padded for the up to seven values past count that this also writes).
    static void minPass (const float* src, float* dst, int count, int span) noexcept
    {
        using namespace Lanes;
        for (int i = 0; i < count; i += 2 * width)
        {
            const F4 a = min (load (src + i), load (src + i + span));
            const F4 c = min (load (src + i + width), load (src + i + width + span));
            store (dst + i, a);
            store (dst + i + width, c);
        }
    }

    // The first sample of the run (holds[0..n)) at which the last N holds are all 1, or -1; keeps
    // unityRun (trailing holds of 1, at most N) up to date through the run or up to that sample.
    // Four holds at a time while no lane of the vector can complete a window.
    int firstFullWindow (const float* holds, int n) noexcept
    {
        using namespace Lanes;
        int i = 0;
        for (; i + width <= n; i += width)
        {
            const int below1 = movemask (load (holds + i) < 1.0f);
            if (below1 == 0xf)  // while the limiter works
            {
                unityRun = 0;
                continue;
            }
            if (below1 == 0)
            {
                if (unityRun + width < length)
                {
                    unityRun += width;
                    continue;
                }
            }
            else
            {
                const int first = __builtin_ctz ((unsigned) below1);
                const int after = width - 1 - (31 - __builtin_clz ((unsigned) below1));
                if (unityRun + first < length && after < length)
                {
                    unityRun = after;
                    continue;
                }
            }
            for (int k = i; k < i + width; ++k)
            {
                unityRun = holds[k] < 1.0f ? 0 : std::min (unityRun + 1, length);
                if (unityRun >= length)
                    return k;
            }
        }
        for (; i < n; ++i)
        {
            unityRun = holds[i] < 1.0f ? 0 : std::min (unityRun + 1, length);
            if (unityRun >= length)
                return i;
        }
        return -1;
    }

    // gain[i] = clamp ((float) (sums[i] * scale), 0, 1), the conversion two lanes at a time.
    static void meanOfSums (const double* sums, double scale, float* gain, int n) noexcept
    {
        using namespace Lanes;
#if defined(__SSE2__)
        const __m128d s = _mm_set1_pd (scale);
        for (int i = 0; i < n; i += width)
        {
            const __m128 lo = _mm_cvtpd_ps (_mm_mul_pd (_mm_loadu_pd (sums + i), s));
            const __m128 hi = _mm_cvtpd_ps (_mm_mul_pd (_mm_loadu_pd (sums + i + 2), s));
            store (gain + i, min (max ((F4) _mm_movelh_ps (lo, hi), splat (0.0f)), splat (1.0f)));
        }
#else
        for (int i = 0; i < n; ++i)
            gain[i] = std::clamp ((float) (sums[i] * scale), 0.0f, 1.0f);
#endif
    }

    int length = 96;      // look-ahead N

    // The wanted gains (a history of N - 1 before the run) and two work arrays for the window
    // minimum; samples since the last wanted gain below 1 (at most N).
    HistoryLine wantedLine;
    std::vector<float> minA, minB;
    int samplesSinceOver = 96;

    float hold = 1.0f;   // gain before smoothing
    float below = 0.0f;  // 1 - hold while recovering

    // The smoother: the holds (a history of N before the run), their running sum, the sums of
    // one run, and how many of the latest holds are exactly 1 (at most N).
    HistoryLine holdLine;
    std::vector<double> sumRun;
    double sum = 96.0;
    int unityRun = 96;

    // Look-ahead delay lines, N - 1 samples of history.
    HistoryLine lineL, lineR;
};
} // namespace Press
