#pragma once

#include "modules/delay/DelayDsp.h"
#include "modules/dynamics/DynamicsDsp.h"
#include "modules/eq/EqDsp.h"
#include "modules/filter/FilterDsp.h"
#include "modules/reverb/ReverbDsp.h"
#include "modules/saturation/SaturationDsp.h"
#include "processor/bindings/DelayBinding.h"
#include "processor/bindings/DynamicsBinding.h"
#include "processor/bindings/EqBinding.h"
#include "processor/bindings/FilterBinding.h"
#include "processor/bindings/ReverbBinding.h"
#include "processor/bindings/SaturationBinding.h"
#include "processor/bindings/UtilityBinding.h"

#include <array>

// Owns the six effect modules and every binding that turns parameters into their settings.
// `readBlock` takes this block's settings of all of them (and of the utility section) at one
// step; `process` then runs one module on a block with them.
class ModuleRack
{
public:
    enum Index { saturationIndex = 0, eqIndex, filterIndex, dynamicsIndex, delayIndex, reverbIndex, numModules };

    ModuleRack (const ParamCache& cache, const EffectiveValues& values);

    // sampleRate is always positive here (the processor substitutes its fallback rate).
    void prepare (double sampleRate, int maxBlock, int numChannels);

    // Audio thread, once per block after the effective values began the block: reads every
    // module's settings and the utility settings from the effective values. bpm: the last known
    // host tempo (0 when none).
    void readBlock (double bpm) noexcept;

    // The module work of one slot, in place, with this block's settings. alignedDry (optional)
    // is the slot's copy of the input for a solo fade: a module with latency replaces it by its
    // input delayed to match.
    void process (int module, juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>* alignedDry = nullptr) noexcept;

    // The slot did not run the module this block. A module that reports latency while on (the
    // dynamics limiter) still delays the audio by it, so the chain stays aligned with the dry path.
    void passOver (int module, juce::AudioBuffer<float>& buffer, bool on) noexcept;

    // Dynamics, delay and reverb are cleared once after they stop running, so they come back silent.
    void resetIfStopped (int module) noexcept;

    // This block's utility settings and where the section runs.
    const UtilityDsp::Params& utilitySettings() const noexcept { return utilityRecord; }
    bool utilityOn() const noexcept { return utilityRuns; }
    bool utilityFirst() const noexcept { return utilityPre; }

    // Timing facts the host is told, as the modules state them for this block's settings.
    // Latency: the dynamics limiter's look-ahead while the module is on with that stage, at a rate.
    int latencySamples (double sampleRate) const noexcept;
    // Tail: the longest of the delay's and the reverb's ringing, for the modules that are on.
    double tailSeconds() const noexcept;

    // Whether every binding found every parameter it reads.
    bool bindingsResolved() const noexcept;

    SaturationDsp saturation;
    EqDsp eq;
    FilterDsp filter;
    DynamicsDsp dynamics;
    DelayDsp delay;
    ReverbDsp reverb;

private:
    const EffectiveValues& ev;
    SaturationBinding saturationBinding;
    EqBinding eqBinding;
    FilterBinding filterBinding;
    DynamicsBinding dynamicsBinding;
    DelayBinding delayBinding;
    ReverbBinding reverbBinding;
    UtilityBinding utilityBinding;
    ParamIndices<numModules> moduleOn;

    // This block's records.
    SaturationDsp::Settings saturationRecord;
    std::array<EqDsp::BandParams, EqDsp::numBands> eqRecord {};
    FilterDsp::Settings filterRecord;
    DynamicsDsp::Params dynamicsRecord;
    DelayDsp::Params delayRecord;
    ReverbDsp::Params reverbRecord;
    UtilityDsp::Params utilityRecord;
    bool utilityRuns = false, utilityPre = false;
    double blockBpm = 0.0;
};
