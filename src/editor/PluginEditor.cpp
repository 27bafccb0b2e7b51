/*
 * The plug-in's window builds the header controls, the six module tiles, the meters and the bars,
 * and attaches them to the processor's parameter tree. On each resize it places everything from
 * EditorLayout's pure functions. refresh polls the processor's route word, DELTA, A/B slot, solo,
 * heat, sample rate and macro table, and also the shared Theme generation, and it touches a
 * component only when its value changed. The window size is read from the processor at
 * construction and written back on every resize. Settings and preset menus open asynchronously and
 * are remembered, so the destructor can dismiss one that is still open.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorHooks.h"
#include "editor/controls/Knob.h"
#include "editor/style/PanelFinish.h"
#include "editor/style/Theme.h"
#include "editor/style/ThemeStore.h"
#include "editor/style/WindowBackdrop.h"
#include "macros_presets/FactoryPresets.h"
#include "processor/ModuleRack.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <functional>

namespace
{
// The rampStyle index for which the legends and the logo are drawn with PanelFinish::silkscreen
// instead of plain text.
constexpr int vintage = 3;
// Indexed by module index: each tile's component id and its "<prefix>.on" and "<prefix>.trim"
// parameter ids are built from these, so the order must match panels.
const char* const modulePrefix[6] = { "sat", "eq", "flt", "dyn", "dly", "rev" };

// refreshPresetButtonTooltip appends the current preset name to this text.
const char* const presetTooltip = "Presets - factory chains and your own saves. Currently: ";
} // namespace

// The reverb panel gets a lambda instead of a value, so it reads the host tempo whenever it asks.
KelvoAudioProcessorEditor::KelvoAudioProcessorEditor (KelvoAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), presetManager (p),
      bypassButton (p.apvts, "main.bypass", "BYP",
                    "Bypass the whole plug-in - click-free, and the chain keeps its state"),
      dynamicsPanel (p.modules().dynamics, p.apvts), delayPanel (p.apvts),
      reverbPanel (p.apvts, [&p] { return p.hostTempo(); })
{
    // The theme is applied twice: here with whatever Theme holds before the store is read, and
    // again after ThemeStore::load so that the loaded choice takes effect.
    lookAndFeel.applyTheme();
    KelvoLookAndFeel::installForTransientWindows();
    presetManager.createFolder();

    // Unset or empty leaves the desktop scale alone; otherwise the process-wide scale is set to a
    // value from 1 to 4.
    if (const auto scale = EditorHooks::uiScale (std::getenv ("FENNICK_UI_SCALE")))
        juce::Desktop::getInstance().setGlobalScaleFactor ((float) *scale);

    ThemeStore::load();
    setLookAndFeel (&lookAndFeel);
    lookAndFeel.applyTheme();
    // Recording the generation now makes refresh react only to theme switches that happen later.
    seenGeneration = Theme::generation;

    // Each tile gets its power and trim bound by the module's prefix, so module m's tile always
    // drives module m's parameters wherever the route puts it.
    for (int m = 0; m < 6; ++m)
    {
        auto& tile = *panels[(size_t) m];
        tile.setComponentID (modulePrefix[m]);
        tile.attachPower (processor.apvts, juce::String (modulePrefix[m]) + ".on");
        tile.attachTrim (processor.apvts, juce::String (modulePrefix[m]) + ".trim");
        tile.setOnWindowBackdrop (true);
        addAndMakeVisible (tile);
    }
    // The casts give the initializer list one element type across the three component kinds.
    for (juce::Component* bar : { (juce::Component*) &utilityBar, (juce::Component*) &inMeter, (juce::Component*) &outMeter })
        addAndMakeVisible (bar);
    inMeter.setOnWindowBackdrop (true);
    outMeter.setOnWindowBackdrop (true);
    utilityBar.setComponentID ("utilityBar");
    inMeter.setComponentID ("inMeter");
    outMeter.setComponentID ("outMeter");
    macroBar.setComponentID ("macroBar");

    settingsButton.setComponentID ("settings");
    settingsButton.onClick = [this] { showSettings(); };
    settingsButton.setTooltip ("Settings");
    addAndMakeVisible (settingsButton);

    routeBar.setComponentID ("routeBar");
    routeBar.setOnWindowBackdrop (true);
    // The chips start in the processor's current order; a reorder packs the chip order back into
    // the route word, and refresh picks up the change on its next pass.
    routeBar.order = EditorLayout::unpackRoute (processor.routeWord());
    routeBar.onReorder = [this] (const RouteBar::Order& order) { processor.setRouteWord (EditorLayout::packRoute (order)); };
    routeBar.onSolo = [this] (int m) { processor.clickSolo (m); };
    routeBar.soloQuery = [this] { return processor.soloIndex(); };
    // The index is clamped to 0 to 5 before it reaches the processor.
    routeBar.heatQuery = [this] (int m) { return processor.modulePeak (juce::jlimit (0, 5, m)); };
    routeBar.setTooltip ("Signal flow - drag a chip to reorder; S (or alt-click) solos a module; the red dot means "
                         "that module's output is running hot");
    addAndMakeVisible (routeBar);
    addAndMakeVisible (macroBar);

    presetButton.setComponentID ("presets");
    presetButton.onClick = [this] { showPresets(); };
    presetButton.accessibleValue = [this] { return presetManager.currentName(); };
    // Set once here; the tooltip carries the preset name as it stands when this runs.
    refreshPresetButtonTooltip();
    addAndMakeVisible (presetButton);

    // In and out trims are bipolar with their neutral point at 0.5 of the travel; the mix knob is
    // not.
    configureHeaderKnob (inTrim, "main.inGain", "Input trim into the whole chain", true, "inTrim");
    configureHeaderKnob (outTrim, "main.outGain", "Output trim out of the whole chain", true, "outTrim");
    configureHeaderKnob (mixKnob, "main.mix", "Master wet/dry for the whole plug-in - 0 % is a bit-exact dry path",
                         false, "mix");

    bypassButton.setComponentID ("bypass");
    addAndMakeVisible (bypassButton);

    deltaButton.setComponentID ("delta");
    deltaButton.setTooltip ("DELTA - monitor only what the processing is changing (out minus dry). A listening tool: "
                            "click-free, never saved, never in a preset");
    deltaButton.onClick = [this] { processor.setDelta (deltaButton.getToggleState()); };
    addAndMakeVisible (deltaButton);

    slotAButton.setComponentID ("slotA");
    slotBButton.setComponentID ("slotB");
    copyButton.setComponentID ("copy");
    slotAButton.setTooltip ("Slot A - switching stores the current sound in the slot you leave");
    slotBButton.setTooltip ("Slot B - starts with every module OFF, for a true A/B against unprocessed. Edit it and it "
                            "keeps your edits; CPY seeds it from A");
    copyButton.setTooltip ("Copy the current sound over the other slot - the way to start B from A");
    slotAButton.onClick = [this] { processor.abSelect (0); };
    slotBButton.onClick = [this] { processor.abSelect (1); };
    copyButton.onClick = [this] { processor.copyToOtherSlot(); };
    // The accessible value names the direction of the copy, from the active slot to the other one.
    copyButton.accessibleValue = [this] { return juce::String (processor.activeSlot() == 0 ? "A to B" : "B to A"); };
    for (auto* b : { &slotAButton, &slotBButton, &copyButton })
    {
        // Clicks do not flip these buttons; their lamps come only from refresh, which sets them
        // from processor.activeSlot.
        b->setClickingTogglesState (false);
        addAndMakeVisible (b);
    }

    // Read before the limits are set: applying them resizes the window, and every resize is
    // written back to the processor. A stored size out of range is brought inside the limits.
    const auto stored = EditorLayout::clampSize (processor.editorWidth(), processor.editorHeight());
    setResizable (true, true);
    setResizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth, EditorLayout::maxHeight);
    setSize (stored.x, stored.y);
    // The variable's size, already clamped by uiSize, wins over the stored one, and through
    // resized it also replaces the size kept in the processor.
    if (const auto requested = EditorHooks::uiSize (std::getenv ("FENNICK_UI_SIZE")))
        setSize (requested->x, requested->y);

    // Started last, once every component refresh touches exists and is laid out.
    startTimer (refreshIntervalMs);
}

KelvoAudioProcessorEditor::~KelvoAudioProcessorEditor()
{
    // Stopped first, so no refresh runs while the editor is being torn down.
    stopTimer();
    // A menu still open would otherwise outlive the buttons it is attached to; its result
    // callback is guarded and finds this editor gone.
    if (auto* menu = openMenu.getComponent())
        menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The editor must stop pointing at its own lookAndFeel member before that member is destroyed
    // with the editor.
    setLookAndFeel (nullptr);
}

// Shared setup for the three header knobs: rotary with vertical drag, no text box, a value popup
// shown for 2000 ms, flags stored in the component properties, and the parameter attachment made
// last, after all styling.
void KelvoAudioProcessorEditor::configureHeaderKnob (FineDragSlider& knob, const juce::String& parameterId,
                                                     const juce::String& tooltip, bool bipolar,
                                                     const juce::String& componentId)
{
    knob.setComponentID (componentId);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setPopupDisplayEnabled (true, true, this, 2000);
    knob.setDragDistances (250, 2000);
    knob.setColour (juce::Slider::rotarySliderFillColourId, Theme::accent);
    knob.getProperties().set ("trim", true);
    if (bipolar)
    {
        knob.getProperties().set ("bipolar", true);
        knob.getProperties().set ("neutral", 0.5);
    }
    knob.setTooltip (tooltip);
    addAndMakeVisible (knob);
    knob.attach (processor.apvts, parameterId);
}

//==============================================================================
void KelvoAudioProcessorEditor::resized()
{
    // Layout first, then the new size is stored in the processor, so a host that reopens the
    // window gets the same size back.
    applyLayout();
    processor.setEditorSize (getWidth(), getHeight());
}

void KelvoAudioProcessorEditor::applyLayout()
{
    const int W = getWidth(), H = getHeight();
    const auto h = EditorLayout::header (W, H);
    // Kept for paint and for the sample-rate repaint in refresh, both of which work from the
    // band's actual height.
    headerHeight = h.height;
    settingsButton.setBounds (h.gear);
    bypassButton.setBounds (h.bypass);
    mixLegend = h.mixLegend;
    mixKnob.setBounds (h.mix);
    deltaButton.setBounds (h.delta);
    divider = h.divider;
    outLegend = h.outLegend;
    outTrim.setBounds (h.outTrim);
    inLegend = h.inLegend;
    inTrim.setBounds (h.inTrim);
    slotAButton.setBounds (h.slotA);
    slotBButton.setBounds (h.slotB);
    copyButton.setBounds (h.copy);
    presetButton.setBounds (h.presets);
    routeBar.setBounds (h.routeBar);

    // Recorded so that refresh can tell when the processor's route no longer matches the tiles on
    // screen.
    laidOutRoute = EditorLayout::unpackRoute (processor.routeWord());
    const auto b = EditorLayout::body (W, H, laidOutRoute);
    utilityBar.setBounds (b.utilityBar);
    macroBar.setBounds (b.macroBar);
    inMeter.setBounds (b.inMeter);
    outMeter.setBounds (b.outMeter);
    for (int m = 0; m < 6; ++m)
        panels[(size_t) m]->setBounds (b.tiles[(size_t) m]);
}

//==============================================================================
void KelvoAudioProcessorEditor::paintLegend (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    // The vintage style silkscreens in a fixed grey with tracking for 9 pt; other styles draw
    // plain text in textDim.
    const auto font = Theme::legendFont (9.0f);
    if (Theme::rampStyle == vintage)
    {
        PanelFinish::silkscreen (g, text, area.toFloat(), juce::Justification::centred, font, juce::Colour (0xff9aa2aa),
                                 PanelFinish::trackingFor (9.0f));
        return;
    }
    g.setFont (font);
    g.setColour (Theme::textDim);
    g.drawText (text, area, juce::Justification::centred, false);
}

void KelvoAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const bool isVintage = Theme::rampStyle == vintage;

    // The surface comes from one kept image; most repaints are a meter or a bar below the
    // header, where nothing else of the window shows.
    WindowBackdrop::draw (g, W, H);
    // At least 46 px is tested even if the stored header height is smaller, so a repaint touching
    // the header line still draws it.
    if (! g.clipRegionIntersects ({ 0, 0, W, juce::jmax (headerHeight, 46) }))
        return;

    const auto logoFont = Theme::legendFont (17.0f);
    const auto logo = EditorLayout::logoArea (W, headerHeight);
    // The vintage style silkscreens the logo in a near-white with tracking for 17 pt; other styles
    // draw it brighter than the normal text colour.
    if (isVintage)
        PanelFinish::silkscreen (g, "KELVANE", logo.toFloat(), juce::Justification::centredLeft, logoFont,
                                 juce::Colour (0xffeef1f3), PanelFinish::trackingFor (17.0f));
    else
    {
        g.setFont (logoFont);
        g.setColour (Theme::text.brighter (0.55f));
        g.drawText ("KELVANE", logo, juce::Justification::centredLeft, true);
    }

    paintLegend (g, "IN", inLegend);
    paintLegend (g, "OUT", outLegend);
    paintLegend (g, "MIX", mixLegend);

    g.setColour (Theme::panelEdge.brighter (0.25f));
    g.fillRect (divider);

    g.setFont (Theme::plainFont (10.5f));
    g.setColour (isVintage ? juce::Colour (0xff9aa2aa) : Theme::textDim);
    // The text is built from the processor's prepared rate on every header paint; refresh limits
    // repaints of this area to when the text changes.
    g.drawText (EditorLayout::sampleRateText (processor.preparedSampleRate()),
                EditorLayout::sampleRateArea (W, headerHeight), juce::Justification::centredRight, false);

    g.setColour (Theme::panelEdge);
    // The header's bottom edge: a 1-px line on row 45, the last row of the 46-px header.
    g.fillRect (0, 45, W, 1);
}

//==============================================================================
void KelvoAudioProcessorEditor::refresh()
{
    // Read once and shared by both route checks below.
    const auto route = EditorLayout::unpackRoute (processor.routeWord());

    // 1-2. Route: the chips (unless the user is dragging one) and the tiles.
    if (routeBar.dragSlot < 0 && routeBar.order != route)
    {
        // Skipped while a chip is being dragged, so the processor's order cannot jump the chips
        // under the pointer.
        routeBar.order = route;
        routeBar.repaint();
    }
    // Any change to the tile order moves every tile, so a full layout runs.
    if (route != laidOutRoute)
        applyLayout();

    // 3. Theme switched here or in another editor of this process.
    if (Theme::generation != seenGeneration)
    {
        // Another editor of this process may have switched the theme; the generation counter is
        // shared through Theme.
        seenGeneration = Theme::generation;
        lookAndFeel.applyTheme();
        repaint();
    }

    // 4. Header knob colours.
    // Compared with the colour last set (reading a component's colour back looks it up by a name
    // built from the id).
    if (headerKnobColour != Theme::accent)
    {
        // Compared against the colour last set, so the findColour lookups below run only after the
        // accent changed.
        headerKnobColour = Theme::accent;
        for (auto* knob : { &inTrim, &outTrim, &mixKnob })
            if (knob->findColour (juce::Slider::rotarySliderFillColourId) != Theme::accent)
                knob->setColour (juce::Slider::rotarySliderFillColourId, Theme::accent);
    }

    // 5. DELTA and the A/B lamps.
    const bool delta = processor.deltaEnabled();
    if (deltaButton.getToggleState() != delta)
    {
        deltaButton.setToggleState (delta, juce::dontSendNotification);  // repaints the button
    }
    const bool onA = processor.activeSlot() == 0;
    // True when either lamp disagrees with the processor, and then both are set together.
    if (slotAButton.getToggleState() != onA || slotBButton.getToggleState() == onA)
    {
        slotAButton.setToggleState (onA, juce::dontSendNotification);
        slotBButton.setToggleState (! onA, juce::dontSendNotification);
    }

    // 6. Solo and heat on the chips.
    const int solo = routeBar.soloQuery ? routeBar.soloQuery() : -1;
    // Six 4-bit heat steps packed into one word, module m at bits 4m to 4m+3: module 2 at step 8
    // adds 8 << 8.
    uint32_t heat = 0;
    for (int m = 0; m < 6; ++m)
        if (routeBar.heatQuery)
            heat |= (uint32_t) EditorLayout::heatStep (routeBar.heatQuery (m)) << (4 * m);
    // A solo change stores the heat word directly and repaints the whole bar; otherwise setHeat
    // receives the packed heat word.
    if (solo != routeBar.shownSolo)
    {
        routeBar.shownSolo = solo;
        routeBar.heatBits = heat;
        routeBar.repaint();
    }
    else
        routeBar.setHeat (heat);

    // 7. The sample-rate readout follows the device.
    // The text is made only when the rate moved.
    if (const double rate = processor.preparedSampleRate(); ! (rate == shownRate))
    {
        // The test is written as !(rate == shownRate) so that it is also true when either value is
        // NaN; a NaN rate then reads as "0 kHz", and the string comparison stops any repeated
        // repaint.
        shownRate = rate;
        auto rateText = EditorLayout::sampleRateText (rate);
        if (rateText != shownSampleRate)
        {
            shownSampleRate = rateText;
            repaint (EditorLayout::sampleRateArea (getWidth(), headerHeight));
        }
    }

    // 7b-8. Edge meters, utility bar, macro bar.
    inMeter.tick();
    outMeter.tick();
    utilityBar.tick();
    macroBar.tick();

    // 8b. A knob follows the macros on its own timer only while a leg targets it: a new set of
    // targets has every knob look again.
    if (macroTableMoved())
    {
        // std::function lets the lambda call itself; it walks the whole component tree under the
        // editor and tells each Knob that the macro table changed.
        std::function<void (juce::Component&)> wake = [&wake] (juce::Component& c)
        {
            if (auto* knob = dynamic_cast<Knob*> (&c))
                knob->macroTableChanged();
            for (auto* child : c.getChildren())
                wake (*child);
        };
        wake (*this);
    }

    // 9. Module tiles follow the theme's module colours.
    for (auto* tile : panels)
        tile->retint ({}, {});

    // 10. Module panels, in module order.
    saturationPanel.refresh();
    // Panels refresh in module order, after the shared header and bar state is up to date.
    eqPanel.refresh();
    filterPanel.refresh();
    dynamicsPanel.refresh();
    delayPanel.refresh();
    reverbPanel.refresh();
}

// Compares the leg count and every leg's target pointer with the last call; legs at or past the
// count compare as null, and the count is clamped to 0 to maxLegs.
bool KelvoAudioProcessorEditor::macroTableMoved()
{
    const auto& table = processor.macroEngine().current();
    const int count = juce::jlimit (0, MacroEngine::maxLegs, table.count);
    bool moved = count != seenLegCount;
    for (int i = 0; i < MacroEngine::maxLegs; ++i)
    {
        const void* target = i < count ? (const void*) table.legs[(size_t) i].target : nullptr;
        // The loop does not stop at the first difference, so every stored target is brought up to
        // date for the next call.
        moved = moved || target != seenLegTargets[(size_t) i];
        seenLegTargets[(size_t) i] = target;
    }
    seenLegCount = count;
    return moved;
}

//==============================================================================
void KelvoAudioProcessorEditor::refreshPresetButtonTooltip()
{
    presetButton.setTooltip (presetTooltip + presetManager.currentName());
}

// Kept so the destructor can close a menu still on screen with an escape key press.
void KelvoAudioProcessorEditor::rememberOpenMenu()
{
    // The menu just shown is the front modal component.
    openMenu = juce::Component::getCurrentlyModalComponent();
}

void KelvoAudioProcessorEditor::showPresets()
{
    presetMenu.show();
    rememberOpenMenu();
}

void KelvoAudioProcessorEditor::savePreset (bool saveAs) { presetMenu.save (saveAs); }

void KelvoAudioProcessorEditor::renamePresetDialog (const juce::String& name) { presetMenu.renameDialog (name); }

void KelvoAudioProcessorEditor::deletePresetConfirm (const juce::String& name) { presetMenu.deleteConfirm (name); }

// Menu ids 1 to numPresets map to themes 0 to numPresets-1; 0, which a dismissed menu returns, and
// any other value out of range change nothing.
bool KelvoAudioProcessorEditor::chooseTheme (int menuItemId)
{
    if (menuItemId < 1 || menuItemId > Theme::numPresets)
        return false;
    ThemeStore::choose (menuItemId - 1);  // saves at once, not after the file's usual delay
    return true;
}

juce::PopupMenu KelvoAudioProcessorEditor::buildSettingsMenu() const
{
    juce::PopupMenu menu;
    // Ids are theme index plus one because 0 is the dismissed result; the active style is ticked.
    for (int t = 0; t < Theme::numPresets; ++t)
        menu.addItem (t + 1, Theme::presetName (t), true, Theme::rampStyle == t);
    return menu;
}

void KelvoAudioProcessorEditor::showSettings()
{
    auto menu = buildSettingsMenu();
    juce::Component::SafePointer<KelvoAudioProcessorEditor> safe (this);
    // The callback captures only a SafePointer, so it can run after the editor has closed.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton), [safe] (int result)
    {
        // The choice belongs to the user, so it is kept even if this window closed meanwhile.
        if (! chooseTheme (result))
            return;
        // Only an editor still open re-themes itself; others catch up through the generation check
        // in refresh.
        if (auto* self = safe.getComponent())
        {
            // Updated before applyTheme, so the next refresh does not apply the same theme a
            // second time.
            self->seenGeneration = Theme::generation;
            self->lookAndFeel.applyTheme();
            self->repaint();
        }
    });
    rememberOpenMenu();
}
