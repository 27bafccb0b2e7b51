#pragma once

#include "processor/params/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <map>

// Helpers shared by the state, macro, preset and A/B tests.
namespace StateTestUtil
{
inline juce::RangedAudioParameter& param (KelvoAudioProcessor& p, const juce::String& id)
{
    auto* r = p.apvts.getParameter (id);
    jassert (r != nullptr);
    return *r;
}

// Sets a parameter in its own units, as the editor or a host would.
inline void set (KelvoAudioProcessor& p, const juce::String& id, float value)
{
    const bool known = ParameterLayout::setValue (p.apvts, id, value);
    jassert (known);
    juce::ignoreUnused (known);
}

inline float raw (const KelvoAudioProcessor& p, const juce::String& id)
{
    const auto* v = p.apvts.getRawParameterValue (id);
    return v != nullptr ? v->load() : std::nanf ("");
}

inline float defaultOf (KelvoAudioProcessor& p, const juce::String& id)
{
    auto& r = param (p, id);
    return r.convertFrom0to1 (r.getDefaultValue());
}

inline juce::String idOf (const juce::AudioProcessorParameter* p)
{
    return dynamic_cast<const juce::AudioProcessorParameterWithID*> (p)->paramID;
}

// Every parameter's raw value, by ID.
inline std::map<juce::String, float> values (const KelvoAudioProcessor& p)
{
    std::map<juce::String, float> out;
    for (const auto* param : p.getParameters())
        out[idOf (param)] = p.apvts.getRawParameterValue (idOf (param))->load();
    return out;
}

// Moves every parameter away from its default to a value of its own (a different position in
// its range per parameter), so a round trip that drops or swaps any of them shows.
inline void scatterAll (KelvoAudioProcessor& p)
{
    int k = 0;
    for (auto* param : p.getParameters())
    {
        const float def = param->getDefaultValue();
        float v = std::fmod (0.137f + 0.291f * (float) k++, 1.0f);
        if (std::abs (v - def) < 0.05f)
            v = std::fmod (v + 0.5f, 1.0f);
        if (param->getNumSteps() == 2)  // a switch: the other position
            v = def < 0.5f ? 1.0f : 0.0f;
        param->setValueNotifyingHost (v);
    }
}

inline juce::String xmlOf (const juce::ValueTree& tree)
{
    if (auto xml = tree.createXml())
        return xml->toString();
    return {};
}

inline juce::MemoryBlock blobOf (KelvoAudioProcessor& p)
{
    juce::MemoryBlock mb;
    p.getStateInformation (mb);
    return mb;
}

// A processor's whole observable state as one text (what the next save would write).
inline juce::String snapshotText (const KelvoAudioProcessor& p)
{
    return xmlOf (p.stampedState());
}

inline int routeOf (const int (&m)[6])
{
    int w = 0;
    for (int k = 0; k < 6; ++k)
        w |= m[k] << (3 * k);
    return w;
}
} // namespace StateTestUtil
