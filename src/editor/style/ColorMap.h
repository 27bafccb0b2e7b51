#pragma once

#include <juce_graphics/juce_graphics.h>

// Colour ramps: the spectral ramp for analysers and the one colour each module wears per theme.
class ColorMap
{
public:
    // Five stops from red through yellow, green and blue to violet; x is clamped to 0..1.
    static juce::Colour spectralStop (float x);

    // The colour of module i (0 saturation ... 5 reverb) under the current Theme::rampStyle.
    static juce::Colour moduleColour (int moduleIndex);

    // Contrast between two opaque colours as the web accessibility guidelines define it: the
    // lighter relative luminance plus 0.05 over the darker plus 0.05 (1 for equal, 21 for black
    // on white).
    static float contrastRatio (juce::Colour a, juce::Colour b);

    // Ink for text in a module or band colour on the given ground: the colour itself when it
    // already stands out by `minimum`, otherwise that colour mixed towards white (on a dark
    // ground) or black (on a light one) just far enough, so it keeps its hue.
    static juce::Colour readableOn (juce::Colour ink, juce::Colour ground, float minimum = minimumTextContrast);
    static constexpr float minimumTextContrast = 4.5f;
    static constexpr float minimumGraphicContrast = 3.0f;  // curves and other lines that carry meaning
    // The same on a module tile's face (checked against its lightest part, the top).
    static juce::Colour readableOnPanel (juce::Colour ink);

    ColorMap() = delete;
};
