/*
 * Implements the dynamic bell's level follower. followBand designs a band-pass from the bell's
 * frequency and Q. detect runs one chunk of the lane's signal through that band-pass and an
 * attack/release envelope. levelDb and gainFor then turn the envelope into the bell's gain offset.
 * Coefficients and running state live in det, and envelope is public, so a loop that runs several
 * detectors side by side can share the same state.
 */
#include "modules/eq/DynamicBell.h"

#include "modules/eq/DesignRules.h"
#include "modules/eq/SectionCascade.h"

#include <algorithm>
#include <cmath>

namespace Sculpt
{
void DynamicBell::clear() noexcept
{
    det.s1 = det.s2 = 0.0f;
    // A design of -1 makes the next followBand redesign for any positive frequency and Q.
    designFreq = designQ = -1.0f;
    release();
}

void DynamicBell::release() noexcept
{
    wasDynamic = false;
    envelope = 0.0f;
    gainDb = 0.0f;
}

void DynamicBell::followBand (float freq, float q, double rate) noexcept
{
    if (approxEqual (freq, designFreq) && approxEqual (q, designQ))
        return;

    // Constant 0 dB peak band-pass: a sine at the bell's centre reads at its own level.
    rate = designRate (rate);
    const double w = 2.0 * M_PI * designFrequency ((double) freq, rate) / rate;
    const double alpha = std::sin (w) / (2.0 * clampQ ((double) q));
    const double a0 = 1.0 + alpha;
    det.b0 = (float) (alpha / a0);
    det.b2 = (float) (-alpha / a0);
    det.a1 = (float) (-2.0 * std::cos (w) / a0);
    det.a2 = (float) ((1.0 - alpha) / a0);
    // The old state belongs to the previous filter, so the detector restarts from silence.
    det.s1 = det.s2 = 0.0f;
    designFreq = freq;
    designQ = q;
}

namespace
{
struct DetectorState
{
    float b0, b2, a1, a2;
    float z1, z2, env;
    float attack, release;

    template <typename Input>
    void run (Input input, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const float x = input (i);
            // Transposed direct form II with b1 = 0, which is why the z1 update has no input term.
            const float y = b0 * x + z1;
            z1 = -a1 * y + z2;
            z2 = b2 * x - a2 * y;
            const float mag = std::abs (y);
            // The envelope moves a fixed fraction of its distance to the magnitude: env 0, mag 1,
            // attack 0.5 gives 0.5.
            env += (mag - env) * (mag > env ? attack : release);
        }
    }
};
} // namespace

void DynamicBell::detect (const float* l, const float* r, int lane, int count, float attack, float release) noexcept
{
    // Works on a local copy and writes it back only after the finite check below.
    DetectorState d { det.b0, det.b2, det.a1, det.a2, det.s1, det.s2, envelope, attack, release };
    // On a mono buffer there is no side and no right signal: the detector hears silence.
    const auto silence = [] (int) { return 0.0f; };
    switch (lane)
    {
        case sideLane:
            if (r != nullptr)
                d.run ([l, r] (int i) { return (l[i] - r[i]) * 0.5f; }, count);
            else
                d.run (silence, count);
            break;
        case leftLane: d.run ([l] (int i) { return l[i]; }, count); break;
        case rightLane:
            if (r != nullptr)
                d.run ([r] (int i) { return r[i]; }, count);
            else
                d.run (silence, count);
            break;
        default:
            // Covers the mid and stereo lanes: the average of left and right.
            if (r != nullptr)
                d.run ([l, r] (int i) { return (l[i] + r[i]) * 0.5f; }, count);
            else
                d.run ([l] (int i) { return l[i]; }, count);
            break;
    }

    // A non-finite input must not leave the detector stuck: start it again from silence.
    if (! (std::isfinite (d.z1) && std::isfinite (d.z2) && std::isfinite (d.env)))
        d.z1 = d.z2 = d.env = 0.0f;
    det.s1 = d.z1;
    det.s2 = d.z2;
    envelope = d.env;
}

float DynamicBell::levelDb() const noexcept
{
    // An envelope of 0.001 gives -60 dB; zero or below gives -90.
    return envelope > 0.0f ? std::max (20.0f * std::log10 (envelope), -90.0f) : -90.0f;
}

float DynamicBell::gainFor (float levelDb, float thresholdDb, float rangeDb) noexcept
{
    // Level -6, threshold -12, range 6: (6 / 12) × 6 = 3 dB. A NaN input yields 0.
    const float gain = std::clamp ((levelDb - thresholdDb) / 12.0f, 0.0f, 1.0f) * rangeDb;
    return std::isfinite (gain) ? gain : 0.0f;
}
} // namespace Sculpt
