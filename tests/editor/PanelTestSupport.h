#pragma once

#include "editor/style/Theme.h"
#include "support/ProcessorHarness.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace PanelTest
{
// Tile bounds whose content area (below the 38 px header band, inside the 10/8 px margins) has
// the given size.
inline juce::Rectangle<int> tileForContent (int contentWidth, int contentHeight)
{
    return { 0, 0, contentWidth + 26, contentHeight + 54 };
}

// A steady stereo sine at `dbfs` through the whole processor, for `seconds`.
inline void runSine (ProcessorHarness& h, float dbfs, double seconds, double hz = 220.0)
{
    const int n = (int) (seconds * h.rate);
    juce::AudioBuffer<float> buffer (2, n);
    const float a = std::pow (10.0f, dbfs / 20.0f);
    for (int i = 0; i < n; ++i)
    {
        const float v = a * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / h.rate);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
    h.run (buffer);
}

// A macro that moves one parameter by `amount` (in its own units) at full travel.
inline void mapMacro (ProcessorHarness& h, int macro, const juce::String& id, float amount, float position)
{
    auto& p = h.processor;
    int leg = 0;
    while (p.getMacroMapping (macro, leg).first.isNotEmpty())
        ++leg;
    const bool added = p.addMacroMapping (macro, id);
    jassert (added);
    juce::ignoreUnused (added);
    p.setMacroMappingAmount (macro, leg, amount);
    h.set ("macro." + juce::String (macro + 1), position);
}

struct ScopedTheme
{
    explicit ScopedTheme (int preset) { Theme::setPreset (preset); }
    ~ScopedTheme() { Theme::setPreset (0); }
};

template <typename Range>
std::vector<juce::String> visibleIds (const Range& knobs)
{
    std::vector<juce::String> ids;
    for (auto* k : knobs)
        if (k->isVisible() && k->getParameter() != nullptr)
            ids.push_back (k->getParameter()->getParameterID());
    return ids;
}
} // namespace PanelTest
