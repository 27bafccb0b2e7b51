#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The window's fixed-metric layout as plain functions of its size and route, so the editor,
// its tests and the snapshot tool all agree on where everything sits.
namespace EditorLayout
{
constexpr int headerHeight = 46;
constexpr int logoWidth = 106;
constexpr int utilityBarHeight = 68;
constexpr int macroBarHeight = 64;
constexpr int edgeMeterWidth = 24;
constexpr int gap = 6;
constexpr int minWidth = 1000, minHeight = 744, maxWidth = 3200, maxHeight = 2000;
constexpr int defaultWidth = 1280, defaultHeight = 864;

// Share of the tile row each module gets, by module index.
constexpr std::array<int, 6> tileWeight { 16, 21, 14, 20, 14, 15 };

using Route = std::array<int, 6>;  // module index at each position, left to right

struct Header
{
    int height = 0;                  // the header band's height
    juce::Rectangle<int> gear, bypass, mixLegend, mix, delta, divider, outLegend, outTrim,
        inLegend, inTrim, slotA, slotB, copy, presets, routeBar;
};

struct Body
{
    juce::Rectangle<int> utilityBar, macroBar, inMeter, outMeter;
    std::array<juce::Rectangle<int>, 6> tiles;  // by module index
};

Header header (int width, int height);
Body body (int width, int height, const Route& route);

// Where the logo and the sample-rate readout are painted.
juce::Rectangle<int> logoArea (int width, int headerHeight);
juce::Rectangle<int> sampleRateArea (int width, int headerHeight);

// The route word's six 3-bit fields; a field of 6 or 7 reads as 0 or 1.
Route unpackRoute (int word) noexcept;
int packRoute (const Route& route) noexcept;

// A module's output peak as one of 16 heat steps: 0 below 0.708 (-3 dBFS), 15 at 0 dBFS and
// above. Anything that is not a finite number reads as no heat.
int heatStep (float peak) noexcept;

// "48 kHz": the rate in kHz rounded half to even; "0 kHz" before the processor is prepared.
juce::String sampleRateText (double sampleRate);

// A stored or requested size brought inside the window's limits.
juce::Point<int> clampSize (int width, int height) noexcept;
} // namespace EditorLayout
