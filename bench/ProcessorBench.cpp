/*
 * Times the whole processor's processBlock in five setups: defaults, typical work on every module,
 * the factory preset "Space Bus", the utility stage active, and the spine with every module
 * switched off. Each case sets its parameters on a fresh processor and then hands it to
 * ProcessorBenchUtil::runBlocks. runBlocks applies the startup hooks and prepares the processor
 * only after that, so developer variables still override what is set here.
 */
#include "ProcessorBenchUtil.h"

#include "macros_presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "processor/params/ParamIds.h"

namespace
{
using ProcessorBenchUtil::setParam;

void runProcessor (benchmark::State& state, KelvoAudioProcessor& p) { ProcessorBenchUtil::runBlocks (state, p); }

void BM_ProcessorDefault (benchmark::State& state)
{
    KelvoAudioProcessor p;
    runProcessor (state, p);
}
BENCHMARK (BM_ProcessorDefault);

// Every module doing typical work at once: the cost of a full strip on a track.
void BM_ProcessorTypicalChain (benchmark::State& state)
{
    KelvoAudioProcessor p;
    // Set before runBlocks, so prepareToPlay already sees these values.
    const std::pair<const char*, float> settings[] = {
        { ParamIds::satDrive, 0.3f },          { ParamIds::satMix, 0.8f },
        { ParamIds::eqBand[1].gain, 2.0f },    { ParamIds::eqBand[3].gain, -3.0f },
        { ParamIds::eqBand[4].gain, 2.0f },    { ParamIds::eqBand[6].gain, 1.5f },
        { ParamIds::eqBand[0].freq, 40.0f },   { ParamIds::fltKnob, 0.1f },
        { ParamIds::dynThreshold, -18.0f },    { ParamIds::dlyMix, 0.15f },
        { ParamIds::dlySync, 0.0f },           { ParamIds::revMix, 0.2f },
    };
    for (const auto& [id, value] : settings)
        setParam (p, id, value);
    runProcessor (state, p);
}
BENCHMARK (BM_ProcessorTypicalChain);

// The heaviest factory preset: every module busy, reverb and delay wet.
void BM_ProcessorSpaceBus (benchmark::State& state)
{
    KelvoAudioProcessor p;
    if (const auto* entry = KelvoPresets::findByIndexOrName ("Space Bus"))
        KelvoPresets::apply (p, p.apvts, *entry);
    else
        state.SkipWithError ("no Space Bus preset");
    // After SkipWithError the timing loop inside runBlocks is never entered, so a missing preset
    // reports an error instead of timing the defaults.
    runProcessor (state, p);
}
BENCHMARK (BM_ProcessorSpaceBus);

void BM_ProcessorUtilityActive (benchmark::State& state)
{
    KelvoAudioProcessor p;
    setParam (p, ParamIds::utilWidth, 140.0f);
    setParam (p, ParamIds::utilBassMono, 1.0f);
    setParam (p, ParamIds::utilBalance, 0.2f);
    setParam (p, ParamIds::utilDcBlock, 1.0f);
    runProcessor (state, p);
}
BENCHMARK (BM_ProcessorUtilityActive);
} // namespace

namespace
{
// The frame around the modules: dry ring, input checks, meters, scope rings and master stage.
void BM_ProcessorSpineOnly (benchmark::State& state)
{
    KelvoAudioProcessor p;
    // The utility stage's switch is set on its own, besides the moduleOn list.
    ProcessorBenchUtil::setParam (p, ParamIds::utilOn, 0.0f);
    for (auto* id : ParamIds::moduleOn)
        ProcessorBenchUtil::setParam (p, id, 0.0f);
    ProcessorBenchUtil::runBlocks (state, p);
}
BENCHMARK (BM_ProcessorSpineOnly);
} // namespace
