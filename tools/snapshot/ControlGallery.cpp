/*
 * Builds one instance of each shared control, bound to the given parameter state, and lays them
 * out on a mock panel face for the snapshot tool. The constructor creates knobs, header trims, a
 * fader, lit switches, lamps, selectors, text buttons and a combo box, then starts a 16 ms timer.
 * On each timer tick the gallery checks whether the theme has changed; if it has, it recolours
 * knobs and header trims and repaints, then ticks the selectors. resized stacks rows top-down and
 * records the face, swatch and ramp areas, which paint uses for the background, corner screws,
 * title, module colour swatches and spectral ramp.
 */
#include "ControlGallery.h"

#include "editor/style/ColorMap.h"
#include "editor/style/PanelFinish.h"
#include "editor/style/Theme.h"

ControlGallery::ControlGallery (juce::AudioProcessorValueTreeState& state)
{
    struct KnobRow
    {
        const char* id;
        const char* label;
        bool bipolar;
        KnobSize::Tier tier;
        const char* tooltip;
    };
    // Seven rows; resized sizes the knobs from a seven-entry array in the same order, so rows and
    // sizes must stay matched.
    const KnobRow rows[] = {
        { "sat.drive", "Drive", false, KnobSize::large, "Drive - how hard the voice is pushed" },
        { "dyn.threshold", "Thresh", false, KnobSize::large, "Threshold - where compression starts" },
        { "util.balance", "Balance", true, KnobSize::large, "Balance - left and right level" },
        { "flt.knob", "Filter", true, KnobSize::medium, "Filter - low-pass left, high-pass right" },
        { "dly.feedback", "Feedback", false, KnobSize::medium, "Feedback - how long the echoes last" },
        { "sat.trim", "Trim", true, KnobSize::small, "Trim - level out of the module" },
        { "rev.trim", "Trim", true, KnobSize::small, "Trim - level out of the module" },
    };
    int module = 0;
    for (const auto& r : rows)
    {
        // Colours cycle through the six module colours, so the seventh knob (rev.trim) gets colour
        // 0 again, the same as the first.
        auto knob = std::make_unique<Knob> (state, r.id, r.label, ColorMap::moduleColour (module++ % 6), r.bipolar, r.tier, r.tooltip);
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
    }

    for (const char* id : { "main.inGain", "main.mix" })
    {
        // The two rotary trims for the header's input gain and mix, drawn without a text box and
        // marked as trims through component properties.
        auto k = std::make_unique<FineDragSlider> (250, 2000);
        k->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        k->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        k->getProperties().set ("trim", true);
        // Only the input gain is bipolar, with its neutral point at the slider's middle (0.5).
        if (juce::String (id) == "main.inGain")
        {
            k->getProperties().set ("bipolar", true);
            k->getProperties().set ("neutral", 0.5);
        }
        k->attach (state, id);
        addAndMakeVisible (*k);
        headerKnobs.push_back (std::move (k));
    }

    // A horizontal bar-style fader bound to the delay mix.
    fader = std::make_unique<FineDragSlider> (400, 3200);
    fader->setSliderStyle (juce::Slider::LinearBar);
    fader->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    fader->attach (state, "dly.mix");
    addAndMakeVisible (*fader);

    const struct
    {
        const char* id;
        const char* label;
        const char* tooltip;
    } switchRows[] = {
        { "sat.on", "HEAT", "Heat - switches the saturation module" },
        { "dly.pingPong", "PING-PONG", "Ping-pong - echoes alternate between the sides" },
        { "util.dcBlock", "DC", "DC block - removes offset below 5 Hz" },
    };
    for (const auto& s : switchRows)
    {
        auto sw = std::make_unique<LitSwitch> (state, s.id, s.label, s.tooltip);
        addAndMakeVisible (*sw);
        switches.push_back (std::move (sw));
    }

    // The two power lamps differ only in toggle state, so both the lit and unlit looks appear side
    // by side.
    powerOn.setToggleState (true, juce::dontSendNotification);
    // A lamp with its own lit colour, shown switched on.
    customLamp.setLitColour (juce::Colour (0xffe4595b));
    customLamp.setToggleState (true, juce::dontSendNotification);
    gear.setTooltip ("Settings");
    for (auto* c : std::initializer_list<juce::Component*> { &powerOn, &powerOff, &customLamp, &gear })
        addAndMakeVisible (*c);

    const struct
    {
        const char* id;
        juce::StringArray labels;
        const char* tooltip;
    } selectorRows[] = {
        { "dyn.mode", { "DRUM", "GLUE", "VOCAL", "MULTI" }, "Mode - how the compressor reacts" },
        { "rev.type", { "PLATE", "ROOM", "HALL" }, "Space - the kind of room" },
        { "flt.mode", { "CLEAN", "DJ", "LADDER", "SVF", "MS-20", "SEM", "COMB" }, "Character - the filter's circuit" },
    };
    for (const auto& s : selectorRows)
    {
        // Each selector is built from its labels in the listed order; resized addresses them by
        // index 0, 1, 2, so the order of selectorRows also fixes their widths.
        auto p = std::make_unique<PillSelector> (state, s.id, s.labels, s.tooltip);
        addAndMakeVisible (*p);
        selectors.push_back (std::move (p));
    }

    // A pair of joined text buttons, A on and B off, so both states of the connected-edge style
    // are shown.
    textOn.setClickingTogglesState (true);
    textOn.setToggleState (true, juce::dontSendNotification);
    textOn.setConnectedEdges (juce::Button::ConnectedOnRight);
    textOff.setConnectedEdges (juce::Button::ConnectedOnLeft);
    combo.addItemList ({ "Stereo", "Mid", "Side" }, 1);
    // Item ids start at 1, so id 2 selects "Mid".
    combo.setSelectedId (2, juce::dontSendNotification);
    for (auto* c : std::initializer_list<juce::Component*> { &textOn, &textOff, &combo })
        addAndMakeVisible (*c);

    setSize (defaultWidth, defaultHeight);
    startTimer (16);
}

ControlGallery::~ControlGallery() { stopTimer(); }

void ControlGallery::tick()
{
    for (auto& s : selectors)
        s->tick();
}

void ControlGallery::timerCallback()
{
    // Theme::generation is compared with the last value seen; seenGeneration starts at -1, so the
    // first tick always applies the current theme's colours.
    if (seenGeneration != Theme::generation)
    {
        seenGeneration = Theme::generation;
        int module = 0;
        for (auto& k : knobs)
            k->setKnobColour (ColorMap::moduleColour (module++ % 6));
        for (auto& k : headerKnobs)
            k->setColour (juce::Slider::rotarySliderFillColourId, Theme::accent);
        repaint();
    }
    tick();
}

void ControlGallery::resized()
{
    // At the default 760 x 350, the face is 736 x 326 at (12, 12), and the control area inside it
    // is 700 x 274 at (30, 38).
    auto area = getLocalBounds().reduced (12);
    face = area;
    area = area.reduced (18, 26);

    // Knob cells are each knob's size plus 12 px: 96, 96, 96, 82, 82, 64 and 64, 580 px in all;
    // the two header trims then take 46 px each of what is left.
    auto knobRow = area.removeFromTop (110);
    const int sizes[] = { 84, 84, 84, 70, 70, 52, 52 };
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto cell = knobRow.removeFromLeft (sizes[i] + 12);
        // The height is capped at size + 30 or the row's 110 px: large knobs get 110, medium 100,
        // small 82.
        knobs[i]->setBounds (cell.withSizeKeepingCentre (sizes[i], juce::jmin (cell.getHeight(), sizes[i] + 30)));
    }
    for (auto& k : headerKnobs)
        k->setBounds (knobRow.removeFromLeft (46).withSizeKeepingCentre (34, 34));

    area.removeFromTop (10);
    auto buttonRow = area.removeFromTop (26);
    for (auto& s : switches)
        s->setBounds (buttonRow.removeFromLeft (s->getLabel().length() > 4 ? 104 : 64).withTrimmedRight (8));
    customLamp.setBounds (buttonRow.removeFromLeft (64).withTrimmedRight (8));
    powerOn.setBounds (buttonRow.removeFromLeft (34).withTrimmedRight (8));
    powerOff.setBounds (buttonRow.removeFromLeft (34).withTrimmedRight (8));
    gear.setBounds (buttonRow.removeFromLeft (34).withTrimmedRight (8));
    // No right trim on A, so A and B sit flush and their connected edges meet.
    textOn.setBounds (buttonRow.removeFromLeft (36));
    textOff.setBounds (buttonRow.removeFromLeft (44).withTrimmedRight (8));
    combo.setBounds (buttonRow.removeFromLeft (110));

    area.removeFromTop (14);
    auto selectorRow = area.removeFromTop (22);
    // The first two selectors get fixed widths; the third, with seven labels, takes what remains
    // of the row.
    selectors[0]->setBounds (selectorRow.removeFromLeft (230).withTrimmedRight (12));
    selectors[1]->setBounds (selectorRow.removeFromLeft (180).withTrimmedRight (12));
    selectors[2]->setBounds (selectorRow);

    area.removeFromTop (14);
    // The fader is 320 px wide, at the row's left.
    fader->setBounds (area.removeFromTop (22).removeFromLeft (320));

    area.removeFromTop (16);
    // swatches and ramp are only recorded here; paint draws into them.
    swatches = area.removeFromTop (22);
    area.removeFromTop (8);
    ramp = area.removeFromTop (14);
}

void ControlGallery::paint (juce::Graphics& g)
{
    // Ramp style 3 paints a grain texture over a slightly darker background; other styles use a
    // flat fill.
    if (Theme::rampStyle == 3)
    {
        const auto base = Theme::background.darker (0.12f);
        g.fillAll (base);
        g.drawImageAt (PanelFinish::grainFor (getWidth(), getHeight(), base), 0, 0);
    }
    else
        g.fillAll (Theme::background);

    const auto f = face.toFloat();
    g.setColour (Theme::panel);
    g.fillRoundedRectangle (f, 6.0f);
    if (Theme::rampStyle == 3)
    {
        // The grain image is a full rectangle, so it is clipped to the face to keep it off the
        // rounded corners.
        g.saveState();
        g.reduceClipRegion (face);
        g.drawImageAt (PanelFinish::grainFor (face.getWidth(), face.getHeight(), Theme::panel), face.getX(), face.getY());
        g.restoreState();
    }
    g.setColour (Theme::panelEdge);
    // Inset by half a pixel so the 1 px edge lands on whole pixels.
    g.drawRoundedRectangle (f.reduced (0.5f), 6.0f, 1.0f);

    const float inset = 9.0f;
    // A screw 9 px in from each corner of the face.
    for (auto corner : { f.getTopLeft() + juce::Point<float> (inset, inset), f.getTopRight() + juce::Point<float> (-inset, inset),
                         f.getBottomLeft() + juce::Point<float> (inset, -inset),
                         f.getBottomRight() + juce::Point<float> (-inset, -inset) })
        PanelFinish::screw (g, corner, 4.0f, 0.6f);

    const auto title = Theme::legendFont (12.0f);
    const auto titleArea = juce::Rectangle<float> (f.getX() + 24.0f, f.getY() + 6.0f, 200.0f, 16.0f);
    // In style 3 the title is drawn as silkscreen in a fixed light colour with tracking derived
    // from the font height; other styles use the theme's text colour.
    if (Theme::rampStyle == 3)
        PanelFinish::silkscreen (g, "CONTROLS - " + Theme::presetName (Theme::rampStyle).toUpperCase(), titleArea,
                                 juce::Justification::centredLeft, title, juce::Colour (0xffeef1f3),
                                 PanelFinish::trackingFor (title.getHeight()));
    else
    {
        g.setFont (title);
        g.setColour (Theme::text);
        g.drawText ("CONTROLS - " + Theme::presetName (Theme::rampStyle).toUpperCase(), titleArea, juce::Justification::centredLeft);
    }

    // Six equal cells; across the default 700 px area each is about 116.7 px wide.
    const float cell = (float) swatches.getWidth() / 6.0f;
    for (int i = 0; i < 6; ++i)
    {
        g.setColour (ColorMap::moduleColour (i));
        g.fillRoundedRectangle (juce::Rectangle<float> ((float) swatches.getX() + cell * (float) i, (float) swatches.getY(), cell, (float) swatches.getHeight())
                                    .reduced (3.0f, 2.0f),
                                3.0f);
    }
    // One 1 px column per x; the position runs from 0 at the first column to 1 at the last. jmax
    // keeps the divisor at 1 when the ramp is a single pixel wide, and a zero-width ramp draws
    // nothing.
    for (int x = 0; x < ramp.getWidth(); ++x)
    {
        g.setColour (ColorMap::spectralStop ((float) x / (float) juce::jmax (1, ramp.getWidth() - 1)));
        g.fillRect (ramp.getX() + x, ramp.getY(), 1, ramp.getHeight());
    }
}
