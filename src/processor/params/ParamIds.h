/*
 * Names every parameter ID as a string constant, grouped by section, and adds tables that reach
 * them by module index, macro number and EQ band. The bindings hand these names to ParamCache
 * once, at construction, and keep only the resulting indices. A name the parameter layout does not
 * register resolves to -1 and reads as 0. The all array lists each named constant and each
 * non-null band ID exactly once, and numParameters is its length.
 */
#pragma once

// Every parameter ID by name. The text of an ID is what hosts, saved sessions, presets and macro
// legs store: never change one. Module-indexed tables follow the module index (0 saturation,
// 1 EQ, 2 filter, 3 dynamics, 4 delay, 5 reverb).
namespace ParamIds
{
// Sizes the three per-module tables below; a module index is 0 to 5, the same values a RouteCodec
// field decodes to.
inline constexpr int numModules = 6;
// Sizes the macro array, whose entry i names macro i + 1.
inline constexpr int numMacros = 4;
// Sizes eqBand; row b holds the IDs whose text starts with "eq.band" followed by b.
inline constexpr int numEqBands = 8;

// Utility
inline constexpr const char* utilOn = "util.on";
inline constexpr const char* utilGain = "util.gain";
inline constexpr const char* utilBalance = "util.balance";
inline constexpr const char* utilWidth = "util.width";
inline constexpr const char* utilBassMono = "util.bassMono";
inline constexpr const char* utilBassFreq = "util.bassFreq";
inline constexpr const char* utilChannel = "util.channel";
inline constexpr const char* utilInvertL = "util.invertL";
inline constexpr const char* utilInvertR = "util.invertR";
inline constexpr const char* utilDcBlock = "util.dcBlock";
inline constexpr const char* utilMute = "util.mute";
// UtilityBinding treats an effective value below 0.5 as running the utility first, so 0 means
// first and 1 means not.
inline constexpr const char* utilPrePost = "util.prePost";

// Master
inline constexpr const char* mainMix = "main.mix";
inline constexpr const char* mainBypass = "main.bypass";
// mainInGain and mainOutGain appear in the all array after the EQ bands rather than next to
// mainMix, so moving them there would shift every later position.
inline constexpr const char* mainInGain = "main.inGain";
inline constexpr const char* mainOutGain = "main.outGain";

// Saturation
inline constexpr const char* satOn = "sat.on";
// SaturationBinding copies this into the settings field called voice.
inline constexpr const char* satMode = "sat.mode";
inline constexpr const char* satDrive = "sat.drive";
inline constexpr const char* satColor = "sat.color";
inline constexpr const char* satMix = "sat.mix";
inline constexpr const char* satTrim = "sat.trim";

// EQ
inline constexpr const char* eqOn = "eq.on";
inline constexpr const char* eqTrim = "eq.trim";

// The IDs of one EQ band; null where the band has no such control (the cuts have no gain or Q,
// only the cuts have a slope, only the four bells have Q and the dynamic pair).
struct EqBand
{
    // Each row sets freq, chan and active. EqBinding treats a band as resolved only when freq and
    // chan are found, plus any of the other IDs the row sets.
    const char* freq;
    // Set for bands 1 to 6; where it is null, EqBinding leaves the band's default gain.
    const char* gain;
    const char* q;
    // Set only for bands 0 and 7, and read as an integer by truncation.
    const char* slope;
    const char* chan;
    // dynThr and dynRange are set together, for bands 2 to 5 only.
    const char* dynThr;
    const char* dynRange;
    // Listed in the all array for every band, but not among the IDs EqBinding resolves.
    const char* active;
};

// Bands 0 low cut, 1 low shelf, 2 to 5 bells, 6 high shelf, 7 high cut.
inline constexpr EqBand eqBand[numEqBands] = {
    { "eq.band0.freq", nullptr, nullptr, "eq.band0.slope", "eq.band0.chan", nullptr, nullptr, "eq.band0.active" },
    { "eq.band1.freq", "eq.band1.gain", nullptr, nullptr, "eq.band1.chan", nullptr, nullptr, "eq.band1.active" },
    { "eq.band2.freq", "eq.band2.gain", "eq.band2.q", nullptr, "eq.band2.chan", "eq.band2.dynThr", "eq.band2.dynRange", "eq.band2.active" },
    { "eq.band3.freq", "eq.band3.gain", "eq.band3.q", nullptr, "eq.band3.chan", "eq.band3.dynThr", "eq.band3.dynRange", "eq.band3.active" },
    { "eq.band4.freq", "eq.band4.gain", "eq.band4.q", nullptr, "eq.band4.chan", "eq.band4.dynThr", "eq.band4.dynRange", "eq.band4.active" },
    { "eq.band5.freq", "eq.band5.gain", "eq.band5.q", nullptr, "eq.band5.chan", "eq.band5.dynThr", "eq.band5.dynRange", "eq.band5.active" },
    { "eq.band6.freq", "eq.band6.gain", nullptr, nullptr, "eq.band6.chan", nullptr, nullptr, "eq.band6.active" },
    { "eq.band7.freq", nullptr, nullptr, "eq.band7.slope", "eq.band7.chan", nullptr, nullptr, "eq.band7.active" },
};

// Filter
inline constexpr const char* fltOn = "flt.on";
// FilterBinding passes the mode to FilterDsp as a float without rounding it itself; rounding
// happens only when a discrete macro leg targets it.
inline constexpr const char* fltMode = "flt.mode";
inline constexpr const char* fltKnob = "flt.knob";
inline constexpr const char* fltReso = "flt.reso";
inline constexpr const char* fltDrive = "flt.drive";
inline constexpr const char* fltTrim = "flt.trim";

// Dynamics
inline constexpr const char* dynOn = "dyn.on";
inline constexpr const char* dynMode = "dyn.mode";
inline constexpr const char* dynThreshold = "dyn.threshold";
inline constexpr const char* dynRatio = "dyn.ratio";
inline constexpr const char* dynGlueRatio = "dyn.glueRatio";
inline constexpr const char* dynDepth = "dyn.depth";
inline constexpr const char* dynMbLowHz = "dyn.mbLowHz";
inline constexpr const char* dynMbHighHz = "dyn.mbHighHz";
// DynamicsBinding reads the up and down triples by offset from their low entry, so each triple
// must stay low, mid, high in its ID list and enum.
inline constexpr const char* dynMbUpLow = "dyn.mbUpLow";
inline constexpr const char* dynMbUpMid = "dyn.mbUpMid";
inline constexpr const char* dynMbUpHigh = "dyn.mbUpHigh";
inline constexpr const char* dynMbDnLow = "dyn.mbDnLow";
inline constexpr const char* dynMbDnMid = "dyn.mbDnMid";
inline constexpr const char* dynMbDnHigh = "dyn.mbDnHigh";
inline constexpr const char* dynAttack = "dyn.attack";
inline constexpr const char* dynRelease = "dyn.release";
inline constexpr const char* dynKnee = "dyn.knee";
inline constexpr const char* dynMakeup = "dyn.makeup";
inline constexpr const char* dynMix = "dyn.mix";
// This is the one dynamics index DynamicsBinding hands out on its own, through stageIndex();
// read() truncates the value to an int.
inline constexpr const char* dynStage = "dyn.stage";
inline constexpr const char* dynStageInput = "dyn.stageInput";
inline constexpr const char* dynCeiling = "dyn.ceiling";
inline constexpr const char* dynClipSoft = "dyn.clipSoft";
inline constexpr const char* dynLimRelease = "dyn.limRelease";
inline constexpr const char* dynAutoGain = "dyn.autoGain";
inline constexpr const char* dynAutoRelease = "dyn.autoRelease";
inline constexpr const char* dynTrim = "dyn.trim";

// Delay
inline constexpr const char* dlyOn = "dly.on";
inline constexpr const char* dlyTime = "dly.time";
// DelayBinding truncates this to an int division index; dlySync and dlyPingPong count as on above
// 0.5.
inline constexpr const char* dlyDivision = "dly.division";
inline constexpr const char* dlyFeedback = "dly.feedback";
inline constexpr const char* dlyMix = "dly.mix";
inline constexpr const char* dlyHighCut = "dly.highCut";
inline constexpr const char* dlyLowCut = "dly.lowCut";
inline constexpr const char* dlyDuck = "dly.duck";
inline constexpr const char* dlyWidth = "dly.width";
inline constexpr const char* dlyOffset = "dly.offset";
inline constexpr const char* dlyDiffusion = "dly.diffusion";
inline constexpr const char* dlySync = "dly.sync";
inline constexpr const char* dlyPingPong = "dly.pingPong";
inline constexpr const char* dlyTrim = "dly.trim";

// Reverb
inline constexpr const char* revOn = "rev.on";
inline constexpr const char* revType = "rev.type";
// ReverbBinding stores revColor in the field spelt colour.
inline constexpr const char* revColor = "rev.color";
inline constexpr const char* revDiffuse = "rev.diffuse";
inline constexpr const char* revSize = "rev.size";
inline constexpr const char* revDecay = "rev.decay";
inline constexpr const char* revDamping = "rev.damping";
inline constexpr const char* revWidth = "rev.width";
inline constexpr const char* revMix = "rev.mix";
// In milliseconds; ReverbBinding replaces it with a tempo-based time when revPdSync is on and the
// host tempo is above 0.
inline constexpr const char* revPreDelay = "rev.preDelay";
inline constexpr const char* revLowCut = "rev.lowCut";
inline constexpr const char* revHighCut = "rev.highCut";
inline constexpr const char* revFreeze = "rev.freeze";
inline constexpr const char* revPdSync = "rev.pdSync";
// Clamped to 0..17 before it indexes NoteDivisions::beats, so an out-of-range value or macro
// offset picks the first or last division.
inline constexpr const char* revPdDiv = "rev.pdDiv";
// revMod and revDensity are divided by 100 on reading, so 40 becomes 0.4.
inline constexpr const char* revMod = "rev.mod";
inline constexpr const char* revDensity = "rev.density";
inline constexpr const char* revShimmer = "rev.shimmer";
inline constexpr const char* revTrim = "rev.trim";
// Macros
inline constexpr const char* macro1 = "macro.1";
inline constexpr const char* macro2 = "macro.2";
inline constexpr const char* macro3 = "macro.3";
inline constexpr const char* macro4 = "macro.4";
// macro[0] is "macro.1", so a zero-based loop over numMacros reaches all four.
inline constexpr const char* macro[numMacros] = { macro1, macro2, macro3, macro4 };

// Per module index: the on switch, the trim, and the prefix every ID of the module starts with.
inline constexpr const char* moduleOn[numModules] = { satOn, eqOn, fltOn, dynOn, dlyOn, revOn };
// Same module order as moduleOn; the trim IDs sit together in the all array, right after
// mainBypass.
inline constexpr const char* moduleTrim[numModules] = { satTrim, eqTrim, fltTrim, dynTrim, dlyTrim, revTrim };
// Every ID of a module is its prefix followed by a dot, such as "dly" + ".time"; the EQ band IDs
// share the "eq" prefix too.
inline constexpr const char* modulePrefix[numModules] = { "sat", "eq", "flt", "dyn", "dly", "rev" };

// Every ID in host registration order (the order saved sessions and hosts index parameters by).
inline constexpr const char* all[] = {
    utilOn, satOn, eqOn, fltOn, dynOn, dlyOn, revOn, utilGain, utilBalance, utilWidth, utilBassMono,
    utilBassFreq, utilChannel, utilInvertL, utilInvertR, utilDcBlock, utilMute, utilPrePost, mainMix,
    mainBypass, satTrim, eqTrim, fltTrim, dynTrim, dlyTrim, revTrim, macro1, macro2, macro3, macro4, satMode,
    satDrive, satColor, satMix, eqBand[0].freq, eqBand[0].slope, eqBand[0].chan, eqBand[0].active,
    eqBand[1].freq, eqBand[1].gain, eqBand[1].chan, eqBand[1].active, eqBand[2].freq, eqBand[2].gain,
    eqBand[2].q, eqBand[2].chan, eqBand[2].dynThr, eqBand[2].dynRange, eqBand[2].active, eqBand[3].freq,
    eqBand[3].gain, eqBand[3].q, eqBand[3].chan, eqBand[3].dynThr, eqBand[3].dynRange, eqBand[3].active,
    eqBand[4].freq, eqBand[4].gain, eqBand[4].q, eqBand[4].chan, eqBand[4].dynThr, eqBand[4].dynRange,
    eqBand[4].active, eqBand[5].freq, eqBand[5].gain, eqBand[5].q, eqBand[5].chan, eqBand[5].dynThr,
    eqBand[5].dynRange, eqBand[5].active, eqBand[6].freq, eqBand[6].gain, eqBand[6].chan, eqBand[6].active,
    eqBand[7].freq, eqBand[7].slope, eqBand[7].chan, eqBand[7].active, mainInGain, mainOutGain, fltMode,
    fltKnob, fltReso, fltDrive, dynMode, dynThreshold, dynRatio, dynGlueRatio, dynDepth, dynMbLowHz,
    dynMbHighHz, dynMbUpLow, dynMbUpMid, dynMbUpHigh, dynMbDnLow, dynMbDnMid, dynMbDnHigh, dynAttack,
    dynRelease, dynKnee, dynMakeup, dynMix, dynStage, dynStageInput, dynCeiling, dynClipSoft, dynLimRelease,
    dynAutoGain, dynAutoRelease, dlyTime, dlyDivision, dlyFeedback, dlyMix, dlyHighCut, dlyLowCut, dlyDuck,
    dlyWidth, dlyOffset, dlyDiffusion, dlySync, dlyPingPong, revType, revColor, revDiffuse, revSize, revDecay,
    revDamping, revWidth, revMix, revPreDelay, revLowCut, revHighCut, revFreeze, revPdSync, revPdDiv, revMod,
    revDensity, revShimmer,
};
// Counts the array: 7 switches + 11 utility + 2 main + 6 trims + 4 macros + 4 saturation + 44 EQ
// band IDs + 2 gains + 4 filter + 25 dynamics + 12 delay + 17 reverb = 138.
inline constexpr int numParameters = (int) (sizeof (all) / sizeof (all[0]));
} // namespace ParamIds
