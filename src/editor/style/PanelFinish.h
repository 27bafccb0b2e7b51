#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Printed legends, screw heads and the brushed grain texture shared by every panel.
class PanelFinish
{
public:
    // One line of text spread to fill `area` by up to `tracking` extra pixels per gap; a light
    // ink gets a soft shadow so it reads as printed on the panel.
    static void silkscreen (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                            juce::Justification justification, const juce::Font& font,
                            juce::Colour colour, float tracking);

    // The tracking callers pass for a legend font of this height.
    static float trackingFor (float fontHeight) noexcept { return juce::jmax (0.13f * fontHeight, 0.55f); }

    // A slotted screw head; the slot lies along `angle` (radians).
    static void screw (juce::Graphics& g, juce::Point<float> centre, float radius, float angle);

    // A brushed-metal texture of w x h in the given base colour, rendered once and cached.
    static juce::Image grainFor (int width, int height, juce::Colour colour);

    // How many streaks a texture of this size gets.
    static int grainStreakCount (int width, int height) noexcept;

    // The cache keeps at most this many textures and this many pixels in total (the newest
    // texture is always kept, however large).
    static constexpr int maxGrainEntries = 24;
    static constexpr juce::int64 maxGrainPixels = 16 * 1024 * 1024;

    static int grainCacheEntries();
    static juce::int64 grainCachePixels();
    static void clearGrainCache();

    PanelFinish() = delete;
};
