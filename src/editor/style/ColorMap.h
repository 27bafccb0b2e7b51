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

    ColorMap() = delete;
};
