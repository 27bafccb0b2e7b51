#pragma once

#include "modules/dynamics/FastDecibels.h"
#include "modules/dynamics/Lanes.h"

#include <algorithm>
#include <cmath>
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
        float l[Lanes::width] = { inL }, r[Lanes::width] = { inR }, zl[Lanes::width], zr[Lanes::width], g[Lanes::width];
        limitRun (l, r, stereo, b, zl, zr, g, 1);
        outL = zl[0];
        outR = zr[0];
        return g[0];
    }

    // A run of n <= maxRun samples through the limiter: z = the input delayed by N - 1 samples
    // times the gain g (all arrays padded to whole vectors). inR is read, and outR written, in
    // mono too (a mono caller passes silence). Returns false when the gain stayed exactly 1
    // throughout (nothing above the ceiling in the window, the gain fully recovered): then
    // gain[] holds ones and the output is the delayed input.
    bool limitRun (const float* inL, const float* inR, bool stereo, const Block& b,
                   float* outL, float* outR, float* gain, int n) noexcept
    {
        using namespace Lanes;
        const int h = length - 1;  // history kept in front of the run
        float* want = wanted.data();
        float* histL = lineL.data();
        float* histR = lineR.data();
        std::memcpy (histL + h, inL, sizeof (float) * (size_t) n);
        std::memcpy (histR + h, inR, sizeof (float) * (size_t) n);

        // The gain each sample asks for (1 unless its peak is above the ceiling).
        const F4 ceiling = splat (b.ceiling);
        for (int v = 0; v < vectorsFor (n); ++v)
        {
            const F4 l = abs (load (inL + v * width));
            const F4 peak = stereo ? max (l, abs (load (inR + v * width))) : l;
            store (want + h + v * width, select (peak > ceiling, ceiling / max (peak, splat (1.0e-9f)), splat (1.0f)));
        }
        for (int i = h + n; i < h + vectorsFor (n) * width; ++i)
            want[i] = 1.0f;  // padding lanes never enter a window that counts

        I4 anyOver = I4 {};
        if (below == 0.0f && belowUnity == 0)
            for (int v = 0; v < vectorsFor (h + n); ++v)
                anyOver |= load (want + v * width) < 1.0f;
        const bool quiet = below == 0.0f && belowUnity == 0 && ! anyTrue (anyOver);
        if (quiet)
        {
            // Every wanted gain of the window is 1 and the gain has recovered: each step keeps
            // the hold at 1, the smoother full of ones and its sum at N.
            std::memcpy (outL, histL, sizeof (float) * (size_t) n);
            std::memcpy (outR, histR, sizeof (float) * (size_t) n);
            std::fill (gain, gain + vectorsFor (n) * width, 1.0f);
            smoothWrite = (smoothWrite + n) % length;
            hold = 1.0f;
        }
        else
        {
            // Smallest wanted gain of the last N samples: minima over windows of 1, 2, 4, ...
            // samples, doubling up to the largest power of two within N, then two such windows
            // that overlap to cover exactly N. No recursion, four lanes at a time; the history
            // in front of the run holds the last N - 1 wanted gains.
            const float* src = want;
            float* dst = minA.data();
            float* spare = minB.data();
            int span = 1, count = h + n;
            while (2 * span <= length)
            {
                count -= span;
                for (int v = 0; v < vectorsFor (count); ++v)
                    store (dst + v * width, min (load (src + v * width), load (src + v * width + span)));
                src = dst;
                std::swap (dst, spare);
                span *= 2;
            }
            float* windowMin = dst;
            const int offset = length - span;
            for (int v = 0; v < vectorsFor (n); ++v)
                store (windowMin + v * width, min (load (src + v * width), load (src + v * width + offset)));

            // Falls at once, recovers with the release time. The recovery is kept as the distance
            // below unity (g r + 1 - r = 1 - (1 - g) r): near unity a float gain moving by (1 - g)(1 - r)
            // per sample would stall up to a hundredth of a dB short of 1 and never come back to
            // bit-transparent; the distance decays all the way and settles on 0 once the gain
            // rounds to exactly 1.
            //
            // The boxcar over the look-ahead turns the drop into a ramp that is complete by the
            // time the peak leaves the delay line.
            float* ring = smoother.data();
            for (int i = 0; i < n; ++i)
            {
                const float wMin = windowMin[i];
                below = std::max (below * b.release, 1.0f - wMin);
                if (below < 2.9e-8f)
                    below = 0.0f;
                hold = std::min (1.0f - below, wMin);

                const float leaving = ring[smoothWrite];
                sum += (double) hold - (double) leaving;
                belowUnity += (hold < 1.0f ? 1 : 0) - (leaving < 1.0f ? 1 : 0);
                if (belowUnity == 0)
                    sum = (double) length;  // a window of unity gains is exactly unity, whatever rounding went before
                ring[smoothWrite] = hold;
                smoothWrite = smoothWrite + 1 == length ? 0 : smoothWrite + 1;
                gain[i] = std::clamp ((float) (sum / (double) length), 0.0f, 1.0f);
            }
            for (int i = n; i < vectorsFor (n) * width; ++i)
                gain[i] = 1.0f;
            for (int v = 0; v < vectorsFor (n); ++v)
            {
                const F4 g = load (gain + v * width);
                store (outL + v * width, load (histL + v * width) * g);
                store (outR + v * width, load (histR + v * width) * g);
            }
        }

        // Keep the last N - 1 wanted gains and inputs for the next run.
        std::memmove (want, want + n, sizeof (float) * (size_t) h);
        std::memmove (histL, histL + n, sizeof (float) * (size_t) h);
        std::memmove (histR, histR + n, sizeof (float) * (size_t) h);
        return ! quiet;
    }

    float holdGain() const noexcept { return hold; }

    // tanh for x > 0 as 1 - 2 / (e^2x + 1): the same curve to float precision, without the
    // library call on every clipped sample.
    static float tanhPositive (float x) noexcept
    {
        return 1.0f - 2.0f / (FastDecibels::exp2 (x * 2.88539008177792681f) + 1.0f);
    }

private:
    int length = 96;      // look-ahead N

    // The last N - 1 wanted gains, then the run's (N - 1 + maxRun, padded to whole vectors), and
    // two work arrays of the same size for the window minimum.
    std::vector<float> wanted, minA, minB;

    float hold = 1.0f;   // gain before smoothing
    float below = 0.0f;  // 1 - hold while recovering

    std::vector<float> smoother;  // N gains
    int smoothWrite = 0;
    double sum = 96.0;
    int belowUnity = 0;  // entries of the window under 1

    // Look-ahead delay: the last N - 1 inputs, then the run's (same size as `wanted`).
    std::vector<float> lineL, lineR;
};
} // namespace Press
