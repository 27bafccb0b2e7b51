/*
 * Implements the saturation voice grid and the saturation tile. The grid mirrors a choice
 * parameter into `selected` through a ParameterAttachment, glides its thumb toward that cell on
 * each tick, and writes a clicked or accessibility-chosen cell back as one complete gesture. The
 * tile lays out the grid, a square transfer-curve plot, the Drive knob and a Color/Mix row
 * beneath. On each tick, refresh reads the effective voice and drive and marks the curve stale
 * when either moves. Paint then rebuilds the path from curveValues before stroking it, so refresh
 * must run first for the plot to follow the audio.
 */
#include "editor/panels/SaturationPanel.h"

#include "editor/controls/AccessibleValue.h"
#include "editor/style/ColorMap.h"
#include "editor/style/Theme.h"
#include "modules/saturation/SaturationDsp.h"
#include "processor/params/ParamIds.h"

#include <algorithm>
#include <cmath>

namespace
{
// The Theme::rampStyle value on which the curve plot gets a fixed dark face instead of a
// brightened background.
constexpr int vintage = 3;
// glide is the fraction of the remaining distance the thumb covers per tick; settle is the
// distance below which it counts as arrived; snap makes a step that lands this close jump onto the
// goal.
constexpr float glide = 0.3f, settle = 0.002f, snap = 0.01f;
} // namespace

//==============================================================================
HeatModeGrid::HeatModeGrid (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                            const juce::StringArray& cellLabels, const juce::String& tooltip)
    : labels (cellLabels)
{
    if (tooltip.isNotEmpty())
        setTooltip (tooltip);
    // The title is the tooltip text before " - " and then before ":", e.g. "Nine voices: tape,
    // ..." becomes "Nine voices".
    setTitle (tooltip.upToFirstOccurrenceOf (" - ", false, false).upToFirstOccurrenceOf (":", false, false));
    parameter = state.getParameter (parameterId);
    if (auto* p = parameter)
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*p, [this] (float value)
        {
            const int n = labels.size();
            // The float value is truncated and clamped to the label range; with fewer than two
            // labels the index is always 0.
            const int i = n < 2 ? 0 : juce::jlimit (0, n - 1, (int) value);
            if (i != selected)
            {
                selected = i;
                repaint();
            }
        }, state.undoManager);
        // Sets `selected` from the parameter's current value before the first paint.
        attachment->sendInitialUpdate();
    }
}

HeatModeGrid::~HeatModeGrid() = default;

std::unique_ptr<juce::AccessibilityHandler> HeatModeGrid::createAccessibilityHandler()
{
    AccessibleValue::Choice choice;
    choice.labels = [this] { return labels; };
    choice.selected = [this] { return selected; };
    // Without an attachment (unknown parameter ID), the accessible choice can be read but not set.
    if (attachment != nullptr)
        choice.select = [this] (int i) { attachment->setValueAsCompleteGesture ((float) i); };
    return AccessibleValue::choice (*this, std::move (choice), [this] { return getTooltip(); });
}

void HeatModeGrid::tick()
{
    // Cell index to (column, row) in cell units, e.g. voice 5 gives (2, 1).
    const juce::Point<float> goal ((float) (selected % 3), (float) (selected / 3));
    if (std::abs (thumb.x - goal.x) > settle || std::abs (thumb.y - goal.y) > settle)
    {
        auto step = [] (float from, float to)
        {
            const float next = from + (to - from) * glide;
            // Moving x from 0 toward 2 gives 0.6, 1.02, 1.314, 1.52, and so on, each tick closing
            // 30% of the gap until a step lands within 0.01 and snaps.
            return std::abs (next - to) < snap ? to : next;
        };
        thumb = { step (thumb.x, goal.x), step (thumb.y, goal.y) };
        repaint();
    }
    else
        thumb = goal;
}

int HeatModeGrid::cellAt (juce::Point<float> p) const noexcept
{
    const float W = (float) getWidth(), H = (float) getHeight();
    if (labels.isEmpty() || W <= 0.0f || H <= 0.0f)
        return -1;
    // Clamping keeps points on or past the edges in columns and rows 0..2, e.g. W = 300, x = 250
    // gives column 2.
    const int column = juce::jlimit (0, 2, (int) (p.x / (W / 3.0f)));
    const int row = juce::jlimit (0, 2, (int) (p.y / (H / 3.0f)));
    // With fewer than nine labels, the empty cells map to the last label.
    return juce::jmin (column + 3 * row, labels.size() - 1);
}

void HeatModeGrid::mouseDown (const juce::MouseEvent& e)
{
    if (attachment == nullptr)
        return;
    const int index = cellAt (e.position);
    if (index >= 0)
        attachment->setValueAsCompleteGesture ((float) index);
}

void HeatModeGrid::paint (juce::Graphics& g)
{
    if (labels.isEmpty())
        return;
    const float W = (float) getWidth(), H = (float) getHeight();
    const float cw = W / 3.0f, ch = H / 3.0f;

    g.setColour (Theme::panel.darker (0.32f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), ch * 0.5f);

    // The pill is placed by the thumb in cell units, so mid-glide it sits between cells; it is
    // inset 2 px and never negative in size.
    const juce::Rectangle<float> pill (thumb.x * cw + 2.0f, thumb.y * ch + 2.0f, juce::jmax (cw - 4.0f, 0.0f),
                                       juce::jmax (ch - 4.0f, 0.0f));
    g.setColour (Theme::accent);
    g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);
    // A white sheen fading out from the pill's top edge to its middle.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x33), 0.0f, pill.getY(),
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f, pill.getCentreY(),
                                             false));
    g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);

    g.setColour (Theme::gridBright.withAlpha ((juce::uint8) 0x8c));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (W - 1.0f, 0.0f), juce::jmax (H - 1.0f, 0.0f), ch * 0.5f, 1.0f);

    auto font = Theme::legendFont (11.0f);
    float widest = 0.0f;
    for (const auto& l : labels)
        widest = juce::jmax (widest, font.getStringWidthFloat (l));
    // Shrinks the font so the widest label fits the cell less 6 px, never below 8 pt; e.g. cw = 40
    // and widest = 50 gives 11 * 34 / 50 = 7.48, raised to 8.
    if (widest >= 1.0f && widest > cw - 6.0f)
        font = Theme::legendFont (juce::jmax (8.0f, 11.0f * (cw - 6.0f) / widest));
    g.setFont (font);
    for (int i = 0; i < labels.size(); ++i)
    {
        g.setColour (i == selected ? Theme::background : Theme::textDim);
        g.drawText (labels[i], juce::Rectangle<float> ((float) (i % 3) * cw, (float) (i / 3) * ch, cw, ch),
                    juce::Justification::centred, true);
    }
}

//==============================================================================
SaturationPanel::SaturationPanel (juce::AudioProcessorValueTreeState& state)
    : ModuleTile (0),
      grid (state, ParamIds::satMode,
            { "TAPE", "TUBE", "DRIVE", "FUZZ", "AIR", "CONSOLE", "XFMR", "SOFT", "HARD" },
            "Nine voices: tape, tube, drive (TS), fuzz, air (top band only), console, transformer (lows only), soft "
            "and hard clip"),
      drive (state, ParamIds::satDrive, "Drive", hue(), false, KnobSize::large,
             "How hard the signal hits this mode's curve - more drive, more harmonics"),
      color (state, ParamIds::satColor, "Color", hue(), true, KnobSize::medium,
             "Tilts the drive toward the low end or the top - bipolar, 0 is the mode's own natural balance"),
      mix (state, ParamIds::satMix, "Mix", hue(), false, KnobSize::medium,
           "Parallel blend - 0% is bit-exact dry, 100% is fully saturated"),
      modeParam (state, ParamIds::satMode), driveParam (state, ParamIds::satDrive)
{
    attachPower (state, ParamIds::satOn);
    attachTrim (state, ParamIds::satTrim);
    for (auto* c : std::initializer_list<juce::Component*> { &grid, &drive, &color, &mix })
        addAndMakeVisible (c);
}

SaturationPanel::~SaturationPanel() = default;

std::array<float, SaturationPanel::curvePoints> SaturationPanel::curveValues (int voice, float driveValue)
{
    std::array<float, curvePoints> out {};
    const auto c = SaturationDsp::curveFor (voice, driveValue);
    for (int i = 0; i < curvePoints; ++i)
    {
        // Maps i = 0..96 onto x = -1..1, so i = 48 is x = 0.
        const float x = 2.0f * (float) i / (curvePoints - 1) - 1.0f;
        const float v = SaturationDsp::shape (voice, x, c);
        // A non-finite shape value plots as 0 instead of breaking the path.
        out[(size_t) i] = std::isfinite (v) ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f;
    }
    return out;
}

void SaturationPanel::layoutContent (juce::Rectangle<int> area)
{
    const int X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();
    // The grid takes up to 60 px from the top, followed by a gap of up to 6 px.
    const int gridHeight = juce::jmax (0, juce::jmin (H, 60));
    grid.setBounds (X, Y, juce::jmax (W, 0), gridHeight);
    int top = Y + gridHeight;
    int R = H - gridHeight;
    const int gap1 = juce::jlimit (0, 6, R);
    R -= gap1;
    top += gap1;

    // Knob row height: 76 when under 228 px remain, otherwise a third of what remains capped at
    // 100, and never more than remains; e.g. R = 300 gives 100.
    const int K = juce::jmax (0, juce::jmin (R < 228 ? 76 : juce::jmin (R / 3, 100), R));
    if (W > 0 && K > 0)
    {
        // The Color/Mix row is anchored to the bottom of the content area.
        const int y = Y + H - K + 2;
        // Bounds under 5 px collapse to 0 so a tiny knob is not laid out.
        auto fit = [] (int v) { return v < 5 ? 0 : v; };
        color.setBounds (X + 2, y, fit (juce::jmax (W / 2, 4) - 4), fit (K - 4));
        mix.setBounds (X + 2 + W / 2, y, fit (W - W / 2 - 4), fit (K - 4));
    }
    R -= K;
    R -= juce::jlimit (0, 6, juce::jmax (R, 0));

    // The plot side is at least 54 px even when less room remains; it is centred vertically within
    // the remaining room, capped at that side.
    const int s = juce::jmax (54, std::min ({ R / 3, W - 8, 104 }));
    const int squareSpace = juce::jmin (juce::jmax (R, 0), s);
    curveArea = { X + (W - s) / 2, top + (squareSpace - s) / 2, s, s };
    // The path holds absolute coordinates, so any layout change makes it stale.
    curveValid = false;

    const int below = curveArea.getBottom() + 6;
    const int L = juce::jmax (0, top + juce::jmax (R, 0) - below);
    // Drive knob width lies between 84 and 132 (two thirds of the room below the plot), never
    // wider than the tile; its height adds 30 px for the label, capped at the room, and it is
    // centred there.
    const int m = juce::jmin (juce::jmax (84, std::min ({ 2 * L / 3, W, 132 })), juce::jmax (W, 0));
    const int h = juce::jmin (m + 30, L);
    drive.setBounds (X + (W - m) / 2, below + (L - h) / 2, m, h);
}

void SaturationPanel::refresh()
{
    grid.tick();
    retint ({ &drive, &color, &mix }, {});

    // The curve is the one the audio runs: the voice and drive after the macros' offsets.
    const int voice = juce::jlimit (0, 8, juce::roundToInt (modeParam.effective (0.0f)));
    const float d = driveParam.effective (0.0f);
    // lastVoice starts at -1, so the first refresh always marks the curve stale.
    if (voice != lastVoice || std::abs (d - lastDrive) >= redrawDrive)
    {
        lastVoice = voice;
        lastDrive = d;
        curveValid = false;
        // Only the plot is repainted, not the whole tile.
        repaint (curveArea);
    }
}

void SaturationPanel::rebuildCurve()
{
    curve.clear();
    // jmax keeps the initial -1 values out of curveValues if paint runs before any refresh.
    const auto values = curveValues (juce::jmax (lastVoice, 0), juce::jmax (lastDrive, 0.0f));
    const auto centre = curveArea.toFloat().getCentre();
    const float half = (float) curveArea.getWidth() * 0.5f;
    for (int i = 0; i < curvePoints; ++i)
    {
        const float x = 2.0f * (float) i / (curvePoints - 1) - 1.0f;
        // Screen y grows downward, so an output of +1 lands on the plot's top edge.
        const juce::Point<float> pt (centre.x + x * half, centre.y - values[(size_t) i] * half);
        if (i == 0)
            curve.startNewSubPath (pt);
        else
            curve.lineTo (pt);
    }
    curveValid = true;
}

void SaturationPanel::paint (juce::Graphics& g)
{
    ModuleTile::paint (g);
    if (curveArea.getWidth() < 1 || curveArea.getHeight() < 1)
        return;
    const auto area = curveArea.toFloat();
    g.setColour (Theme::rampStyle == vintage ? juce::Colour (0xff1c1e21) : Theme::background.brighter (0.04f));
    g.fillRoundedRectangle (area, 3.0f);

    g.setColour (Theme::grid);
    // The rising diagonal is the y = x line, against which the curve's bending is read.
    g.drawLine (area.getX(), area.getBottom(), area.getRight(), area.getY(), 1.0f);
    g.setColour (Theme::gridBright.withAlpha ((juce::uint8) 0x99));
    g.drawLine (area.getX(), area.getCentreY(), area.getRight(), area.getCentreY(), 1.0f);
    g.drawLine (area.getCentreX(), area.getY(), area.getCentreX(), area.getBottom(), 1.0f);

    // The path is rebuilt lazily here, only after a layout change or a refresh that moved the
    // voice or drive.
    if (! curveValid)
        rebuildCurve();
    // The darkest module colours are lifted to stay visible on the plot (3:1, as for any graphic).
    const auto face = Theme::rampStyle == vintage ? juce::Colour (0xff1c1e21) : Theme::background.brighter (0.04f);
    // The hue is lifted to at least graphic contrast against the same face filled above, and
    // dimmed while the module is off.
    g.setColour (ColorMap::readableOn (hue(), face, ColorMap::minimumGraphicContrast)
                     .withAlpha ((juce::uint8) (isModuleOn() ? 0xf2 : 0x59)));
    g.strokePath (curve, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered));

    g.setColour (Theme::panelEdge);
    g.drawRoundedRectangle (area.reduced (0.5f).withSize (juce::jmax (0.0f, area.getWidth() - 1.0f),
                                                          juce::jmax (0.0f, area.getHeight() - 1.0f)),
                            3.0f, 1.0f);
}
