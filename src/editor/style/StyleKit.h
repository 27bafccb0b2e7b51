#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing of the flat ("digital") knob styles and the angle rules every knob shares.
// Angles: 0 at twelve o'clock, increasing clockwise.
namespace StyleKit
{
struct Rotary
{
    float centreX = 0.0f, centreY = 0.0f;
    float radius = 0.0f;
    float startAngle = 0.0f, endAngle = 0.0f;
    float valueAngle = 0.0f;
    float neutralAngle = 0.0f;  // where the value arc starts
    juce::Colour colour;        // the slider's rotarySliderFillColourId
    bool active = false;        // |valueAngle - neutralAngle| > 0.001
    bool trim = false;
};

struct DigitalInk
{
    juce::Colour cap, arc, pointer, glow;
    float bloomWidthFactor = 1.0f;
    float bloomAlpha = 0.0f;
    bool ticks = false;
    bool pointerGlow = false;
};

struct KnobAngles
{
    float value = 0.0f;
    float neutral = 0.0f;
};

// Where a normalised position points. A bipolar knob's arc starts straight up and its
// `neutral` position (normally the parameter's default) maps to straight up as well.
KnobAngles knobAngles (float position, float startAngle, float endAngle, bool bipolar, double neutral) noexcept;

// The point at `angle` and `distance` from `centre`.
juce::Point<float> pointAt (juce::Point<float> centre, float angle, float distance) noexcept;

// How far the value sits from neutral, 0..1, relative to the longer side of the travel.
float travelFraction (const Rotary& rotary) noexcept;

// The ink of flat style 0 ("RGB"), 1 ("Neon") or 2 ("Mono") for this knob.
DigitalInk inkFor (int style, const Rotary& rotary);

void drawKnobDigital (juce::Graphics& g, const Rotary& rotary, const DigitalInk& ink);
} // namespace StyleKit
