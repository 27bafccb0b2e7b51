/*
 * Draws the settings gear as a ring with eight spokes, with a filled disc behind it on hover, and
 * gives the name of the current theme preset as its accessible value.
 */
#include "editor/controls/GearButton.h"

#include "editor/controls/AccessibleValue.h"
#include "editor/style/StyleKit.h"
#include "editor/style/Theme.h"

GearButton::GearButton() : juce::Button ("settings")
{
    setWantsKeyboardFocus (true);
    // The button can take focus from the keyboard, but a click leaves keyboard focus where it was.
    setMouseClickGrabsKeyboardFocus (false);
    setTitle ("Settings");
}

std::unique_ptr<juce::AccessibilityHandler> GearButton::createAccessibilityHandler()
{
    return AccessibleValue::actionButton (*this, [] { return "Theme " + Theme::presetName (Theme::rampStyle); });
}

void GearButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // The gear sits 2 pixels inside the button; nothing is drawn when the button is too small for
    // that.
    const juce::Rectangle<float> inner (2.0f, 2.0f, (float) getWidth() - 4.0f, (float) getHeight() - 4.0f);
    if (inner.getWidth() <= 0.0f || inner.getHeight() <= 0.0f)
        return;

    if (highlighted)
    {
        g.setColour (Theme::panelEdge.withAlpha ((juce::uint8) 0xe6));
        g.fillEllipse (inner);
    }
    g.setColour (highlighted ? Theme::accent : Theme::textDim);

    const auto c = inner.getCentre();
    const float r = juce::jmin (inner.getWidth(), inner.getHeight()) * 0.5f;
    // The ring's width and height are 0.84 r, so its radius is 0.42 r and its stroke is 0.22 r.
    g.drawEllipse (c.x - 0.42f * r, c.y - 0.42f * r, 0.84f * r, 0.84f * r, 0.22f * r);
    for (int i = 0; i < 8; ++i)
    {
        // The spokes sit every 45 degrees and run from 0.5 r to 0.82 r.
        const float angle = (float) i * juce::MathConstants<float>::pi / 4.0f;
        g.drawLine ({ StyleKit::pointAt (c, angle, 0.5f * r), StyleKit::pointAt (c, angle, 0.82f * r) }, 0.18f * r);
    }
}
