/*
 * Binds a slider to a host parameter through a private Link, which owns a ParameterAttachment and
 * listens to the slider's own value and drag callbacks. Parameter changes come in through the
 * attachment to showValue, which sets the slider with its callbacks muted. Slider changes go out
 * either as one complete gesture when no drag is running, or inside a gesture that opens only on a
 * drag's first changed value. The mouse overrides send right-clicks to the parameter menu and hold
 * back the second press of a double-click so that mouseDoubleClick resets alone, and keyPressed
 * steps the parameter in normalised units; with no link, every override falls back to the plain
 * slider.
 */
#include "editor/controls/FineDragSlider.h"

#include "editor/controls/ParameterMenu.h"

// Binds the slider to a parameter. Unlike the framework's slider attachment, a host gesture opens
// only when a drag actually changes the value, so a click, or the first click of a double-click,
// leaves no empty undo step, and a double-click reset is one gesture of its own instead of one
// nested inside the second click's drag.
class FineDragSlider::Link : private juce::Slider::Listener
{
public:
    // Members initialise in declaration order (parameter, slider, attachment), so the slider
    // reference is already bound before the attachment's callback can reach showValue.
    Link (juce::Slider& s, juce::RangedAudioParameter& p, juce::UndoManager* undo)
        : parameter (p), slider (s), attachment (p, [this] (float v) { showValue (v); }, undo)
    {
        // The slider works in the parameter's plain units, so typed text goes through the
        // parameter's own parser to a normalised value and is then converted back to plain units.
        slider.valueFromTextFunction = [&p] (const juce::String& text)
        { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
        slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
        // Turns off the framework's double-click reset; mouseDoubleClick resets through
        // ParameterMenu instead, as a gesture of its own.
        slider.setDoubleClickReturnValue (false, 0.0);

        // Each lambda below copies the parameter's float range and overwrites its start and end
        // with the bounds the slider passes, so the parameter's skew and custom mapping apply to
        // whatever range the slider asks about.
        auto range = p.getNormalisableRange();
        auto from0to1 = [range] (double start, double end, double normalised) mutable
        {
            range.start = (float) start;
            range.end = (float) end;
            return (double) range.convertFrom0to1 ((float) normalised);
        };
        auto to0to1 = [range] (double start, double end, double value) mutable
        {
            range.start = (float) start;
            range.end = (float) end;
            return (double) range.convertTo0to1 ((float) value);
        };
        auto snap = [range] (double start, double end, double value) mutable
        {
            range.start = (float) start;
            range.end = (float) end;
            return (double) range.snapToLegalValue ((float) value);
        };
        juce::NormalisableRange<double> doubleRange { (double) range.start, (double) range.end, std::move (from0to1),
                                                      std::move (to0to1), std::move (snap) };
        // The function-taking constructor does not receive interval or skew, so they are copied
        // across so that the slider keeps the parameter's step and skew.
        doubleRange.interval = range.interval;
        doubleRange.skew = range.skew;
        doubleRange.symmetricSkew = range.symmetricSkew;
        slider.setNormalisableRange (doubleRange);

        slider.addListener (this);
        // Pushes the parameter's current value into the slider through showValue. It must run
        // after setNormalisableRange, because setValue clamps to the slider's range, and it runs
        // with ignoreCallbacks set, so it is never echoed back as a gesture.
        attachment.sendInitialUpdate();
    }

    ~Link() override
    {
        slider.removeListener (this);
        if (gestureOpen)
            attachment.endGesture();  // never leave the host waiting for the end of a drag
    }

    juce::RangedAudioParameter& parameter;

private:
    juce::Slider& slider;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false, dragging = false, gestureOpen = false;

    void showValue (float value)
    {
        // Without this guard, a value arriving from the host would come back through
        // sliderValueChanged and be written to the parameter as a new gesture. The synchronous
        // notification lets onValueChange handlers repaint at once.
        const juce::ScopedValueSetter<bool> guard (ignoreCallbacks, true);
        slider.setValue (value, juce::sendNotificationSync);
    }

    void sliderValueChanged (juce::Slider*) override
    {
        if (ignoreCallbacks)
            return;
        const auto value = (float) slider.getValue();
        // Outside a drag (wheel, typed entry), each change is a gesture of its own.
        if (! dragging)
        {
            attachment.setValueAsCompleteGesture (value);
            return;
        }
        // The gesture opens on the first value a drag actually changes, so a press that never
        // moves the value leaves no host gesture at all.
        if (! gestureOpen)
        {
            attachment.beginGesture();
            gestureOpen = true;
        }
        attachment.setValueAsPartOfGesture (value);
    }

    void sliderDragStarted (juce::Slider*) override
    {
        dragging = true;
        // A new drag starts with no gesture; one opens only if the value moves.
        gestureOpen = false;
    }

    void sliderDragEnded (juce::Slider*) override
    {
        // Closes only a gesture that was opened, so each beginGesture pairs with exactly one
        // endGesture.
        if (gestureOpen)
            attachment.endGesture();
        dragging = gestureOpen = false;
    }
};

FineDragSlider::FineDragSlider (int normalDragDistance, int fineDragDistance)
    : normalDistance (normalDragDistance), fineDistance (fineDragDistance)
{
    // The framework needs a positive drag distance, so zero or negative settings become 1 pixel.
    setMouseDragSensitivity (juce::jmax (1, normalDistance));
    // Operable from the keyboard once focused, but a click never takes the host's keys away.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

FineDragSlider::~FineDragSlider() = default;

// The normal distance applies at once; the fine one is picked up at the next press made with Shift
// held.
void FineDragSlider::setDragDistances (int normal, int fine)
{
    normalDistance = normal;
    fineDistance = fine;
    setMouseDragSensitivity (juce::jmax (1, normalDistance));
}

void FineDragSlider::attach (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager)
{
    // Dropping the old link first runs its destructor, which removes its listener and ends any
    // open gesture before the new link starts listening.
    link.reset();
    link = std::make_unique<Link> (*this, parameter, undoManager);
    // A title the caller has already set wins; otherwise the parameter's name, at most 64
    // characters, becomes the accessible title.
    if (getTitle().isEmpty())
        setTitle (parameter.getName (64));
}

void FineDragSlider::attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // An unknown ID returns here without calling attach, so no new link is made.
    if (auto* p = state.getParameter (parameterId))
        attach (*p, state.undoManager);
}

void FineDragSlider::detach() { link.reset(); }

juce::RangedAudioParameter* FineDragSlider::getParameter() const noexcept
{
    return link != nullptr ? &link->parameter : nullptr;
}

void FineDragSlider::resetToDefault()
{
    if (auto* p = getParameter())
        ParameterMenu::resetToDefault (*p);
}

// Clears the flag on every press, so one swallowed press never carries over to the next.
void FineDragSlider::mouseDown (const juce::MouseEvent& e)
{
    swallowingPress = false;
    if (auto* p = getParameter(); p != nullptr && isEnabled())
    {
        if (e.mods.isPopupMenu())
        {
            swallowingPress = true;
            ParameterMenu::show (*this, *p);
            return;
        }
        // The second press of a double-click is held back from the slider, so it starts no drag
        // and no gesture; mouseDoubleClick then resets on its own.
        if (e.getNumberOfClicks() > 1)
        {
            swallowingPress = true;  // the reset happens in mouseDoubleClick, as one gesture
            return;
        }
    }
    // Shift is read once, at the press, and sets the distance for the whole drag: with the
    // defaults, 250 pixels cover the full range normally and 2000 with Shift.
    setMouseDragSensitivity (juce::jmax (1, e.mods.isShiftDown() ? fineDistance : normalDistance));
    juce::Slider::mouseDown (e);
}

void FineDragSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! swallowingPress)
        juce::Slider::mouseDrag (e);
}

void FineDragSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! swallowingPress)
        juce::Slider::mouseUp (e);
    // Cleared after the release so the next press starts fresh.
    swallowingPress = false;
}

void FineDragSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // With a parameter bound, the framework's double-click handling is never called, even when the
    // slider is disabled.
    if (getParameter() != nullptr)
    {
        if (isEnabled())
            resetToDefault();
        return;
    }
    juce::Slider::mouseDoubleClick (e);
}

bool FineDragSlider::keyPressed (const juce::KeyPress& key)
{
    auto* p = getParameter();
    if (p == nullptr || ! isEnabled())
        return juce::Slider::keyPressed (key);

    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();
    // Shortcuts with Command, Alt or Ctrl are declined so they can reach the host or parent
    // components.
    if (mods.isCommandDown() || mods.isAltDown() || mods.isCtrlDown())
        return false;

    // Home and End jump to the ends of the range (normalised 0 and 1).
    if (code == juce::KeyPress::homeKey)
        ParameterMenu::setAsOneGesture (*p, 0.0f);
    else if (code == juce::KeyPress::endKey)
        ParameterMenu::setAsOneGesture (*p, 1.0f);
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        ParameterMenu::resetToDefault (*p);
    else
    {
        int direction = 0;
        // Steps are fractions of the normalised range: 1%, 0.1% with Shift, and 10% for Page Up
        // and Page Down.
        float step = mods.isShiftDown() ? 0.001f : 0.01f;
        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
            direction = 1;
        else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
            direction = -1;
        else if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
        {
            direction = code == juce::KeyPress::pageUpKey ? 1 : -1;
            step = 0.1f;
        }
        if (direction == 0)
            return false;

        const auto& range = p->getNormalisableRange();
        const float current = p->convertFrom0to1 (p->getValue());
        // Steps in normalised space, clamps to 0..1, converts to plain units and snaps to the
        // interval. On a linear 0..10 range with interval 1, a value of 5 plus 1% gives 5.1, which
        // snaps back to 5.
        float next = range.snapToLegalValue (p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue() + (float) direction * step)));
        if (next == current && range.interval > 0.0f)  // a stepped parameter moves at least one step
            next = range.snapToLegalValue (current + (float) direction * range.interval);
        // Each key press becomes exactly one host gesture.
        ParameterMenu::setAsOneGesture (*p, p->convertTo0to1 (next));
    }
    return true;
}
