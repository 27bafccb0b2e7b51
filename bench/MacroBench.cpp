#include "ProcessorBenchUtil.h"

#include "macros_presets/MacroMap.h"
#include "processor/PluginProcessor.h"
#include "processor/params/ParamIds.h"

// What the macro table costs the audio thread: every parameter read scans the 24 legs.
namespace
{
using ProcessorBenchUtil::runBlocks;

void BM_MacroTableEmpty (benchmark::State& state)
{
    KelvoAudioProcessor p;
    p.macroTree().removeAllChildren (nullptr);
    p.rebuildMacroTable();
    runBlocks (state, p);
}
BENCHMARK (BM_MacroTableEmpty);

void BM_MacroTableFull (benchmark::State& state)
{
    KelvoAudioProcessor p;
    const auto ids = p.mappableParameterIds();
    for (int i = 0; p.addMacroMapping (i % 4, ids[ids.size() - 1 - i]); ++i) {}
    for (const char* id : ParamIds::macro)
        if (auto* param = p.apvts.getParameter (id))
            param->setValueNotifyingHost (0.5f);
    runBlocks (state, p);
}
BENCHMARK (BM_MacroTableFull);

// Message thread: one host save and restore of a complete state.
void BM_StateSaveAndRestore (benchmark::State& state)
{
    KelvoAudioProcessor p;
    for (auto _ : state)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        benchmark::DoNotOptimize (blob.getData());
    }
}
BENCHMARK (BM_StateSaveAndRestore);
} // namespace
