/*
 * Derives the limiter's look-ahead in samples and the delay and reverb ring-out times in seconds
 * from module parameters; a near-silent mix gives no tail.
 */
#include "processor/LatencyAndTail.h"

#include "modules/common/NoteDivisions.h"

#include <algorithm>
#include <cmath>

namespace LatencyAndTail
{
int limiterLookahead (double sampleRate) noexcept
{
    // A zero, negative or non-finite rate falls back to 96, the count the formula gives at 48 kHz.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 96;
    const long h = std::lround (2.0 * sampleRate * 0.001);  // half away from zero
    return (int) std::max (h, 2L);
}

double delayTailSeconds (const DelayDsp::Params& p, double bpm) noexcept
{
    if (! (p.mix > 0.001f))
        return 0.0;
    const double t = (p.sync && bpm > 0.0) ? NoteDivisions::beatsAt (p.division) * 60.0 / bpm : p.timeMs * 0.001;
    if (p.feedback < 0.01f)
        return t;
    // Counts the repeats until the echoes fall 60 dB, capped at 60. Feedback 0.5 loses about 6 dB
    // per pass, which gives about 10 repeats, so a 0.5 s delay rings for about 5 s.
    double repeats = std::min (-60.0 / (20.0 * std::log10 (std::max ((double) p.feedback, 0.01))), 60.0);
    if (p.pingPong)
        repeats *= 2.0;
    return std::min (t * repeats, 30.0);
}

double reverbTailSeconds (const ReverbDsp::Params& p) noexcept
{
    if (! (p.mix > 0.001f))
        return 0.0;
    double lo = 1.2, hi = 6.0, extraMs = 32.0;
    if (p.type == 0)
    {
        lo = 0.8; hi = 5.0; extraMs = 2.0;
    }
    else if (p.type == 1)
    {
        lo = 0.25; hi = 1.2; extraMs = 10.0;
    }
    // The module never pre-delays by more than 0.6 s, so neither does the tail.
    const double preDelayMs = std::min (std::max ((double) p.preDelayMs, 0.0) + extraMs, 600.0);
    // Type 0 with 20 ms pre-delay and decay 0.5 gives 0.022 + 0.8 + 2.1 + 0.25 = 3.172 s.
    return preDelayMs * 0.001 + lo + (hi - lo) * std::clamp ((double) p.decay, 0.0, 1.0) + 0.25;
}
} // namespace LatencyAndTail
