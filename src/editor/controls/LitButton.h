#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// An illuminated toggle: a text key with a lamp, or a power symbol. Always toggles on click and
// never takes keyboard focus on a click.
class LitButton : public juce::Button
{
public:
    enum Face
    {
        textWithLamp = 0,
        power = 1
    };

    explicit LitButton (const juce::String& label, Face face = textWithLamp);

    void setLabel (const juce::String& newLabel);
    const juce::String& getLabel() const noexcept { return label; }
    Face getFace() const noexcept { return face; }

    // The lamp and glow colour; Theme::accent until one is set.
    void setLitColour (juce::Colour colour);
    void clearLitColour();
    juce::Colour getLitColour() const;

    // The font height a label gets in a text area of this width (shrunk to fit, at least 8).
    static float labelFontHeight (const juce::String& label, float areaWidth);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::String label;
    Face face;
    juce::Colour customColour;
    bool hasCustomColour = false;
};

// A LitButton bound to a switch parameter, with the parameter menu on right-click.
class LitSwitch : public LitButton
{
public:
    LitSwitch (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
               const juce::String& label, const juce::String& tooltip);
    ~LitSwitch() override;

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
    bool swallowingPress = false;
};
