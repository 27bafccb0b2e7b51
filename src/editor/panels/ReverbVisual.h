#pragma once

#include "modules/reverb/ReverbDsp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// A small diagram of the reverb's space: a pictogram of the type above a sketch of its impulse
// response (direct sound, pre-delay, the type's own early reflections, the decay envelope), drawn
// from the module's type constants and tap tables and the settings in force. A type change
// cross-fades the old drawing into the new one.
class ReverbVisual : public juce::Component
{
public:
    static constexpr float windowMs = 600.0f;   // the time axis of the sketch
    static constexpr int tailPoints = 57;
    static constexpr float tailHeight = 0.72f;  // of the sketch's height, at the tail start
    static constexpr float morphStep = 0.12f;   // per editor tick

    explicit ReverbVisual (juce::Colour colour);

    // The numbers behind one impulse sketch.
    struct Sketch
    {
        float rtSeconds = 0.0f;   // mid-band decay time
        float preDelayMs = 0.0f;  // the type's natural pre-delay plus the one in force
        float tailStartMs = 0.0f;
        std::array<float, tailPoints> tailMs {}, tailLevel {};  // envelope, 1 at the tail start
        int numTaps = 0;
        std::array<float, ReverbDsp::maxTaps> tapMs {}, tapHeight {};  // height: 1 is the first tap
    };
    static Sketch sketchFor (int type, const ReverbDsp::Params& params);

    // Takes the settings of one tick; true when the drawing changed (a type change starts a
    // cross-fade). Low cut, high cut, width and mix alone change nothing drawn.
    bool update (const ReverbDsp::Params& params, bool moduleOn);
    // Advances a running cross-fade; true while one ran this tick.
    bool stepMorph();

    void setColour (juce::Colour c) noexcept { colour = c; }
    juce::Colour getColour() const noexcept { return colour; }
    const ReverbDsp::Params& getRecord() const noexcept { return record; }
    int getPreviousType() const noexcept { return previousType; }
    float getMorph() const noexcept { return morph; }
    bool isModuleOn() const noexcept { return moduleOn; }

    void paint (juce::Graphics& g) override;
    void drawSilhouette (juce::Graphics& g, juce::Rectangle<float> area, ReverbDsp::Type type, float alpha) const;
    void drawImpulse (juce::Graphics& g, juce::Rectangle<float> area, ReverbDsp::Type type, float alpha) const;

private:
    juce::Colour ink (float alpha) const;

    juce::Colour colour;
    ReverbDsp::Params record;
    int previousType = 0;
    float morph = 1.0f;
    bool moduleOn = true;
};
