#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The "Vintage" knob: a pre-rendered body image per size and colour, plus status lamps.
namespace AnalogKit
{
namespace cache
{
struct Entry
{
    int generation = 0;
    int radiusKey = 0;
    int scaleKey = 0;
    bool trim = false;
    juce::uint32 colour = 0;
    juce::Image image;
};

std::vector<Entry>& entries();

// The cached body of a knob of this radius (component units) at this device scale.
juce::Image body (float radius, float scale, bool trim, float startAngle, float endAngle, juce::Colour colour);

// Besides the entry limit, the bodies are bounded by total pixels.
constexpr int maxEntries = 48;
constexpr juce::int64 maxPixels = 8 * 1024 * 1024;
juce::int64 totalPixels();
} // namespace cache

// A small status lamp: a dark bezel, and when on a halo and a bright core.
void lampTinted (juce::Graphics& g, juce::Point<float> centre, float radius, bool on,
                 juce::Colour glowColour, juce::Colour coreColour);

// The analogue knob as the look and feel draws it (body from the cache, live pointer and lamp).
void drawKnob (juce::Graphics& g, float centreX, float centreY, float radius, float startAngle, float endAngle,
               float valueAngle, bool active, bool trim, juce::Colour fill);
} // namespace AnalogKit
