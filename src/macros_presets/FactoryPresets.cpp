/*
 * Defines the built-in presets as ordered lists of parameter id and value pairs, each with a
 * module route; Sweep alone also carries its own macro 1. all builds the table once, in menu
 * order. apply resets every non-theme parameter to its default, writes the entry's values,
 * replaces macro 1's legs when the entry brings a macro, and sets the route last.
 * findByIndexOrName resolves text, typed either as a zero-based position or as a name, to an
 * entry.
 */
#include "macros_presets/FactoryPresets.h"

#include "processor/params/ParameterLayout.h"

#include "macros_presets/MacroMap.h"
#include "processor/state/KelvoState.h"

namespace KelvoPresets
{
// Shared by every entry except Vocal Chain. Read with the header's order, index 5 is reverb, 4
// delay, 1 EQ, 2 filter, 0 saturation and 3 dynamics.
const Route pressLast { 5, 4, 1, 2, 0, 3 };

namespace
{
// clang-format off
const ParamList init {};

// Anything not listed keeps the default that apply restores first; here only EQ bands 3 and 6 are
// set, so the other bands stay at their defaults.
const ParamList busGlue {
    { "util.width", 105.0f }, { "util.bassMono", 1.0f }, { "util.bassFreq", 110.0f }, { "sat.mode", 0.0f },
    { "sat.drive", 0.2f }, { "sat.color", -0.18f }, { "sat.mix", 0.75f }, { "eq.band3.freq", 380.0f },
    { "eq.band3.gain", -1.6f }, { "eq.band3.q", 1.1f }, { "eq.band6.freq", 12000.0f },
    { "eq.band6.gain", 1.2f }, { "flt.mode", 5.0f }, { "flt.knob", -0.062f }, { "flt.reso", 0.12f },
    { "dyn.mode", 1.0f }, { "dyn.glueRatio", 0.0f }, { "dyn.threshold", -18.0f }, { "dyn.attack", 30.0f },
    { "dyn.autoRelease", 1.0f }, { "dyn.makeup", 2.0f }, { "dyn.mix", 0.85f }, { "dyn.stageInput", 1.0f },
    { "dyn.ceiling", -0.3f }, { "dly.sync", 1.0f }, { "dly.division", 13.0f }, { "dly.feedback", 0.22f },
    { "dly.mix", 0.06f }, { "dly.lowCut", 300.0f }, { "dly.highCut", 4500.0f }, { "dly.width", 120.0f },
    { "dly.diffusion", 0.25f }, { "rev.type", 1.0f }, { "rev.size", 0.35f }, { "rev.decay", 0.28f },
    { "rev.damping", 0.55f }, { "rev.preDelay", 12.0f }, { "rev.lowCut", 260.0f }, { "rev.highCut", 8000.0f },
    { "rev.mix", 0.07f }, { "rev.density", 120.0f }
};

// The only table that sets dyn.ratio, dyn.knee and dyn.clipSoft; it sets EQ bands 2, 4, 6 and 7.
const ParamList drumPunch {
    { "util.width", 108.0f }, { "util.bassMono", 1.0f }, { "util.bassFreq", 100.0f }, { "sat.mode", 1.0f },
    { "sat.drive", 0.28f }, { "sat.color", -0.25f }, { "sat.mix", 0.8f }, { "eq.band2.freq", 90.0f },
    { "eq.band2.gain", 2.0f }, { "eq.band2.q", 1.0f }, { "eq.band4.freq", 430.0f }, { "eq.band4.gain", -2.4f },
    { "eq.band4.q", 1.3f }, { "eq.band6.freq", 10000.0f }, { "eq.band6.gain", 2.5f },
    { "eq.band7.freq", 17000.0f }, { "eq.band7.slope", 1.0f }, { "flt.mode", 0.0f }, { "flt.knob", 0.169f },
    { "flt.reso", 0.0f }, { "dyn.mode", 0.0f }, { "dyn.threshold", -20.0f }, { "dyn.ratio", 4.5f },
    { "dyn.attack", 12.0f }, { "dyn.release", 140.0f }, { "dyn.autoRelease", 0.0f }, { "dyn.knee", 2.0f },
    { "dyn.makeup", 3.0f }, { "dyn.mix", 0.9f }, { "dyn.stage", 1.0f }, { "dyn.stageInput", 2.5f },
    { "dyn.ceiling", -0.3f }, { "dyn.clipSoft", 0.3f }, { "dly.sync", 1.0f }, { "dly.division", 10.0f },
    { "dly.feedback", 0.18f }, { "dly.mix", 0.1f }, { "dly.lowCut", 350.0f }, { "dly.highCut", 3800.0f },
    { "dly.duck", 0.35f }, { "dly.width", 130.0f }, { "dly.diffusion", 0.15f }, { "rev.type", 1.0f },
    { "rev.size", 0.3f }, { "rev.decay", 0.22f }, { "rev.damping", 0.6f }, { "rev.preDelay", 8.0f },
    { "rev.lowCut", 300.0f }, { "rev.highCut", 7500.0f }, { "rev.mix", 0.12f }, { "rev.density", 130.0f }
};

// Leaves util.bassMono and util.bassFreq out, so both stay at their defaults. Band 5 sits at 0
// gain with dynThr and dynRange set, and band 6 sets chan.
const ParamList vocalAir {
    { "util.width", 112.0f }, { "sat.mode", 4.0f }, { "sat.drive", 0.3f }, { "sat.color", 0.45f },
    { "sat.mix", 0.55f }, { "eq.band3.freq", 300.0f }, { "eq.band3.gain", -2.0f }, { "eq.band3.q", 1.2f },
    { "eq.band5.freq", 6500.0f }, { "eq.band5.gain", 0.0f }, { "eq.band5.q", 3.2f },
    { "eq.band5.dynThr", -22.0f }, { "eq.band5.dynRange", -6.5f }, { "eq.band6.freq", 11000.0f },
    { "eq.band6.gain", 3.0f }, { "eq.band6.chan", 1.0f }, { "flt.mode", 0.0f }, { "flt.knob", 0.279f },
    { "dyn.mode", 2.0f }, { "dyn.threshold", -16.0f }, { "dyn.makeup", 4.5f }, { "dyn.mix", 0.9f },
    { "dyn.stage", 0.0f }, { "dyn.stageInput", 1.5f }, { "dyn.ceiling", -0.3f }, { "dyn.limRelease", 120.0f },
    { "dyn.autoGain", 0.0f }, { "dly.sync", 1.0f }, { "dly.division", 12.0f }, { "dly.feedback", 0.28f },
    { "dly.mix", 0.14f }, { "dly.lowCut", 500.0f }, { "dly.highCut", 3200.0f }, { "dly.pingPong", 1.0f },
    { "dly.width", 140.0f }, { "dly.offset", 6.0f }, { "dly.diffusion", 0.2f }, { "rev.type", 0.0f },
    { "rev.size", 0.45f }, { "rev.decay", 0.4f }, { "rev.damping", 0.35f }, { "rev.preDelay", 22.0f },
    { "rev.lowCut", 320.0f }, { "rev.highCut", 10000.0f }, { "rev.mix", 0.16f }, { "rev.density", 110.0f }
};

// Sets EQ band 0's freq and slope and also rev.width, which most tables leave at their defaults,
// and puts dly.width at 0.
const ParamList tightLowEnd {
    { "util.width", 96.0f }, { "util.bassMono", 1.0f }, { "util.bassFreq", 140.0f }, { "sat.mode", 6.0f },
    { "sat.drive", 0.35f }, { "sat.color", -0.4f }, { "sat.mix", 0.85f }, { "eq.band0.freq", 28.0f },
    { "eq.band0.slope", 4.0f }, { "eq.band2.freq", 110.0f }, { "eq.band2.gain", 1.8f }, { "eq.band2.q", 1.4f },
    { "eq.band4.freq", 700.0f }, { "eq.band4.gain", -2.0f }, { "eq.band4.q", 1.2f },
    { "eq.band5.freq", 2200.0f }, { "eq.band5.gain", 2.2f }, { "eq.band5.q", 1.0f }, { "flt.mode", 5.0f },
    { "flt.knob", -0.121f }, { "flt.reso", 0.15f }, { "dyn.mode", 1.0f }, { "dyn.glueRatio", 0.0f },
    { "dyn.threshold", -14.0f }, { "dyn.attack", 30.0f }, { "dyn.autoRelease", 1.0f }, { "dyn.makeup", 2.5f },
    { "dyn.stageInput", 2.0f }, { "dyn.ceiling", -0.3f }, { "dly.sync", 1.0f }, { "dly.division", 4.0f },
    { "dly.feedback", 0.1f }, { "dly.mix", 0.06f }, { "dly.lowCut", 200.0f }, { "dly.highCut", 1400.0f },
    { "dly.width", 0.0f }, { "rev.type", 1.0f }, { "rev.size", 0.25f }, { "rev.decay", 0.2f },
    { "rev.damping", 0.7f }, { "rev.preDelay", 6.0f }, { "rev.lowCut", 420.0f }, { "rev.highCut", 3500.0f },
    { "rev.mix", 0.05f }, { "rev.width", 0.6f }
};

// Of the tables that set dyn.glueRatio, this is the only one at 1.0 rather than 0.0. It is one of
// three tables that set rev.shimmer, and it leaves sat.color at its default.
const ParamList spaceBus {
    { "util.width", 125.0f }, { "util.bassMono", 1.0f }, { "util.bassFreq", 150.0f }, { "sat.mode", 0.0f },
    { "sat.drive", 0.15f }, { "sat.mix", 0.6f }, { "eq.band3.freq", 450.0f }, { "eq.band3.gain", -2.5f },
    { "eq.band3.q", 1.0f }, { "eq.band6.freq", 13000.0f }, { "eq.band6.gain", 1.5f },
    { "eq.band7.freq", 16000.0f }, { "eq.band7.slope", 1.0f }, { "flt.mode", 0.0f }, { "flt.knob", 0.365f },
    { "dyn.mode", 1.0f }, { "dyn.glueRatio", 1.0f }, { "dyn.threshold", -22.0f }, { "dyn.attack", 20.0f },
    { "dyn.autoRelease", 1.0f }, { "dyn.makeup", 3.0f }, { "dyn.mix", 0.7f }, { "dyn.stageInput", 1.0f },
    { "dyn.ceiling", -0.3f }, { "dly.sync", 1.0f }, { "dly.division", 13.0f }, { "dly.feedback", 0.42f },
    { "dly.mix", 0.24f }, { "dly.lowCut", 420.0f }, { "dly.highCut", 3400.0f }, { "dly.pingPong", 1.0f },
    { "dly.width", 150.0f }, { "dly.offset", 10.0f }, { "dly.diffusion", 0.45f }, { "dly.duck", 0.3f },
    { "rev.type", 2.0f }, { "rev.size", 0.7f }, { "rev.decay", 0.62f }, { "rev.damping", 0.45f },
    { "rev.preDelay", 32.0f }, { "rev.lowCut", 200.0f }, { "rev.highCut", 8500.0f }, { "rev.mix", 0.32f },
    { "rev.mod", 130.0f }, { "rev.density", 150.0f }, { "rev.shimmer", 0.08f }
};

// Follows vocalAir's shape: band 5 at 0 gain with dynThr and dynRange, band 6 chan, and dyn.mode 2
// with limRelease and autoGain. It omits dyn.mix, so the dynamics mix stays at its default.
const ParamList plateVocal {
    { "util.width", 110.0f }, { "sat.mode", 1.0f }, { "sat.drive", 0.22f }, { "sat.color", 0.28f },
    { "sat.mix", 0.5f }, { "eq.band3.freq", 260.0f }, { "eq.band3.gain", -2.2f }, { "eq.band3.q", 1.1f },
    { "eq.band5.freq", 7200.0f }, { "eq.band5.gain", 0.0f }, { "eq.band5.q", 3.5f },
    { "eq.band5.dynThr", -20.0f }, { "eq.band5.dynRange", -5.0f }, { "eq.band6.freq", 12000.0f },
    { "eq.band6.gain", 2.2f }, { "eq.band6.chan", 1.0f }, { "flt.mode", 0.0f }, { "flt.knob", 0.299f },
    { "dyn.mode", 2.0f }, { "dyn.threshold", -14.0f }, { "dyn.makeup", 3.5f }, { "dyn.stage", 0.0f },
    { "dyn.stageInput", 1.0f }, { "dyn.ceiling", -0.3f }, { "dyn.limRelease", 90.0f },
    { "dyn.autoGain", 0.0f }, { "dly.sync", 1.0f }, { "dly.division", 9.0f }, { "dly.feedback", 0.15f },
    { "dly.mix", 0.09f }, { "dly.lowCut", 600.0f }, { "dly.highCut", 2600.0f }, { "dly.width", 125.0f },
    { "dly.offset", 4.0f }, { "dly.diffusion", 0.1f }, { "rev.type", 0.0f }, { "rev.size", 0.4f },
    { "rev.decay", 0.36f }, { "rev.damping", 0.3f }, { "rev.preDelay", 14.0f }, { "rev.lowCut", 300.0f },
    { "rev.highCut", 12000.0f }, { "rev.mix", 0.2f }, { "rev.density", 115.0f }
};

// The only table with dyn.mode 3 and with dyn.depth and the dyn.mb values, and the only one whose
// dyn.ceiling is not -0.3.
const ParamList multiCrush {
    { "util.width", 118.0f }, { "util.bassMono", 1.0f }, { "util.bassFreq", 120.0f }, { "sat.mode", 2.0f },
    { "sat.drive", 0.3f }, { "sat.color", 0.15f }, { "sat.mix", 0.7f }, { "eq.band4.freq", 3000.0f },
    { "eq.band4.gain", -2.0f }, { "eq.band4.q", 1.5f }, { "eq.band6.freq", 12000.0f },
    { "eq.band6.gain", 1.5f }, { "flt.mode", 0.0f }, { "flt.knob", 0.144f }, { "dyn.mode", 3.0f },
    { "dyn.depth", 0.55f }, { "dyn.attack", 6.0f }, { "dyn.release", 140.0f }, { "dyn.mbLowHz", 120.0f },
    { "dyn.mbHighHz", 2500.0f }, { "dyn.mbUpLow", 60.0f }, { "dyn.mbDnLow", 70.0f },
    { "dyn.mbUpHigh", 120.0f }, { "dyn.mbDnHigh", 130.0f }, { "dyn.mix", 0.85f }, { "dyn.stage", 0.0f },
    { "dyn.stageInput", 2.0f }, { "dyn.ceiling", -0.5f }, { "dly.sync", 1.0f }, { "dly.division", 8.0f },
    { "dly.feedback", 0.3f }, { "dly.mix", 0.12f }, { "dly.lowCut", 300.0f }, { "dly.highCut", 5000.0f },
    { "dly.pingPong", 1.0f }, { "dly.width", 145.0f }, { "dly.offset", 5.0f }, { "dly.diffusion", 0.3f },
    { "rev.type", 1.0f }, { "rev.size", 0.45f }, { "rev.decay", 0.35f }, { "rev.damping", 0.5f },
    { "rev.preDelay", 15.0f }, { "rev.lowCut", 280.0f }, { "rev.highCut", 8000.0f }, { "rev.mix", 0.1f },
    { "rev.density", 140.0f }
};

// The only table that sets EQ band 1, giving it a freq and a gain but no q.
const ParamList tapeBus {
    { "util.width", 106.0f }, { "util.bassMono", 1.0f }, { "util.bassFreq", 110.0f }, { "sat.mode", 0.0f },
    { "sat.drive", 0.42f }, { "sat.color", -0.35f }, { "sat.mix", 0.75f }, { "eq.band1.freq", 80.0f },
    { "eq.band1.gain", 1.5f }, { "eq.band4.freq", 3200.0f }, { "eq.band4.gain", -1.5f },
    { "eq.band4.q", 1.2f }, { "eq.band6.freq", 14000.0f }, { "eq.band6.gain", 1.0f }, { "flt.mode", 0.0f },
    { "flt.knob", 0.114f }, { "dyn.mode", 1.0f }, { "dyn.glueRatio", 0.0f }, { "dyn.threshold", -16.0f },
    { "dyn.attack", 30.0f }, { "dyn.autoRelease", 1.0f }, { "dyn.makeup", 2.2f }, { "dyn.mix", 0.9f },
    { "dyn.stageInput", 1.5f }, { "dyn.ceiling", -0.3f }, { "dly.sync", 1.0f }, { "dly.division", 13.0f },
    { "dly.feedback", 0.26f }, { "dly.mix", 0.07f }, { "dly.lowCut", 260.0f }, { "dly.highCut", 3000.0f },
    { "dly.width", 115.0f }, { "dly.diffusion", 0.35f }, { "rev.type", 1.0f }, { "rev.size", 0.42f },
    { "rev.decay", 0.3f }, { "rev.damping", 0.58f }, { "rev.preDelay", 18.0f }, { "rev.lowCut", 240.0f },
    { "rev.highCut", 7000.0f }, { "rev.mix", 0.08f }, { "rev.density", 120.0f }
};

// Spells out far more ids than the others. These include the util, flt and dly on switches, the
// util channel, invert and mute flags, rev.freeze, rev.pdSync, and macro.1 to macro.4 at 0. Its
// ids are not grouped by module, and they are still applied in list order.
const ParamList vocalChain {
    { "util.on", 1.0f }, { "util.prePost", 1.0f }, { "util.gain", 0.0f }, { "util.balance", 0.0f },
    { "util.width", 119.0f }, { "util.bassMono", 1.0f }, { "util.bassFreq", 305.0f }, { "util.channel", 0.0f },
    { "util.dcBlock", 0.0f }, { "util.invertL", 0.0f }, { "util.invertR", 0.0f }, { "util.mute", 0.0f },
    { "sat.mode", 0.0f }, { "sat.drive", 0.72f }, { "sat.color", 0.35f }, { "sat.mix", 0.6f },
    { "dyn.mode", 2.0f }, { "dyn.threshold", -26.6f }, { "dyn.makeup", 2.9f }, { "dyn.mix", 0.85f },
    { "dyn.stage", 0.0f }, { "dyn.stageInput", 6.1f }, { "dyn.ceiling", -0.3f }, { "dyn.limRelease", 100.0f },
    { "dyn.autoGain", 0.0f }, { "rev.type", 2.0f }, { "rev.size", 0.5f }, { "rev.decay", 0.35f },
    { "rev.preDelay", 15.0f }, { "rev.damping", 0.73f }, { "rev.lowCut", 547.0f }, { "rev.highCut", 3260.0f },
    { "rev.width", 1.0f }, { "rev.mix", 0.12f }, { "rev.mod", 0.0f }, { "rev.density", 154.0f },
    { "rev.shimmer", 0.11f }, { "rev.freeze", 0.0f }, { "rev.pdSync", 0.0f }, { "dly.on", 1.0f },
    { "dly.sync", 1.0f }, { "dly.division", 10.0f }, { "dly.feedback", 0.17f }, { "dly.duck", 0.0f },
    { "dly.width", 156.0f }, { "dly.offset", 8.0f }, { "dly.diffusion", 0.0f }, { "dly.lowCut", 406.0f },
    { "dly.highCut", 3690.0f }, { "dly.pingPong", 0.0f }, { "dly.mix", 0.11f }, { "eq.band0.freq", 180.0f },
    { "eq.band0.slope", 3.0f }, { "eq.band2.chan", 0.0f }, { "eq.band2.freq", 277.0f },
    { "eq.band2.gain", 0.0f }, { "eq.band2.q", 0.54f }, { "eq.band2.dynThr", -18.4f },
    { "eq.band2.dynRange", -5.8f }, { "eq.band4.freq", 2800.0f }, { "eq.band4.gain", 1.8f },
    { "eq.band4.q", 1.1f }, { "eq.band6.freq", 11000.0f }, { "eq.band6.gain", 2.4f },
    { "eq.band6.chan", 1.0f }, { "eq.band7.freq", 17000.0f }, { "eq.band7.slope", 1.0f }, { "flt.on", 1.0f },
    { "flt.mode", 0.0f }, { "flt.knob", 0.344f }, { "flt.reso", 0.05f }, { "macro.1", 0.0f },
    { "macro.2", 0.0f }, { "macro.3", 0.0f }, { "macro.4", 0.0f }
};

// Starts rev.mix, dly.mix, sat.drive and flt.knob at 0 and sets no util or eq values; the Sweep
// entry's macro legs target these same ids, among others.
const ParamList sweep {
    { "sat.mode", 4.0f }, { "sat.drive", 0.0f }, { "sat.color", 0.3f }, { "sat.mix", 1.0f },
    { "flt.mode", 1.0f }, { "flt.knob", 0.0f }, { "flt.reso", 0.05f }, { "flt.drive", 0.04f },
    { "dyn.mode", 1.0f }, { "dyn.threshold", 0.0f }, { "dyn.makeup", 0.0f }, { "dyn.stage", 0.0f },
    { "dyn.stageInput", 0.0f }, { "dyn.ceiling", -0.3f }, { "dyn.limRelease", 80.0f }, { "rev.type", 2.0f },
    { "rev.size", 0.18f }, { "rev.decay", 0.2f }, { "rev.damping", 0.4f }, { "rev.preDelay", 25.0f },
    { "rev.lowCut", 240.0f }, { "rev.highCut", 9000.0f }, { "rev.mix", 0.0f }, { "rev.mod", 140.0f },
    { "rev.density", 150.0f }, { "rev.shimmer", 0.12f }, { "dly.sync", 1.0f }, { "dly.division", 10.0f },
    { "dly.feedback", 0.3f }, { "dly.mix", 0.0f }, { "dly.lowCut", 260.0f }, { "dly.highCut", 5200.0f },
    { "dly.pingPong", 1.0f }, { "dly.width", 150.0f }, { "dly.offset", 12.0f }, { "dly.diffusion", 0.2f }
};
// clang-format on

std::vector<Entry> build()
{
    // Read against pressLast's indices, this is saturation, dynamics, reverb, delay, EQ, filter.
    const Route vocalChainRoute { 0, 3, 5, 4, 1, 2 };  // saturation first, filter last
    // Menu order. A position typed into findByIndexOrName counts from 0 here, so "0" is Init and
    // "10" is Sweep. Init's empty list leaves every non-theme parameter at its default. Sweep
    // alone brings a macro, named SWEEP, with nine legs. It must stay last because sweepChain
    // reads the last entry.
    std::vector<Entry> entries {
        { "Init", init, pressLast, std::nullopt, {} },
        { "Bus Glue", busGlue, pressLast, std::nullopt, {} },
        { "Drum Punch", drumPunch, pressLast, std::nullopt, {} },
        { "Vocal Air", vocalAir, pressLast, std::nullopt, {} },
        { "Tight Low End", tightLowEnd, pressLast, std::nullopt, {} },
        { "Space Bus", spaceBus, pressLast, std::nullopt, {} },
        { "Plate Vocal", plateVocal, pressLast, std::nullopt, {} },
        { "Multi Crush", multiCrush, pressLast, std::nullopt, {} },
        { "Tape Bus", tapeBus, pressLast, std::nullopt, {} },
        { "Vocal Chain", vocalChain, vocalChainRoute, std::nullopt, {} },
        { "Sweep", sweep, pressLast, juce::String ("SWEEP"),
    { { "rev.size", 0.77f }, { "rev.decay", 0.72f }, { "rev.mix", 1.0f }, { "dly.mix", 0.45f },
            { "dly.feedback", 0.45f }, { "dly.diffusion", 0.6f }, { "flt.knob", 0.85f }, { "sat.drive", 0.65f },
            { "dyn.stageInput", 3.0f } } },
    };
    return entries;
}
} // namespace

const std::vector<Entry>& all()
{
    // Built on the first call and kept until exit, so references from all and pointers from
    // findByIndexOrName stay valid for the program's life; C++ makes this first initialisation
    // thread-safe.
    static const std::vector<Entry> entries = build();
    return entries;
}

const ParamList& sweepChain()
{
    // Depends on Sweep being the last entry in build; an entry added after it would make this
    // return that entry's values instead.
    return all().back().params;
}

void apply (KelvoAudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts, const Entry& entry)
{
    // Only parameters with an ID are reset. Any whose ID contains "theme" in any letter case keeps
    // its value, so theme parameters survive a preset change. Each reset goes through
    // setValueNotifyingHost, so the host is told.
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (! withId->paramID.containsIgnoreCase ("theme"))
                p->setValueNotifyingHost (p->getDefaultValue());

    // Written after the reset and in list order, so the listed values override the defaults.
    for (const auto& [id, value] : entry.params)
        ParameterLayout::setValue (apvts, id, value);

    // Entries without a macro name leave the macro tree alone, so the user's macro legs and names
    // survive those presets; only the macro.N parameter values were reset above.
    if (entry.macroName.has_value())
    {
        auto macros = processor.macroTree();
        // Walks backwards so that removing child i does not shift the children still to visit. A
        // MAP with no macro property reads as 0 and is removed too; the legs of the other macros
        // stay.
        for (int i = macros.getNumChildren(); --i >= 0;)
        {
            const auto child = macros.getChild (i);
            if (child.hasType (MacroMap::mapType) && KelvoState::readInt (child, MacroMap::macroProperty, 0) == 0)
                macros.removeChild (i, nullptr);
        }
        // Counts the legs kept for the other macros, so the cap below applies to the total: with
        // 20 legs already on other macros, only 4 of Sweep's 9 legs are added.
        int count = MacroMap::legCount (macros);
        for (const auto& leg : entry.macroLegs)
        {
            if (count >= MacroEngine::maxLegs)
                break;
            // Built the same way as MacroMap's factory ENERGY legs, always on macro 0, with the
            // entry's amount stored unchanged.
            juce::ValueTree map (MacroMap::mapType);
            map.setProperty (MacroMap::macroProperty, 0, nullptr);
            map.setProperty (MacroMap::paramProperty, leg.param, nullptr);
            map.setProperty (MacroMap::amountProperty, leg.amount, nullptr);
            macros.appendChild (map, nullptr);
            ++count;
        }
        // "name0" is the same identifier that MacroMap::nameProperty (0) makes, so this sets the
        // name shown for macro 1.
        macros.setProperty ("name0", *entry.macroName, nullptr);
        processor.rebuildMacroTable();
    }

    // setRoute takes a plain int array, so the std::array is copied out; the route is set after
    // the values and macros.
    const int modules[6] = { entry.route[0], entry.route[1], entry.route[2],
                             entry.route[3], entry.route[4], entry.route[5] };
    processor.setRoute (modules);
}

const Entry* findByIndexOrName (const juce::String& text)
{
    if (text.isEmpty())
        return nullptr;
    // Only short digit strings can name a position; longer ones would overflow and match nothing.
    int index = -1;
    // Digit-only text is read as a zero-based position, so "3" gives Vocal Air. Any other text
    // keeps index -1, which no position equals, so only the name test can match.
    if (text.containsOnly ("0123456789") && text.length() <= 9)
        index = text.getIntValue();
    const auto& entries = all();
    // The first match wins, by position or by name ignoring case, so "sweep" and "10" both return
    // Sweep; "11" matches nothing and gives null.
    for (size_t i = 0; i < entries.size(); ++i)
        if ((int) i == index || entries[i].name.equalsIgnoreCase (text))
            return &entries[i];
    return nullptr;
}
} // namespace KelvoPresets
