#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The process-wide colour set every part of the editor paints with. Switched as a whole between
// four presets; editors notice a switch through `generation` on their next refresh tick.
// Message thread only.
class Theme
{
public:
    static juce::Colour background, panel, panelEdge, grid, gridBright, text, textDim, accent, accent2,
                        glow, glowBright, green, yellow, red;

    static int rampStyle;   // index of the loaded preset: 0 "RGB", 1 "Neon", 2 "Mono", 3 "Vintage"
    static int generation;  // incremented by every setPreset

    static constexpr int numPresets = 4;

    // Loads preset 1, 2 or 3; any other index loads preset 0. Repaints nothing.
    static void setPreset (int preset);

    // "RGB", "Neon", "Mono", "Vintage" (menu order); empty for an unknown index.
    static juce::String presetName (int preset);

    // The one place fonts are built: bold for printed legends, plain for values and labels.
    static juce::Font legendFont (float height);
    static juce::Font plainFont (float height);

    // Soft glow around a path: three strokes from wide and faint to narrow and stronger. The
    // caller draws the path itself on top.
    static void bloomPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                           float width, float spread, float alpha);

    // Perceived brightness sqrt(0.241 R^2 + 0.691 G^2 + 0.068 B^2), channels in 0..1.
    static float perceivedBrightness (juce::Colour colour) noexcept;

    Theme() = delete;
};
