#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A rotary or linear slider with a coarse and a fine (Shift held) full-range drag distance.
// Bound to a parameter with attach(), it also gives exactly one host gesture per drag,
// double-click reset, wheel step, key press and typed entry, a right-click menu with typed
// entry, keyboard control when focused, and it never takes keyboard focus on a click.
class FineDragSlider : public juce::Slider
{
public:
    explicit FineDragSlider (int normalDragDistance = 250, int fineDragDistance = 2000);
    ~FineDragSlider() override;

    void setDragDistances (int normal, int fine);
    int getNormalDragDistance() const noexcept { return normalDistance; }
    int getFineDragDistance() const noexcept { return fineDistance; }

    // Binds value, text, range, default and gestures to the parameter (replaces the framework's
    // slider attachment). An unknown ID leaves the slider unbound.
    void attach (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager = nullptr);
    void attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);
    void detach();
    juce::RangedAudioParameter* getParameter() const noexcept;

    // Returns the bound parameter to its default as one gesture.
    void resetToDefault();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    class Link;
    int normalDistance, fineDistance;
    bool swallowingPress = false;  // a press that opened the menu or reset the value is not a drag
    std::unique_ptr<Link> link;
};
