/*
 * Draws a pill-shaped row of equal-width labelled segments and maps clicks to segment indices. It
 * holds only display state: labels, selected index, a fractional thumb position and a macro index.
 * Its owner sets each of these, and each setter repaints only on a real change. paint layers the
 * track, the thumb, the outline, the macro marker and then the labels, so the labels stay readable
 * on top of the thumb.
 */
#include "editor/controls/SegmentControl.h"

#include "editor/style/Theme.h"

SegmentControl::SegmentControl()
{
    // The owning selector takes keyboard focus; this face never does.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void SegmentControl::setLabels (const juce::StringArray& newLabels)
{
    if (newLabels == labels)
        return;
    labels = newLabels;
    repaint();
}

void SegmentControl::setSelectedIndex (int index)
{
    if (index == selected)
        return;
    selected = index;
    repaint();
}

void SegmentControl::setThumbPosition (float position)
{
    if (position == thumb)
        return;
    thumb = position;
    repaint();
}

void SegmentControl::setMacroIndex (int index)
{
    if (index == macroIndex)
        return;
    macroIndex = index;
    repaint();
}

float SegmentControl::labelFontHeight (const juce::StringArray& labelSet, float segmentWidth)
{
    const auto font = Theme::legendFont (11.0f);
    float widest = 0.0f;
    for (const auto& l : labelSet)
        widest = juce::jmax (widest, font.getStringWidthFloat (l));
    // Font width scales with height, so the 11-pt size is shrunk in proportion to fit the widest
    // label, with 3 px of padding each side. For example, a widest label of 40 px in a 40 px
    // segment gives 11 × 34 / 40 ≈ 9.35. The result is never below 8, which also covers segments
    // narrower than 6 px. The widest > 0 test avoids dividing by zero.
    const float room = segmentWidth - 6.0f;
    return widest > room && widest > 0.0f ? juce::jmax (11.0f * room / widest, 8.0f) : 11.0f;
}

void SegmentControl::paint (juce::Graphics& g)
{
    const int n = labels.size();
    if (n == 0)
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    // Equal segments, e.g. 120 px wide with 4 labels gives 30 px each.
    const float segment = w / (float) n;
    const auto pill = [] (juce::Rectangle<float> r) { return r.getHeight() * 0.5f; };

    const juce::Rectangle<float> track (0.0f, 0.0f, w, h);
    g.setColour (Theme::panel.darker (0.32f));
    g.fillRoundedRectangle (track, pill (track));
    if (Theme::rampStyle == 3)
    {
        // These 1 px lines run only along the straight part between the rounded ends, from h/2 to
        // w − h/2, and shrink to zero width when the pill is all ends.
        const float end = h * 0.5f;
        g.setColour (juce::Colour (0x59000000));
        g.fillRect (end, 0.0f, juce::jmax (w - 2.0f * end, 0.0f), 1.0f);
        g.setColour (juce::Colour (0x2effffff));
        g.fillRect (end, h - 1.0f, juce::jmax (w - 2.0f * end, 0.0f), 1.0f);
    }

    auto segmentPill = [&] (float position)
    {
        // A fractional position places the pill between segments, with a 2 px inset. For example,
        // thumb 1.5 with 30 px segments gives x = 47 and width 26, which is what makes the glide
        // continuous.
        return juce::Rectangle<float> (position * segment + 2.0f, 2.0f, juce::jmax (segment - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));
    };

    const auto thumbArea = segmentPill (thumb);
    g.setColour (Theme::accent);
    g.fillRoundedRectangle (thumbArea, pill (thumbArea));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x33ffffff), 0.0f, thumbArea.getY(), juce::Colours::transparentWhite,
                                             0.0f, thumbArea.getBottom(), false));
    g.fillRoundedRectangle (thumbArea, pill (thumbArea));

    // A half-pixel inset puts the 1 px stroke on whole pixels.
    const juce::Rectangle<float> outline (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    g.setColour (Theme::gridBright.withAlpha ((juce::uint8) 0x8c));
    g.drawRoundedRectangle (outline, pill (outline), 1.0f);

    // The thumb already marks the selected segment, so the outline appears only when the macro
    // points somewhere else.
    if (macroIndex >= 0 && macroIndex != selected)
    {
        const auto marker = segmentPill ((float) macroIndex);
        g.setColour (Theme::accent);
        g.drawRoundedRectangle (marker, pill (marker), 1.6f);
    }

    g.setFont (Theme::legendFont (labelFontHeight (labels, segment)));
    for (int i = 0; i < n; ++i)
    {
        g.setColour (i == selected ? (Theme::rampStyle == 3 ? juce::Colour (0xff1d2226) : Theme::background) : Theme::textDim);
        g.drawText (labels[i], juce::Rectangle<float> ((float) i * segment, 0.0f, segment, h), juce::Justification::centred, true);
    }
}

void SegmentControl::mouseDown (const juce::MouseEvent& e)
{
    // A popup-menu click goes to onPopupMenu and never selects a segment.
    if (e.mods.isPopupMenu())
    {
        if (onPopupMenu)
            onPopupMenu (e);
        return;
    }
    const int n = labels.size();
    if (n == 0 || ! onSegmentClicked || getWidth() <= 0)
        return;
    const float segment = (float) getWidth() / (float) n;
    // With width 120 and 4 labels, x = 95 gives segment 3. The clamp keeps a click at the far edge
    // (x = 120, raw 4) on segment 3.
    onSegmentClicked (juce::jlimit (0, n - 1, (int) (e.position.x / segment)));
}
