#pragma once

#include "editor/controls/FineDragSlider.h"

class MacroHost;

namespace KnobSize
{
// 0 is the largest; tier 2 knobs are drawn as trims.
enum Tier
{
    large = 0,
    medium = 1,
    small = 2
};
} // namespace KnobSize

// A labelled rotary control bound to a parameter: label row, dial, value row. Aware of macros:
// while a macro moves the parameter, the value row shows the effective value in the accent
// colour and an arc runs from the stored value to a dot at the effective value.
class Knob : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& label,
          juce::Colour colour, bool bipolar, KnobSize::Tier tier, const juce::String& tooltip);
    ~Knob() override;

    // Stores the base tooltip; while mapped, " - mapped to macro N" is appended.
    void setTooltip (const juce::String& newTooltip) override;
    static juce::String tooltipWithMacro (const juce::String& base, int macroIndex);

    void setLabel (const juce::String& newLabel);
    const juce::String& getLabel() const noexcept { return label; }
    KnobSize::Tier getTier() const noexcept { return tier; }
    int getLabelRowHeight() const noexcept { return labelRowHeight; }
    int getValueRowHeight() const noexcept { return valueRowHeight; }

    // Changes the dial colour, repainting only on a change.
    void setKnobColour (juce::Colour colour);

    FineDragSlider& getSlider() noexcept { return slider; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    bool isModulated() const noexcept { return modulated; }
    float getEffectiveValue() const noexcept { return lastEffective; }
    int getMacroIndex() const noexcept { return macroIndex; }

    // Values closer than this (1/2000 of the range) are shown alike.
    static float toleranceFor (const juce::RangedAudioParameter* parameter) noexcept;

    // The travel arc is drawn only when its ends are further apart than this (radians).
    static constexpr float travelArcThreshold = 0.004f;
    static bool showsTravelArc (float rawAngle, float effectiveAngle) noexcept;

    // The label's font height in a knob of this width: the tier's height, shrunk so the legend
    // (with its letter spacing when tracked) fits, but never below minimumLegendHeight.
    static constexpr float minimumLegendHeight = 7.0f;
    static float labelLegendHeight (const juce::String& legend, float height, float width, bool tracked);

    // The value row's font height: the tier's, shrunk so the value text fits the knob's width
    // (a long value such as "+12.0 ms" in a narrow window), but never below minimumValueHeight.
    static constexpr float minimumValueHeight = 8.0f;
    static float valueTextHeight (const juce::String& text, KnobSize::Tier tier, float width);

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void timerCallback() override;

    // The knob follows the macros on its own timer only while a macro leg targets its parameter
    // (or it still shows a macro's effect); otherwise the timer rests, and whoever changes the
    // macro table calls this so the knob looks again.
    void macroTableChanged();
    static constexpr int macroPollMs = 33;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    KnobSize::Tier tier;
    int labelRowHeight, valueRowHeight;
    juce::String label;
    FineDragSlider slider { 500, 4000 };
    juce::Colour knobColour;  // the dial colour last set: every tick asks, and a colour look-up is not free
    juce::RangedAudioParameter* parameter = nullptr;
    MacroHost* macroHost = nullptr;
    const std::atomic<float>* rawValue = nullptr;
    bool modulated = false;
    float lastEffective = 0.0f, lastRaw = 0.0f;
    int macroIndex = -1;
    juce::String baseTooltip;

    void applyTooltip();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
