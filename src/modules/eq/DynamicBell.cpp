#include "modules/eq/DynamicBell.h"

#include "modules/eq/DesignRules.h"
#include "modules/eq/SectionCascade.h"

#include <algorithm>
#include <cmath>

namespace Sculpt
{
void DynamicBell::clear() noexcept
{
    s1 = s2 = 0.0f;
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
    b0 = (float) (alpha / a0);
    b2 = (float) (-alpha / a0);
    a1 = (float) (-2.0 * std::cos (w) / a0);
    a2 = (float) ((1.0 - alpha) / a0);
    s1 = s2 = 0.0f;
    designFreq = freq;
    designQ = q;
}

void DynamicBell::detect (const float* l, const float* r, int lane, int count, float attack, float release) noexcept
{
    float z1 = s1, z2 = s2, env = envelope;
    for (int i = 0; i < count; ++i)
    {
        float x;
        switch (lane)
        {
            case sideLane: x = r != nullptr ? (l[i] - r[i]) * 0.5f : 0.0f; break;
            case leftLane: x = l[i]; break;
            case rightLane: x = r != nullptr ? r[i] : 0.0f; break;
            default: x = r != nullptr ? (l[i] + r[i]) * 0.5f : l[i]; break;
        }
        const float y = b0 * x + z1;
        z1 = -a1 * y + z2;
        z2 = b2 * x - a2 * y;
        const float mag = std::abs (y);
        env += (mag - env) * (mag > env ? attack : release);
    }

    // A non-finite input must not leave the detector stuck: start it again from silence.
    if (! (std::isfinite (z1) && std::isfinite (z2) && std::isfinite (env)))
        z1 = z2 = env = 0.0f;
    s1 = z1;
    s2 = z2;
    envelope = env;
}

float DynamicBell::levelDb() const noexcept
{
    return envelope > 0.0f ? std::max (20.0f * std::log10 (envelope), -90.0f) : -90.0f;
}

float DynamicBell::gainFor (float levelDb, float thresholdDb, float rangeDb) noexcept
{
    const float gain = std::clamp ((levelDb - thresholdDb) / 12.0f, 0.0f, 1.0f) * rangeDb;
    return std::isfinite (gain) ? gain : 0.0f;
}
} // namespace Sculpt
