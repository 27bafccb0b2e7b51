/*
 * Builds the bottom macro strip and the panel that edits one macro's mapping. MacroBar places four
 * knobs, each bound to a macro parameter beside a MAP button, and tick keeps the knob labels in
 * step with the names in the state tree's macros node. showMapPanel creates a MapPanel shown in a
 * modal CallOutBox; the bar owns both, and closeMapPanel commits the name, then deletes the box
 * and the panel. MapPanel builds a row per leg with an amount slider and travel text, refreshes
 * the travel on a timer, and rebuilds its rows after an add and, asynchronously, after a remove.
 */
#include "editor/bars/MacroBar.h"

#include "editor/EditorHooks.h"
#include "editor/style/PanelFinish.h"
#include "editor/style/Theme.h"
#include "macros_presets/MacroMap.h"
#include "processor/state/KelvoState.h"
#include "processor/PluginProcessor.h"
#include "processor/params/ParamIds.h"

#include <cmath>
#include <cstdlib>

namespace
{
// The Theme::rampStyle value that selects the silkscreen legend and the darker background fill.
constexpr int vintage = 3;
// Pixels on the left kept for the MACROS legend; the knobs share the rest of the width.
constexpr int legendStrip = 58;

// Choice and bool parameters move in whole steps, which sets the amount slider's step and rounds a
// leg's end value.
bool isDiscrete (const juce::RangedAudioParameter* p)
{
    return dynamic_cast<const juce::AudioParameterChoice*> (p) != nullptr
           || dynamic_cast<const juce::AudioParameterBool*> (p) != nullptr;
}

juce::RangedAudioParameter* parameterFor (KelvoAudioProcessor& processor, const juce::String& id)
{
    // An empty ID gives null without asking the state, and getParameter also gives null for an
    // unknown ID.
    return id.isEmpty() ? nullptr : processor.apvts.getParameter (id);
}

juce::String displayName (const juce::RangedAudioParameter* p, const juce::String& id)
{
    // Falls back to the raw ID when no parameter exists; names are cut to labelLimit characters.
    return p != nullptr ? p->getName (MacroBar::MapPanel::labelLimit) : id;
}
} // namespace

//==============================================================================
MacroBar::MacroBar (KelvoAudioProcessor& p) : processor (p)
{
    // Four macros, matching the fixed arrays and the ParamIds::macro indices.
    for (int i = 0; i < 4; ++i)
    {
        auto& knob = knobs[(size_t) i];
        // Each knob is bound to its macro parameter by ID; the label starts as the current macro
        // name, and tick keeps it up to date.
        knob = std::make_unique<Knob> (p.apvts, ParamIds::macro[i], p.macroName (i), Theme::accent, false,
                                       KnobSize::small, "One gesture, many controls - see MAP for what this macro reaches");
        knob->setComponentID (ParamIds::macro[i]);
        addAndMakeVisible (*knob);

        auto& button = mapButtons[(size_t) i];
        button.setButtonText ("MAP");
        button.setComponentID ("map" + juce::String (i + 1));
        button.setTooltip ("Edit macro " + juce::String (i + 1)
                           + " - name it and map it to any set of controls, each with its own range");
        // Each button captures its index, so it opens its own macro's panel.
        button.onClick = [this, i] { showMapPanel (i); };
        button.accessibleValue = [this, i]
        {
            // Counts legs by asking for index 0, 1, ... until the returned ID is empty. Example:
            // two legs read "NAME, 2 controls".
            int legs = 0;
            while (processor.getMacroMapping (i, legs).first.isNotEmpty())
                ++legs;
            return processor.macroName (i) + ", " + juce::String (legs) + (legs == 1 ? " control" : " controls");
        };
        addAndMakeVisible (button);
    }
}

MacroBar::~MacroBar()
{
    // The panel edits the processor, which a host may delete right after this editor: nothing of
    // it may be left for later.
    closeMapPanel();
}

void MacroBar::closeMapPanel()
{
    // Commits first so a typed name is kept; the box goes before the panel it shows.
    if (mapPanel != nullptr)
        mapPanel->commitName();
    callOut.reset();  // deleting a modal box cancels its modal state
    mapPanel.reset();
}

void MacroBar::showMapPanel (int macroIndex)
{
    // Only one panel at a time: any open one is committed and closed first.
    closeMapPanel();
    // The index is clamped to 0..3 for both the panel and the button used as the anchor.
    mapPanel = std::make_unique<MapPanel> (processor, juce::jlimit (0, 3, macroIndex));
    const auto target = mapButtons[(size_t) juce::jlimit (0, 3, macroIndex)].getScreenBounds();
    // With no parent component, the box is placed on the desktop, pointing at the MAP button's
    // screen bounds.
    callOut = std::make_unique<juce::CallOutBox> (*mapPanel, target, nullptr);
    callOut->setVisible (true);

    // A click outside dismisses the box; then both go, unless the bar went first or another
    // panel replaced this one meanwhile.
    juce::Component::SafePointer<MacroBar> safe (this);
    juce::Component::SafePointer<juce::CallOutBox> box (callOut.get());
    // The final false stops the box from deleting itself when dismissed, because callOut owns it;
    // the callback deletes it through closeMapPanel instead.
    callOut->enterModalState (true, juce::ModalCallbackFunction::create ([safe, box] (int)
    {
        auto* self = safe.getComponent();
        if (self != nullptr && box != nullptr && self->callOut.get() == box.getComponent())
            self->closeMapPanel();
    }), false);
}

void MacroBar::tick()
{
    // The MACROS node is looked for among the parameters' nodes again only when it left the
    // state tree or the tree was replaced (a preset, A/B, a restored state).
    const auto& state = processor.apvts.state;
    if (! macrosNode.isValid() || macrosNode.getParent() != state)
        macrosNode = state.getChildWithName (MacroMap::macrosType);
    for (int i = 0; i < 4; ++i)
    {
        auto& knob = *knobs[(size_t) i];
        const auto name = MacroMap::macroNameIn (macrosNode, i);
        // setLabel runs only when the name differs, not on every tick.
        if (knob.getLabel() != name)
            knob.setLabel (name);
        // Reapplied each tick, so a theme switch recolours the knobs.
        knob.setKnobColour (Theme::accent);
    }

    // Checked once, on the first tick: if the KV_MACROMAP variable starts with 1 to 4, that
    // macro's panel opens, and any other value is ignored.
    if (! macroMapHookDone)
    {
        macroMapHookDone = true;
        if (const char* value = std::getenv ("KV_MACROMAP"); value != nullptr && *value != 0)
        {
            const auto n = EditorHooks::leadingInteger (value);
            if (n >= 1 && n <= 4)
                showMapPanel ((int) n - 1);
        }
    }
}

MacroBar::Layout MacroBar::layoutFor (int W, int H) noexcept
{
    Layout l;
    // The knobs' area is the width after the legend strip, never negative.
    const int A = juce::jmax (W - legendStrip, 0);
    const int Hh = juce::jmax (H - 4, 0);
    // Centres the 17-pixel map buttons in the height left after 2-pixel margins.
    const int by = (Hh - 17) / 2 + 2;
    // Column edges come from integer division of the whole width, so rounding never adds up.
    // Example: A 402 gives 0, 100, 201, 301, 402.
    const int bounds[5] = { 0, A / 4, A / 2, 3 * A / 4, A };
    for (size_t k = 0; k < 4; ++k)
    {
        const int s = bounds[k], cw = bounds[k + 1] - bounds[k];
        // Each column holds a unit up to 140 pixels wide (column capped at 148, minus 8), centred;
        // the last m pixels, up to 40, hold the button. Example: cw 100 gives u 92, a knob 52
        // wide, and the 36-pixel button centred in 40.
        const int u = juce::jmin (cw, 148) - 8;
        const int x0 = legendStrip + s + (cw - u) / 2;
        const int m = juce::jmin (u, 40);
        l.knobs[k] = { x0, 2, u - m, Hh };
        l.mapButtons[k] = { x0 + (u - m) + (m - 36) / 2, by, 36, 17 };
    }
    return l;
}

void MacroBar::resized()
{
    const auto l = layoutFor (getWidth(), getHeight());
    for (size_t k = 0; k < 4; ++k)
    {
        knobs[k]->setBounds (l.knobs[k]);
        mapButtons[k].setBounds (l.mapButtons[k]);
    }
}

void MacroBar::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const bool isVintage = Theme::rampStyle == vintage;
    // The vintage style uses the darker background, other styles a darker panel; the top pixel row
    // is a panelEdge line.
    g.fillAll (isVintage ? Theme::background.darker (0.06f) : Theme::panel.darker (0.18f));
    g.setColour (Theme::panelEdge);
    g.fillRect (0, 0, W, 1);

    // The legend sits in the strip with 10-pixel margins; its width is floored at zero on narrow
    // bars.
    const juce::Rectangle<int> legend (10, 0, juce::jmax (juce::jmin (W, legendStrip) - 20, 0), H);
    const auto font = Theme::legendFont (9.0f);
    if (isVintage)
        PanelFinish::silkscreen (g, "MACROS", legend.toFloat(), juce::Justification::centredLeft, font,
                                 juce::Colour (0xff9aa2aa), PanelFinish::trackingFor (9.0f));
    else
    {
        g.setFont (font);
        g.setColour (Theme::textDim);
        g.drawText ("MACROS", legend, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
MacroBar::MapPanel::MapPanel (KelvoAudioProcessor& p, int index) : processor (p), macroIndex (index)
{
    // committedName starts as the stored name, so commitName writes only after the user edits the
    // field.
    committedName = processor.macroName (macroIndex);
    nameEditor.setText (committedName, juce::dontSendNotification);
    nameEditor.setInputRestrictions (nameLimit);
    nameEditor.setJustification (juce::Justification::centredLeft);
    // Return and focus loss both commit; commitName ignores unchanged text, so a second call
    // writes nothing.
    nameEditor.onReturnKey = [this] { commitName(); };
    nameEditor.onFocusLost = [this] { commitName(); };
    nameEditor.setComponentID ("name");
    nameEditor.setTooltip ("Macro name - up to 12 characters, shown under the knob");
    nameEditor.setTitle ("Macro name");
    addAndMakeVisible (nameEditor);

    addBox.setTextWhenNothingSelected ("add a control...");
    // The ID list is fixed when the panel opens. Item IDs are index + 1 because ComboBox reserves
    // 0 for no selection.
    mappableIds = processor.mappableParameterIds();
    for (int k = 0; k < mappableIds.size(); ++k)
    {
        const auto& id = mappableIds[k];
        const auto text = displayName (parameterFor (processor, id), id);
        // Skipping an empty name leaves a gap in the item IDs, but each ID stays tied to its index
        // in mappableIds.
        if (text.isNotEmpty())
            addBox.addItem (text, k + 1);
    }
    addBox.setComponentID ("add");
    addBox.setTooltip ("Add a control - pick what this macro should move, then press ADD");
    addBox.setTitle ("Add a control");
    addAndMakeVisible (addBox);

    addButton.onClick = [this] { addSelected(); };
    addButton.setComponentID ("addButton");
    addButton.setTooltip ("ADD - maps the picked control to this macro (24 mappings at most over all four macros)");
    addButton.accessibleValue = [this]
    {
        return addBox.getSelectedId() > 0 ? addBox.getText() : juce::String ("nothing picked");
    };
    addAndMakeVisible (addButton);

    rebuildRows();
    // Travel text shows the targets' current values, so it is refreshed every refreshMs while the
    // panel is open.
    startTimer (refreshMs);
}

MacroBar::MapPanel::~MapPanel()
{
    // The timer and any pending rebuild are stopped before the final commit; the editor callbacks
    // are cleared afterwards, so a later focus loss does not call back into this panel.
    stopTimer();
    cancelPendingUpdate();
    commitName();  // a name typed but not yet committed is kept
    nameEditor.onFocusLost = nullptr;
    nameEditor.onReturnKey = nullptr;
}

void MacroBar::MapPanel::commitName()
{
    // Only a field the user changed is written, so a name that changed meanwhile (a preset, an
    // A/B switch) is not overwritten by the stale text of a panel being closed.
    if (nameEditor.getText() == committedName)
        return;
    // renameMacro may change the text (the header gives trimming, upper-casing, "MACRO n" when
    // empty), so the stored name is read back and shown.
    processor.renameMacro (macroIndex, nameEditor.getText());
    committedName = processor.macroName (macroIndex);
    nameEditor.setText (committedName, juce::dontSendNotification);
}

void MacroBar::MapPanel::addSelected()
{
    // The selected ID is index + 1; 0 means nothing is picked.
    const int s = addBox.getSelectedId();
    if (s < 1)
        return;
    // An ID outside the list passes an empty string to addMacroMapping.
    const auto id = s - 1 < mappableIds.size() ? mappableIds[s - 1] : juce::String();
    processor.addMacroMapping (macroIndex, id);  // refused at 24 legs over all macros
    // Rebuilt at once: the ADD button is not part of any row, so deleting the rows does not delete
    // it mid-click.
    rebuildRows();
}

void MacroBar::MapPanel::removeLeg (int n)
{
    if (rebuildPending)
        return;  // the rows no longer stand for the legs they were built for
    processor.removeMacroMapping (macroIndex, n);
    // This runs inside the remove button's click, which the rebuild would delete: rebuild once
    // the click has returned.
    rebuildPending = true;
    triggerAsyncUpdate();
}

void MacroBar::MapPanel::handleAsyncUpdate()
{
    rebuildRows();
}

juce::NormalisableRange<double> MacroBar::MapPanel::amountRange (const juce::RangedAudioParameter* target)
{
    if (target == nullptr)
        return { -1.0, 1.0, 0.01 };
    const auto& r = target->getNormalisableRange();
    const double g = (double) r.end - (double) r.start;
    const double step = isDiscrete (target) ? 1.0 : (g <= 50.0 ? 0.01 : 1.0);
    return { -g, g, step };
}

void MacroBar::MapPanel::rebuildRows()
{
    // Clearing the flag first lets the timer and the new rows' callbacks run again.
    rebuildPending = false;
    rows.clear();

    int n = 0;
    // Counts this macro's legs in the state tree, then fetches each by its index 0..n-1 from the
    // processor.
    const auto tree = processor.apvts.state.getChildWithName (MacroMap::macrosType);
    for (const auto& leg : tree)
        if (leg.hasType (MacroMap::mapType) && KelvoState::readInt (leg, MacroMap::macroProperty, 0) == macroIndex)
            ++n;

    for (int k = 0; k < n; ++k)
    {
        const auto [id, amount] = processor.getMacroMapping (macroIndex, k);
        auto row = std::make_unique<Row>();
        auto* target = parameterFor (processor, id);
        row->parameterId = id;

        row->name.setText (displayName (target, id), juce::dontSendNotification);
        row->name.setFont (Theme::plainFont (11.0f));
        row->name.setColour (juce::Label::textColourId, Theme::text);

        row->travel.setFont (Theme::plainFont (10.0f));
        row->travel.setJustificationType (juce::Justification::centredRight);

        row->amount.setSliderStyle (juce::Slider::LinearHorizontal);
        row->amount.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        row->amount.setNormalisableRange (amountRange (target));
        row->amount.getProperties().set ("bipolar", true);  // signed: drawn from zero towards the value
        row->amount.setValue (amount, juce::dontSendNotification);
        row->amount.setTooltip ("How far full macro travel moves this control (signed)");
        row->amount.setTitle (displayName (target, id) + " amount");
        // The row captures its leg index k; the rebuildPending guard stops writes once a removal
        // has shifted the indices.
        row->amount.onValueChange = [this, k, r = row.get()]
        {
            if (rebuildPending)
                return;
            processor.setMacroMappingAmount (macroIndex, k, (float) r->amount.getValue());
            refreshTravel (*r);
        };

        row->remove.setTooltip ("Remove - this control no longer follows the macro");
        row->remove.setTitle ("Remove " + displayName (target, id));
        row->remove.accessibleValue = [name = displayName (target, id)] { return name; };
        row->remove.onClick = [this, k] { removeLeg (k); };

        for (juce::Component* c : { (juce::Component*) &row->name, (juce::Component*) &row->travel,
                                    (juce::Component*) &row->amount, (juce::Component*) &row->remove })
            addAndMakeVisible (c);
        rows.push_back (std::move (row));
        // refreshTravel finds the row by pointer, so the row must already be in rows.
        refreshTravel (*rows.back());
    }

    // Grows by rowHeight per leg; resized is called directly because setSize does not call it when
    // the size is unchanged.
    setSize (width, baseHeight + rowHeight * (int) rows.size());
    resized();
}

void MacroBar::MapPanel::refreshTravel (Row& row)
{
    // The row's position in rows is its leg index; a row not found there is ignored.
    int n = -1;
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k].get() == &row)
            n = (int) k;
    if (n < 0)
        return;

    const auto [id, amount] = processor.getMacroMapping (macroIndex, n);
    auto* target = parameterFor (processor, id);
    float start = 0.0f, end = 0.0f;
    if (target != nullptr)
    {
        // start is the target's current real value; end adds amount, is clamped to the range and,
        // for discrete targets, rounded to the nearest whole. Example: range 0..10, value 8,
        // amount 5 gives end 10.
        start = target->convertFrom0to1 (target->getValue());
        const auto& r = target->getNormalisableRange();
        end = juce::jlimit (r.start, r.end, start + amount);
        if (isDiscrete (target))
            end = std::floor (end + 0.5f);
    }
    else
        end = start;

    const auto text = processor.parameterValueText (id, start) + " -> " + processor.parameterValueText (id, end);
    if (row.travel.getText() != text)
        row.travel.setText (text, juce::dontSendNotification);

    const float tolerance = (std::abs (end) + 1.0f) * 1.0e-4f;
    // Set when clamping cut the travel. In the example, 8 + 5 = 13 differs from 10 by more than
    // (10 + 1) * 1e-4, so the text turns yellow.
    const bool atStop = std::abs (start + amount - end) > tolerance;
    const auto colour = atStop ? Theme::yellow : Theme::textDim;
    // The setters run only on a change, because this runs every refreshMs for each row.
    if (row.travel.findColour (juce::Label::textColourId) != colour)
        row.travel.setColour (juce::Label::textColourId, colour);
    const juce::String tip = atStop ? "The top of this leg is against the control's end stop"
                                    : "Where this control starts and where full macro travel lands it";
    if (row.travel.getTooltip() != tip)
        row.travel.setTooltip (tip);
}

void MacroBar::MapPanel::timerCallback()
{
    // Rows are skipped while a rebuild is pending, since their indices no longer match the legs.
    if (rebuildPending)
        return;
    for (auto& row : rows)
        refreshTravel (*row);
}

void MacroBar::MapPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // Uses 10-pixel side margins, with 8 at the top and bottom.
    const int x = 10, b = juce::jmax (W - 20, 0), c = juce::jmax (H - 16, 0);
    int y = 8, remaining = c;

    const int nameH = juce::jmin (c, 22);
    nameEditor.setBounds (x, y, b, nameH);
    y += nameH;
    remaining -= nameH;
    const int gap = juce::jmin (6, remaining);
    y += gap;
    remaining -= gap;

    // Hands out a line of up to rowHeight pixels from the remaining height, with ih leaving 4 for
    // spacing; when space runs short, rh drops to 4 and ih to 0.
    auto nextLine = [&] (int& rh, int& ih)
    {
        const int taken = juce::jmin (remaining, rowHeight);
        rh = taken < 5 ? 4 : taken;
        ih = rh - 4;
        const int top = y;
        y += taken;
        remaining -= taken;
        return top;
    };

    for (auto& row : rows)
    {
        int rh = 0, ih = 0;
        const int top = nextLine (rh, ih);
        int right = x + b, rest = b;
        const int strip = juce::jmin (b, 20);
        // Laid out right to left: a 16-pixel remove button centred in a 20-pixel strip, a slider
        // up to 96, travel text up to 108, and the name takes what is left.
        row->remove.setBounds (right - strip + (strip - 16) / 2, top + (rh - 20) / 2, 16, 16);
        right -= strip;
        rest -= strip;
        const int sliderW = juce::jmin (rest, 96);
        row->amount.setBounds (right - sliderW, top, sliderW, ih);
        right -= sliderW;
        rest -= sliderW;
        const int travelW = juce::jmin (rest, 108);
        row->travel.setBounds (right - travelW, top, travelW, ih);
        right -= travelW;
        rest -= travelW;
        row->name.setBounds (x, top, rest, ih);
    }

    int rh = 0, ih = 0;
    const int top = nextLine (rh, ih);
    // The add line comes after all legs: the ADD button up to 44 wide on the right, and the combo
    // box filling the rest less a 4-pixel gap.
    const int addW = juce::jmin (b, 44);
    addButton.setBounds (x + b - addW, top, addW, ih);
    addBox.setBounds (x, top, juce::jmax (b - addW - 4, 0), ih);
}

void MacroBar::MapPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panel);
}
