/*
 * The filter module's tile: a two-row pill selector for the filter mode, sweep, reso and drive
 * knobs, a readout naming the active filter side and its frequency, and a plot of the filter's
 * magnitude response over a spectrum of the audio. Each editor tick animates the pills, re-applies
 * the mode when the parameter changed (drive is shown only for modes that have it), and pulls
 * display values from PanelFeeds. The curve is rebuilt only when those values differ by more than
 * float rounding. The plot is a PlotView: its under layer is the tile face, its over layer (grid,
 * filled curve, border) is keyed on theme, hue and a curve version bumped at each rebuild, and the
 * spectrum outline is pushed to it separately. layoutContent gives the curve and spectrum their
 * plot rectangle.
 */
#include "editor/panels/FilterPanel.h"

#include "editor/controls/AccessibleValue.h"
#include "editor/style/ColorMap.h"
#include "editor/style/Theme.h"
#include "processor/PluginProcessor.h"
#include "processor/params/ParamIds.h"

#include <cmath>
#include <limits>

namespace
{
// Equal within one float epsilon (about 1.19e-7) of the larger magnitude, or when the difference
// is at most the smallest normal float. For example, 1000 and 1000.0001 differ by about 6e-5,
// under 1000 × 1.19e-7, so they are equal. Non-finite values compare exactly, so a NaN field never
// equals itself and always counts as changed.
bool nearlyEqual (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float d = std::abs (a - b);
    return d <= std::numeric_limits<float>::min() || d <= juce::jmax (std::abs (a), std::abs (b)) * 1.1920929e-7f;
}

// Float fields use the tolerance above; the comb flag, the section flag and the low-pass side
// compare exactly. The readout frequency takes part, so a readout change alone also rebuilds the
// curve.
bool sameDisplay (const PanelFeeds::FilterDisplay& a, const PanelFeeds::FilterDisplay& b) noexcept
{
    const auto &r = a.response, &s = b.response;
    return nearlyEqual (r.lpCut, s.lpCut) && nearlyEqual (r.hpCut, s.hpCut) && nearlyEqual (r.qLP, s.qLP)
           && nearlyEqual (r.qHP, s.qHP) && nearlyEqual (r.gain, s.gain) && nearlyEqual (r.lpOrder, s.lpOrder)
           && nearlyEqual (r.hpOrder, s.hpOrder) && nearlyEqual (r.engage, s.engage) && r.isComb == s.isComb
           && nearlyEqual (r.combFreq, s.combFreq) && nearlyEqual (r.combQ, s.combQ)
           && nearlyEqual (r.combAmount, s.combAmount) && nearlyEqual (r.combFeedback, s.combFeedback)
           && r.secondSectionBlended == s.secondSectionBlended && nearlyEqual (a.frequency, b.frequency)
           && a.lowPassSide == b.lowPassSide;
}
} // namespace

//==============================================================================
SweepModePills::SweepModePills (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                const juce::StringArray& segmentLabels, int firstRowCount, const juce::String& tooltip)
    : labels (segmentLabels), firstRow (juce::jlimit (0, segmentLabels.size(), firstRowCount))
{
    if (tooltip.isNotEmpty())
        setTooltip (tooltip);
    // The accessible title is the tooltip up to " - ": "Filter character - see..." gives "Filter
    // character". A tooltip without " - " is used whole.
    setTitle (tooltip.upToFirstOccurrenceOf (" - ", false, false));
    parameter = state.getParameter (parameterId);
    // With no such parameter there is no attachment: the pills still draw, but clicks and
    // accessibility selection do nothing.
    if (auto* p = parameter)
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*p, [this] (float value)
        {
            // The parameter's value becomes a label index clamped to the labels, so 9 with seven
            // labels selects 6. With no labels the index is always 0.
            const int i = juce::jlimit (0, juce::jmax (labels.size(), 1) - 1, (int) value);
            if (i != selected)
            {
                selected = i;
                repaint();
            }
        }, state.undoManager);
        // Sets the selection from the current value before the first paint.
        attachment->sendInitialUpdate();
    }
}

SweepModePills::~SweepModePills() = default;

std::unique_ptr<juce::AccessibilityHandler> SweepModePills::createAccessibilityHandler()
{
    AccessibleValue::Choice choice;
    choice.labels = [this] { return labels; };
    choice.selected = [this] { return selected; };
    if (attachment != nullptr)
        choice.select = [this] (int i) { attachment->setValueAsCompleteGesture ((float) i); };
    return AccessibleValue::choice (*this, std::move (choice), [this] { return getTooltip(); });
}

// The first firstRow labels share the top row and the rest share the bottom row. Each row's width
// is split with integer edges, so segments tile it without gaps. The divisor m is never zero,
// because index falls inside its own row. Example: W=200, H=38, seven labels, firstRow=3, index 4
// gives m=4, j=1, x 50..100, height 18, y 20.
juce::Rectangle<int> SweepModePills::segmentBounds (int index) const noexcept
{
    const int n = labels.size();
    if (index < 0 || index >= n)
        return {};
    const int W = getWidth(), H = getHeight();
    const int h = juce::jmax (0, juce::jmin (H, (H - 2) / 2));
    const bool top = index < firstRow;
    const int m = top ? firstRow : n - firstRow;
    const int j = top ? index : index - firstRow;
    const int x0 = W * j / m, x1 = W * (j + 1) / m;
    return { x0, top ? 0 : H - h, x1 - x0, h };
}

// Returns -1 in the 2 px gap between the rows or outside both.
int SweepModePills::segmentAt (juce::Point<int> p) const noexcept
{
    for (int i = 0; i < labels.size(); ++i)
        if (segmentBounds (i).contains (p))
            return i;
    return -1;
}

// The click only writes the parameter as one complete gesture. The selection and repaint follow
// through the attachment's callback.
void SweepModePills::mouseDown (const juce::MouseEvent& e)
{
    if (labels.isEmpty() || attachment == nullptr)
        return;
    const int i = segmentAt (e.getPosition());
    if (i >= 0)
        attachment->setValueAsCompleteGesture ((float) i);
}

// Eases the thumb's position 30% of the way to the selected segment each tick. The size jumps
// straight to the goal. Within 0.7 px it snaps exactly onto the goal, so the equality test above
// can end the repaints. Moving from x=0 to x=50 goes 15, 25.5, 32.85 and so on. The first tick
// places the thumb with no animation.
void SweepModePills::tick()
{
    const auto goal = segmentBounds (selected).toFloat();
    if (! thumbPlaced)
    {
        thumb = goal;
        thumbPlaced = true;
        repaint();
        return;
    }
    if (thumb == goal)
        return;
    const juce::Point<float> next (thumb.getX() + (goal.getX() - thumb.getX()) * 0.3f,
                                   thumb.getY() + (goal.getY() - thumb.getY()) * 0.3f);
    const auto at = next.getDistanceFrom (goal.getPosition()) < 0.7f ? goal.getPosition() : next;
    thumb = { at.x, at.y, goal.getWidth(), goal.getHeight() };
    repaint();
}

void SweepModePills::paint (juce::Graphics& g)
{
    if (labels.isEmpty())
        return;
    const int W = getWidth(), H = getHeight();
    const int h = juce::jmax (0, juce::jmin (H, (H - 2) / 2));
    // Two rounded tracks, one per row, whether or not a row holds labels.
    for (const int rowY : { 0, H - h })
    {
        const juce::Rectangle<float> row (0.0f, (float) rowY, (float) W, (float) h);
        g.setColour (Theme::panel.darker (0.32f));
        g.fillRoundedRectangle (row, (float) h * 0.5f);
        g.setColour (Theme::gridBright.withAlpha ((juce::uint8) 0x8c));
        g.drawRoundedRectangle (row.reduced (0.5f), (float) h * 0.5f, 1.0f);
    }

    // Before the first tick the thumb is drawn straight on the selection.
    const auto T = thumbPlaced ? thumb : segmentBounds (selected).toFloat();
    const juce::Rectangle<float> pill (T.getX() + 2.0f, T.getY() + 2.0f, juce::jmax (T.getWidth() - 4.0f, 0.0f),
                                       juce::jmax (T.getHeight() - 4.0f, 0.0f));
    g.setColour (Theme::accent);
    g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x33), 0.0f, pill.getY(),
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f, pill.getCentreY(),
                                             false));
    g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);

    // One scale serves every label, so the tightest fit shrinks them all. A 60 px label in a 50 px
    // segment gives (50-5)/60 = 0.75, so 8.25 pt; the size never drops below 8 pt.
    auto font = Theme::legendFont (11.0f);
    float scale = 1.0f;
    for (int i = 0; i < labels.size(); ++i)
    {
        const float lw = font.getStringWidthFloat (labels[i]);
        const float cw = (float) segmentBounds (i).getWidth();
        if (lw > cw - 5.0f && lw > 0.0f)
            scale = juce::jmin (scale, (cw - 5.0f) / lw);
    }
    g.setFont (Theme::legendFont (juce::jmax (8.0f, 11.0f * scale)));
    for (int i = 0; i < labels.size(); ++i)
    {
        g.setColour (i == selected ? Theme::background : Theme::textDim);
        g.drawText (labels[i], segmentBounds (i), juce::Justification::centred, false);
    }
}

//==============================================================================
FilterPanel::FilterPanel (KelvoAudioProcessor& p, juce::AudioProcessorValueTreeState& state)
    : ModuleTile (2), processor (p),
      modes (state, ParamIds::fltMode, { "CLEAN", "DJ", "LADDER", "SVF", "MS-20", "SEM", "COMB" }, 3,
             "Filter character - see each mode's identity in the curve"),
      sweep (state, ParamIds::fltKnob, "Sweep", hue(), true, KnobSize::large,
             "Bipolar: left of centre sweeps a high cut down, right sweeps a low cut up - centre is THRU, "
             "wire-transparent"),
      reso (state, ParamIds::fltReso, "Reso", hue(), false, KnobSize::medium,
            "Emphasis at the cutoff - how much the filter peaks before it rolls off"),
      drive (state, ParamIds::fltDrive, "Drive", hue(), false, KnobSize::medium,
             "Saturates the filter itself (LADDER, DJ) - tone, not level; the output is gain-compensated")
{
    // A starting display with the cuts at 20 Hz and 20 kHz, unity gain and no comb, until the
    // first refresh replaces it. Its readout title is empty, because the low-pass side sits above
    // 19 kHz.
    auto& r = shown.response;
    r.lpCut = 20000.0f;
    r.hpCut = 20.0f;
    r.qLP = r.qHP = 0.707f;
    r.gain = 1.0f;
    r.lpOrder = r.hpOrder = 1.0f;
    r.engage = 1.0f;
    r.isComb = false;
    r.combFreq = 20000.0f;
    r.combQ = 2.0f;
    r.combAmount = 0.0f;
    r.combFeedback = 0.0f;
    shown.frequency = 20000.0f;
    shown.lowPassSide = true;

    attachPower (state, ParamIds::fltOn);
    attachTrim (state, ParamIds::fltTrim);
    for (auto* c : std::initializer_list<juce::Component*> { &plotView, &modes, &sweep, &reso, &drive })
        addAndMakeVisible (c);

    modeParameter = state.getParameter (ParamIds::fltMode);
    // The normalised value is converted to a mode index, or 0 without the parameter, before the
    // first layout so drive's visibility is settled.
    applyMode (modeParameter != nullptr ? juce::roundToInt (modeParameter->convertFrom0to1 (modeParameter->getValue())) : 0);
}

FilterPanel::~FilterPanel() = default;

void FilterPanel::applyMode (int mode)
{
    // Recorded so refresh re-runs the layout only when the mode actually changes. The layout reads
    // drive's visibility to decide whether reso gets half the row or all of it.
    appliedMode = mode;
    drive.setVisible (hasDrive (mode));
    ModuleTile::resized();
}

// 1234.5 gives "1.23 kHz" and 440.4 gives "440 Hz". 999.7 gives "1000 Hz", since the test comes
// before rounding.
juce::String FilterPanel::frequencyText (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 2) + " kHz";
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

// An empty title marks an effectively transparent filter: a comb amount under 0.02, a low pass
// above 19 kHz or a high pass below 22 Hz. paint then draws no readout at all.
juce::String FilterPanel::readoutTitle (const PanelFeeds::FilterDisplay& d)
{
    if (d.response.isComb)
        return d.response.combAmount < 0.02f ? juce::String() : juce::String ("COMB");
    if (d.lowPassSide)
        return d.frequency > 19000.0f ? juce::String() : juce::String ("LOW PASS");
    return d.frequency < 22.0f ? juce::String() : juce::String ("HIGH PASS");
}

float FilterPanel::yForDb (double dB) const noexcept
{
    // plotTopDb maps to the plot's top and plotBottomDb to its bottom. Levels outside that span
    // are clamped onto the edge.
    const double v = juce::jlimit (0.0, 1.0, (plotTopDb - dB) / (plotTopDb - plotBottomDb));
    return (float) plot.getY() + (float) plot.getHeight() * (float) v;
}

void FilterPanel::layoutContent (juce::Rectangle<int> area)
{
    const int X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();
    // Plot height is 1.15 × width, capped at the larger of H/3 and 80, at least 80, and never more
    // than H. For W=300, H=600: c=345, d=200, so the plot is 200 tall. For W=50 it is 80.
    const int c = juce::roundToInt (1.15 * W);
    const int d = H / 3 > 80 ? H / 3 : 80;
    const int p = c < 80 ? 80 : juce::jmin (c, d);
    const int P = juce::jmax (0, juce::jmin (H, p));
    plot = { X, Y, W, P };

    int y = Y + P, left = H - P;
    // Hands out rows top-down from what is left, so a short tile gets zero-height rows instead of
    // overlapping ones.
    auto take = [&] (int want)
    {
        const int got = juce::jlimit (0, juce::jmax (left, 0), want);
        const int at = y;
        y += got;
        left -= got;
        return std::pair<int, int> { at, got };
    };
    take (6);
    const auto selectorRow = take (38);
    modes.setBounds (X, selectorRow.first, juce::jmax (W, 0), selectorRow.second);
    take (8);
    int F = left;
    const int top = y;

    // Knob row height: 76 while F ≤ 303, F/4 for 304..399, then 100, never more than F. F=360
    // gives 90.
    const int K = juce::jmax (0, juce::jmin (F, F > 303 ? (F < 400 ? F / 4 : 100) : 76));
    if (W > 0 && K > 0)
    {
        const int ky = Y + H - K + 2;
        // Sizes under 5 px collapse to zero.
        auto fit = [] (int v) { return v < 5 ? 0 : v; };
        if (drive.isVisible())
        {
            reso.setBounds (X + 2, ky, fit (juce::jmax (W / 2, 4) - 4), fit (K - 4));
            drive.setBounds (X + 2 + W / 2, ky, fit (W - W / 2 - 4), fit (K - 4));
        }
        else
            reso.setBounds (X + 2, ky, fit (W - 4), fit (K - 4));
    }
    // The readout sits just above the knob row, up to 30 px tall. The sweep area then loses 30 px
    // even when the readout got less.
    F -= K;
    const int readoutHeight = juce::jlimit (0, juce::jmax (F, 0), 30);
    readout = { X, top + F - readoutHeight, juce::jmax (W, 0), readoutHeight };
    F -= 30;
    F = juce::jmax (F, 0);

    // Sweep knob width is half of F from 202 upward, otherwise 100, never wider than the tile. Its
    // height is width + 30, capped at F, centred in the area. F=300 gives 150 × 180, offset 60
    // from the top.
    const int o = juce::jmin (F >= 202 ? F / 2 : 100, juce::jmax (W, 0));
    const int r = juce::jmin (o + 30, F);
    sweep.setBounds (X + (W - o) / 2, top + (F - r) / 2, o, r);

    // An empty plot gives the view empty bounds, not a zero-sized rectangle at an offset.
    plotView.setBounds (plot.getWidth() >= 1 && plot.getHeight() >= 1 ? plot : juce::Rectangle<int>());
    // Curve and over layer depend on the plot's size; the spectrum outline is redrawn only once a
    // spectrum exists.
    rebuildCurve();
    plotView.overChanged();
    if (spectrumValid)
        rebuildSpectrumOutline();
}

void FilterPanel::rebuildCurve()
{
    // The version is bumped even when the plot is empty, so the over layer's key still changes.
    ++curveVersion;
    curve.clear();
    if (plot.getWidth() < 1 || plot.getHeight() < 1)
        return;
    // A comb gets up to one point per pixel, capped at maxCombPoints but never fewer than
    // curvePoints, so its close notches show.
    const int n = shown.response.isComb ? juce::jmax (curvePoints, juce::jmin (plot.getWidth(), maxCombPoints))
                                        : curvePoints;
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / (n - 1);
        // Log spacing from 20 Hz to 20 kHz: t=0.5 gives about 632 Hz at the horizontal middle.
        const double f = 20.0 * std::pow (1000.0, t);
        const juce::Point<float> pt ((float) plot.getX() + (float) plot.getWidth() * (float) t,
                                     yForDb (FilterDsp::magnitudeDb (shown.response, f)));
        if (i == 0)
            curve.startNewSubPath (pt);
        else
            curve.lineTo (pt);
    }
}

void FilterPanel::refresh()
{
    // Pills first, then mode and layout, then knob tints, then the curve, and last the spectrum.
    modes.tick();
    const int mode = modeParameter != nullptr ? juce::roundToInt (modeParameter->convertFrom0to1 (modeParameter->getValue())) : 0;
    if (mode != appliedMode)
        applyMode (mode);
    retint ({ &sweep, &reso, &drive }, {});

    const auto now = PanelFeeds::filterDisplay (processor);
    if (! sameDisplay (now, shown))
    {
        // The response stays inside the plot; the readout repaints only when its text changes.
        const bool newText = readoutTitle (now) != readoutTitle (shown) || frequencyText (now.frequency) != frequencyText (shown.frequency);
        shown = now;
        rebuildCurve();
        plotView.overChanged();  // the layer over the spectrum is drawn again whole
        if (newText)
            repaint (readout);
    }
    runAnalyser();
}

void FilterPanel::runAnalyser()
{
    if (plot.getWidth() < 1 || plot.getHeight() < 1)
        return;
    const auto fresh = PanelFeeds::feedAnalyser (processor, 2, analyser, scopeLeft.data(), scopeRight.data());
    if (fresh.count == 0)
        return;
    // Silence over a spectrum that has decayed all the way: the analysis would change nothing.
    if (spectrumValid && analyser.wouldStayPut (0))
        return;
    // The latest ScopeSpectrum::size samples ending where the fresh data ends, averaged to mono
    // for the single analyser slot 0.
    PanelFeeds::readScopeEndingAt (processor, 2, fresh.end, scopeLeft.data(), scopeRight.data(), ScopeSpectrum::size);
    for (int k = 0; k < ScopeSpectrum::size; ++k)
        scopeMix[(size_t) k] = 0.5f * (scopeLeft[(size_t) k] + scopeRight[(size_t) k]);
    const float moved = analyser.analyse (0, scopeMix.data());
    // A settled or silent spectrum looks the same as last time: no outline and no repaint for it.
    if (moved < ScopeSpectrum::visibleChangeDb && spectrumValid)
        return;
    // The first analysed frame marks the spectrum valid even when it barely moved.
    spectrumValid = true;
    rebuildSpectrumOutline();  // the plot repaints where the outline moved
}

void FilterPanel::rebuildSpectrumOutline()
{
    // Same 20 Hz to 20 kHz span as the curve, at the processor's sample rate. No second channel is
    // passed, so there is one outline.
    analyser.outlineHeights (0, plot.toFloat(), 20.0, 20000.0, analyserPoints, PanelFeeds::sampleRate (processor),
                             spectrumY.data());
    plotView.setSpectrum (spectrumY.data(), nullptr, analyserPoints);
}

void FilterPanel::paint (juce::Graphics& g)
{
    ModuleTile::paint (g);  // the plot is an opaque child of its own
    const auto hue = this->hue();
    if (readout.isEmpty() || ! g.clipRegionIntersects (readout))
        return;
    const auto title = readoutTitle (shown);
    if (title.isEmpty())
        return;
    // The title takes up to 15 px and the frequency the rest: a 30 px readout splits 15 and 15.
    const int firstHeight = juce::jmin (readout.getHeight(), 15);
    g.setFont (Theme::legendFont (12.5f));
    g.setColour (ColorMap::readableOnPanel (hue));  // the darker module colours need lifting to read
    g.drawText (title, readout.withHeight (firstHeight), juce::Justification::centred, true);
    g.setFont (Theme::plainFont (11.0f));
    g.setColour (Theme::text);
    g.drawText (frequencyText (shown.frequency), readout.withTrimmedTop (firstHeight), juce::Justification::centredTop,
                true);
}

juce::Colour FilterPanel::spectrumFillColour() const
{
    return Theme::textDim.withAlpha ((juce::uint8) 0x29);
}

juce::Colour FilterPanel::spectrumLineColour() const
{
    // A default juce::Colour, which is fully transparent.
    return {};
}

std::uint64_t FilterPanel::plotUnderKey() const
{
    return PlotView::tileUnderKey (*this);
}

void FilterPanel::paintPlotUnder (juce::Graphics& g)
{
    ModuleTile::paint (g);
    PlotView::paintFace (g, plot);
}

std::uint64_t FilterPanel::plotOverKey() const
{
    // Anything drawn in paintPlotOver must depend only on these values, or the cached layer goes
    // stale.
    return CachedLayer::keyOf ({ Theme::generation, Theme::rampStyle, (std::int64_t) hue().getARGB(),
                                 (std::int64_t) curveVersion });
}

void FilterPanel::paintPlotOver (juce::Graphics& g)
{
    const auto area = plot.toFloat();
    const auto hue = this->hue();
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (plot);
        g.setColour (Theme::grid);
        // Grid lines on the curve's log scale: 1000 Hz falls at log(50)/log(1000), about 0.566 of
        // the width.
        for (double f : { 100.0, 1000.0, 10000.0 })
            g.fillRect (juce::roundToInt (area.getX() + area.getWidth() * (float) (std::log (f / 20.0) / std::log (1000.0))),
                        plot.getY(), 1, plot.getHeight());
        g.setColour (Theme::gridBright);
        g.fillRect (plot.getX(), juce::roundToInt (area.getY() + area.getHeight() / 6.0f), plot.getWidth(), 1);

        if (! curve.isEmpty())
        {
            // The curve is closed down to the plot's bottom corners for the translucent fill.
            juce::Path fill (curve);
            fill.lineTo (area.getRight(), area.getBottom());
            fill.lineTo (area.getX(), area.getBottom());
            fill.closeSubPath();
            g.setColour (hue.withAlpha ((juce::uint8) 0x29));
            g.fillPath (fill);
            // Lifted where the module colour is too dark to see on the plot.
            g.setColour (ColorMap::readableOn (hue, PlotView::face(), ColorMap::minimumGraphicContrast));
            g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved));
        }
    }
    // The border is drawn after the clip is restored.
    g.setColour (Theme::panelEdge);
    g.drawRoundedRectangle (area.reduced (0.5f).withSize (juce::jmax (0.0f, area.getWidth() - 1.0f),
                                                          juce::jmax (0.0f, area.getHeight() - 1.0f)),
                            4.0f, 1.0f);
}
