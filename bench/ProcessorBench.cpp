#include "ProcessorBenchUtil.h"

#include "processor/PluginProcessor.h"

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
    const std::pair<const char*, float> settings[] = {
        { "sat.drive", 0.3f },     { "sat.mix", 0.8f },      { "eq.band1.gain", 2.0f },  { "eq.band3.gain", -3.0f },
        { "eq.band4.gain", 2.0f }, { "eq.band6.gain", 1.5f }, { "eq.band0.freq", 40.0f }, { "flt.knob", 0.1f },
        { "dyn.threshold", -18.0f }, { "dly.mix", 0.15f },    { "dly.sync", 0.0f },      { "rev.mix", 0.2f },
    };
    for (const auto& [id, value] : settings)
        setParam (p, id, value);
    runProcessor (state, p);
}
BENCHMARK (BM_ProcessorTypicalChain);

void BM_ProcessorUtilityActive (benchmark::State& state)
{
    KelvoAudioProcessor p;
    setParam (p, "util.width", 140.0f);
    setParam (p, "util.bassMono", 1.0f);
    setParam (p, "util.balance", 0.2f);
    setParam (p, "util.dcBlock", 1.0f);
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
    for (auto* id : { "util.on", "sat.on", "eq.on", "flt.on", "dyn.on", "dly.on", "rev.on" })
        ProcessorBenchUtil::setParam (p, id, 0.0f);
    ProcessorBenchUtil::runBlocks (state, p);
}
BENCHMARK (BM_ProcessorSpineOnly);
} // namespace
