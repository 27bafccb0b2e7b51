// Where the plug-in is put together: the only file that knows the processor, the presets and the
// editor at once. Hosts create the plug-in here; the processor itself knows neither the editor
// nor the preset table.

#include "editor/PluginEditor.h"
#include "macros_presets/StartupHooks.h"
#include "processor/PluginProcessor.h"

juce::AudioProcessorEditor* KelvoAudioProcessor::createEditor()
{
    return new KelvoAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new KelvoAudioProcessor();
    applyStartupHooks (*processor);
    return processor;
}
