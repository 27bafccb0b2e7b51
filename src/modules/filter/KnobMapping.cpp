#include "modules/filter/KnobMapping.h"

#include <algorithm>
#include <cmath>

namespace Sweep
{
namespace
{
float finiteOr0 (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// Resonance fades in over the first tenth of travel, so the centre never rings.
float qFor (const ModeConstants& m, float side, float reso) noexcept
{
    const float inner = std::max (0.0f, std::min (1.0f, reso + m.extraResonance * side * side)
                                            * std::min (1.0f, 10.0f * side));
    const float shaped = m.qExponent == 1.0f ? inner : std::pow (inner, m.qExponent);
    return 0.707f + m.qSpan * shaped;
}
} // namespace

int modeIndex (float modeValue) noexcept
{
    if (! std::isfinite (modeValue))
        return clean;
    return std::clamp ((int) std::max (-1.0f, std::min (modeValue, 100.0f)), 0, numModes - 1);
}

Targets targetsFor (float modeValue, float knobIn, float resoIn, float driveIn) noexcept
{
    Targets t;
    t.mode = modeIndex (modeValue);
    const auto& m = modeTable[t.mode];

    const float knob = std::clamp (finiteOr0 (knobIn), -1.0f, 1.0f);
    t.reso = std::clamp (finiteOr0 (resoIn), 0.0f, 1.0f);
    t.drive = std::clamp (finiteOr0 (driveIn), 0.0f, 1.0f);

    // The centre is a dead zone ("THRU") so a knob left near the middle is truly transparent.
    if (std::abs (knob) >= 0.02f)
    {
        t.hp = knob >= 0.0f ? std::min (1.0f, knob) : 0.0f;
        t.lp = knob <= 0.0f ? std::min (1.0f, -knob) : 0.0f;
    }
    t.amount = std::max (t.hp, t.lp);

    // The ladder's resonance pulls its pitch up, so its cutoffs are lowered to keep the sweep in tune.
    const float scale = t.mode == ladder ? 1.0f - 0.16f * t.reso : 1.0f;
    t.lpCut = 20000.0f * std::pow (m.lpFloorHz / 20000.0f, t.lp) * scale;
    t.hpCut = 12.0f * std::pow (m.hpCeilingHz / 12.0f, t.hp) * scale;

    t.qLP = qFor (m, t.lp, t.reso);
    t.qHP = qFor (m, t.hp, t.reso);

    // Clean fades to silence over the last 4 % of travel instead of leaving a thin residue.
    t.cleanFade = t.mode == clean ? std::clamp ((1.0f - t.amount) / 0.04000002f, 0.0f, 1.0f) : 1.0f;
    t.djAmount = t.mode == dj ? std::min (1.0f, 10.0f * t.amount) : 0.0f;
    t.lpBlend = std::min (1.0f, 10.0f * t.lp);
    t.hpBlend = std::min (1.0f, 10.0f * t.hp);
    t.engage = std::min (1.0f, 10.0f * t.amount);

    const float er = t.engage * t.reso;
    t.ms20Feedback = 0.586f + 1.354f * std::sqrt (er);
    t.ms20Drive = 0.02f + 6.0f * t.drive * t.engage + 1.2f * er * er * er;

    // The comb follows the knob across its whole travel; only its amount honours the centre.
    t.combFreq = 800.0f * std::exp2 (4.0f * knob);
    t.combAmount = t.mode == comb ? t.engage : 0.0f;
    t.combFeedback = 0.85f * t.reso;
    t.notchQ = 6.8f * t.reso + 1.2f;
    return t;
}
} // namespace Sweep
