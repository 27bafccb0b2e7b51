/*
 * Checks the macro bar and its map panel against a real processor: the knob and button layout, the
 * range of each leg's amount slider, the row geometry and travel text, and how adding, changing
 * and removing legs alters both the macros tree and the audio. Further cases cover the 24-leg
 * limit, how names are committed, the call-out's lifetime against the editor and the processor,
 * one host gesture per knob drag, the environment hook that opens a panel, and the signed amount
 * bar. The helpers drive the panel the way a user would: pick an entry in the add box and press
 * ADD, or click at a control's centre. legsOf reads the leg count straight from the state tree, so
 * each test can check the processor's side apart from the panel's rows.
 */
#include "editor/BarsFixture.h"
#include "editor/bars/MacroBar.h"
#include "macros_presets/MacroMap.h"

#include <cmath>

using BarsEditor = BarsTest::EditorWithProcessor;
using BarsTest::pump;
using MapPanel = MacroBar::MapPanel;

namespace
{
// Counts begin and end gesture callbacks and value changes separately, so
// MacroKnobMoveIsOneGesture can require many changes inside exactly one begin/end pair.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0, changes = 0;
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

// Counts legs over all macros in the macros child of the state tree; this is what the processor
// holds, whatever the panel currently shows.
int legsOf (KelvoAudioProcessor& p)
{
    return MacroMap::legCount (p.apvts.state.getChildWithName (MacroMap::macrosType));
}

// Sends a left-button mouseDown and then a mouseUp with no buttons at the centre, so the button's
// own mouse handling fires the click, not a direct onClick call.
void click (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (EditorTest::mouseAt (c, centre.x, centre.y, juce::ModifierKeys::leftButtonModifier, centre));
    c.mouseUp (EditorTest::mouseAt (c, centre.x, centre.y, {}, centre));
}

// Picks a parameter in the add box and presses ADD.
void addTarget (MapPanel& panel, KelvoAudioProcessor& p, const juce::String& id)
{
    // Combo item IDs start at 1, so the parameter at index k of mappableParameterIds is item k +
    // 1; the assertion stops the helper if the ID is not mappable.
    const int k = p.mappableParameterIds().indexOf (id);
    ASSERT_GE (k, 0) << id;
    panel.getAddBox().setSelectedId (k + 1, juce::dontSendNotification);
    // Invokes the handler directly; no mouse event is involved.
    panel.getAddButton().onClick();
}

// Root mean square of channel 0 over n samples from start, summed in double; n must be above zero
// because the sum is divided by it.
float rmsOf (const juce::AudioBuffer<float>& b, int start, int n)
{
    double sum = 0.0;
    for (int i = start; i < start + n; ++i)
        sum += (double) b.getSample (0, i) * b.getSample (0, i);
    return (float) std::sqrt (sum / n);
}
} // namespace

TEST (MacroBarLayout, KnobsAndMapButtonsAtTheEditorsBarHeight)
{
    // Worked: 1280 - 58 = 1222 px, which makes four columns of 305 or 306 px. The knob is 60 high
    // in a 64 px bar, so (64 - 60) / 2 = 2. The 17 px button sits at (64 - 17) / 2 = 23.
    const auto l = MacroBar::layoutFor (1280, 64);
    // Columns of 305/306 px after the 58 px legend strip; 140 px used in each, centred.
    EXPECT_EQ (l.knobs[0], juce::Rectangle<int> (140, 2, 100, 60));
    EXPECT_EQ (l.mapButtons[0], juce::Rectangle<int> (242, 23, 36, 17));
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (l.knobs[k].getHeight(), 60);
        EXPECT_EQ (l.mapButtons[k].getY(), 23);
        EXPECT_EQ (l.mapButtons[k].getX(), l.knobs[k].getRight() + 2);
    }
    // The fourth column starts after 305 + 305 + 306 = 916 px, so its knob is at 58 + 916 + 83 =
    // 1057.
    EXPECT_EQ (l.knobs[3].getX(), 58 + 916 + (306 - 140) / 2);
}

// The amount slider spans minus to plus the target's full span. A switch or choice steps by 1. An
// ID that getParameter cannot find falls back to ±1 with a 0.01 step.
TEST (MapPanelRanges, SliderRangeAndStepFollowTheTarget)
{
    // This plain TEST sets up JUCE's GUI and message system itself before the harness builds a
    // processor.
    juce::ScopedJuceInitialiser_GUI gui;
    ProcessorHarness harness;
    auto& apvts = harness.processor.apvts;
    struct Case
    {
        const char* id;
        double range, step;
    } cases[] = {
        { "eq.band2.dynRange", 48.0, 0.01 },  // -24..+24
        { "eq.band0.freq", 19980.0, 1.0 },    // 20..20000
        { "util.mute", 1.0, 1.0 },            // a switch
        { "util.channel", 5.0, 1.0 },         // a choice of six
        { "util.gain", 120.0, 1.0 },
        { "no.such", 1.0, 0.01 },
    };
    for (const auto& c : cases)
    {
        const auto r = MapPanel::amountRange (apvts.getParameter (c.id));
        EXPECT_DOUBLE_EQ (r.start, -c.range) << c.id;
        EXPECT_DOUBLE_EQ (r.end, c.range) << c.id;
        EXPECT_DOUBLE_EQ (r.interval, c.step) << c.id;
    }
}

TEST_F (BarsEditor, MapPanelGeometryRowsAndTravel)
{
    open();
    auto& bar = editor->getMacroBar();
    // Opens the panel for macro index 1; it lives inside a modal call-out.
    bar.showMapPanel (1);
    auto* panel = bar.getMapPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (bar.getCallOut(), nullptr);
    EXPECT_TRUE (bar.getCallOut()->isCurrentlyModal (false));
    EXPECT_EQ (panel->getNumRows(), 0);
    EXPECT_EQ (panel->getBounds().getWidth(), 420);
    // The empty panel is 72 px high, and each row adds 26 px (see the check after two adds).
    EXPECT_EQ (panel->getHeight(), 72);
    EXPECT_EQ (panel->getAddBox().getTextWhenNothingSelected(), "add a control...");
    // The add box offers one item per mappable parameter, in the same order that addTarget relies
    // on.
    EXPECT_EQ (panel->getAddBox().getNumItems(), processor().mappableParameterIds().size());

    addTarget (*panel, processor(), "util.gain");
    addTarget (*panel, processor(), "util.mute");
    ASSERT_EQ (panel->getNumRows(), 2);
    EXPECT_EQ (panel->getHeight(), 72 + 2 * 26);

    // Row columns: name 176, travel 108, amount 96, then the remove button in a 20 px strip.
    auto& row = panel->getRow (0);
    // Columns run 10 → 186 → 294 → 390. The remove button starts 2 px into its strip and sits 3 px
    // down so that its 16 px centre in the 22 px row.
    EXPECT_EQ (row.name.getBounds(), juce::Rectangle<int> (10, 36, 176, 22));
    EXPECT_EQ (row.travel.getBounds(), juce::Rectangle<int> (186, 36, 108, 22));
    EXPECT_EQ (row.amount.getBounds(), juce::Rectangle<int> (294, 36, 96, 22));
    EXPECT_EQ (row.remove.getBounds(), juce::Rectangle<int> (392, 39, 16, 16));
    EXPECT_EQ (row.name.getText(), "Gain");
    // The add button follows the rows: 36 + 2 × 26 = 88.
    EXPECT_EQ (panel->getAddButton().getBounds(), juce::Rectangle<int> (366, 88, 44, 22));

    // The default amount is a quarter of the range: 0 dB -> +30 dB, well inside the stops.
    EXPECT_EQ (row.travel.getText(), processor().parameterValueText ("util.gain", 0.0f) + " -> "
                                         + processor().parameterValueText ("util.gain", 30.0f));
    // Dim while the whole leg fits between the control's stops.
    EXPECT_EQ (row.travel.findColour (juce::Label::textColourId), Theme::textDim);

    // Past the end stop: yellow with the end-stop tooltip; moving the target back so that the
    // sum fits turns it dim within one 100 ms refresh.
    row.amount.setValue (50.0, juce::sendNotificationSync);
    harness->set ("util.gain", 20.0f);
    // 150 ms covers at least one of the panel's 100 ms refreshes.
    pump (150);
    EXPECT_EQ (row.travel.findColour (juce::Label::textColourId), Theme::yellow);
    EXPECT_EQ (row.travel.getTooltip(), "The top of this leg is against the control's end stop");
    EXPECT_EQ (row.travel.getText(), processor().parameterValueText ("util.gain", 20.0f) + " -> "
                                         + processor().parameterValueText ("util.gain", 60.0f));
    // 5 + 50 = 55 fits within the stop, so the row goes back to dim.
    harness->set ("util.gain", 5.0f);
    pump (150);
    EXPECT_EQ (row.travel.findColour (juce::Label::textColourId), Theme::textDim);
    EXPECT_EQ (row.travel.getTooltip(), "Where this control starts and where full macro travel lands it");
}

TEST_F (BarsEditor, AddAmountAndRemoveChangeTheTreeAndTheSound)
{
    // With every module off, the only gain between input and output comes from a macro leg, so the
    // baseline is unity.
    for (const char* id : { "sat.on", "eq.on", "flt.on", "dyn.on", "dly.on", "rev.on" })
        harness->set (id, 0.0f);
    // Macro index 1 at full travel, so each leg adds its whole amount.
    harness->set ("macro.2", 1.0f);

    // Output over input level, measured on the last block of a steady sine.
    auto gainNow = [this]
    {
        // A 0.01 amplitude sine at 0.07 rad per sample. Only the last 4096 of its 8192 samples are
        // measured, which leaves the first half for the processor to settle.
        juce::AudioBuffer<float> buffer (2, 8192);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.01f * std::sin (0.07f * (float) i));
        const float in = rmsOf (buffer, 4096, 4096);
        harness->run (buffer);
        return rmsOf (buffer, 4096, 4096) / in;
    };
    EXPECT_NEAR (gainNow(), 1.0f, 1.0e-3f);

    open();
    auto& bar = editor->getMacroBar();
    bar.showMapPanel (1);
    auto& panel = *bar.getMapPanel();
    const int before = legsOf (processor());

    // A new leg's default amount is 30 dB at full travel: 10^(30/20) ≈ 31.6. The tolerance is 1 %
    // of that.
    addTarget (panel, processor(), "util.gain");
    EXPECT_EQ (legsOf (processor()), before + 1);
    EXPECT_EQ (processor().getMacroMapping (1, 0).first, "util.gain");
    EXPECT_NEAR (gainNow(), std::pow (10.0f, 30.0f / 20.0f), 0.01f * std::pow (10.0f, 1.5f));

    // A synchronous notification writes the amount into the mapping at once; -6 dB gives a gain of
    // about 0.501.
    panel.getRow (0).amount.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor().getMacroMapping (1, 0).second, -6.0f);
    EXPECT_NEAR (gainNow(), std::pow (10.0f, -6.0f / 20.0f), 0.005f);

    // The tree loses the leg at once. The panel rows are rebuilt only after the message loop runs,
    // hence the pump before the row count is checked.
    click (panel.getRow (0).remove);
    EXPECT_EQ (legsOf (processor()), before);
    EXPECT_NEAR (gainNow(), 1.0f, 1.0e-3f);
    pump();
    EXPECT_EQ (panel.getNumRows(), 0);
}

TEST_F (BarsEditor, RemovingTheFirstOfThreeLegsKeepsTheOtherTwo)
{
    open();
    auto& bar = editor->getMacroBar();
    bar.showMapPanel (2);
    auto& panel = *bar.getMapPanel();
    for (const char* id : { "util.gain", "util.width", "util.mute" })
        addTarget (panel, processor(), id);
    ASSERT_EQ (panel.getNumRows(), 3);
    const int height = panel.getHeight();

    // A real click: the handler runs inside the button that the rebuild replaces.
    click (panel.getRow (0).remove);
    // The rebuild is deferred, so the button whose click is still running is not destroyed under
    // it.
    EXPECT_TRUE (panel.rowsPending());
    pump();
    ASSERT_EQ (panel.getNumRows(), 2);
    // The surviving legs move up in order, in the panel and in the processor's mapping indices
    // alike.
    EXPECT_EQ (panel.getRow (0).parameterId, "util.width");
    EXPECT_EQ (panel.getRow (1).parameterId, "util.mute");
    EXPECT_EQ (processor().getMacroMapping (2, 0).first, "util.width");
    EXPECT_EQ (processor().getMacroMapping (2, 1).first, "util.mute");
    EXPECT_EQ (panel.getHeight(), height - 26);
    // The call-out is sized around the 420 px panel plus its own frame.
    EXPECT_EQ (bar.getCallOut()->getWidth() > 420, true) << "the call-out holds the panel";
}

TEST_F (BarsEditor, AddStopsAtTwentyFourLegsOverAllMacros)
{
    open();
    const auto ids = processor().mappableParameterIds();
    // Spreads distinct parameters over the four macros (k % 4) until the total reaches the 24-leg
    // limit.
    for (int k = 0; legsOf (processor()) < 24; ++k)
        ASSERT_TRUE (processor().addMacroMapping (k % 4, ids[k]));
    auto& bar = editor->getMacroBar();
    bar.showMapPanel (3);
    auto& panel = *bar.getMapPanel();
    const int rows = panel.getNumRows();
    // At the limit the add is refused, and the panel gains no row.
    addTarget (panel, processor(), "util.gain");
    EXPECT_EQ (legsOf (processor()), 24);
    EXPECT_EQ (panel.getNumRows(), rows);

    // Nothing selected: nothing happens.
    processor().removeMacroMapping (3, 0);
    // ID 0 clears the combo's selection.
    panel.getAddBox().setSelectedId (0, juce::dontSendNotification);
    panel.getAddButton().onClick();
    EXPECT_EQ (legsOf (processor()), 23);
}

TEST_F (BarsEditor, MacroNamesAreCommittedTrimmedUpperCasedAndLimited)
{
    open();
    auto& bar = editor->getMacroBar();
    struct Case
    {
        const char* typed;
        const char* stored;
    } cases[] = { { "bass", "BASS" }, { "   ", "MACRO 3" }, { "  low end ", "LOW END" } };
    for (const auto& c : cases)
    {
        // Reopens the panel for each case so the name field starts again from the stored name.
        bar.showMapPanel (2);
        auto& name = bar.getMapPanel()->getNameEditor();
        name.selectAll();
        name.insertTextAtCaret (c.typed);
        name.onReturnKey();
        EXPECT_EQ (processor().macroName (2), c.stored) << c.typed;
    }

    // A 13th character cannot be typed.
    bar.showMapPanel (2);
    auto& name = bar.getMapPanel()->getNameEditor();
    name.selectAll();
    // Types thirteen characters one at a time; the field keeps the first twelve.
    for (const char* ch = "ABCDEFGHIJKLM"; *ch != 0; ++ch)
        name.insertTextAtCaret (juce::String::charToString ((juce::juce_wchar) *ch));
    EXPECT_EQ (name.getText(), "ABCDEFGHIJKL");

    // The knob label follows on the next tick.
    name.onReturnKey();
    // refresh stands in for the editor's next timer tick.
    editor->refresh();
    EXPECT_EQ (bar.getKnob (2).getLabel(), "ABCDEFGHIJKL");
}

TEST_F (BarsEditor, ATypedNameSurvivesTheCallOutGoingAway)
{
    open();
    auto& bar = editor->getMacroBar();

    // Dismissed by a click outside before the field lost its focus.
    bar.showMapPanel (0);
    bar.getMapPanel()->getNameEditor().selectAll();
    bar.getMapPanel()->getNameEditor().insertTextAtCaret ("drive");
    // No Return was pressed. Dismissing the call-out still commits the typed text, and the pump
    // lets the asynchronous teardown finish.
    bar.getCallOut()->dismiss();
    pump();
    EXPECT_EQ (bar.getMapPanel(), nullptr);
    EXPECT_EQ (bar.getCallOut(), nullptr);
    EXPECT_EQ (processor().macroName (0), "DRIVE");

    // Closed together with the editor.
    bar.showMapPanel (1);
    bar.getMapPanel()->getNameEditor().selectAll();
    bar.getMapPanel()->getNameEditor().insertTextAtCaret ("air");
    // Destroying the editor with the panel open commits the pending name as well.
    editor.reset();
    EXPECT_EQ (processor().macroName (1), "AIR");

    // An untouched field writes nothing, so a name changed meanwhile (a preset, A/B) stays.
    open();
    editor->getMacroBar().showMapPanel (1);
    // Renamed behind the open panel. Closing it must not write back the text the field still
    // shows.
    processor().renameMacro (1, "other");
    editor->getMacroBar().closeMapPanel();
    EXPECT_EQ (processor().macroName (1), "OTHER");
}

TEST_F (BarsEditor, ClosingTheEditorWithTheMapPanelOpenThenDeletingTheProcessorIsSafe)
{
    open();
    editor->getMacroBar().showMapPanel (0);
    // The open call-out is modal.
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    editor->getMacroBar().getMapPanel()->getNameEditor().insertTextAtCaret ("x");

    // As a plug-in host does: the editor, then at once the processor; then the message loop
    // runs on, past several of the panel's 100 ms refreshes.
    editor.reset();
    // Destroying the editor also ends the modal state.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    harness.reset();
    // 350 ms spans several 100 ms panel refreshes after the processor has gone, and none of them
    // may reach it.
    pump (350);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (BarsEditor, MacroKnobMoveIsOneGesture)
{
    open();
    // Knob index 0 drives the parameter "macro.1"; macro parameter IDs count from 1.
    auto& slider = editor->getMacroBar().getKnob (0).getSlider();
    auto* parameter = processor().apvts.getParameter ("macro.1");
    GestureCounter counter;
    parameter->addListener (&counter);
    const float before = parameter->getValue();

    const auto c = slider.getLocalBounds().getCentre().toFloat();
    const auto down = EditorTest::mouseAt (slider, c.x, c.y, juce::ModifierKeys::leftButtonModifier, c);
    slider.mouseDown (down);
    // Five drag steps of 10 px upward each, ending 50 px above the press point.
    for (int k = 1; k <= 5; ++k)
        slider.mouseDrag (EditorTest::mouseAt (slider, c.x, c.y - 10.0f * (float) k,
                                               juce::ModifierKeys::leftButtonModifier, c, true));
    slider.mouseUp (EditorTest::mouseAt (slider, c.x, c.y - 50.0f, {}, c, true));

    parameter->removeListener (&counter);
    EXPECT_GT (parameter->getValue(), before);
    // Many value changes, but a single begin/end pair around the whole drag.
    EXPECT_GT (counter.changes, 1);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
}

TEST_F (BarsEditor, MacroMapHookOpensThePanelOnTheFirstTickOnly)
{
    // The hook value counts from 1, so "2" opens macro index 1.
    EditorTest::ScopedEnv hook ("KV_MACROMAP", "2");
    open();  // runs the first tick
    auto* panel = editor->getMacroBar().getMapPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getMacroIndex(), 1);
    editor->getMacroBar().closeMapPanel();
    // A later tick does not reopen a panel the user closed; the hook acts on the first tick only.
    editor->refresh();
    EXPECT_EQ (editor->getMacroBar().getMapPanel(), nullptr);

    // Out-of-range, non-numeric and empty values each leave the panel closed on a freshly opened
    // editor.
    for (const char* ignored : { "0", "5", "x", "" })
    {
        EditorTest::ScopedEnv other ("KV_MACROMAP", ignored);
        editor.reset();
        open();
        EXPECT_EQ (editor->getMacroBar().getMapPanel(), nullptr) << ignored;
    }
}

// A leg's amount is signed: its bar fills from the zero in the middle towards the value, to the
// left for a negative amount and to the right for a positive one, in every theme with a fill.
TEST_F (BarsEditor, AmountBarFillsFromZeroTowardsTheSignedValue)
{
    open();
    auto& bar = editor->getMacroBar();
    bar.showMapPanel (1);
    auto& panel = *bar.getMapPanel();
    addTarget (panel, processor(), "util.gain");  // amounts -120 .. +120 dB
    ASSERT_EQ (panel.getNumRows(), 1);
    auto& slider = panel.getRow (0).amount;
    ASSERT_DOUBLE_EQ (slider.getMinimum(), -120.0);
    ASSERT_DOUBLE_EQ (slider.getMaximum(), 120.0);

    // The same fill rule must hold for theme presets 0 to 2.
    for (int theme : { 0, 1, 2 })
    {
        Theme::setPreset (theme);
        editor->refresh();
        // The colour the test takes to be the empty track; a pixel counts as filled only when it
        // is far from this.
        const auto track = Theme::background.brighter (0.04f);
        // Filled where the pixel stands clearly off the empty track; row 3 is clear of the text.
        auto filledAt = [&] (float fraction)
        {
            // A fresh snapshot on each call, because the slider value changes between calls.
            const auto image = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
            const auto p = image.getPixelAt (juce::roundToInt (fraction * (float) image.getWidth()), 3);
            return std::abs (p.getRed() - track.getRed()) + std::abs (p.getGreen() - track.getGreen())
                       + std::abs (p.getBlue() - track.getBlue())
                   > 90;
        };
        const struct
        {
            double amount;
            bool at15, at35, at65, at85;
        } cases[] = {
            { -60.0, false, true, false, false },  // 25 % .. 50 %
            { 60.0, false, false, true, false },   // 50 % .. 75 %
            { -120.0, true, true, false, false },  // the whole left half
            { 120.0, false, false, true, true },
            { 0.0, false, false, false, false },
        };
        // Worked: -60 of ±120 fills from the centre to 25 %, so 0.35 is filled and 0.15 is not. An
        // amount of 0 fills nothing.
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (theme) + " amount " + juce::String (c.amount));
            slider.setValue (c.amount, juce::dontSendNotification);
            EXPECT_EQ (filledAt (0.15f), c.at15);
            EXPECT_EQ (filledAt (0.35f), c.at35);
            EXPECT_EQ (filledAt (0.65f), c.at65);
            EXPECT_EQ (filledAt (0.85f), c.at85);
        }
    }
}
