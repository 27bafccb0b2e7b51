#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KelvoAudioProcessor;

// The bars of the window on their own, ticking as the window would tick them, and the map
// panel open in its call-out, for kelvane-snapshot.
namespace BarSnapshots
{
std::unique_ptr<juce::Component> utilityBar (KelvoAudioProcessor& processor);
std::unique_ptr<juce::Component> macroBar (KelvoAudioProcessor& processor);
std::unique_ptr<juce::Component> edgeMeters (KelvoAudioProcessor& processor);
// Macro 1's map panel in its call-out box, pointing at a MAP button below it.
std::unique_ptr<juce::Component> mapPanel (KelvoAudioProcessor& processor);

constexpr int mapPanelWidth = 480, mapPanelHeight = 320;
} // namespace BarSnapshots
