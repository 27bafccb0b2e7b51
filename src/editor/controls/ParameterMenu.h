#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The right-click menu of every parameter-bound control: "Enter value...", "Reset to default" and,
// when the host offers them, the host's own items (automation, MIDI learn) below a separator.
// Every change made through it is one host gesture.
class ParameterMenu
{
public:
    static constexpr int enterValueId = 0x4b560001;
    static constexpr int resetId = 0x4b560002;

    // Opens the menu for `parameter` next to `target`. Asynchronous; safe if `target` goes away.
    static void show (juce::Component& target, juce::RangedAudioParameter& parameter);

    // The menu as shown (host items included when the editor above `target` has a host context).
    static juce::PopupMenu build (juce::Component& target, juce::RangedAudioParameter& parameter);

    // Runs a chosen item of our own (host items run their own actions).
    static void perform (int itemId, juce::Component& target, juce::RangedAudioParameter& parameter);

    // Opens the "Enter value..." field, pre-filled with the parameter's text.
    static void showValueEntry (juce::Component& target, juce::RangedAudioParameter& parameter);

    // Applies typed text as one gesture; false (and nothing changes) when it is not a value.
    static bool applyText (juce::RangedAudioParameter& parameter, const juce::String& text);

    // Sets a normalised value as one begin/end gesture pair.
    static void setAsOneGesture (juce::RangedAudioParameter& parameter, float normalised);
    static void resetToDefault (juce::RangedAudioParameter& parameter);

    // Tests replace how menus are presented (the default shows a pop-up menu asynchronously).
    using Presenter = std::function<void (juce::Component& target, const juce::PopupMenu& menu,
                                          std::function<void (int)> onResult)>;
    static Presenter& presenter();

    ParameterMenu() = delete;
};
