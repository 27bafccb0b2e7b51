/*
 * Lays out a knob as a label row, a FineDragSlider dial and a value row, with row heights and
 * fonts taken per tier from the tables below. The constructor binds the dial to the parameter and
 * starts a 33 ms timer when the processor is a MacroHost and a macro maps the parameter. Each tick
 * reads the macro's effective value, compares it with the stored raw value within a tolerance
 * scaled to the range, and repaints only when something moved. paint then prints the effective
 * value in the accent colour, and paintOverChildren draws the travel arc and the dot over the
 * dial. The timer stops itself once nothing is mapped, so macroTableChanged must be called to
 * start it again.
 */
#include "editor/controls/Knob.h"

#include "editor/controls/MacroReading.h"
#include "editor/controls/ParameterMenu.h"
#include "editor/style/PanelFinish.h"
#include "editor/style/StyleKit.h"
#include "editor/style/Theme.h"

namespace
{
// The tables are indexed by tier: large, medium, small.
constexpr int labelRows[] = { 14, 13, 11 };
constexpr int valueRows[] = { 16, 15, 12 };
constexpr float labelFonts[] = { 11.0f, 10.0f, 9.0f };
constexpr float valueFonts[] = { 12.5f, 11.5f, 10.0f };
// The ink used for the label and the value on the vintage face (rampStyle 3).
constexpr juce::uint32 vintageInk = 0xffeef1f3;

// Clamping means an out-of-range tier reads the small entries and never indexes past the arrays.
int tierIndex (KnobSize::Tier t) { return juce::jlimit (0, 2, (int) t); }
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText,
            juce::Colour colour, bool bipolar, KnobSize::Tier t, const juce::String& tooltip)
    : tier (t), labelRowHeight (labelRows[tierIndex (t)]), valueRowHeight (valueRows[tierIndex (t)]), label (labelText)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // No text box, because the knob paints its own value row under the dial.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    knobColour = colour;
    // paintOverChildren reads "bipolar" and "neutral" back from these properties; "trim" is set
    // for the small tier.
    slider.getProperties().set ("bipolar", bipolar);
    slider.getProperties().set ("trim", tier == KnobSize::small);

    slider.onValueChange = [this]
    {
        // While modulated, the whole knob repaints because the arc and dot over the dial depend on
        // the stored value; otherwise only the value row changes.
        if (modulated)
            repaint();  // the travel arc moves with the stored value
        else
            repaint (0, getHeight() - valueRowHeight, getWidth(), valueRowHeight);
    };

    addAndMakeVisible (slider);
    // attach runs before the title is set, and it sets a title only when none exists, so a given
    // label replaces the parameter's name.
    slider.attach (state, parameterId);
    parameter = state.getParameter (parameterId);

    if (labelText.isNotEmpty())
        slider.setTitle (labelText);  // else the parameter's name, from attach
    if (tooltip.isNotEmpty())
        setTooltip (tooltip);
    if (bipolar && parameter != nullptr)
        slider.getProperties().set ("neutral", (double) parameter->getDefaultValue());

    // The cast gives null when the processor is not a MacroHost, and every macro path then stays
    // idle.
    macroHost = dynamic_cast<MacroHost*> (&state.processor);
    rawValue = state.getRawParameterValue (parameterId);
    // The timer starts only when a macro maps the parameter now; later mappings arrive through
    // macroTableChanged.
    if (macroHost != nullptr && parameter != nullptr && MacroReading::read (macroHost, rawValue).mapped)
        startTimer (macroPollMs);
}

Knob::~Knob() { stopTimer(); }

juce::String Knob::tooltipWithMacro (const juce::String& base, int index)
{
    // Macro indices are zero-based, so index 0 is shown as macro 1 ("Cutoff - mapped to macro 1");
    // -1 leaves the base text unchanged.
    return index >= 0 ? base + " - mapped to macro " + juce::String (index + 1) : base;
}

void Knob::setTooltip (const juce::String& newTooltip)
{
    baseTooltip = newTooltip;
    applyTooltip();
}

void Knob::applyTooltip()
{
    const auto text = tooltipWithMacro (baseTooltip, macroIndex);
    // Both the knob and the dial inside it get the same text, so hovering either one shows it.
    juce::SettableTooltipClient::setTooltip (text);
    slider.setTooltip (text);
}

void Knob::setLabel (const juce::String& newLabel)
{
    if (newLabel == label)
        return;
    label = newLabel;
    if (label.isNotEmpty())
        slider.setTitle (label);  // what a screen reader calls the knob is what the panel prints under it
    // Only the label row depends on the label, so only it is repainted.
    repaint (0, 0, getWidth(), labelRowHeight);
}

void Knob::setKnobColour (juce::Colour colour)
{
    if (colour == knobColour)
        return;
    knobColour = colour;
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
}

float Knob::toleranceFor (const juce::RangedAudioParameter* p) noexcept
{
    // With no parameter there is no range to scale by, so a fixed small tolerance is used.
    if (p == nullptr)
        return 1.0e-4f;
    const auto& range = p->getNormalisableRange();
    // For example, a 20..20000 range gives 19980 × 0.0005 ≈ 9.99. The 1e-6 floor keeps the
    // tolerance above zero for an empty range.
    return juce::jmax (std::abs (range.end - range.start), 1.0e-6f) * 5.0e-4f;
}

float Knob::labelLegendHeight (const juce::String& legend, float height, float width, bool tracked)
{
    // A narrow knob shrinks its legend rather than letting it run into its neighbour's.
    const auto font = Theme::legendFont (height);
    float textWidth = font.getStringWidthFloat (legend);
    // Tracking adds one spacing for each gap between letters, so a 6-letter legend gets 5.
    if (tracked && legend.length() > 1)
        textWidth += PanelFinish::trackingFor (height) * (float) (legend.length() - 1);
    // A legend that fits, or an empty one, keeps the tier's height.
    if (textWidth <= width || textWidth <= 0.0f)
        return height;
    // The height shrinks in proportion to the width: 11 pt text 55 pixels wide in a 40-pixel knob
    // gives 8 pt, floored at 7.
    return juce::jmax (height * width / textWidth, minimumLegendHeight);
}

float Knob::valueTextHeight (const juce::String& text, KnobSize::Tier tier, float width)
{
    const float height = valueFonts[tierIndex (tier)];
    const float textWidth = Theme::plainFont (height).getStringWidthFloat (text);
    if (textWidth <= width || textWidth <= 0.0f)
        return height;
    // Glyph widths do not scale exactly with the height at small sizes: measure again.
    float h = height * width / textWidth;
    // Starting from the proportional guess, at most eight quarter-point steps (2 pt in all) are
    // tried until the text fits.
    for (int i = 0; i < 8 && h > minimumValueHeight && Theme::plainFont (h).getStringWidthFloat (text) > width; ++i)
        h -= 0.25f;
    return juce::jmax (h, minimumValueHeight);
}

bool Knob::showsTravelArc (float rawAngle, float effectiveAngle) noexcept
{
    return std::abs (rawAngle - effectiveAngle) > travelArcThreshold;
}

void Knob::resized()
{
    // The label row is taken first and the value row from what is left; the dial gets the rest,
    // which can be zero in a very short knob.
    const int hl = juce::jmin (getHeight(), labelRowHeight);
    const int hv = juce::jmin (getHeight() - hl, valueRowHeight);
    slider.setBounds (0, hl, getWidth(), getHeight() - hl - hv);
}

void Knob::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int hl = juce::jmin (h, labelRowHeight);
    const int hv = juce::jmin (h - hl, valueRowHeight);
    // rampStyle 3 is the vintage face, which prints the legend as tracked silkscreen.
    const bool vintage = Theme::rampStyle == 3;
    const int t = tierIndex (tier);

    const auto legend = label.toUpperCase();
    const auto labelFont = Theme::legendFont (labelLegendHeight (legend, labelFonts[t], (float) w, vintage));
    const juce::Rectangle<int> labelArea (0, 0, w, hl);
    if (vintage)
        PanelFinish::silkscreen (g, legend, labelArea.toFloat(), juce::Justification::centred, labelFont,
                                 juce::Colour (vintageInk), PanelFinish::trackingFor (labelFont.getHeight()));
    else
    {
        g.setFont (labelFont);
        g.setColour (Theme::textDim);
        g.drawText (legend, labelArea, juce::Justification::centred, true);
    }

    if (parameter == nullptr)
        return;

    juce::String valueText;
    juce::Colour ink;
    if (modulated)
    {
        // The effective value is clamped to the normalised range before formatting, so a macro
        // pushing past an end still prints a legal value.
        valueText = parameter->getText (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (lastEffective)), 16);
        ink = vintage ? Theme::accent.darker (0.45f) : Theme::accent;
    }
    else
    {
        valueText = parameter->getText (parameter->getValue(), 16);
        ink = vintage ? juce::Colour (vintageInk) : Theme::text;
    }
    g.setFont (Theme::plainFont (valueTextHeight (valueText, tier, (float) w)));
    g.setColour (ink);
    g.drawText (valueText, juce::Rectangle<int> (0, h - hv, w, hv), juce::Justification::centred, true);
}

void Knob::paintOverChildren (juce::Graphics& g)
{
    // The overlay is drawn only while a macro visibly moves the parameter.
    if (! modulated || parameter == nullptr || rawValue == nullptr)
        return;

    const auto area = slider.getBounds().toFloat().reduced (2.0f);
    const float r = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f - 0.5f;
    // Below a 6-pixel radius the arc and dot would not read, so nothing is drawn.
    if (r < 6.0f)
        return;

    const auto rotary = slider.getRotaryParameters();
    const auto& props = slider.getProperties();
    const bool bipolar = (bool) props.getWithDefault ("bipolar", false);
    const double neutral = (double) props.getWithDefault ("neutral", 0.5);
    // Maps a plain value to a dial angle using the slider's rotary range and the same bipolar and
    // neutral settings as the dial.
    auto angleOf = [&] (float value)
    {
        const float position = juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (value));
        return StyleKit::knobAngles (position, rotary.startAngleRadians, rotary.endAngleRadians, bipolar, neutral).value;
    };
    // The stored value is read straight from the processor's atomic, as the timer does.
    const float rawAngle = angleOf (rawValue->load (std::memory_order_relaxed));
    const float effectiveAngle = angleOf (lastEffective);
    const juce::Point<float> c = area.getCentre();
    const float arcRadius = r - 2.0f;
    const auto accent = Theme::accent.withAlpha ((juce::uint8) 0xd9);

    if (showsTravelArc (rawAngle, effectiveAngle))
    {
        juce::Path arc;
        // The smaller angle is passed first so the arc always runs from one end to the other,
        // whichever way the macro moves the value.
        arc.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, juce::jmin (rawAngle, effectiveAngle),
                           juce::jmax (rawAngle, effectiveAngle), true);
        g.setColour (accent);
        g.strokePath (arc, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto dot = StyleKit::pointAt (c, effectiveAngle, arcRadius);
    g.setColour (Theme::accent);
    g.fillEllipse (dot.x - 2.7f, dot.y - 2.7f, 5.4f, 5.4f);
}

// Presses on the label and value rows reach the knob itself; only a right-click acts there,
// opening the parameter menu.
void Knob::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && parameter != nullptr)
        ParameterMenu::show (*this, *parameter);
}

// A double-click on the label or value row also resets to the default.
void Knob::mouseDoubleClick (const juce::MouseEvent&)
{
    if (parameter != nullptr)
        ParameterMenu::resetToDefault (*parameter);
}

void Knob::macroTableChanged()
{
    if (macroHost == nullptr || parameter == nullptr)
        return;
    // Runs a tick at once so the tooltip and the modulation state update now, including clearing
    // them for a knob that is no longer mapped.
    timerCallback();
    if (MacroReading::read (macroHost, rawValue).mapped && ! isTimerRunning())
        startTimer (macroPollMs);
}

void Knob::timerCallback()
{
    // The timer stops only once nothing is mapped and no macro state is left to clear. A knob that
    // has just been unmapped still ticks once more, so the tick can clear modulated and
    // macroIndex, and the following tick stops.
    const auto reading = MacroReading::read (macroHost, rawValue);
    // Nothing to follow: rest until the macro table changes.
    if (! reading.mapped && ! modulated && macroIndex < 0)
        stopTimer();
    const float raw = rawValue != nullptr ? rawValue->load (std::memory_order_relaxed) : 0.0f;
    // When unmapped, effective is 0 but nowModulated is false, so that value is never shown.
    const float effective = reading.mapped ? reading.effective : 0.0f;
    const int index = reading.mapped ? reading.macroIndex : -1;

    if (index != macroIndex)
    {
        macroIndex = index;
        if (baseTooltip.isNotEmpty())
            applyTooltip();
    }

    const float tolerance = toleranceFor (parameter);
    const bool nowModulated = reading.mapped && std::abs (effective - raw) > tolerance;
    // Repaints only when the modulation state, the effective value or the raw value has changed by
    // more than the tolerance.
    if (nowModulated != modulated || std::abs (effective - lastEffective) > tolerance || std::abs (raw - lastRaw) > tolerance)
    {
        modulated = nowModulated;
        lastEffective = effective;
        lastRaw = raw;
        repaint();
    }
}

std::unique_ptr<juce::AccessibilityHandler> Knob::createAccessibilityHandler()
{
    // The dial inside is the accessible control; the knob itself is only its frame.
    return createIgnoredAccessibilityHandler (*this);
}
