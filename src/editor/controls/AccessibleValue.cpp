/*
 * Builds JUCE accessibility handlers from callbacks, so a component can expose live state to
 * screen readers without defining its own handler class. Handler adds a help-text callback to the
 * stock handler. ReadOnlyText and ChoiceValue provide the value interface: the first reports text
 * and ignores writes, the second maps a Choice's labels, selected index and select callback onto a
 * stepped 0..n-1 range. ButtonHandler makes press trigger a click, takes its help from the tooltip
 * and falls back to the button's text for its title. Callbacks run on every query, and several
 * lambdas capture components by reference.
 */
#include "editor/controls/AccessibleValue.h"

namespace AccessibleValue
{
namespace
{
class Handler : public juce::AccessibilityHandler
{
public:
    Handler (juce::Component& c, juce::AccessibilityRole role, juce::AccessibilityActions actions, Interfaces interfaces,
             std::function<juce::String()> helpText)
        : juce::AccessibilityHandler (c, role, std::move (actions), std::move (interfaces)), help (std::move (helpText))
    {
    }

    // Returns empty help when no callback was given.
    juce::String getHelp() const override { return help ? help() : juce::String(); }

private:
    std::function<juce::String()> help;
};

class ReadOnlyText : public juce::AccessibilityTextValueInterface
{
public:
    explicit ReadOnlyText (std::function<juce::String()> v) : value (std::move (v)) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return value ? value() : juce::String(); }
    // Writes are dropped, matching isReadOnly.
    void setValueAsString (const juce::String&) override {}

private:
    std::function<juce::String()> value;
};

class ChoiceValue : public juce::AccessibilityValueInterface
{
public:
    explicit ChoiceValue (Choice c) : choice (std::move (c)) {}

    // A Choice without a select callback is read-only.
    bool isReadOnly() const override { return ! choice.select; }
    double getCurrentValue() const override { return choice.selected(); }
    void setValue (double v) override
    {
        // The requested value is rounded and clamped, so 2.6 with three labels selects 2. With no
        // labels, nothing is selected.
        const int n = choice.labels().size();
        if (choice.select && n > 0)
            choice.select (juce::jlimit (0, n - 1, juce::roundToInt (v)));
    }
    juce::String getCurrentValueAsString() const override
    {
        const auto labels = choice.labels();
        const int i = choice.selected();
        // An out-of-range selection reads as an empty string.
        return juce::isPositiveAndBelow (i, labels.size()) ? labels[i] : juce::String();
    }
    void setValueAsString (const juce::String& text) override
    {
        const int i = choiceIndexForText (choice.labels(), text);
        if (i >= 0 && choice.select)
            choice.select (i);
    }
    AccessibleValueRange getRange() const override
    {
        // Steps of 1 across the label indices. With no labels the range collapses to 0..0.
        return { { 0.0, (double) juce::jmax (0, choice.labels().size() - 1) }, 1.0 };
    }

private:
    Choice choice;
};

class ButtonHandler : public juce::AccessibilityHandler
{
public:
    ButtonHandler (juce::Button& b, std::function<juce::String()> value)
        : juce::AccessibilityHandler (b, juce::AccessibilityRole::button, actionsFor (b),
                                      Interfaces { std::make_unique<ReadOnlyText> (std::move (value)) }),
          button (b)
    {
    }

    juce::String getTitle() const override
    {
        const auto title = juce::AccessibilityHandler::getTitle();
        // An explicit title wins; otherwise the button's own text is used.
        return title.isNotEmpty() ? title : button.getButtonText();
    }
    juce::String getHelp() const override { return button.getTooltip(); }

private:
    static juce::AccessibilityActions actionsFor (juce::Button& b)
    {
        // Press clicks the button just as a user would, firing its click handlers.
        return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); });
    }

    juce::Button& button;
};
} // namespace

int choiceIndexForText (const juce::StringArray& labels, const juce::String& text)
{
    // Tries a trimmed, case-insensitive label match first, then a plain index. With labels
    // {"PRE","POST"}, " post " and "1" both give 1, while "2" and "-1" give -1. The six-digit cap
    // keeps getIntValue within int range.
    const auto t = text.trim();
    const int named = labels.indexOf (t, true);
    if (named >= 0)
        return named;
    if (t.isNotEmpty() && t.length() <= 6 && t.containsOnly ("0123456789"))
    {
        const int i = t.getIntValue();
        return i < labels.size() ? i : -1;
    }
    return -1;
}

std::unique_ptr<juce::AccessibilityHandler> reading (juce::Component& component, juce::AccessibilityRole role,
                                                     std::function<juce::String()> value,
                                                     std::function<juce::String()> help)
{
    return std::make_unique<Handler> (component, role, juce::AccessibilityActions{},
                                      juce::AccessibilityHandler::Interfaces { std::make_unique<ReadOnlyText> (std::move (value)) },
                                      std::move (help));
}

std::unique_ptr<juce::AccessibilityHandler> choice (juce::Component& component, Choice c,
                                                    std::function<juce::String()> help)
{
    // Slider role with a stepped value, so assistive tools can step through the choices.
    return std::make_unique<Handler> (component, juce::AccessibilityRole::slider, juce::AccessibilityActions{},
                                      juce::AccessibilityHandler::Interfaces { std::make_unique<ChoiceValue> (std::move (c)) },
                                      std::move (help));
}

std::unique_ptr<juce::AccessibilityHandler> titledList (juce::ComboBox& box)
{
    // Both press and show-menu open the popup. The value read out is the box's current text.
    auto show = [&box] { box.showPopup(); };
    return std::make_unique<Handler> (box, juce::AccessibilityRole::comboBox,
                                      juce::AccessibilityActions()
                                          .addAction (juce::AccessibilityActionType::press, show)
                                          .addAction (juce::AccessibilityActionType::showMenu, show),
                                      juce::AccessibilityHandler::Interfaces {
                                          std::make_unique<ReadOnlyText> ([&box] { return box.getText(); }) },
                                      [&box] { return box.getTooltip(); });
}

std::unique_ptr<juce::AccessibilityHandler> actionButton (juce::Button& button, std::function<juce::String()> value)
{
    // Non-empty text from the value callback wins; otherwise the button reads "On" or "Off" from
    // its toggle state.
    return std::make_unique<ButtonHandler> (button, [&button, value]
    {
        const auto text = value ? value() : juce::String();
        if (text.isNotEmpty())
            return text;
        return juce::String (button.getToggleState() ? "On" : "Off");
    });
}
} // namespace AccessibleValue
