#pragma once

#include "modules/dynamics/FastDecibels.h"
#include "modules/dynamics/Lanes.h"

#include <algorithm>
#include <cmath>

namespace Press
{
// The Drum, Glue and Vocal compressor: one linked mean-square detector, a soft-knee curve in dB
// and a reduction that attacks and releases in dB, either in one stage or split into a fast and a
// slow half so short peaks let go quickly while long compression recovers gently.
class SingleBandCompressor
{
public:
    // Everything the per-sample work needs, fixed for one block.
    struct Settings
    {
        float threshold = 0.0f;  // dB
        float ratio = 4.0f;
        float knee = 10.0f;      // dB, full width
        float attack = 0.0f;     // one-pole coefficients
        float release = 0.0f;
        float fastRelease = 0.0f;
        float slowRelease = 0.0f;
        float detector = 0.0f;
        bool autoRelease = false;
    };

    // Gain reduction in dB (positive) that the curve asks for at `over` dB above the threshold.
    static float staticCurve (float over, float ratio, float knee) noexcept
    {
        const float slope = curveSlope (ratio);
        if (knee > 0.0f && over > -0.5f * knee && over < 0.5f * knee)
        {
            const float x = over + 0.5f * knee;
            return slope * x * x / (2.0f * knee);
        }
        return over > 0.0f ? slope * over : 0.0f;
    }

    static float curveSlope (float ratio) noexcept { return 1.0f - 1.0f / std::max (ratio, 1.0f); }

    // staticCurve on four levels at once (slope from curveSlope).
    static Lanes::F4 curve (Lanes::F4 over, float slope, float knee) noexcept
    {
        using namespace Lanes;
        const F4 outside = select (over > 0.0f, slope * over, splat (0.0f));
        if (! (knee > 0.0f))
            return outside;
        const F4 x = over + 0.5f * knee;
        const F4 inside = slope * x * x / (2.0f * knee);
        return select ((over > -0.5f * knee) & (over < 0.5f * knee), inside, outside);
    }

    void reset() noexcept { envelope = reduction = fast = slow = 0.0f; }

    // Longest run that processRun takes.
    static constexpr int maxRun = 256;

    // A run of n <= maxRun samples. power[i] is the detector input (the mean of the channels'
    // squares); gain[i] receives the linear gain that both channels get and reductionDb[i] the
    // reduction after that sample. Returns false, leaving gain[] alone, when every gain of the
    // run is exactly 1 (a compressor at rest on material below its curve): the caller can then
    // skip the multiplication, which would not change a bit.
    //
    // The detector and the reduction are recursions and run sample by sample; the level, the
    // curve and the gain have none and run four samples at a time.
    bool processRun (const float* power, float* gain, float* reductionDb, int n, const Settings& s) noexcept
    {
        using namespace Lanes;
        alignas (16) float env[maxRun + width], wanted[maxRun + width];

        const float d = s.detector, oneMinusD = 1.0f - s.detector;
        float e = envelope;  // in a local, so the recursion never waits on memory
        for (int i = 0; i < n; ++i)
        {
            e = d * e + oneMinusD * power[i];
            env[i] = e;
        }
        envelope = e;
        for (int i = n; i < vectorsFor (n) * width; ++i)
            env[i] = 0.0f;

        // Floored at -100 dB (a mean square of 1e-10), which also keeps the log away from zero.
        const float slope = curveSlope (s.ratio);
        const F4 threshold = splat (s.threshold);
        I4 reducing = I4 {};
        for (int v = 0; v < vectorsFor (n); ++v)
        {
            const F4 ms = load (env + v * width);
            const F4 level = select (ms > 1.0e-10f, fromPower (ms), splat (-100.0f));
            const F4 w = curve (level - threshold, slope, s.knee);
            store (wanted + v * width, w);
            reducing |= w != 0.0f;
        }
        // Lanes past n were fed silence, which asks for nothing.

        if (reduction == 0.0f && fast == 0.0f && slow == 0.0f && ! anyTrue (reducing))
        {
            // At rest and asked for nothing: every step below keeps all three at exactly zero.
            std::fill (reductionDb, reductionDb + n, 0.0f);
            return false;
        }

        if (! s.autoRelease)
        {
            // Both candidates of each step are computed and the comparison picks one, which
            // keeps the comparison off the path from one sample's reduction to the next.
            float red = reduction;
            const float attack = s.attack, release = s.release;
            const float attackRest = 1.0f - attack, releaseRest = 1.0f - release;
            for (int i = 0; i < n; ++i)
            {
                const float w = wanted[i];
                const float rising = attack * red + attackRest * w;
                const float falling = release * red + releaseRest * w;
                red = red < w ? rising : falling;
                if (__builtin_expect (w == 0.0f && red < restDb, 0))
                    red = 0.0f;
                reductionDb[i] = red;
            }
            reduction = red;
            fast = slow = 0.5f * red;
        }
        else
        {
            // Both halves chase half of the wanted reduction with the same attack, so together
            // they attack exactly like one stage; only their releases differ.
            float f = fast, sl = slow;
            const float attack = s.attack, fastRelease = s.fastRelease, slowRelease = s.slowRelease;
            const float attackRest = 1.0f - attack, fastRest = 1.0f - fastRelease, slowRest = 1.0f - slowRelease;
            for (int i = 0; i < n; ++i)
            {
                const float half = 0.5f * wanted[i];
                const float attackHalf = attackRest * half;
                const float fastUp = attack * f + attackHalf;
                const float fastDown = fastRelease * f + fastRest * half;
                const float slowUp = attack * sl + attackHalf;
                const float slowDown = slowRelease * sl + slowRest * half;
                f = f < half ? fastUp : fastDown;
                sl = sl < half ? slowUp : slowDown;
                if (__builtin_expect (half == 0.0f && f + sl < restDb, 0))
                    f = sl = 0.0f;
                reductionDb[i] = f + sl;
            }
            fast = f;
            slow = sl;
            reduction = reductionDb[n - 1];
        }

        for (int i = n; i < vectorsFor (n) * width; ++i)
            reductionDb[i] = 0.0f;
        for (int v = 0; v < vectorsFor (n); ++v)
        {
            const F4 r = load (reductionDb + v * width);
            const F4 g = select (r == 0.0f, splat (1.0f), select (r < 100.0f, toGain (-r), splat (0.0f)));
            store (gain + v * width, g);
        }
        return true;
    }

    // Whether a run of n samples with these powers provably asks for no reduction at all from a
    // compressor at rest: the envelope is a weighted mean of its last value and the powers, so it
    // never rises above the largest of them, and that largest level sits under the curve's lower
    // edge by far more than the level approximation's error (about 1e-6 dB). Such a run leaves
    // the gain at exactly 1 and the reduction at 0; only the envelope moves, and the caller may
    // advance it wherever it likes, one step per sample in order (advanceEnvelope or
    // envelopeStep), as long as it does so before the next run.
    bool restsThrough (const float* power, int n, const Settings& s) const noexcept
    {
        using namespace Lanes;
        if (! (reduction == 0.0f && fast == 0.0f && slow == 0.0f))
            return false;
        const float slope = curveSlope (s.ratio);
        if (slope == 0.0f)
            return true;  // a 1:1 curve asks for nothing anywhere
        F4 peak = splat (envelope);
        for (int v = 0; v < vectorsFor (n); ++v)
            peak = max (peak, load (power + v * width));  // lanes past n hold silence
        const float top = horizontalMax (peak);
        if (! (top >= 0.0f && top < 3.0e38f))
            return false;
        const float level = top > 1.0e-10f ? FastDecibels::fromPower (top) : -100.0f;
        const float edge = s.knee > 0.0f ? -0.5f * s.knee : 0.0f;
        return level - s.threshold < edge - 1.0e-3f;
    }

    // The detector's recursion alone, for runs that restsThrough() cleared: the same steps, in the
    // same order, as processRun takes them.
    float envelopeValue() const noexcept { return envelope; }
    void setEnvelope (float e) noexcept { envelope = e; }
    static float envelopeStep (float e, float power, const Settings& s) noexcept
    {
        return s.detector * e + (1.0f - s.detector) * power;
    }

    float reductionDb() const noexcept { return reduction; }
    float fastStageDb() const noexcept { return fast; }
    float slowStageDb() const noexcept { return slow; }
    float meanSquare() const noexcept { return envelope; }

private:
    // Below this the gain already rounds to exactly 1, so a released compressor settles on
    // zero (and stays bit-transparent) instead of creeping towards it through denormals.
    static constexpr float restDb = 2.5e-7f;

    float envelope = 0.0f;   // mean square of the linked input
    float reduction = 0.0f;  // dB, positive = quieter
    float fast = 0.0f, slow = 0.0f;
};
} // namespace Press
