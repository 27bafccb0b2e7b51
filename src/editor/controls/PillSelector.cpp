/*
 * Edits a choice parameter through a SegmentControl face. Clicks, keys and the accessibility
 * setter all go through select, which stores a clamped index as one gesture via a
 * ParameterAttachment. The attachment's callback, parameterChanged, is the only code here that
 * sets selected and target. tick, called on each refresh, glides the fractional thumb toward
 * target and polls the macro reading so the face can outline a macro-driven segment. The
 * constructor must send the initial update before it copies target into position.
 */
#include "editor/controls/PillSelector.h"

#include "editor/controls/AccessibleValue.h"
#include "editor/controls/MacroReading.h"
#include "editor/controls/ParameterMenu.h"
#include "editor/controls/ParameterText.h"

PillSelector::PillSelector (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                            const juce::StringArray& labelSet, const juce::String& tooltip)
    : labels (labelSet)
{
    segments.setLabels (labels);
    segments.setTooltip (tooltip);
    segments.onSegmentClicked = [this] (int index)
    {
        select (index);
        if (onSegmentClicked)
            onSegmentClicked (index);
    };
    segments.onPopupMenu = [this] (const juce::MouseEvent&)
    {
        if (parameter != nullptr)
            ParameterMenu::show (*this, *parameter);
    };
    addAndMakeVisible (segments);

    setWantsKeyboardFocus (true);
    // Keys work once the selector is focused, for example by tabbing to it; a mouse click does not
    // take focus.
    setMouseClickGrabsKeyboardFocus (false);
    const auto name = ParameterText::tooltipName (tooltip);
    // The accessible title falls back to the parameter ID when the tooltip yields no name.
    setTitle (name.isNotEmpty() ? name : parameterId);

    parameter = state.getParameter (parameterId);
    // Stays null when the processor is not a MacroHost.
    macroHost = dynamic_cast<MacroHost*> (&state.processor);
    rawValue = state.getRawParameterValue (parameterId);
    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float v) { parameterChanged (v); },
                                                                  state.undoManager);
        // This calls parameterChanged straight away with the stored value, so target holds the
        // stored choice before position copies it below.
        attachment->sendInitialUpdate();
    }
    // The thumb starts on the stored choice instead of gliding there from segment 0.
    position = (float) target;
    segments.setThumbPosition (position);
}

PillSelector::~PillSelector() = default;

void PillSelector::parameterChanged (float value)
{
    // Truncates and clamps the value to a label index, e.g. 2.9 gives 2, and 7 with four labels
    // gives 3; with no labels the range collapses to 0.
    const int i = juce::jlimit (0, juce::jmax (labels.size(), 1) - 1, (int) value);
    // An unchanged index skips the repaint and the screen-reader event.
    if (i == target)
        return;
    // selected jumps at once; only the thumb position glides, in tick.
    selected = target = i;
    segments.setSelectedIndex (i);
    if (auto* h = getAccessibilityHandler())
        h->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void PillSelector::select (int index)
{
    if (attachment != nullptr && labels.size() > 0)
        attachment->setValueAsCompleteGesture ((float) juce::jlimit (0, labels.size() - 1, index));
}

float PillSelector::glideStep (float current, float goal) noexcept
{
    // Each step covers 30% of the remaining distance. From 0 toward 2 the steps go 0.6, 1.02,
    // 1.314 and so on, and the thumb lands exactly on the goal once a step ends within 0.01 of it.
    // That exact landing lets tick compare floats with !=.
    if (std::abs (current - goal) <= settleDistance)
        return goal;
    const float next = current + (goal - current) * glideFactor;
    return std::abs (next - goal) < snapDistance ? goal : next;
}

void PillSelector::tick()
{
    if (position != (float) target)
    {
        position = glideStep (position, (float) target);
        segments.setThumbPosition (position);
    }

    // A macro index past the last label is capped to the last one; with no labels the index is -1.
    int driven = labels.isEmpty() ? -1 : macroIndexNow();
    if (driven >= 0)
        driven = juce::jmin (driven, labels.size() - 1);
    if (driven != macroDriven)
    {
        macroDriven = driven;
        segments.setMacroIndex (driven);
    }
}

int PillSelector::macroIndexNow() const
{
    const auto reading = MacroReading::read (macroHost, rawValue);
    // effective is truncated, so 2.7 reads as segment 2.
    return reading.mapped ? (int) reading.effective : -1;
}

void PillSelector::resized() { segments.setBounds (getLocalBounds()); }

bool PillSelector::keyPressed (const juce::KeyPress& key)
{
    // Returning false passes the key on to parent components.
    if (parameter == nullptr || labels.isEmpty())
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
        select (juce::jmax (0, selected - 1));
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey)
        select (juce::jmin (labels.size() - 1, selected + 1));
    else if (code == juce::KeyPress::homeKey)
        select (0);
    else if (code == juce::KeyPress::endKey)
        select (labels.size() - 1);
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        ParameterMenu::resetToDefault (*parameter);
    else
        return false;
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> PillSelector::createAccessibilityHandler()
{
    // The choice as a stepped value for screen readers, whose value text is the choice's label.
    AccessibleValue::Choice choice;
    choice.labels = [this] { return segments.getLabels(); };
    choice.selected = [this] { return selected; };
    // Without a parameter, the handler gets no select function.
    if (parameter != nullptr)
        choice.select = [this] (int i) { select (i); };
    return AccessibleValue::choice (*this, std::move (choice), [this] { return segments.getTooltip(); });
}
