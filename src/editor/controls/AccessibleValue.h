#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Accessibility handlers for the editor's own controls, so that a screen reader hears each one's
// name, its current value and its tooltip as help, like the framework's sliders and toggles.
namespace AccessibleValue
{
// A read-only reading: a meter's level, the order of the chain.
std::unique_ptr<juce::AccessibilityHandler> reading (juce::Component& component, juce::AccessibilityRole role,
                                                     std::function<juce::String()> value,
                                                     std::function<juce::String()> help);

// One of a set of named steps, which a screen reader may also set (by index or by name).
struct Choice
{
    std::function<juce::StringArray()> labels;
    std::function<int()> selected;
    std::function<void (int)> select;  // empty: read-only
};
std::unique_ptr<juce::AccessibilityHandler> choice (juce::Component& component, Choice choice,
                                                    std::function<juce::String()> help);

// A push button that acts on something with a state of its own (the preset loaded, the theme,
// a macro's mappings): pressing it is its action, that state is its value.
std::unique_ptr<juce::AccessibilityHandler> actionButton (juce::Button& button, std::function<juce::String()> value);

// A drop-down list whose accessible title is its own (the framework's names a list after the
// item picked, so an empty one would have no name), with the picked item as its value.
std::unique_ptr<juce::AccessibilityHandler> titledList (juce::ComboBox& box);

// The choice index a screen reader's text stands for: a label (any case) or a plain index.
int choiceIndexForText (const juce::StringArray& labels, const juce::String& text);
} // namespace AccessibleValue

// A text button whose accessible value is a state it acts on, given by `accessibleValue`.
class ActionButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    std::function<juce::String()> accessibleValue;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return AccessibleValue::actionButton (*this, [this] { return accessibleValue ? accessibleValue() : juce::String(); });
    }
};

// A drop-down list that keeps its title for screen readers while nothing is picked.
class TitledComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return AccessibleValue::titledList (*this);
    }
};
