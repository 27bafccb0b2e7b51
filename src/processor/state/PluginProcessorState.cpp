// The processor's macro mapping, whole-state replacement and A/B slot operations. All of them
// run on the message thread; the audio thread only sees their results through the parameters,
// the route word and the macro table hand-over.

#include "processor/PluginProcessor.h"

#include "macros_presets/MacroMap.h"
#include "processor/state/KelvoState.h"
#include "processor/params/ParamIds.h"

juce::ValueTree KelvoAudioProcessor::macroTree()
{
    return MacroMap::macroTree (apvts.state);
}

void KelvoAudioProcessor::installFactoryMacrosIfAbsent()
{
    MacroMap::installFactoryMacrosIfAbsent (apvts.state);
}

juce::String KelvoAudioProcessor::macroName (int index) const
{
    return MacroMap::macroName (apvts.state, index);
}

std::pair<juce::String, float> KelvoAudioProcessor::getMacroMapping (int macroIndex, int n) const
{
    return MacroMap::getMacroMapping (apvts.state, macroIndex, n);
}

bool KelvoAudioProcessor::addMacroMapping (int macroIndex, const juce::String& parameterId)
{
    if (! MacroMap::addLeg (apvts.state, apvts, macroIndex, parameterId))
        return false;
    rebuildMacroTable();
    return true;
}

void KelvoAudioProcessor::removeMacroMapping (int macroIndex, int n)
{
    if (MacroMap::removeLeg (apvts.state, macroIndex, n))
        rebuildMacroTable();
}

void KelvoAudioProcessor::setMacroMappingAmount (int macroIndex, int n, float amount)
{
    if (MacroMap::setAmount (apvts.state, macroIndex, n, amount))
        rebuildMacroTable();
}

void KelvoAudioProcessor::renameMacro (int macroIndex, const juce::String& text)
{
    MacroMap::rename (apvts.state, macroIndex, text);  // names never reach the audio thread
}

juce::StringArray KelvoAudioProcessor::mappableParameterIds() const
{
    return MacroMap::mappableParameterIds (*this);
}

void KelvoAudioProcessor::applySnapshot (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;
    auto copy = tree.createCopy();  // the slot or file tree stays as it was
    KelvoState::migrate (copy);
    KelvoState::keepMissingParameters (copy, apvts);
    apvts.replaceState (copy);
    restoreRouteFromState();
    installFactoryMacrosIfAbsent();
    rebuildMacroTable();
}

void KelvoAudioProcessor::abSelect (int slot)
{
    const int target = slot < 1 ? 0 : 1;
    if (target == abActive)
        return;

    abSlots[abActive] = stampedState();
    abActive = target;

    if (abSlots[target].isValid())
    {
        applySnapshot (abSlots[target]);
        return;
    }

    // First visit of B: compare against the untouched signal, every module out of the way.
    // Macro legs and names stay, so the same knobs drive both sides.
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (! withId->paramID.containsIgnoreCase ("theme"))
                p->setValueNotifyingHost (p->getDefaultValue());
    if (auto* p = apvts.getParameter (ParamIds::utilOn))
        p->setValueNotifyingHost (0.0f);
    for (const char* id : ParamIds::moduleOn)
        if (auto* p = apvts.getParameter (id))
            p->setValueNotifyingHost (0.0f);
    setRouteWord (defaultRoute);

    abSlots[target] = stampedState();
}

void KelvoAudioProcessor::copyToOtherSlot()
{
    abSlots[1 - abActive] = stampedState();
}
