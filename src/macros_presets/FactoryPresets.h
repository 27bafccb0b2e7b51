#pragma once

#include "processor/PluginProcessor.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

// The built-in presets: a fixed table, applied by putting every parameter back to its default
// and then setting the entry's values, route and (for some) its own macro 1.
namespace KelvoPresets
{
using ParamList = std::vector<std::pair<juce::String, float>>;
using Route = std::array<int, 6>;

// One leg of a preset's own macro 1.
struct MacroLeg
{
    juce::String param;
    float amount = 0.0f;
};

struct Entry
{
    juce::String name;
    ParamList params;  // values in each parameter's own units, applied in order
    Route route {};    // module indices in processing order
    std::optional<juce::String> macroName;  // present: the preset brings its own macro 1
    std::vector<MacroLeg> macroLegs;
};

// Reverb, delay, EQ, filter, saturation, dynamics: dynamics last, so its limiter sees everything.
extern const Route pressLast;

// The eleven entries in menu order, built once.
const std::vector<Entry>& all();

// The parameter values of the "Sweep" entry.
const ParamList& sweepChain();

// Message thread: makes the entry the live sound.
void apply (KelvoAudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts, const Entry& entry);

// The first entry whose position equals the text read as a plain index (digits only) or whose
// name equals the text ignoring case; null when none does.
const Entry* findByIndexOrName (const juce::String& text);
} // namespace KelvoPresets
