/*
 * Feeds each block's parameter values to the six effect modules. readBlock copies every
 * switched-on module's settings into a stored record once per block, and process, passOver and
 * resetIfStopped then act on one module by index using those records. prepare must run before any
 * processing, and readBlock must run before process in each block, because process only reads the
 * stored records and blockBpm.
 */
#include "processor/ModuleRack.h"

#include "processor/params/ParamIds.h"

// The on-switch ids are listed in Index order, so each moduleOn[...Index] finds its own module's
// switch.
ModuleRack::ModuleRack (const ParamCache& cache, const EffectiveValues& values)
    : ev (values), saturationBinding (cache), eqBinding (cache), filterBinding (cache), dynamicsBinding (cache),
      delayBinding (cache), reverbBinding (cache), utilityBinding (cache),
      moduleOn (cache, { ParamIds::satOn, ParamIds::eqOn, ParamIds::fltOn, ParamIds::dynOn, ParamIds::dlyOn,
                         ParamIds::revOn })
{
}

void ModuleRack::prepare (double sampleRate, int maxBlock, int numChannels)
{
    // Block size and channel count are raised to at least 1 for the modules that take a
    // ProcessSpec.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maxBlock),
                                        (juce::uint32) juce::jmax (1, numChannels) };
    saturation.prepare (sampleRate);
    eq.prepare (sampleRate);
    filter.prepare (spec);
    dynamics.prepare (sampleRate);
    delay.prepare (spec);
    reverb.prepare (sampleRate);
}

void ModuleRack::readBlock (double bpm) noexcept
{
    // A module that is switched off neither runs nor reports timing this block, so its record
    // would never be read: skip it (it is read afresh in the first block it is on again).
    blockBpm = bpm;
    if (ev.isOn (moduleOn[saturationIndex]))
        saturationRecord = saturationBinding.read (ev);
    if (ev.isOn (moduleOn[eqIndex]))
        eqBinding.read (ev, eqRecord);
    if (ev.isOn (moduleOn[filterIndex]))
        filterRecord = filterBinding.read (ev);
    if (ev.isOn (moduleOn[dynamicsIndex]))
        dynamicsRecord = dynamicsBinding.read (ev);
    if (ev.isOn (moduleOn[delayIndex]))
        delayRecord = delayBinding.read (ev);
    if (ev.isOn (moduleOn[reverbIndex]))
        reverbRecord = reverbBinding.read (ev, bpm);
    // The utility switch and position are read every block, and its record is read only when the
    // section runs.
    utilityRuns = utilityBinding.isOn (ev);
    utilityPre = utilityBinding.runsFirst (ev);
    if (utilityRuns)
        utilityRecord = utilityBinding.read (ev);
}

void ModuleRack::process (int module, juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>* alignedDry) noexcept
{
    switch (module)
    {
        case saturationIndex: saturation.process (buffer, saturationRecord); break;
        case eqIndex: eq.process (buffer, eqRecord); break;
        case filterIndex: filter.process (buffer, filterRecord); break;
        case dynamicsIndex: dynamics.process (buffer, dynamicsRecord, alignedDry); break;
        // Delay is the only module handed the block tempo here; reverb receives it through its
        // binding in readBlock.
        case delayIndex: delay.process (buffer, delayRecord, blockBpm); break;
        case reverbIndex: reverb.process (buffer, reverbRecord); break;
        default: break;
    }
}

void ModuleRack::passOver (int module, juce::AudioBuffer<float>& buffer, bool on) noexcept
{
    // Only dynamics has pass-over work: while on, it delays the audio by its stage's latency, and
    // otherwise by zero.
    if (module == dynamicsIndex)
        dynamics.passOver (buffer, on ? dynamics.latencyFor (dynamicsRecord.stage) : 0);
}

void ModuleRack::resetIfStopped (int module) noexcept
{
    // The resetDone flag limits the reset to the first stopped block, because this function only
    // ever sets the flag.
    auto once = [] (auto& dsp)
    {
        if (! dsp.resetDone)
        {
            dsp.reset();
            dsp.resetDone = true;
        }
    };
    switch (module)
    {
        case dynamicsIndex: once (dynamics); break;
        case delayIndex: once (delay); break;
        case reverbIndex: once (reverb); break;
        default: break;
    }
}

int ModuleRack::latencySamples (double sampleRate) const noexcept
{
    if (! ev.isOn (moduleOn[dynamicsIndex]))
        return 0;
    // The stage is read straight from the effective values, so the answer does not depend on
    // readBlock having run.
    return DynamicsDsp::latencySamples (sampleRate, (int) ev.get (dynamicsBinding.stageIndex()));
}

double ModuleRack::tailSeconds() const noexcept
{
    // A switched-off module adds no tail, so its skipped, possibly stale record is never used.
    const double delayTail = ev.isOn (moduleOn[delayIndex]) ? DelayDsp::tailSeconds (delayRecord, blockBpm) : 0.0;
    const double reverbTail = ev.isOn (moduleOn[reverbIndex]) ? ReverbDsp::tailSeconds (reverbRecord) : 0.0;
    return juce::jmax (delayTail, reverbTail);
}

bool ModuleRack::bindingsResolved() const noexcept
{
    return saturationBinding.allResolved() && eqBinding.allResolved() && filterBinding.allResolved()
           && dynamicsBinding.allResolved() && delayBinding.allResolved() && reverbBinding.allResolved()
           && utilityBinding.allResolved() && moduleOn.allResolved();
}
