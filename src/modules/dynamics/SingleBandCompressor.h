#pragma once

#include "modules/dynamics/FastDecibels.h"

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
        const float slope = 1.0f - 1.0f / std::max (ratio, 1.0f);
        if (knee > 0.0f && over > -0.5f * knee && over < 0.5f * knee)
        {
            const float x = over + 0.5f * knee;
            return slope * x * x / (2.0f * knee);
        }
        return over > 0.0f ? slope * over : 0.0f;
    }

    void reset() noexcept { envelope = reduction = fast = slow = 0.0f; }

    // One sample: `power` is the detector input (the mean of the channels' squares), the result
    // the linear gain that both channels get.
    float process (float power, const Settings& s) noexcept
    {
        envelope = s.detector * envelope + (1.0f - s.detector) * power;
        // Floored at -100 dB (a mean square of 1e-10), which also keeps the log away from zero.
        const float level = envelope > 1.0e-10f ? FastDecibels::fromPower (envelope) : -100.0f;
        const float wanted = staticCurve (level - s.threshold, s.ratio, s.knee);

        if (! s.autoRelease)
        {
            const float c = reduction < wanted ? s.attack : s.release;
            reduction = c * reduction + (1.0f - c) * wanted;
            if (wanted == 0.0f && reduction < restDb)
                reduction = 0.0f;
            fast = slow = 0.5f * reduction;
        }
        else
        {
            // Both halves chase half of the wanted reduction with the same attack, so together
            // they attack exactly like one stage; only their releases differ.
            const float half = 0.5f * wanted;
            const float cf = fast < half ? s.attack : s.fastRelease;
            fast = cf * fast + (1.0f - cf) * half;
            const float cs = slow < half ? s.attack : s.slowRelease;
            slow = cs * slow + (1.0f - cs) * half;
            if (half == 0.0f && fast + slow < restDb)
                fast = slow = 0.0f;
            reduction = fast + slow;
        }

        if (reduction == 0.0f)
            return 1.0f;
        return reduction < 100.0f ? FastDecibels::toGain (-reduction) : 0.0f;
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
