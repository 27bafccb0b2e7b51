/*
 * Exercises the editor's controls (FineDragSlider, Knob, LitSwitch, LitButton, PillSelector)
 * against a ProcessorHarness's parameter state, driving them with hand-built mouse events, wheel
 * moves and key presses rather than a real pointer. GestureCounter listens on one parameter and
 * records how host gestures open and close, so most tests check that one user action produces
 * exactly one begin/end pair and no value change outside it. ControlsFixture swaps ParameterMenu's
 * presenter for a lambda that answers with a fixed item, so menu paths run synchronously with no
 * popup, and puts the saved presenter back when the fixture is destroyed. The remaining tests pin
 * drag distances, the pill's glide step, macro tolerances and the round trip between a parameter's
 * text and its value.
 */
#include "editor/controls/FineDragSlider.h"
#include "editor/controls/Knob.h"
#include "editor/controls/LitButton.h"
#include "editor/controls/ParameterMenu.h"
#include "editor/controls/ParameterText.h"
#include "editor/controls/PillSelector.h"
#include "editor/style/Theme.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// Counts the host gestures of one parameter and notices a gesture opened inside another.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // The counter registers itself on construction and unregisters in the destructor, so the
    // parameter it refers to must outlive it.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    // The open flag reflects only the latest begin or end, so a change counts as outside a gesture
    // exactly when it arrives after an end or before any begin.
    void parameterValueChanged (int, float) override { changesOutsideGesture += open ? 0 : 1; }
    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            // Once set, nested stays true for the counter's life; it records a begin that arrives
            // while an earlier begin still has no end.
            nested = nested || open;
            ++begins;
            open = true;
        }
        else
        {
            // Also sticky: an end with no open gesture before it marks the sequence as unmatched.
            unmatched = unmatched || ! open;
            ++ends;
            open = false;
        }
    }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changesOutsideGesture = 0;
    bool open = false, nested = false, unmatched = false;
};

// The component is both event and originator, and event time and mouse-down time are the same
// instant. The last argument marks the event as dragged whenever its position differs from the
// press position, and clicks sets the click count so that double clicks can be built.
juce::MouseEvent mouse (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, juce::ModifierKeys mods = {},
                        int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, clicks, at != downAt);
}

// Modifier sets for a plain left press, a Shift left press for fine drags, and a right press for
// the context menu.
const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

// Vertical drag from the middle of a component by dy pixels (upwards positive), in a few steps.
void drag (juce::Component& c, float dy, juce::ModifierKeys mods)
{
    // The drag starts at the component's centre. Screen y grows downwards, so the offsets are
    // negated; with dy = 50 the four drag events land at y offsets of -12.5, -25, -37.5 and -50.
    const juce::Point<float> down (c.getWidth() * 0.5f, c.getHeight() * 0.5f);
    c.mouseDown (mouse (c, down, down, mods));
    for (int step = 1; step <= 4; ++step)
        c.mouseDrag (mouse (c, down.translated (0.0f, -dy * (float) step / 4.0f), down, mods));
    c.mouseUp (mouse (c, down.translated (0.0f, -dy), down, mods));
}

// Mirrors the event order of a real double click: a full single click, then a second press with
// click count 2, the double-click callback, and the release.
void doubleClick (juce::Component& c, juce::Point<float> at)
{
    c.mouseDown (mouse (c, at, at, left, 1));
    c.mouseUp (mouse (c, at, at, left, 1));
    c.mouseDown (mouse (c, at, at, left, 2));
    c.mouseDoubleClick (mouse (c, at, at, left, 2));
    c.mouseUp (mouse (c, at, at, left, 2));
}

float normalised (ProcessorHarness& h, const char* id) { return h.processor.apvts.getParameter (id)->getValue(); }

struct ControlsFixture : ::testing::Test
{
    // Members initialise in declaration order, so the harness exists before state binds to its
    // apvts, and the presenter is copied before any test replaces it.
    ProcessorHarness harness;
    juce::AudioProcessorValueTreeState& state = harness.processor.apvts;
    ParameterMenu::Presenter savedPresenter = ParameterMenu::presenter();

    ~ControlsFixture() override { ParameterMenu::presenter() = savedPresenter; }

    // The next menu is answered with `choice` instead of being shown.
    void answerMenusWith (int choice, juce::PopupMenu* seen = nullptr)
    {
        // The lambda copies each menu into the optional target so a test can count its items, then
        // calls done with the fixed choice at once. It stays installed for every later menu until
        // replaced or until the fixture ends.
        ParameterMenu::presenter() = [choice, seen] (juce::Component&, const juce::PopupMenu& menu, std::function<void (int)> done)
        {
            if (seen != nullptr)
                *seen = menu;
            done (choice);
        };
    }
};
} // namespace

TEST_F (ControlsFixture, DragDistancesAndShiftFineDrag)
{
    const struct
    {
        int normal, fine;
    } pairs[] = { { 250, 2000 }, { 400, 3200 }, { 500, 4000 } };
    for (const auto& p : pairs)
    {
        SCOPED_TRACE (p.normal);
        // The two arguments are the pixel distances for a full-range drag without and with Shift.
        FineDragSlider slider (p.normal, p.fine);
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.attach (state, "dly.feedback");
        slider.setSize (60, 60);
        auto* parameter = state.getParameter ("dly.feedback");
        // 0.2 is a starting point that leaves room above it for both drags.
        parameter->setValueNotifyingHost (0.2f);

        // A full-range drag is `normal` pixels (`fine` with Shift); the parameter snaps to its steps.
        auto snapped = [parameter] (float proportion)
        {
            // Converts the proportion to a real value, snaps it to the parameter's legal steps,
            // and converts back, so the expectation follows the parameter's own grid.
            return parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (parameter->convertFrom0to1 (proportion)));
        };
        drag (slider, 50.0f, left);
        // With normal = 250, 50 px adds 50 / 250 = 0.2, giving 0.4 before snapping; with 500 it
        // adds 0.1, giving 0.3.
        const float afterCoarse = snapped (0.2f + 50.0f / (float) p.normal);
        EXPECT_NEAR (parameter->getValue(), afterCoarse, 1.0e-5f);
        drag (slider, 50.0f, shiftLeft);
        // The Shift drag adds 50 / fine, for example 50 / 2000 = 0.025, to the already snapped
        // coarse value.
        EXPECT_NEAR (parameter->getValue(), snapped (afterCoarse + 50.0f / (float) p.fine), 1.0e-5f);
        // Guards against the fine step being lost to snapping, which would leave the value where
        // the coarse drag put it.
        EXPECT_GT (parameter->getValue(), afterCoarse);
    }

    Knob knob (state, "dly.feedback", "Feedback", juce::Colours::red, false, KnobSize::large, "Feedback - echo length");
    // A large knob's slider uses 500 and 4000 px, while a default FineDragSlider uses 250 and
    // 2000.
    EXPECT_EQ (knob.getSlider().getNormalDragDistance(), 500);
    EXPECT_EQ (knob.getSlider().getFineDragDistance(), 4000);
    EXPECT_EQ (FineDragSlider().getNormalDragDistance(), 250);
    EXPECT_EQ (FineDragSlider().getFineDragDistance(), 2000);
}

TEST_F (ControlsFixture, OneGesturePerDragAndNoneForABareClick)
{
    FineDragSlider slider (250, 2000);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.attach (state, "sat.drive");
    slider.setSize (50, 50);
    GestureCounter gestures (*state.getParameter ("sat.drive"));

    // Begin and end each fire once across a single mouseDown, four drags and the mouseUp.
    drag (slider, 40.0f, left);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    const juce::Point<float> c (25.0f, 25.0f);
    slider.mouseDown (mouse (slider, c, c, left));
    slider.mouseUp (mouse (slider, c, c, left));
    EXPECT_EQ (gestures.begins, 1);  // a click that moves nothing leaves no undo step

    // The wheel details are deltaX 0, deltaY 0.5 and all three flags false. One wheel move is a
    // complete gesture of its own, which brings both counts to 2.
    slider.mouseWheelMove (mouse (slider, c, c), juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_FALSE (gestures.nested);
    EXPECT_FALSE (gestures.unmatched);
    EXPECT_EQ (gestures.changesOutsideGesture, 0);
}

TEST_F (ControlsFixture, DoubleClickOnTheDialOrTheLabelResetsAsOneGesture)
{
    Knob knob (state, "util.gain", "Gain", juce::Colours::orange, true, KnobSize::large, "Gain - level of the bus");
    knob.setSize (80, 110);
    auto* parameter = state.getParameter ("util.gain");
    // Moves the gain away from its default so that the reset can be observed; the assertion below
    // stops the test if 0.9 is the default.
    parameter->setValueNotifyingHost (0.9f);
    ASSERT_NE (parameter->getValue(), parameter->getDefaultValue());

    {
        GestureCounter gestures (*parameter);
        auto& dial = knob.getSlider();  // covers the middle of the knob, where users click
        doubleClick (dial, { dial.getWidth() * 0.5f, dial.getHeight() * 0.5f });
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_FALSE (gestures.nested);
        EXPECT_EQ (gestures.changesOutsideGesture, 0);
    }

    parameter->setValueNotifyingHost (0.1f);
    {
        // A fresh counter, so the label-row double click is counted from zero.
        GestureCounter gestures (*parameter);
        doubleClick (knob, { 40.0f, 5.0f });  // on the label row
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
}

TEST_F (ControlsFixture, KeyboardStepsFineStepsEndsAndDefault)
{
    FineDragSlider slider;
    slider.attach (state, "sat.drive");  // 0..1 in steps of 0.01
    auto* parameter = state.getParameter ("sat.drive");
    // The sequence below steps through sat.drive from 0.5. Up adds one step (0.51), Shift+Up still
    // moves a whole step (0.52), Left goes back (0.51), Page Down subtracts a tenth of the range
    // (0.41), Home and End reach the ends, and Delete restores the default.
    parameter->setValueNotifyingHost (0.5f);
    GestureCounter gestures (*parameter);

    const struct
    {
        juce::KeyPress key;
        float expected;
    } steps[] = {
        { juce::KeyPress (juce::KeyPress::upKey), 0.51f },
        // Shift steps a thousandth of the range, but a stepped parameter moves at least one step.
        { juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0), 0.52f },
        { juce::KeyPress (juce::KeyPress::leftKey), 0.51f },
        { juce::KeyPress (juce::KeyPress::pageDownKey), 0.41f },
        { juce::KeyPress (juce::KeyPress::homeKey), 0.0f },
        { juce::KeyPress (juce::KeyPress::endKey), 1.0f },
        { juce::KeyPress (juce::KeyPress::deleteKey), parameter->getDefaultValue() },
    };
    int n = 0;
    for (const auto& s : steps)
    {
        EXPECT_TRUE (slider.keyPressed (s.key));
        EXPECT_NEAR (parameter->getValue(), s.expected, 1.0e-5f) << s.key.getTextDescription();
        // Each key press counts as one complete gesture, so both counts grow with the index of the
        // key.
        EXPECT_EQ (gestures.begins, ++n);
        EXPECT_EQ (gestures.ends, n);
    }
    // A key the slider does not handle reports false, leaving it for other components.
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress ('x')));

    // Fine steps on a finely stepped parameter: a thousandth of the range.
    FineDragSlider fine;
    fine.attach (state, "util.width");  // 0..200 % in steps of 1
    auto* width = state.getParameter ("util.width");
    width->setValueNotifyingHost (0.5f);
    // A plain step here is a hundredth of the range: 200 % × 0.01 = 2, so 100 % becomes 98 %.
    fine.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (width->getCurrentValueAsText(), "98 %");

    FineDragSlider choice;
    choice.attach (state, "rev.type");
    auto* type = state.getParameter ("rev.type");
    type->setValueNotifyingHost (0.0f);
    // On a choice parameter, a Shift step still moves a whole choice, from index 0 to "Room".
    choice.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (type->getCurrentValueAsText(), "Room");
}

TEST_F (ControlsFixture, ControlsNeverTakeFocusOnAClickButWorkFromTheKeyboard)
{
    Knob knob (state, "sat.drive", "Drive", juce::Colours::red, false, KnobSize::large, "Drive - how hard it is pushed");
    LitSwitch sw (state, "sat.on", "HEAT", "Heat - switches the module");
    PillSelector pill (state, "dyn.mode", { "DRUM", "GLUE", "VOCAL", "MULTI" }, "Mode - how it reacts");
    LitButton plain ("X");

    // Accessibility handlers exist only for components in a window.
    juce::Component window;
    window.setBounds (0, 0, 400, 200);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &knob, &sw, &pill, &plain })
        window.addAndMakeVisible (c);
    // The temporary-window flag gives the components a peer, so their accessibility handlers
    // exist.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &knob.getSlider(), &sw, &pill, &plain })
    {
        EXPECT_FALSE (c->getMouseClickGrabsKeyboardFocus());
        EXPECT_TRUE (c->getWantsKeyboardFocus());
    }
    // Focus belongs to the inner slider and to the pill itself, never to the knob wrapper or the
    // pill's segment strip.
    EXPECT_FALSE (knob.getWantsKeyboardFocus());
    EXPECT_FALSE (pill.getSegments().getWantsKeyboardFocus());

    // Accessible title from the knob's label, value from the parameter's own text.
    auto* handler = knob.getSlider().getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Drive");
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), state.getParameter ("sat.drive")->getCurrentValueAsText());

    auto* pillHandler = pill.getAccessibilityHandler();
    ASSERT_NE (pillHandler, nullptr);
    EXPECT_EQ (pillHandler->getTitle(), "Mode");
    // The pill reports its parameter's text ("GLUE" is the default index 1), while
    // setValueAsString takes an index as text: "3" selects the fourth choice, Multi.
    EXPECT_EQ (pillHandler->getValueInterface()->getCurrentValueAsString(), "GLUE");
    pillHandler->getValueInterface()->setValueAsString ("3");
    EXPECT_EQ (state.getParameter ("dyn.mode")->getCurrentValueAsText(), "Multi");
    // Left moves one choice down, from Multi to Vocal, and reports the key as handled.
    EXPECT_TRUE (pill.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (state.getParameter ("dyn.mode")->getCurrentValueAsText(), "Vocal");

    // A switch is called by its printed label.
    EXPECT_EQ (sw.getAccessibilityHandler()->getTitle(), "HEAT");
    // Taken off the desktop before the stack-allocated children are destroyed.
    window.removeFromDesktop();
}

TEST_F (ControlsFixture, PillSelectorClickStoresTheIndexAsOneGestureAndGlides)
{
    PillSelector pill (state, "dyn.mode", { "DRUM", "GLUE", "VOCAL", "MULTI" }, "Mode - how it reacts");
    // 200 px across four choices gives segments 50 px wide, so x = 125 falls in the third segment
    // (100 to 150), which is index 2, Vocal.
    pill.setSize (200, 22);
    auto* parameter = state.getParameter ("dyn.mode");
    GestureCounter gestures (*parameter);
    // The thumb position is measured in choice indices, so it starts at 1.0 for the default.
    const float start = pill.getThumbPosition();
    EXPECT_EQ (start, 1.0f);  // the default, Glue

    auto& segments = pill.getSegments();
    const juce::Point<float> third (125.0f, 11.0f);
    segments.mouseDown (mouse (segments, third, third, left));
    EXPECT_EQ (parameter->getCurrentValueAsText(), "Vocal");
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (pill.getSelectedIndex(), 2);
    EXPECT_EQ (pill.getTargetIndex(), 2);

    // The thumb glides: 30 % of the way per tick, settling exactly on the target.
    float expected = start;
    int ticks = 0;
    // The 50-tick cap makes a glide that never settles fail the test instead of hanging it.
    while (pill.getThumbPosition() != 2.0f && ticks < 50)
    {
        pill.tick();
        // The expected position is advanced with the same public step function the pill uses, so
        // every tick is compared exactly.
        expected = PillSelector::glideStep (expected, 2.0f);
        EXPECT_FLOAT_EQ (pill.getThumbPosition(), expected);
        ++ticks;
    }
    EXPECT_GT (ticks, 3);
    EXPECT_LT (ticks, 20);

    // A right-click is the menu, never a selection.
    answerMenusWith (0);
    // x = 10 lies over the first segment; the menu is answered with 0 and the selection stays at
    // Vocal.
    segments.mouseDown (mouse (segments, { 10.0f, 11.0f }, { 10.0f, 11.0f }, right));
    EXPECT_EQ (parameter->getCurrentValueAsText(), "Vocal");
    EXPECT_EQ (gestures.begins, 1);
}

TEST (PillSelectorGlide, Constants)
{
    EXPECT_FLOAT_EQ (PillSelector::glideFactor, 0.3f);
    // The step moves 30 % of the remaining distance: 0 towards 2 gives 0.6, 1.9 gives 1.93, and 3
    // towards 1 gives 2.4.
    EXPECT_FLOAT_EQ (PillSelector::glideStep (0.0f, 2.0f), 0.6f);
    EXPECT_FLOAT_EQ (PillSelector::glideStep (1.999f, 2.0f), 2.0f);   // within 0.002: there
    EXPECT_FLOAT_EQ (PillSelector::glideStep (1.99f, 2.0f), 2.0f);    // next step within 0.01: snap
    // 1.985 + 0.3 × 0.015 = 1.9895, still 0.0105 from the target, so it is not snapped.
    EXPECT_FLOAT_EQ (PillSelector::glideStep (1.985f, 2.0f), 1.9895f); // not yet
    EXPECT_FLOAT_EQ (PillSelector::glideStep (1.9f, 2.0f), 1.93f);
    EXPECT_FLOAT_EQ (PillSelector::glideStep (3.0f, 1.0f), 2.4f);
}

TEST_F (ControlsFixture, MacroTravelToleranceAndTooltip)
{
    // The macro index is zero-based but printed one-based, and -1 means no macro, which leaves the
    // tooltip unchanged.
    EXPECT_EQ (Knob::tooltipWithMacro ("Drive - how hard", 1), "Drive - how hard - mapped to macro 2");
    EXPECT_EQ (Knob::tooltipWithMacro ("Drive - how hard", -1), "Drive - how hard");
    EXPECT_FLOAT_EQ (Knob::toleranceFor (state.getParameter ("sat.trim")), 24.0f * 5.0e-4f);
    EXPECT_FLOAT_EQ (Knob::toleranceFor (nullptr), 1.0e-4f);
    // The travel arc appears only once the values differ by more than 0.004.
    EXPECT_FALSE (Knob::showsTravelArc (1.0f, 1.004f));
    EXPECT_TRUE (Knob::showsTravelArc (1.0f, 1.0041f));

    // The factory macro moves the drive: the knob shows the effective value and names the macro.
    Knob knob (state, "sat.drive", "Drive", juce::Colours::red, false, KnobSize::large, "Drive - how hard");
    // Calls the timer callback directly rather than waiting for the timer, so the macro lookup
    // runs at once.
    knob.timerCallback();
    EXPECT_EQ (knob.getMacroIndex(), 0);
    EXPECT_EQ (knob.getTooltip(), "Drive - how hard - mapped to macro 1");
    EXPECT_EQ (knob.getSlider().getTooltip(), "Drive - how hard - mapped to macro 1");
    EXPECT_FALSE (knob.isModulated());  // macro at 0

    // The parameter id "macro.1" is the macro shown as "macro 1", which has index 0.
    harness.set ("macro.1", 1.0f);
    // Lets queued parameter updates be delivered before the knob reads them.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    knob.timerCallback();
    EXPECT_TRUE (knob.isModulated());
    const float raw = *state.getRawParameterValue ("sat.drive");
    const auto& range = state.getParameter ("sat.drive")->getNormalisableRange();
    // With the macro at 1.0 the effective value is the raw drive plus 0.45, clamped to the
    // parameter's range.
    EXPECT_NEAR (knob.getEffectiveValue(), juce::jlimit (range.start, range.end, raw + 0.45f), 1.0e-5f);

    // Within the tolerance nothing is taken as a change.
    Knob unmapped (state, "dly.mix", "Mix", juce::Colours::red, false, KnobSize::large, "Mix - echoes");
    unmapped.timerCallback();
    EXPECT_EQ (unmapped.getMacroIndex(), -1);
    EXPECT_EQ (unmapped.getTooltip(), "Mix - echoes");
}

TEST_F (ControlsFixture, EnterValueRoundTripsFloatChoiceAndBool)
{
    const struct
    {
        const char* id;
        const char* typed;
        const char* shown;  // the parameter's own text afterwards
    } cases[] = {
        { "util.gain", "-3.5 dB", "-3.5 dB" },
        { "dly.highCut", "1.2k", nullptr },
        { "dyn.mode", "vocal", "Vocal" },
        { "rev.type", "Hall", "Hall" },
        { "dly.pingPong", "On", nullptr },
        { "dly.pingPong", "off", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + juce::String (" ") + c.typed);
        auto* parameter = state.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        FineDragSlider slider;
        // Attaches by parameter object rather than by state and id, so any of the case parameters
        // can be driven.
        slider.attach (*parameter);
        GestureCounter gestures (*parameter);

        juce::PopupMenu seen;
        answerMenusWith (ParameterMenu::enterValueId, &seen);
        // The right press and release open the menu, which is answered with "enter value"; that
        // opens the dialog.
        slider.mouseDown (mouse (slider, {}, {}, right));
        slider.mouseUp (mouse (slider, {}, {}, right));
        ASSERT_EQ (seen.getNumItems(), 2);  // no host here: our own two items

        // The dialog is expected as the first modal component, and its "value" editor is prefilled
        // with the parameter's current text.
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getTextEditorContents ("value"), parameter->getCurrentValueAsText());
        alert->getTextEditor ("value")->setText (c.typed);
        // Exiting with 1 stands for confirming the dialog; the dispatch loop then lets the
        // asynchronous result apply the typed text.
        alert->exitModalState (1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

        const auto text = parameter->getCurrentValueAsText();
        if (c.shown != nullptr)
            EXPECT_EQ (text, c.shown);
        // The text the parameter now shows reads back to the same value.
        const auto again = ParameterText::valueForText (*parameter, text);
        ASSERT_TRUE (again.has_value()) << text;
        EXPECT_NEAR (*again, parameter->getValue(), 1.0e-6f) << text;
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
    // The high-cut case typed "1.2k", which reads as 1200 with a tolerance of half a unit.
    EXPECT_NEAR (harness.get ("dly.highCut"), 1200.0f, 0.5f);
    // The last ping-pong case typed "off", so the switch ends at 0.
    EXPECT_EQ (state.getParameter ("dly.pingPong")->getValue(), 0.0f);
}

TEST_F (ControlsFixture, InvalidTypedTextChangesNothing)
{
    const struct
    {
        const char* id;
        const char* typed;
    } cases[] = { { "util.gain", "loud" }, { "util.gain", "" }, { "dyn.mode", "Sidechain" }, { "dyn.mode", "9" },
                  { "dly.pingPong", "maybe" } };
    for (const auto& c : cases)
    {
        auto* parameter = state.getParameter (c.id);
        const float before = parameter->getValue();
        GestureCounter gestures (*parameter);
        // Rejected inputs include an empty string, an unknown choice name, an index past the four
        // modes and a word that is not a switch state. Each must return false, leave the value
        // untouched and open no gesture.
        EXPECT_FALSE (ParameterMenu::applyText (*parameter, c.typed)) << c.id << " " << c.typed;
        EXPECT_EQ (parameter->getValue(), before);
        EXPECT_EQ (gestures.begins, 0);
    }
}

TEST_F (ControlsFixture, ParameterTextReadsTheParametersOwnFormats)
{
    // Every text a parameter prints reads back to its own value, across the range.
    for (const char* id : { "util.gain", "util.balance", "util.width", "dly.highCut", "dly.time", "sat.drive", "dyn.ratio",
                            "flt.knob", "main.mix", "dyn.mode", "sat.on" })
    {
        auto* parameter = state.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        for (float v : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            // For each sampled position the parameter's own text must parse back to a value that
            // prints the same text again.
            const auto text = parameter->getText (v, 0);
            const auto read = ParameterText::valueForText (*parameter, text);
            ASSERT_TRUE (read.has_value()) << id << " " << text;
            EXPECT_EQ (parameter->getText (*read, 0), text) << id;
        }
    }
    // The name is the text before the first " - "; text without a separator is returned whole.
    EXPECT_EQ (ParameterText::tooltipName ("Drive - how hard - really"), "Drive");
    EXPECT_EQ (ParameterText::tooltipName ("Settings"), "Settings");
}

TEST_F (ControlsFixture, MenuResetAndSwitchRightClickDoesNotToggle)
{
    LitSwitch sw (state, "dly.pingPong", "PING", "Ping-pong - alternate sides");
    sw.setSize (80, 24);
    auto* parameter = state.getParameter ("dly.pingPong");
    // Set to 1 so that the menu reset to the default can be seen; the final check that a toggle
    // leaves the default relies on 1 not being the default.
    parameter->setValueNotifyingHost (1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    GestureCounter gestures (*parameter);

    answerMenusWith (ParameterMenu::resetId);
    const juce::Point<float> c (40.0f, 12.0f);
    sw.mouseDown (mouse (sw, c, c, right));
    sw.mouseUp (mouse (sw, c, c, right));
    EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue());
    EXPECT_EQ (gestures.begins, 1);

    // 0 means no item was chosen, so the value and the gesture count stay as they were, and a
    // right click never toggles the switch.
    answerMenusWith (0);  // menu dismissed
    sw.mouseDown (mouse (sw, c, c, right));
    sw.mouseUp (mouse (sw, c, c, right));
    EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue());
    EXPECT_EQ (gestures.begins, 1);

    // A click toggles, one gesture.
    sw.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_NE (parameter->getValue(), parameter->getDefaultValue());
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
}
