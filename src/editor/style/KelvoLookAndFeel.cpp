/*
 * Supplies the editor's look and feel: theme colours for standard widgets, and custom drawing for
 * buttons, combo boxes, call-out boxes and linear and rotary sliders, all from the current Theme.
 * Each instance records the Theme::generation it last applied, so callers can tell when applyTheme
 * must run again. Ramp styles 0 to 2 draw rotary sliders through StyleKit and linear sliders as
 * filled tracks; style 3 switches to AnalogKit's knob and a fader. A separate, lazily created
 * instance serves windows without a parent, is refreshed on theme changes and is released at GUI
 * shutdown.
 */
#include "editor/style/KelvoLookAndFeel.h"

#include "editor/style/AnalogKit.h"
#include "editor/style/StyleKit.h"
#include "editor/style/Theme.h"

namespace
{
// Points into the holder below, so applyTheme on any other instance can refresh the transient
// instance as well.
KelvoLookAndFeel* transientInstance = nullptr;  // set while the transient windows' instance exists
} // namespace

// Colours are set at construction, so a new instance starts in the current theme.
KelvoLookAndFeel::KelvoLookAndFeel() { applyTheme(); }

// Writes each colour id in the table from the current Theme, then records the generation it
// applied.
void KelvoLookAndFeel::applyTheme()
{
    const juce::Colour none = juce::Colours::transparentBlack;
    const struct
    {
        int id;
        juce::Colour colour;
    } table[] = {
        { juce::ResizableWindow::backgroundColourId, Theme::background },
        { juce::ComboBox::textColourId, Theme::text },
        { juce::ComboBox::backgroundColourId, none },
        { juce::ComboBox::arrowColourId, Theme::accent },
        { juce::PopupMenu::backgroundColourId, Theme::panel },
        { juce::PopupMenu::textColourId, Theme::text },
        { juce::PopupMenu::highlightedBackgroundColourId, Theme::accent },
        { juce::PopupMenu::highlightedTextColourId, Theme::background },
        { juce::Label::textColourId, Theme::text },
        { juce::TextButton::textColourOffId, Theme::text },
        { juce::TextButton::textColourOnId, Theme::background },
        { juce::TextButton::buttonColourId, Theme::panel },
        { juce::TextButton::buttonOnColourId, Theme::accent },
        { juce::TextEditor::textColourId, Theme::text },
        { juce::TextEditor::backgroundColourId, none },
        { juce::AlertWindow::backgroundColourId, Theme::panel },
        { juce::AlertWindow::textColourId, Theme::text },
        { juce::TooltipWindow::backgroundColourId, Theme::panel.brighter (0.05f) },
        { juce::TooltipWindow::textColourId, Theme::text },
        { juce::TooltipWindow::outlineColourId, Theme::panelEdge },
    };
    for (const auto& entry : table)
        setColour (entry.id, entry.colour);
    // The check below skips the transient instance itself, so refreshing it never recurses.
    appliedGeneration = Theme::generation;

    // Editors apply a new theme on their next tick; parentless windows opened after that (alert
    // windows, menus) must not come up in the old colours.
    if (transientInstance != nullptr && transientInstance != this && transientInstance->appliedGeneration != Theme::generation)
        transientInstance->applyTheme();
}

void KelvoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                             bool highlighted, bool down)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const juce::Rectangle<float> shape (0.7f, 0.7f, juce::jmax (w - 1.4f, 0.0f), juce::jmax (h - 1.4f, 0.0f));
    const bool on = button.getToggleState();
    const bool squareLeft = button.isConnectedOnLeft(), squareRight = button.isConnectedOnRight();

    juce::Path path;
    path.addRoundedRectangle (shape.getX(), shape.getY(), shape.getWidth(), shape.getHeight(), 4.5f, 4.5f,
                              ! squareLeft, ! squareRight, ! squareLeft, ! squareRight);

    auto fill = on ? backgroundColour : Theme::panel.darker (0.28f);
    if (highlighted)
        fill = fill.brighter (on ? 0.06f : 0.12f);
    if (down)
        fill = fill.brighter (0.05f);
    g.setColour (fill);
    g.fillPath (path);

    if (on)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x24ffffff), 0.0f, 0.7f, juce::Colours::transparentWhite,
                                                 0.0f, 0.7f + shape.getHeight() * 0.5f, false));
        g.fillPath (path);
        g.setColour (backgroundColour.brighter (0.35f));
        g.strokePath (path, juce::PathStrokeType (1.3f));
    }
    else
    {
        g.setColour (Theme::gridBright.brighter (0.1f));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
}

// Ignores the button and state arguments: draws a rounded field with an edge and an accent
// triangle 8 units wide, centred 12 units from the right.
void KelvoLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const float w = (float) width, h = (float) height;
    g.setColour (Theme::background.brighter (0.04f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (Theme::panelEdge);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 4.0f, 1.0f);

    juce::Path arrow;
    arrow.addTriangle (w - 16.0f, h * 0.5f - 2.5f, w - 8.0f, h * 0.5f - 2.5f, w - 12.0f, h * 0.5f + 3.0f);
    g.setColour (Theme::accent);
    g.fillPath (arrow);
}

juce::Font KelvoLookAndFeel::getComboBoxFont (juce::ComboBox&) { return Theme::plainFont (13.0f); }

// Ignores the supplied image; fills the call-out's path in a mostly opaque panel colour and
// outlines it.
void KelvoLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    g.setColour (Theme::panel.withAlpha ((juce::uint8) 0xe6));
    g.fillPath (path);
    g.setColour (Theme::panelEdge.brighter (0.18f));
    g.strokePath (path, juce::PathStrokeType (1.2f));
}

void KelvoLookAndFeel::drawLinearSlider (juce::Graphics& g, int xi, int yi, int wi, int hi, float sliderPos, float, float,
                                         juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float x = (float) xi, y = (float) yi, w = (float) wi, h = (float) hi;
    // f is the fill's width from the track's left edge, clamped to 0..w.
    const float f = juce::jlimit (0.0f, juce::jmax (w, 0.0f), sliderPos - x);
    const int style = juce::jlimit (0, 3, Theme::rampStyle);

    // A signed amount fills from its zero towards the value, so a negative one reads as negative.
    const bool bipolar = (bool) slider.getProperties().getWithDefault ("bipolar", false)
                         && slider.getMaximum() > slider.getMinimum();
    // zero is where value 0, clamped into the range, sits on the track. For example, a range of
    // -12..12 on a linear 100-unit track puts zero at 50; a value of -6 gives f = 25, so the fill
    // runs from 25 to 50 with its bright edge at the left.
    const float zero = bipolar ? juce::jlimit (0.0f, juce::jmax (w, 0.0f),
                                               w * (float) slider.valueToProportionOfLength (
                                                   juce::jlimit (slider.getMinimum(), slider.getMaximum(), 0.0)))
                               : 0.0f;
    const float fillFrom = juce::jmin (zero, f), fillTo = juce::jmax (zero, f);
    const bool valueEndIsLeft = bipolar && f < zero;

    auto ticks = [&] (int n, juce::Colour colour)
    {
        g.setColour (colour);
        for (int k = 1; k < n; ++k)
            g.fillRect (x + w * (float) k / (float) n, y + h - 4.0f, 1.0f, 3.0f);
    };

    // Styles 0 to 2 draw a filled track; style 3 draws a fader with a slot, ten ticks and a
    // movable cap, and no fill.
    if (style < 3)
    {
        g.setColour (Theme::background.brighter (0.04f));
        g.fillRoundedRectangle (x, y, w, h, 4.0f);

        // Fills one unit wide or less are skipped, and the corner radius is capped at half the
        // fill's width so a thin fill still draws.
        if (fillTo - fillFrom > 1.0f)
        {
            if (style == 2)
                g.setGradientFill (juce::ColourGradient (Theme::textDim, x, 0.0f, Theme::text.brighter (0.55f), x + w, 0.0f, false));
            else if (style == 1)
                g.setGradientFill (juce::ColourGradient (Theme::accent, x, 0.0f, Theme::accent2, x + w, 0.0f, false));
            else
                g.setColour (Theme::accent.withAlpha ((juce::uint8) 0xd9));
            g.fillRoundedRectangle (x + fillFrom, y, fillTo - fillFrom, h, juce::jmin (4.0f, 0.5f * (fillTo - fillFrom)));

            // The bright edge marks the value's end of the fill.
            const float edgeX = valueEndIsLeft ? x + f : x + f - 1.5f;
            if (style == 1)
            {
                g.setColour (Theme::glowBright.withAlpha ((juce::uint8) 0x59));
                g.fillRect (edgeX, y, 1.5f, h);
            }
            else if (style == 0)
            {
                g.setColour (Theme::accent.brighter (0.3f));
                g.fillRect (edgeX, y + 1.0f, 1.5f, h - 2.0f);
            }
        }
        if (bipolar)
        {
            // Zero marks at the top and bottom edges, clear of the value text.
            g.setColour (Theme::gridBright.brighter (0.3f));
            g.fillRect (x + zero - 0.5f, y + 1.0f, 1.0f, 3.0f);
            g.fillRect (x + zero - 0.5f, y + h - 4.0f, 1.0f, 3.0f);
        }

        // The ticks lambda draws n - 1 marks, so style 2 gets 3 (quarters) and style 1 gets 7
        // (eighths) along the bottom edge.
        if (style == 2)
            ticks (4, Theme::gridBright.withAlpha ((juce::uint8) 0x8c));
        else if (style == 1)
            ticks (8, Theme::gridBright.withAlpha ((juce::uint8) 0x80));

        g.setColour (Theme::panelEdge);
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 4.0f, 1.0f);
    }
    else
    {
        g.setColour (Theme::background.darker (0.25f));
        g.fillRoundedRectangle (x, y, w, h, 4.0f);

        const float s = juce::jmax (0.28f * h, 3.0f);
        const juce::Rectangle<float> slot (x + 3.0f, y + (h - s) * 0.5f, w - 6.0f, s);
        g.setColour (Theme::background.darker (0.5f));
        g.fillRoundedRectangle (slot, 2.0f);
        g.setColour (juce::Colour (0x59000000));
        g.fillRect (slot.getX(), slot.getY(), slot.getWidth(), 1.0f);
        g.setColour (juce::Colour (0x0fffffff));
        g.fillRect (slot.getX(), slot.getBottom() - 1.0f, slot.getWidth(), 1.0f);
        g.setColour (Theme::grid);
        g.fillRect (slot.getX(), slot.getCentreY() - 0.5f, slot.getWidth(), 1.0f);

        ticks (10, Theme::textDim.withAlpha ((juce::uint8) 0x8c));

        // The cap's width follows the height within 8..12 units; it centres on sliderPos but stays
        // 1 unit inside both ends of the track.
        const float cw = juce::jlimit (8.0f, 12.0f, 0.55f * h);
        const float ch = h - 3.0f;
        const float cx = juce::jlimit (x + 1.0f, juce::jmax (x + 1.0f, x + w - cw - 1.0f), sliderPos - cw * 0.5f);
        const float cy = y + 1.5f;
        g.setGradientFill (juce::ColourGradient (Theme::gridBright.brighter (0.55f), 0.0f, cy,
                                                 Theme::gridBright.darker (0.15f), 0.0f, cy + ch, false));
        g.fillRoundedRectangle (cx, cy, cw, ch, 2.0f);
        g.setColour (Theme::background.darker (0.6f));
        g.drawRoundedRectangle (cx + 0.4f, cy + 0.4f, cw - 0.8f, ch - 0.8f, 2.0f, 1.0f);
        const float gx = cx + cw * 0.5f - 0.6f;
        g.setColour (Theme::background.darker (0.5f));
        g.fillRect (gx, cy + 2.5f, 1.2f, ch - 5.0f);
        g.setColour (juce::Colour (0x2effffff));
        g.fillRect (gx + 1.2f + 0.8f, cy + 2.5f, 1.0f, ch - 5.0f);
        g.setColour (juce::Colour (0x40ffffff));
        g.fillRect (cx + 1.5f, cy + 1.0f, cw - 3.0f, 1.0f);
    }

    const auto valueText = slider.getTextFromValue (slider.getValue());
    const juce::Rectangle<float> textArea (x, y, w, h);
    g.setFont (Theme::plainFont (12.5f));
    const auto filled = juce::Rectangle<float> (x + fillFrom, y, fillTo - fillFrom, h).getSmallestIntegerContainer();
    // The two clips split the text at the fill's rounded-out pixel edges, so one glyph can be
    // drawn half in each colour. The fader style, and fills one unit wide or less, take the single
    // pass at the end.
    if (style < 3 && fillTo - fillFrom > 1.0f && ! filled.isEmpty())
    {
        // Where the text crosses the fill it is drawn dark, so it stays readable on the bright bar.
        {
            juce::Graphics::ScopedSaveState save (g);
            g.excludeClipRegion (filled);
            g.setColour (Theme::text);
            g.drawText (valueText, textArea, juce::Justification::centred, true);
        }
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (filled);
        g.setColour (Theme::background);
        g.drawText (valueText, textArea, juce::Justification::centred, true);
        return;
    }
    g.setColour (Theme::text);
    g.drawText (valueText, textArea, juce::Justification::centred, true);
}

// Works in bounds inset 2 units, with a radius of half the shorter side less 0.5. Nothing is drawn
// for a non-positive or NaN radius or a non-finite position. The trim, bipolar and neutral
// properties (neutral defaults to 0.5) go to StyleKit::knobAngles with the clamped position.
void KelvoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float start, float end, juce::Slider& slider)
{
    const juce::Rectangle<float> bounds ((float) x + 2.0f, (float) y + 2.0f, juce::jmax ((float) width - 4.0f, 0.0f),
                                         juce::jmax ((float) height - 4.0f, 0.0f));
    const float radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f - 0.5f;
    if (! (radius > 0.0f) || ! std::isfinite (sliderPos))
        return;

    const auto& props = slider.getProperties();
    const bool trim = (bool) props.getWithDefault ("trim", false);
    const bool bipolar = (bool) props.getWithDefault ("bipolar", false);
    const double neutral = (double) props.getWithDefault ("neutral", 0.5);
    const auto angles = StyleKit::knobAngles (juce::jlimit (0.0f, 1.0f, sliderPos), start, end, bipolar, neutral);

    StyleKit::Rotary r;
    r.centreX = bounds.getCentreX();
    r.centreY = bounds.getCentreY();
    r.radius = radius;
    r.startAngle = start;
    r.endAngle = end;
    r.valueAngle = angles.value;
    r.neutralAngle = angles.neutral;
    r.colour = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // The knob is active when its value angle is more than 0.001 radians from neutral; AnalogKit
    // lights the knob's lamp with this flag.
    r.active = std::abs (angles.value - angles.neutral) > 0.001f;
    r.trim = trim;

    const int style = juce::jlimit (0, 3, Theme::rampStyle);
    if (style < 3)
        StyleKit::drawKnobDigital (g, r, StyleKit::inkFor (style, r));
    else
        AnalogKit::drawKnob (g, r.centreX, r.centreY, radius, start, end, r.valueAngle, r.active, trim, r.colour);
}

namespace
{
// Owns the transient windows' look and feel; deleted when the framework's GUI shuts down.
struct TransientLookAndFeelHolder : public juce::DeletedAtShutdown
{
    // Resets the default look and feel if it still points here, so nothing keeps using it after
    // deletion. Both static pointers are cleared so a later forTransientWindows call creates a new
    // instance.
    ~TransientLookAndFeelHolder() override
    {
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        instance = nullptr;
        transientInstance = nullptr;
    }

    KelvoLookAndFeel lookAndFeel;
    static TransientLookAndFeelHolder* instance;
};

TransientLookAndFeelHolder* TransientLookAndFeelHolder::instance = nullptr;
} // namespace

// Creates the shared instance on the first call (its constructor applies the theme), then
// reapplies the theme if Theme::generation has moved, so the instance returned matches the current
// generation.
KelvoLookAndFeel& KelvoLookAndFeel::forTransientWindows()
{
    if (TransientLookAndFeelHolder::instance == nullptr)
    {
        TransientLookAndFeelHolder::instance = new TransientLookAndFeelHolder();
        transientInstance = &TransientLookAndFeelHolder::instance->lookAndFeel;
    }
    auto& lf = TransientLookAndFeelHolder::instance->lookAndFeel;
    if (lf.appliedGeneration != Theme::generation)
        lf.applyTheme();
    return lf;
}

// Makes the shared instance the process-wide default, which windows without their own look and
// feel fall back to.
void KelvoLookAndFeel::installForTransientWindows()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&forTransientWindows());
}
