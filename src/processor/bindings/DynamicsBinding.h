#pragma once

#include "modules/dynamics/DynamicsDsp.h"
#include "processor/EffectiveValues.h"

// Reads every dynamics control of one block as an effective value (macro legs included).
class DynamicsBinding
{
public:
    explicit DynamicsBinding (const ParamCache& c)
        : mode (c.indexOf ("dyn.mode")), threshold (c.indexOf ("dyn.threshold")), ratio (c.indexOf ("dyn.ratio")),
          glueRatio (c.indexOf ("dyn.glueRatio")), depth (c.indexOf ("dyn.depth")), lowHz (c.indexOf ("dyn.mbLowHz")),
          highHz (c.indexOf ("dyn.mbHighHz")),
          up { c.indexOf ("dyn.mbUpLow"), c.indexOf ("dyn.mbUpMid"), c.indexOf ("dyn.mbUpHigh") },
          down { c.indexOf ("dyn.mbDnLow"), c.indexOf ("dyn.mbDnMid"), c.indexOf ("dyn.mbDnHigh") },
          attack (c.indexOf ("dyn.attack")), release (c.indexOf ("dyn.release")), knee (c.indexOf ("dyn.knee")),
          makeup (c.indexOf ("dyn.makeup")), mix (c.indexOf ("dyn.mix")), stage (c.indexOf ("dyn.stage")),
          stageInput (c.indexOf ("dyn.stageInput")), ceiling (c.indexOf ("dyn.ceiling")),
          clipSoft (c.indexOf ("dyn.clipSoft")), limRelease (c.indexOf ("dyn.limRelease")),
          autoGain (c.indexOf ("dyn.autoGain")), autoRelease (c.indexOf ("dyn.autoRelease")) {}

    // A control missing from the tree reads as 0, like every other audio-thread read.
    DynamicsDsp::Params read (const EffectiveValues& ev) const noexcept
    {
        DynamicsDsp::Params p;
        p.mode = (int) ev.get (mode);
        p.threshold = ev.get (threshold);
        p.ratio = ev.get (ratio);
        p.glueRatio = ev.get (glueRatio);
        p.depth = ev.get (depth);
        p.mbLowHz = ev.get (lowHz);
        p.mbHighHz = ev.get (highHz);
        for (size_t b = 0; b < 3; ++b)
        {
            p.mbUp[b] = ev.get (up[b]);
            p.mbDown[b] = ev.get (down[b]);
        }
        p.attack = ev.get (attack);
        p.release = ev.get (release);
        p.knee = ev.get (knee);
        p.makeup = ev.get (makeup);
        p.mix = ev.get (mix);
        p.stage = (int) ev.get (stage);
        p.stageInput = ev.get (stageInput);
        p.ceiling = ev.get (ceiling);
        p.clipSoft = ev.get (clipSoft);
        p.limRelease = ev.get (limRelease);
        p.autoGain = ev.isOn (autoGain);
        p.autoRelease = ev.isOn (autoRelease);
        return p;
    }

    int stageIndex (const EffectiveValues& ev) const noexcept { return (int) ev.get (stage); }

private:
    int mode, threshold, ratio, glueRatio, depth, lowHz, highHz;
    int up[3], down[3];
    int attack, release, knee, makeup, mix, stage, stageInput, ceiling, clipSoft, limRelease, autoGain, autoRelease;
};
