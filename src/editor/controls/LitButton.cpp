/*
 * Paints a toggle button in one of four looks chosen by Theme::rampStyle: three rounded faces
 * (style 0 tinted with the lit colour, 1 a neon gradient, 2 a pale face) and a metal face for
 * style 3. A textWithLamp face adds a lamp at the left, and a power face draws the power symbol in
 * place of the label; in both cases the ink follows the toggle state. LitSwitch binds a LitButton
 * to a parameter through the framework's ButtonAttachment. It opens the parameter menu on
 * right-click without toggling, and it resets to the default on Delete or Backspace.
 */
#include "editor/controls/LitButton.h"

#include "editor/controls/ParameterMenu.h"
#include "editor/controls/ParameterText.h"
#include "editor/style/AnalogKit.h"
#include "editor/style/Theme.h"

// With no label, "enable" becomes the button's name and accessible title, so neither is empty.
LitButton::LitButton (const juce::String& labelText, Face f)
    : juce::Button (labelText.isEmpty() ? juce::String ("enable") : labelText), label (labelText), face (f)
{
    // Each click flips the toggle state. A click never takes keyboard focus, though the keyboard
    // can still focus the button.
    setClickingTogglesState (true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setTitle (labelText.isEmpty() ? juce::String ("enable") : labelText);
}

void LitButton::setLabel (const juce::String& newLabel)
{
    if (newLabel == label)
        return;
    label = newLabel;
    repaint();
}

void LitButton::setLitColour (juce::Colour colour)
{
    // Repaints only on a real change; the first call always takes effect because no custom colour
    // is set yet.
    if (hasCustomColour && customColour == colour)
        return;
    customColour = colour;
    hasCustomColour = true;
    repaint();
}

void LitButton::clearLitColour()
{
    if (! hasCustomColour)
        return;
    hasCustomColour = false;
    repaint();
}

// With no custom colour, the lit colour follows the theme's accent.
juce::Colour LitButton::getLitColour() const { return hasCustomColour ? customColour : Theme::accent; }

float LitButton::labelFontHeight (const juce::String& text, float areaWidth)
{
    const float width = Theme::legendFont (11.0f).getStringWidthFloat (text);
    // Shrinks in proportion to the width: an 80-pixel label in a 60-pixel area gives 8.25 pt,
    // floored at 8.
    return width > areaWidth && width > 0.0f ? juce::jmax (11.0f * areaWidth / width, 8.0f) : 11.0f;
}

void LitButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The face sits 2 pixels inside the button; a face smaller than 4 pixels either way is not
    // drawn.
    const auto faceArea = juce::Rectangle<float> (2.0f, 2.0f, (float) getWidth() - 4.0f, (float) getHeight() - 4.0f);
    if (faceArea.getWidth() < 4.0f || faceArea.getHeight() < 4.0f)
        return;

    const bool on = getToggleState();
    const auto c = getLitColour();
    // Clamped so an out-of-range theme style falls into styles 0..3.
    const int style = juce::jlimit (0, 3, Theme::rampStyle);
    // The lamp sits at x 9.5 and is centred vertically in the button.
    const juce::Point<float> lamp (9.5f, ((float) getHeight() - 4.0f) * 0.5f + 2.0f);
    const float w = faceArea.getWidth(), h = faceArea.getHeight();

    if (style < 3)
    {
        const float corner = juce::jmin (0.3f * h, 5.0f);
        juce::Path shape;
        shape.addRoundedRectangle (faceArea, corner);
        // A horizontal gradient from accent to accent2 across the face, used for style 1's fill
        // and outline.
        const juce::ColourGradient neon (Theme::accent, faceArea.getX(), 0.0f, Theme::accent2, faceArea.getRight(), 0.0f, false);

        if (on)
        {
            if (style == 2)
                g.setColour (Theme::gridBright.withAlpha ((juce::uint8) 0xd9));
            else if (style == 1)
            {
                auto fill = neon;
                // Style 1's fill is the neon gradient at about 26% opacity.
                fill.multiplyOpacity (0x42 / 255.0f);
                g.setGradientFill (fill);
            }
            else
                g.setColour (c.withAlpha ((juce::uint8) 0x33));
        }
        else
            g.setColour (Theme::panel.darker (0.3f));
        g.fillPath (shape);

        // Hover lightens the face and a press darkens it, on top of the fill.
        if (highlighted || down)
        {
            g.setColour (down ? juce::Colour (0x33000000) : Theme::text.withAlpha ((juce::uint8) 0x12));
            g.fillPath (shape);
        }

        if (on)
        {
            if (style == 1)
                Theme::bloomPath (g, shape, Theme::glowBright, 1.2f, 2.6f, 0.34f);
            else if (style == 2)
                Theme::bloomPath (g, shape, juce::Colours::white, 1.2f, 1.4f, 0.16f);
            else
                Theme::bloomPath (g, shape, c, 1.2f, 1.8f, 0.22f);

            if (style == 2)
                g.setColour (Theme::accent);
            else if (style == 1)
                g.setGradientFill (neon);
            else
                g.setColour (c.brighter (0.2f));
            g.strokePath (shape, juce::PathStrokeType (1.3f));
        }
        else
        {
            g.setColour (Theme::gridBright.withAlpha ((juce::uint8) 0xd9));
            g.strokePath (shape, juce::PathStrokeType (1.0f));
        }

        if (face == textWithLamp)
        {
            // Style 2 uses a white lamp; the other styles tint it with the lit colour.
            const auto glow = style == 2 ? juce::Colours::white : c;
            const auto core = style == 2 ? juce::Colours::white : c.brighter (0.55f);
            AnalogKit::lampTinted (g, lamp, 2.6f, on, glow, core);
        }
    }
    else
    {
        // The metal face of style 3, shaded from top to bottom and darker when on.
        const float corner = juce::jmin (0.28f * h, 4.0f);
        const juce::Colour metal (179, 184, 189);
        juce::Path shape;
        shape.addRoundedRectangle (faceArea, corner);
        g.setGradientFill (juce::ColourGradient (metal.brighter (on ? 0.02f : 0.24f), 0.0f, faceArea.getY(),
                                                 metal.darker (on ? 0.3f : 0.1f), 0.0f, faceArea.getBottom(), false));
        g.fillPath (shape);

        // One-pixel lines along the top and bottom edges, between the corners; their light and
        // dark swap when on, so the face looks pressed in.
        g.setColour (on ? juce::Colour (0x66000000) : juce::Colour (0x59ffffff));
        g.fillRect (faceArea.getX() + corner, faceArea.getY(), juce::jmax (w - 2.0f * corner, 0.0f), 1.0f);
        g.setColour (on ? juce::Colour (0x24ffffff) : juce::Colour (0x47000000));
        g.fillRect (faceArea.getX() + corner, faceArea.getBottom() - 1.0f, juce::jmax (w - 2.0f * corner, 0.0f), 1.0f);

        if (down)
        {
            g.setColour (juce::Colour (0x24000000));
            g.fillPath (shape);
        }
        // The outline darkens on hover.
        g.setColour (juce::Colour (highlighted ? 0x8c000000u : 0x61000000u));
        g.drawRoundedRectangle (faceArea.reduced (0.5f), corner, 1.0f);

        if (face == textWithLamp)
            AnalogKit::lampTinted (g, lamp, 2.6f, on, Theme::glow, Theme::glowBright);
    }

    if (face == power)
    {
        juce::Colour ink;
        if (on)
            ink = style == 3 ? juce::Colour (0xff7d5511)
                : style == 2 ? Theme::text.brighter (0.55f)
                : style == 1 ? Theme::glowBright
                             : c.brighter (0.55f);
        else
            ink = style == 3 ? juce::Colour (0xff2c3036) : Theme::textDim;

        const auto centre = faceArea.getCentre();
        const float s = 0.29f * juce::jmin (w, h);
        juce::Path symbol;
        // Arc angles start at 12 o'clock and run clockwise, so 0.754 to 5.529 rad leaves a gap of
        // about 86 degrees at the top for the stem drawn next.
        symbol.addCentredArc (centre.x, centre.y + 0.1f * s, s, s, 0.0f, 0.754f, 5.529f, true);
        symbol.startNewSubPath (centre.x, centre.y - 1.05f * s);
        symbol.lineTo (centre.x, centre.y + 0.18f * s);
        g.setColour (ink);
        // The stroke never gets thinner than 1.4 pixels on a small button.
        g.strokePath (symbol, juce::PathStrokeType (juce::jmax (0.26f * s, 1.4f), juce::PathStrokeType::curved,
                                                    juce::PathStrokeType::rounded));
    }
    else if (label.isNotEmpty())
    {
        // The text starts at x 17, past the lamp, and keeps 4 pixels clear at the right: a
        // 76-pixel face gives 76 + 2 - 21 = 57 pixels.
        const float areaWidth = juce::jmax (w + 2.0f - 17.0f - 4.0f, 0.0f);
        juce::Colour ink;
        if (on)
            ink = style == 3 ? juce::Colour (0xff7d5511) : style == 1 ? Theme::glowBright : Theme::text.brighter (0.55f);
        else
            ink = style == 3 ? juce::Colour (0xff2c3036) : Theme::textDim;
        g.setFont (Theme::legendFont (labelFontHeight (label, areaWidth)));
        g.setColour (ink);
        g.drawText (label, juce::Rectangle<float> (17.0f, faceArea.getY(), areaWidth, h), juce::Justification::centredLeft, true);
    }
}

LitSwitch::LitSwitch (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                      const juce::String& labelText, const juce::String& tooltip)
    : LitButton (labelText, textWithLamp)
{
    // Without a tooltip, the label is used as the tooltip.
    const auto tip = tooltip.isNotEmpty() ? tooltip : labelText;
    setTooltip (tip);
    // The printed label names the switch; without one, the tooltip's name part does.
    const auto name = labelText.isNotEmpty() ? labelText : ParameterText::tooltipName (tip);
    if (name.isNotEmpty())
        setTitle (name);
    parameter = state.getParameter (parameterId);
    if (parameter != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, parameterId, *this);
}

LitSwitch::~LitSwitch() = default;

void LitSwitch::mouseDown (const juce::MouseEvent& e)
{
    // Only a right-click on a bound switch is swallowed; any other press goes to the button as
    // usual.
    swallowingPress = e.mods.isPopupMenu() && parameter != nullptr;
    if (swallowingPress)
    {
        ParameterMenu::show (*this, *parameter);
        return;
    }
    LitButton::mouseDown (e);
}

void LitSwitch::mouseDrag (const juce::MouseEvent& e)
{
    if (! swallowingPress)
        LitButton::mouseDrag (e);
}

void LitSwitch::mouseUp (const juce::MouseEvent& e)
{
    // A right-click opens the menu; it must not also toggle the switch.
    if (! swallowingPress)
        LitButton::mouseUp (e);
    // Cleared after every release, so the next press starts fresh.
    swallowingPress = false;
}

bool LitSwitch::keyPressed (const juce::KeyPress& key)
{
    // On a bound switch, Delete and Backspace reset to the default as one gesture; every other key
    // goes to LitButton.
    if (parameter != nullptr && (key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey))
    {
        ParameterMenu::resetToDefault (*parameter);
        return true;
    }
    return LitButton::keyPressed (key);
}
