/*
 * Draws an eight-band EQ: one response curve, or two when audible bands sit on mid/side or
 * left/right lanes, over a live spectrum, with a node for each band and the knobs and lane
 * selector of one selected band. The constructor creates knobs and selectors only for parameters
 * that exist and keeps an EffectiveParam per band value. Each refresh() reads the effective values
 * once. updateCurve designs the filters and writes dB targets, smoothDisplay eases the drawn curve
 * toward them, and runAnalyser updates the spectrum. Painting is split into cached under and over
 * layers on plotView. A mouse press opens host gestures, a drag sets values, and the release or
 * endDrag closes them.
 */
#include "editor/panels/EqPanel.h"

#include "editor/style/ColorMap.h"
#include "editor/style/Theme.h"
#include "processor/PluginProcessor.h"
#include "processor/params/ParamIds.h"

#include <cmath>
#include <complex>
#include <limits>

namespace
{
// Maps the plot's log axis: log (f / 10) / ln2000 gives 0 at 10 Hz and 1 at 20 kHz, so 1 kHz lands
// at ln 100 / ln2000 ≈ 0.606 of the width.
constexpr double ln2000 = 7.6009024595420822;  // ln (20000 / 10)

// Indexed by band. Band 0 is the low cut, band 1 the low shelf, bands 2 to 5 the bells, band 6 the
// high shelf and band 7 the high cut, the same order that isBellBand and the band == 0 / 7 tests
// assume.
const char* const shortNames[EqPanel::numBands] = { "LC", "LS", "1", "2", "3", "4", "HS", "HC" };
const char* const roles[EqPanel::numBands] = { "LOW CUT", "LOW SHELF", "BELL", "BELL", "BELL", "BELL", "HIGH SHELF",
                                               "HIGH CUT" };
// Indexed by a band's channel value 0 to 4, in the lane selector's order ST, M, S, L, R. Stereo
// bands get no suffix, and paintNodes clamps the channel before indexing.
const char* const laneSuffix[5] = { "", " M", " S", " L", " R" };
// Fixed colour anchors per band. Knob and label colours come from these rather than the band's
// current frequency, so they do not shift while a node is dragged. Nodes use the live frequency.
constexpr float defaultFreq[EqPanel::numBands] = { 20.0f, 90.0f, 250.0f, 1000.0f, 3500.0f, 8000.0f, 12000.0f, 20000.0f };

struct GroupSpec
{
    const char* label;
    bool bipolar;
    const char* tooltip;
};
// Row g describes knob group g. `bipolar` marks the groups centred on 0 dB.
const GroupSpec groups[EqPanel::numKnobGroups] = {
    { "Freq", false, "This band's centre or corner frequency - drag its node on the curve, or grab the knob directly" },
    { "Gain", true, "Boost or cut at this band's frequency, in dB - 0 dB is transparent (double-click parks it)" },
    { "Q", false, "How narrow the bell is - higher Q is a tighter, more surgical band" },
    { "Slope", false, "How steeply this cut rolls off, in dB/octave" },
    { "Thr", false, "Level this band has to see before its dynamic range engages" },
    { "Range", true, "How far this bell moves once triggered - down compresses it, up expands it, 0 dB is off (a static "
                     "EQ band)" },
};

// May return null, either for an unknown group or where the band's id table leaves that field
// null. The constructor creates no knob for that slot.
const char* idFor (int group, int band)
{
    const auto& ids = ParamIds::eqBand[band];
    switch (group)
    {
        case EqPanel::freqKnob: return ids.freq;
        case EqPanel::gainKnob: return ids.gain;
        case EqPanel::qKnob: return ids.q;
        case EqPanel::slopeKnob: return ids.slope;
        case EqPanel::thrKnob: return ids.dynThr;
        case EqPanel::rangeKnob: return ids.dynRange;
        default: return nullptr;
    }
}

// Same test the audio path uses to skip a redesign.
bool nearlyEqual (float a, float b) noexcept
{
    // Non-finite values compare exactly, so an infinity matches only the same infinity.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float d = std::abs (a - b);
    // The tolerance is one float epsilon of the larger magnitude, for example about 0.00012 at
    // 1000 Hz. The smallest-normal floor lets values at or near zero compare equal.
    return d <= std::numeric_limits<float>::min() || d <= juce::jmax (std::abs (a), std::abs (b)) * 1.1920929e-7f;
}

// Bells are bands 2 to 5. The dynamic-gain arrays are indexed by b - 2.
bool isBellBand (int b) { return b >= 2 && b <= 5; }
} // namespace

//==============================================================================
EqPanel::EqPanel (KelvoAudioProcessor& p, juce::AudioProcessorValueTreeState& state)
    : ModuleTile (1), processor (p), apvts (state)
{
    bandLabel.setJustificationType (juce::Justification::centred);
    // Clicks fall through the label to the panel, so the plot's mouse handling is unaffected.
    bandLabel.setInterceptsMouseClicks (false, false);

    attachPower (apvts, ParamIds::eqOn);
    attachTrim (apvts, ParamIds::eqTrim);
    addAndMakeVisible (plotView);

    // Knobs are added as hidden children. Only selectBand shows a band's set, and any knobs[g][b]
    // slot can stay null, so every user checks.
    for (int b = 0; b < numBands; ++b)
    {
        const auto colour = bandColour (defaultFreq[b]);
        for (int g = 0; g < numKnobGroups; ++g)
            if (const char* id = idFor (g, b); id != nullptr && apvts.getParameter (id) != nullptr)
            {
                knobs[(size_t) g][(size_t) b] = std::make_unique<Knob> (apvts, id, groups[g].label, colour,
                                                                        groups[g].bipolar, KnobSize::medium,
                                                                        groups[g].tooltip);
                addChildComponent (*knobs[(size_t) g][(size_t) b]);
            }
        // A band without a channel parameter gets no selector. Its lanes slot stays null.
        if (apvts.getParameter (ParamIds::eqBand[b].chan) != nullptr)
        {
            lanes[(size_t) b] = std::make_unique<PillSelector> (apvts, ParamIds::eqBand[b].chan,
                                                                juce::StringArray { "ST", "M", "S", "L", "R" },
                                                                "Band channel - stereo / mid / side / left / right");
            addChildComponent (*lanes[(size_t) b]);
        }

        const auto& ids = ParamIds::eqBand[b];
        // A null id gives an empty EffectiveParam, which reads as the caller's fallback.
        auto ref = [this] (const char* id) { return id != nullptr ? EffectiveParam (apvts, id) : EffectiveParam(); };
        // Aggregate-initialised in declaration order (freq, gain, q, slope, chan, dynThr,
        // dynRange). readBand reads the fields by name.
        refs[(size_t) b] = { ref (ids.freq), ref (ids.gain), ref (ids.q), ref (ids.slope), ref (ids.chan),
                             ref (ids.dynThr), ref (ids.dynRange) };
    }

    addAndMakeVisible (bandLabel);
    // Starts on the first bell and makes its knobs and selector the only visible ones.
    selectBand (2);
}

EqPanel::~EqPanel()
{
    // Closes any gesture still open from a drag, so the host never keeps a begin without its end.
    endDrag();
}

Knob* EqPanel::knob (int group, int band) const noexcept
{
    // Also returns null for an in-range slot whose parameter does not exist.
    if (group < 0 || group >= numKnobGroups || band < 0 || band >= numBands)
        return nullptr;
    return knobs[(size_t) group][(size_t) band].get();
}

PillSelector* EqPanel::laneSelector (int band) const noexcept
{
    return band >= 0 && band < numBands ? lanes[(size_t) band].get() : nullptr;
}

//==============================================================================
juce::Colour EqPanel::bandColour (float f)
{
    // Places f on the 10 Hz to 20 kHz log axis, clamped to 0 to 1, so 20 Hz gives ln 2 / ln2000 ≈
    // 0.091. The 1e-6 floor keeps the log finite for zero or negative input. Theme::rampStyle
    // picks one of four ramps, and any unlisted style uses the default ramp.
    const float p = juce::jlimit (0.0f, 1.0f, (float) (std::log (juce::jmax (f, 1.0e-6f) / 10.0f) / ln2000));
    switch (Theme::rampStyle)
    {
        case 3: return juce::Colour::fromHSV (0.03f + 0.08f * p, 0.75f - 0.4f * p, 0.35f + 0.6f * p, 1.0f);
        case 2:
        {
            const auto v = (juce::uint8) juce::roundToInt (255.0f * (0.25f + 0.75f * p));
            return juce::Colour (v, v, v);
        }
        case 1: return juce::Colour::fromHSV (0.83f - 0.33f * p, 0.9f, 1.0f, 1.0f);
        default: return juce::Colour::fromHSV (0.02f + 0.76f * p, 0.85f, 1.0f, 1.0f);
    }
}

bool EqPanel::isAudible (int band, const EqDsp::BandParams& p)
{
    // A cut counts as heard only once it moves off its fully open end. The half-hertz margins keep
    // the parked values that double-click writes, 20 Hz and 20 kHz, inaudible.
    if (band == 0)
        return p.freq > 20.5f;
    if (band == 7)
        return p.freq < 19999.5f;
    // A bell with zero static gain is still heard when its dynamic range reaches audibleDb. Cut
    // bands never reach this point.
    if (isBellBand (band) && std::abs (p.dynRange) >= audibleDb)
        return true;
    return std::abs (p.gain) >= audibleDb;
}

int EqPanel::splitModeFor (const std::array<EqDsp::BandParams, numBands>& bands)
{
    // Only audible bands decide the split, and mid/side wins over left/right. For example, an
    // audible S band plus an audible L band gives midSide. Lanes on silent bands change nothing.
    bool ms = false, lr = false;
    for (int b = 0; b < numBands; ++b)
    {
        if (! isAudible (b, bands[(size_t) b]))
            continue;
        const int lane = bands[(size_t) b].chan;
        ms = ms || lane == 1 || lane == 2;
        lr = lr || lane == 3 || lane == 4;
    }
    return ms ? midSide : (lr ? leftRight : oneCurve);
}

double EqPanel::curveFrequency (int i) noexcept
{
    // Log-spaced: i = 0 gives 10 Hz and the last point gives 20 kHz. The middle index gives about
    // 10 * sqrt (2000) ≈ 447 Hz.
    return 10.0 * std::pow (2000.0, (double) i / (curvePoints - 1));
}

double EqPanel::responseDb (const std::array<EqDsp::BandFilter, numBands>& filters,
                            const std::array<bool, numBands>& included, const std::array<int, numBands>& laneOf,
                            int splitMode, int which, double f)
{
    // Evaluates each biquad on the unit circle at designRate and multiplies the magnitudes of the
    // sections of every band that feeds curve `which`.
    const double w = juce::MathConstants<double>::twoPi * f / designRate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    double product = 1.0;
    for (int b = 0; b < numBands; ++b)
    {
        if (! included[(size_t) b])
            continue;
        const int lane = laneOf[(size_t) b];
        // With one curve, every included band feeds curve 0. In mid/side, curve 0 takes all but
        // side-only bands and curve 1 all but mid-only bands. Stereo, L and R bands therefore
        // shape both curves, and left/right works the same way.
        bool into = which == 0;
        if (splitMode == midSide)
            into = which == 0 ? lane != 2 : lane != 1;
        else if (splitMode == leftRight)
            into = which == 0 ? lane != 4 : lane != 3;
        if (! into)
            continue;
        const auto& filter = filters[(size_t) b];
        // The count is clamped to 1..maxSections, so a filter reporting zero sections still
        // evaluates its first section.
        for (int s = 0; s < juce::jlimit (1, EqDsp::maxSections, filter.numSections); ++s)
        {
            const auto& c = filter.sections[(size_t) s];
            const double num = std::abs (c.b0d + c.b1d * z1 + c.b2d * z2);
            const double den = std::abs (1.0 + c.a1d * z1 + c.a2d * z2);
            // The 1e-30 floor keeps an evaluation at a pole from dividing by zero.
            product *= num / juce::jmax (den, 1.0e-30);
        }
    }
    // A non-positive or non-finite product reads as the floor. Otherwise a product of 0.5, for
    // example, gives about -6.02 dB, clamped below at curveFloorDb.
    if (! (product > 0.0) || ! std::isfinite (product))
        return curveFloorDb;
    return juce::jmax ((double) curveFloorDb, 20.0 * std::log10 (product));
}

//==============================================================================
EqDsp::BandParams EqPanel::readBand (int b, bool effective) const
{
    // Starts from a default BandParams, so a missing parameter keeps EqDsp's default. `effective`
    // picks the macro-inclusive value the audio hears over the stored one. Slope and channel are
    // truncated to int.
    const auto& r = refs[(size_t) b];
    auto value = [effective] (const EffectiveParam& param, float fallback)
    { return effective ? param.effective (fallback) : param.stored (fallback); };
    EqDsp::BandParams p;
    p.freq = value (r.freq, p.freq);
    p.gain = value (r.gain, p.gain);
    p.q = value (r.q, p.q);
    p.slope = (int) value (r.slope, (float) p.slope);
    p.chan = (int) value (r.chan, (float) p.chan);
    p.dynThr = value (r.dynThr, p.dynThr);
    p.dynRange = value (r.dynRange, p.dynRange);
    return p;
}

// Stored values, without macro offsets.
std::array<EqDsp::BandParams, EqPanel::numBands> EqPanel::readParams() const
{
    std::array<EqDsp::BandParams, numBands> out;
    for (int b = 0; b < numBands; ++b)
        out[(size_t) b] = readBand (b, false);
    return out;
}

// The values the audio uses now. The curve, the nodes and hit-testing all read these, so what is
// drawn matches what is heard.
std::array<EqDsp::BandParams, EqPanel::numBands> EqPanel::readEffectiveParams() const
{
    std::array<EqDsp::BandParams, numBands> out;
    for (int b = 0; b < numBands; ++b)
        out[(size_t) b] = readBand (b, true);
    return out;
}

float EqPanel::xForFrequency (float f) const noexcept
{
    // Clamped to 10 Hz to 20 kHz first. On a plot 600 px wide at x = 0, 1 kHz lands at about
    // 363.5.
    return (float) plot.getX()
           + (float) plot.getWidth() * (float) (std::log (juce::jlimit (10.0f, 20000.0f, f) / 10.0f) / ln2000);
}

float EqPanel::yForDb (float dB) const noexcept
{
    // 0 dB sits at the vertical centre and +plotRangeDb at the top edge. Values beyond
    // ±plotRangeDb stick to the edges.
    return (float) plot.getY()
           + (float) plot.getHeight() * (0.5f - juce::jlimit (-plotRangeDb, plotRangeDb, dB) / (2.0f * plotRangeDb));
}

juce::Point<float> EqPanel::nodePosition (int band, const EqDsp::BandParams& p) const
{
    // Inset 6.6 px so a node stays inside the plot. The jmin/jmax keep the limits ordered when the
    // plot is narrower than 13.2 px.
    const float lo = (float) plot.getX() + 6.6f, hi = (float) plot.getRight() - 6.6f;
    const float x = juce::jlimit (juce::jmin (lo, hi), juce::jmax (lo, hi), xForFrequency (p.freq));
    // Cut bands have no gain, so their nodes ride the 0 dB line.
    const bool hasGain = band >= 1 && band <= 6;
    return { x, yForDb (hasGain ? p.gain : 0.0f) };
}

int EqPanel::bandNearest (juce::Point<float> p) const
{
    // The nodes are where they are drawn: at the values the audio uses.
    const auto bands = readEffectiveParams();
    // The strict < gives a tie to the lower band. A miss beyond grabRadius returns -1.
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    for (int b = 0; b < numBands; ++b)
    {
        const float d = nodePosition (b, bands[(size_t) b]).getDistanceFrom (p);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = b;
        }
    }
    return bestDistance <= grabRadius ? best : -1;
}

//==============================================================================
juce::String EqPanel::tooltipAt (juce::Point<int> p) const
{
    if (! plot.contains (p))
        return {};
    return "EQ curve - drag a node to move its band's frequency and gain, double-click to park it (flat, or a cut "
           "fully open), wheel over it for Q or slope; a click picks the band whose knobs are shown";
}

void EqPanel::selectBand (int band)
{
    // Any index outside 0 to 6, negatives included, selects band 7.
    selected = band >= 0 && band <= 6 ? band : 7;
    for (int b = 0; b < numBands; ++b)
    {
        const bool show = b == selected;
        for (int g = 0; g < numKnobGroups; ++g)
            if (auto* k = knobs[(size_t) g][(size_t) b].get())
                k->setVisible (show);
        if (auto* lane = lanes[(size_t) b].get())
            lane->setVisible (show);
    }
    bandLabel.setText (juce::String (shortNames[selected]) + "  " + roles[selected], juce::dontSendNotification);
    bandLabelColour = ColorMap::readableOnPanel (bandColour (defaultFreq[selected]));
    bandLabel.setColour (juce::Label::textColourId, bandLabelColour);
    repaint();
}

void EqPanel::layoutContent (juce::Rectangle<int> area)
{
    const int X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();
    constexpr int maxKnobs = 5, rows = (maxKnobs + 1) / 2;
    // Reserves room for three knob rows of 76 px plus the 56 px label strip below the plot. For
    // example, H = 600 and W = 300 give P = max (120, 600 - 228 - 56) = 316, capped at 2W and H.
    // Narrow tiles (W < 60) fix the plot at 120 px, or H if smaller.
    const int P = juce::jmin (H, W < 60 ? 120 : juce::jmin (2 * W, juce::jmax (120, H - 76 * rows - 56)));
    plot = { X, Y, W, juce::jmax (P, 0) };

    int y = Y + P, left = H - P;
    // Hands out rows from what is left below the plot and never goes negative, so on a short tile
    // the later rows and the knob area get zero height.
    auto take = [&] (int want)
    {
        const int got = juce::jlimit (0, juce::jmax (left, 0), want);
        const int at = y;
        y += got;
        left -= got;
        return std::pair<int, int> { at, got };
    };
    // The gaps and rows taken here, 8 + 22 + 4 + 18 + 4, add up to the 56 px reserved above.
    take (8);
    const auto labelRow = take (22);
    bandLabel.setBounds (X, labelRow.first, W, labelRow.second);
    take (4);
    const auto laneRow = take (18);
    // All selectors share one row, and only the selected band's selector is visible.
    for (auto& lane : lanes)
        if (lane != nullptr)
            lane->setBounds (X, laneRow.first, W, laneRow.second);
    take (4);
    knobArea = { X, y, W, juce::jmax (left, 0) };

    const int KY = knobArea.getY(), KH = knobArea.getHeight();
    // Each band's knobs are laid out on their own in two columns, because each band has only the
    // knob groups whose parameters exist.
    for (int b = 0; b < numBands; ++b)
    {
        std::array<Knob*, numKnobGroups> present {};
        int n = 0;
        for (int g = 0; g < numKnobGroups; ++g)
            if (auto* k = knobs[(size_t) g][(size_t) b].get())
                present[(size_t) n++] = k;
        if (n == 0 || W <= 0 || KH <= 0)
            continue;
        // r rows, each capped at 100 px, with spare height S spread over r + 1 gaps. For example,
        // 5 knobs in KH = 330 give R = 100 and S = 30, so the rows start at offsets 7, 115 and
        // 222.
        const int r = (n + 1) / 2;
        const int R = juce::jmin (100, KH / r);
        const int S = juce::jmax (0, KH - r * R);
        for (int i = 0; i < n; ++i)
        {
            const int col = i % 2, row = i / 2;
            // Integer halves of W: with W = 301, column 0 gets 150 px and column 1 gets 151 px.
            const int colLeft = (col * W) / 2, colWidth = (W * (col + 1)) / 2 - colLeft;
            const int x = X + 2 + colLeft;
            const int w = colWidth < 5 ? 0 : colWidth - 4;
            const int ky = KY + 2 + R * row + (row + 1) * S / (r + 1);
            present[(size_t) i]->setBounds (x, ky, w, juce::jmax (R, 4) - 4);
        }
    }

    bandLabel.setFont (Theme::legendFont (0.62f * (float) juce::jmax (labelRow.second, 1)));
    // An empty plot gives plotView an empty rectangle.
    plotView.setBounds (plot.getWidth() >= 1 && plot.getHeight() >= 1 ? plot : juce::Rectangle<int>());
    // The stored dB values are redrawn in the new geometry without redesigning the filters. The
    // spectrum outlines are rebuilt likewise.
    if (curveValid)
        rebuildPathFromShown();
    plotView.overChanged();
    if (spectrumValid)
        rebuildSpectrumOutlines();
}

void EqPanel::rebuildPathFromShown()
{
    // A new version changes plotOverKey, so the cached over-layer is drawn again with the new
    // paths.
    ++curveVersion;
    for (auto& c : curve)
        c.clear();
    if (plot.getWidth() < 1 || plot.getHeight() < 1)
        return;
    for (int which = 0; which < 2; ++which)
    {
        // The second curve is drawn only in a split mode, and only once its shown values have been
        // seeded.
        if (which == 1 && (split == oneCurve || ! shownReady[1]))
            break;
        auto& path = curve[(size_t) which];
        const auto& values = shown[(size_t) which];
        path.startNewSubPath ((float) plot.getX(), yForDb (values[0]));
        for (int i = 1; i < curvePoints; ++i)
            path.lineTo ((float) plot.getX() + (float) plot.getWidth() * (float) i / (curvePoints - 1), yForDb (values[(size_t) i]));
    }
}

//==============================================================================
void EqPanel::refresh()
{
    retint ({}, {});
    const auto& colours = defaultBandColours();
    for (int b = 0; b < numBands; ++b)
    {
        const auto c = colours[(size_t) b];
        // Knob colours are reset each tick from the cached default colours, which change only with
        // Theme::generation.
        for (int g = 0; g < numKnobGroups; ++g)
            if (auto* k = knobs[(size_t) g][(size_t) b].get())
                k->setKnobColour (c);
        if (auto* lane = lanes[(size_t) b].get())
            lane->tick();
    }
    const auto labelColour = ColorMap::readableOnPanel (colours[(size_t) selected]);
    if (bandLabelColour != labelColour)  // the colour last set: reading it back is a named lookup
    {
        bandLabelColour = labelColour;
        bandLabel.setColour (juce::Label::textColourId, labelColour);
    }

    // One reading of the values in force serves the curve and the nodes.
    const auto bands = readEffectiveParams();
    // The order matters: updateCurve writes the targets that smoothDisplay eases toward, and
    // runAnalyser reads the split that updateCurve may have changed.
    updateCurve (bands);
    smoothDisplay();
    runAnalyser();

    // A node can move without the curve changing (a band that is not heard): its own rectangle.
    std::uint64_t nodesKey = 0;
    const auto nodes = nodeArea (bands, nodesKey);
    if (nodesKey != shownNodesKey)
    {
        // Repaints the union of the old and new node areas, so the old drawing is cleared and the
        // new one drawn in one pass.
        repaint (nodes.getUnion (shownNodeArea));
        shownNodesKey = nodesKey;
        shownNodeArea = nodes;
    }
}

juce::Rectangle<int> EqPanel::nodeArea (const std::array<EqDsp::BandParams, numBands>& bands, std::uint64_t& key) const
{
    juce::Rectangle<float> area;
    // The key mixes selection, plot geometry and theme generation with, per band, the position
    // quantised to 1/8 px, audibility, lane and colour. Any change in what paintNodes draws
    // changes it.
    key = CachedLayer::keyOf ({ selected, plot.getX(), plot.getY(), plot.getWidth(), plot.getHeight(), Theme::generation });
    for (int b = 0; b < numBands; ++b)
    {
        const auto& p = bands[(size_t) b];
        const auto pos = nodePosition (b, p);
        const bool audible = isAudible (b, p);
        key = CachedLayer::keyOf ({ (std::int64_t) key, juce::roundToInt (pos.x * 8.0f), juce::roundToInt (pos.y * 8.0f),
                                    audible ? 1 : 0, p.chan, (std::int64_t) bandColour (p.freq).getARGB() });
        const float r = b == selected ? 7.0f : 5.0f;
        // Covers the node circle plus the selection ring. A label box is added above the node for
        // the selected or audible bands, the ones that get a name.
        area = area.getUnion (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (pos).expanded (4.0f));
        if (b == selected || audible)
            area = area.getUnion ({ pos.x - 17.0f, pos.y - r - 16.0f, 34.0f, 13.0f });
    }
    // Clipped to the panel, since nodes near the plot edge reach onto the tile.
    return area.getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

const std::array<juce::Colour, EqPanel::numBands>& EqPanel::defaultBandColours()
{
    // Recomputed only when the theme generation changes, not on every tick.
    if (defaultColoursGeneration != Theme::generation)
    {
        defaultColoursGeneration = Theme::generation;
        for (int b = 0; b < numBands; ++b)
            defaultColours[(size_t) b] = bandColour (defaultFreq[b]);
    }
    return defaultColours;
}

void EqPanel::updateCurve (const std::array<EqDsp::BandParams, numBands>& bands)
{
    std::array<float, EqDsp::numBells> dynamic {};
    for (int i = 0; i < EqDsp::numBells; ++i)
    {
        const float g = PanelFeeds::eqDynamicGainDb (processor, i);
        // A non-finite reading counts as no dynamic movement.
        dynamic[(size_t) i] = std::isfinite (g) ? g : 0.0f;
    }
    const int newSplit = splitModeFor (bands);

    // A redesign is skipped when the split is unchanged, every band's slope, lane, frequency, gain
    // and Q match the last design, and each bell's dynamic gain has moved less than audibleDb.
    if (curveValid && newSplit == split)
    {
        bool same = true;
        for (int b = 0; b < numBands && same; ++b)
        {
            const auto &n = bands[(size_t) b], &o = cached[(size_t) b];
            same = n.slope == o.slope && n.chan == o.chan && nearlyEqual (n.freq, o.freq) && nearlyEqual (n.gain, o.gain)
                   && nearlyEqual (n.q, o.q);
        }
        for (int i = 0; i < EqDsp::numBells && same; ++i)
            same = std::abs (dynamic[(size_t) i] - cachedDynamic[(size_t) i]) < audibleDb;
        if (same)
            return;
    }
    cached = bands;
    cachedDynamic = dynamic;
    // On a split change the second curve is marked unseeded, so it appears at its target instead
    // of easing in from stale values.
    if (newSplit != split)
    {
        split = newSplit;
        shownReady[1] = false;
    }
    curveValid = true;

    std::array<EqDsp::BandFilter, numBands> filters;
    std::array<bool, numBands> included {};
    std::array<int, numBands> laneOf {};
    for (int b = 0; b < numBands; ++b)
    {
        auto p = bands[(size_t) b];
        const float dyn = isBellBand (b) ? dynamic[(size_t) (b - 2)] : 0.0f;
        // A bell is drawn with its live dynamic gain added, clamped to ±36 dB. For example, +4 dB
        // static with -6 dB dynamic is designed as -2 dB.
        if (isBellBand (b))
            p.gain = juce::jlimit (-36.0f, 36.0f, p.gain + dyn);
        filters[(size_t) b] = EqDsp::makeBand (b, p, designRate);
        // A bell with no audible settings is still included while its dynamic gain moves it by
        // audibleDb or more.
        included[(size_t) b] = isAudible (b, bands[(size_t) b]) || (isBellBand (b) && std::abs (dyn) >= audibleDb);
        laneOf[(size_t) b] = bands[(size_t) b].chan;
    }
    for (int i = 0; i < curvePoints; ++i)
    {
        const double f = curveFrequency (i);
        // target[1] is filled only in split modes, and smoothDisplay reads it only then.
        target[0][(size_t) i] = (float) responseDb (filters, included, laneOf, split, 0, f);
        if (split != oneCurve)
            target[1][(size_t) i] = (float) responseDb (filters, included, laneOf, split, 1, f);
    }
}

void EqPanel::smoothDisplay()
{
    if (! curveValid)
        return;
    const bool two = split != oneCurve;
    // The first valid curve is copied straight to the display, with no easing from empty values.
    if (! shownReady[0])
    {
        shown[0] = target[0];
        shownReady[0] = true;
        if (two)
        {
            shown[1] = target[1];
            shownReady[1] = true;
        }
    }
    else
    {
        if (two && ! shownReady[1])
        {
            shown[1] = target[1];
            shownReady[1] = true;
        }
        // e is the largest gap over every point of the drawn curves, so the whole display settles
        // or moves together.
        float e = 0.0f;
        for (int which = 0; which < (two ? 2 : 1); ++which)
            for (int i = 0; i < curvePoints; ++i)
                e = juce::jmax (e, std::abs (shown[(size_t) which][(size_t) i] - target[(size_t) which][(size_t) i]));
        // A settled display skips the path rebuild and the over-layer redraw.
        if (e < settledDb)
            return;
        for (int which = 0; which < (two ? 2 : 1); ++which)
            for (int i = 0; i < curvePoints; ++i)
            {
                auto& s = shown[(size_t) which][(size_t) i];
                const float t = target[(size_t) which][(size_t) i];
                // Below snapDb the curves jump to their targets. Otherwise each point moves a
                // fixed fraction, so a 10 dB gap becomes 10 * (1 - smoothing) on the next tick.
                s = e < snapDb ? t : s + smoothing * (t - s);
            }
    }
    rebuildPathFromShown();
    // The curves stay inside the plot; the nodes are looked after by the tick. The layer over the
    // spectrum is drawn again whole, and the window gets the whole plot: a part bounded by where
    // the curve moved missed the odd pixel where the curve's fill meets a node's edge.
    plotView.overChanged();
}

void EqPanel::runAnalyser()
{
    if (plot.getWidth() < 1 || plot.getHeight() < 1)
        return;
    const auto fresh = PanelFeeds::feedAnalyser (processor, 1, analyser, scopeLeft.data(), scopeRight.data());
    // No new audio since the last tick means no analysis this tick.
    if (fresh.count == 0)
        return;

    const bool nowSplit = split != oneCurve;
    const int count = nowSplit ? 2 : 1;
    // Silence over a spectrum that has decayed all the way: the analysis would change nothing.
    if (spectrumValid && nowSplit == spectrumSplit && analyser.wouldStayPut (0) && (count == 1 || analyser.wouldStayPut (1)))
        return;
    // Reads ScopeSpectrum::size samples per channel ending where the fresh block ended.
    PanelFeeds::readScopeEndingAt (processor, 1, fresh.end, scopeLeft.data(), scopeRight.data(), ScopeSpectrum::size);

    float moved = 0.0f;
    for (int which = 0; which < count; ++which)
    {
        for (int k = 0; k < ScopeSpectrum::size; ++k)
        {
            const float l = scopeLeft[(size_t) k], r = scopeRight[(size_t) k];
            // Curve 0 analyses (L + R) / 2 unless split left/right. Mid/side's second pass uses (L
            // - R) / 2, and left/right takes each raw channel.
            float x = 0.5f * (l + r);
            if (split == midSide && which == 1)
                x = 0.5f * (l - r);
            else if (split == leftRight)
                x = which == 0 ? l : r;
            scopeMix[(size_t) k] = x;
        }
        // Keeps the largest change either analysis reports. It decides below whether the outlines
        // are rebuilt.
        moved = juce::jmax (moved, analyser.analyse (which, scopeMix.data()));
    }

    // A settled or silent spectrum looks the same as last time: no outline and no repaint for it.
    if (moved < ScopeSpectrum::visibleChangeDb && spectrumValid && nowSplit == spectrumSplit)
        return;
    spectrumValid = true;
    spectrumSplit = nowSplit;
    rebuildSpectrumOutlines();  // the plot repaints where an outline moved
}

void EqPanel::rebuildSpectrumOutlines()
{
    // Outline heights span 10 Hz to 20 kHz in analyserPoints steps across the plot. The second
    // outline is computed only when the spectrum was analysed split.
    const double rate = PanelFeeds::sampleRate (processor);
    for (int which = 0; which < (spectrumSplit ? 2 : 1); ++which)
        analyser.outlineHeights (which, plot.toFloat(), 10.0, 20000.0, analyserPoints, rate,
                                 spectrumY[(size_t) which].data());
    // Spectrum A filled, spectrum B as a line over it.
    plotView.setSpectrum (spectrumY[0].data(), spectrumSplit ? spectrumY[1].data() : nullptr, analyserPoints);
}

//==============================================================================
void EqPanel::paint (juce::Graphics& g)
{
    ModuleTile::paint (g);
    if (plot.getWidth() < 1 || plot.getHeight() < 1)
        return;
    // The plot is an opaque child; a node near its edge (a selected band's ring, a name over a
    // node at the top) reaches out over the tile.
    if (! plot.contains (g.getClipBounds()))
        paintNodes (g);
}

juce::Colour EqPanel::spectrumFillColour() const
{
    // The spectrum fill and its line share Theme::textDim and differ only in alpha.
    return Theme::textDim.withAlpha ((juce::uint8) 0x29);
}

juce::Colour EqPanel::spectrumLineColour() const
{
    return Theme::textDim.withAlpha ((juce::uint8) 0x61);
}

std::uint64_t EqPanel::plotUnderKey() const
{
    return PlotView::tileUnderKey (*this);
}

// The under-layer is the tile background with the plot face on top.
void EqPanel::paintPlotUnder (juce::Graphics& g)
{
    ModuleTile::paint (g);
    PlotView::paintFace (g, plot);
}

std::uint64_t EqPanel::plotOverKey() const
{
    // Recomputes the node key from fresh effective values, so a moved node invalidates the cached
    // layer even when the curve did not change.
    std::uint64_t nodesKey = 0;
    nodeArea (readEffectiveParams(), nodesKey);
    return CachedLayer::keyOf ({ Theme::generation, Theme::rampStyle, (std::int64_t) hue().getARGB(), split,
                                 (std::int64_t) curveVersion, (std::int64_t) nodesKey });
}

void EqPanel::paintPlotOver (juce::Graphics& g)
{
    {
        // The clip that paintPlotLayer narrows to the plot is restored before nodes and the border
        // are drawn.
        juce::Graphics::ScopedSaveState save (g);
        paintPlotLayer (g);
    }
    paintNodes (g);
    const auto area = plot.toFloat();
    // A 1 px border half a pixel inside the plot edge, drawn last so it sits over curves and
    // nodes.
    g.setColour (Theme::panelEdge);
    g.drawRoundedRectangle (area.reduced (0.5f).withSize (juce::jmax (0.0f, area.getWidth() - 1.0f),
                                                          juce::jmax (0.0f, area.getHeight() - 1.0f)),
                            4.0f, 1.0f);
}

void EqPanel::paintNodes (juce::Graphics& g)
{
    const auto bands = readEffectiveParams();
    for (int b = 0; b < numBands; ++b)
    {
        const auto& p = bands[(size_t) b];
        const auto pos = nodePosition (b, p);
        const auto c = bandColour (p.freq);
        const bool isSelected = b == selected, audible = isAudible (b, p);
        const float r = isSelected ? 7.0f : 5.0f;
        const auto circle = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (pos);
        const auto nameArea = juce::Rectangle<float> (pos.x - 16.0f, pos.y - r - 15.0f, 32.0f, 11.0f);
        // Skips bands whose circle, ring margin and name box all miss the clip.
        if (! g.clipRegionIntersects (circle.expanded (4.0f).getUnion (nameArea).getSmallestIntegerContainer()))
            continue;
        // A heard band is filled. A silent band is only outlined.
        if (audible)
        {
            g.setColour (c.withAlpha ((juce::uint8) 0xe6));
            g.fillEllipse (circle);
        }
        else
        {
            g.setColour (c.withAlpha ((juce::uint8) 0x73));
            g.drawEllipse (circle, 1.4f);
        }
        if (isSelected)
        {
            g.setColour (Theme::text.brighter (0.55f).withAlpha ((juce::uint8) 0xbf));
            g.drawEllipse (circle.expanded (3.0f), 1.0f);
        }
        if (isSelected || audible)
        {
            g.setFont (Theme::legendFont (9.0f));
            g.setColour (audible ? Theme::text : Theme::text.brighter (0.55f));
            // The channel is clamped before indexing laneSuffix.
            const int lane = juce::jlimit (0, 4, p.chan);
            g.drawText (juce::String (shortNames[b]) + laneSuffix[lane], nameArea, juce::Justification::centred, true);
        }
    }
}

void EqPanel::paintPlotLayer (juce::Graphics& g)
{
    const auto area = plot.toFloat();
    g.reduceClipRegion (plot);
    g.setColour (Theme::grid);
    for (float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
        g.fillRect (juce::roundToInt (xForFrequency (f)), plot.getY(), 1, plot.getHeight());
    // Horizontal lines at ±2/7 and ±4/7 of plotRangeDb, by yForDb's mapping, with the brighter 0
    // dB line at the centre.
    for (float k : { 11.0f / 14.0f, 9.0f / 14.0f, 5.0f / 14.0f, 3.0f / 14.0f })
        g.fillRect (plot.getX(), juce::roundToInt ((float) plot.getY() + (float) plot.getHeight() * k), plot.getWidth(), 1);
    g.setColour (Theme::gridBright);
    const float mid = (float) plot.getY() + (float) plot.getHeight() * 0.5f;
    g.fillRect (plot.getX(), juce::roundToInt (mid), plot.getWidth(), 1);

    const auto hue = this->hue();
    // Lifted where the module colour is too dark to see on the plot.
    const auto stroke = ColorMap::readableOn (hue, PlotView::face(), ColorMap::minimumGraphicContrast);
    if (! curve[0].isEmpty())
    {
        juce::Path fill (curve[0]);
        // The fill closes on the 0 dB line, so boosts fill downward to it and cuts fill upward.
        fill.lineTo (area.getRight(), mid);
        fill.lineTo (area.getX(), mid);
        fill.closeSubPath();
        g.setColour (hue.withAlpha ((juce::uint8) 0x24));
        g.fillPath (fill);
        g.setColour (stroke);
        g.strokePath (curve[0], juce::PathStrokeType (1.8f, juce::PathStrokeType::curved));
    }
    if (split != oneCurve && ! curve[1].isEmpty())
    {
        juce::Path dashed;
        const float dashes[] = { 5.0f, 4.0f };
        // The second curve is dashed, 5 px on and 4 px off.
        juce::PathStrokeType (1.5f, juce::PathStrokeType::curved).createDashedStroke (dashed, curve[1], dashes, 2);
        g.setColour (stroke.withAlpha ((juce::uint8) 0xd9));
        g.fillPath (dashed);
        paintLegend (g);
    }
}

void EqPanel::paintLegend (juce::Graphics& g)
{
    // U is the plot width less 7 px margins each side. Cells of up to 46 px are placed leftward
    // from the right margin.
    const float U = juce::jmax ((float) plot.getWidth() - 14.0f, 0.0f);
    const float h = juce::jmin (12.0f, juce::jmax ((float) plot.getHeight() - 14.0f, 0.0f));
    if (U <= 0.0f || h <= 0.0f)
        return;
    const float top = (float) plot.getY() + 7.0f, rowMid = top + 0.5f * h;
    const auto hue = this->hue();
    g.setFont (Theme::legendFont (9.5f));

    const float c = juce::jmin (U, 46.0f);
    const float right = (float) plot.getX() + 7.0f + U;
    const float cellLeft = right - c;
    const float box = juce::jmin (c, 10.0f);
    // The letters lifted to read on the plot, the line samples as the curves are drawn.
    const auto letters = ColorMap::readableOn (hue, PlotView::face());
    g.setColour (letters.withAlpha ((juce::uint8) 0xd9));
    // The right cell names the dashed second curve (S or R), with its sample made of 5 px dashes
    // every 9 px that stop 8 px short of the letter.
    g.drawText (split == midSide ? "S" : "R", juce::Rectangle<float> (right - box, top, box, h),
                juce::Justification::centredLeft, false);
    const auto stroke = ColorMap::readableOn (hue, PlotView::face(), ColorMap::minimumGraphicContrast);
    g.setColour (stroke.withAlpha ((juce::uint8) 0xd9));
    for (float x = cellLeft; x < cellLeft + c - box - 8.0f; x += 9.0f)
        g.fillRect (juce::Rectangle<float> (x, rowMid - 0.75f, 5.0f, 1.5f));

    const float c2 = juce::jmin (U - c, 46.0f);
    // With no room left for a second cell, only the dashed curve's label is drawn.
    if (c2 <= 0.0f)
        return;
    const float left2 = cellLeft - c2;
    const float box2 = juce::jmin (c2, 10.0f);
    g.setColour (letters);
    // The left cell names the solid first curve (M or L), with a solid 1.8 px sample.
    g.drawText (split == midSide ? "M" : "L", juce::Rectangle<float> (cellLeft - box2, top, box2, h),
                juce::Justification::centredLeft, false);
    g.setColour (stroke);
    const float sampleEnd = left2 + c2 - box2 - 6.0f;
    if (sampleEnd > left2)
        g.fillRect (juce::Rectangle<float> (left2, rowMid - 0.9f, sampleEnd - left2, 1.8f));
}

//==============================================================================
void EqPanel::setAsGesture (juce::RangedAudioParameter* p, float value)
{
    if (p == nullptr)
        return;
    // Converts real units to the normalised range and wraps the change in one gesture, so the host
    // records it as a single step.
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 (value));
    p->endChangeGesture();
}

void EqPanel::endDrag()
{
    if (dragged < 0)
        return;
    // Closes exactly the gestures mouseDown opened: frequency always, gain only when the drag
    // moves gain.
    const auto& r = refs[(size_t) dragged];
    if (auto* f = r.freq.get())
        f->endChangeGesture();
    if (dragMovesGain)
        if (auto* gain = r.gain.get())
            gain->endChangeGesture();
    dragged = -1;
    dragMovesGain = false;
}

void EqPanel::mouseDown (const juce::MouseEvent& e)
{
    if (plot.getWidth() < 1 || plot.getHeight() < 1 || ! plot.contains (e.getPosition()))
        return;
    // Closes a drag whose release never arrived.
    endDrag();  // a drag whose release never arrived
    const int b = bandNearest (e.position);
    // A press on the plot away from every node selects the band whose frequency is horizontally
    // nearest, without starting a drag.
    if (b < 0)
    {
        const auto bands = readEffectiveParams();
        int nearest = 0;
        float best = std::numeric_limits<float>::max();
        for (int i = 0; i < numBands; ++i)
        {
            const float d = std::abs (xForFrequency (bands[(size_t) i].freq) - e.position.x);
            if (d < best)
            {
                best = d;
                nearest = i;
            }
        }
        selectBand (nearest);
        return;
    }
    selectBand (b);
    dragged = b;
    // Cut bands drag only frequency. Their nodes stay on the 0 dB line.
    dragMovesGain = b >= 1 && b <= 6;
    const auto& r = refs[(size_t) b];
    if (auto* f = r.freq.get())
        f->beginChangeGesture();
    if (dragMovesGain)
        if (auto* gain = r.gain.get())
            gain->beginChangeGesture();
}

void EqPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragged < 0)
        return;
    const auto& r = refs[(size_t) dragged];
    const float W = (float) plot.getWidth(), H = (float) plot.getHeight();
    // The inverse of xForFrequency: halfway across gives 10 * 2000^0.5 ≈ 447 Hz. An empty plot
    // writes 1 kHz.
    const float freq = W < 1.0f ? 1000.0f
                                : 10.0f * std::pow (2000.0f, juce::jlimit (0.0f, 1.0f, (e.position.x - (float) plot.getX()) / W));
    if (auto* f = r.freq.get())
        f->setValueNotifyingHost (f->convertTo0to1 (freq));
    if (dragMovesGain)
    {
        // The inverse of yForDb, limited to ±dragRangeDb. A press at the vertical centre writes 0
        // dB.
        const float gain = H < 1.0f ? 0.0f
                                    : juce::jlimit (-dragRangeDb, dragRangeDb,
                                                    (0.5f - (e.position.y - (float) plot.getY()) / H) * 2.0f * plotRangeDb);
        if (auto* g = r.gain.get())
            g->setValueNotifyingHost (g->convertTo0to1 (gain));
    }
}

void EqPanel::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void EqPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int b = bandNearest (e.position);
    if (b < 0)
        return;
    // The second press of a double-click started a drag; the double-click replaces it, so its
    // gestures close here and each reset below is a gesture of its own.
    endDrag();
    selectBand (b);
    const auto& r = refs[(size_t) b];
    // Each band is parked at its neutral value: gain 0 dB for bands 1 to 6, a cut fully open at 20
    // Hz or 20 kHz, and a bell's dynamic range at 0 dB as well.
    if (b >= 1 && b <= 6)
        setAsGesture (r.gain.get(), 0.0f);
    if (b == 0)
        setAsGesture (r.freq.get(), 20.0f);
    if (b == 7)
        setAsGesture (r.freq.get(), 20000.0f);
    if (isBellBand (b))
        setAsGesture (r.dynRange.get(), 0.0f);
}

void EqPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! plot.contains (e.getPosition()))
    {
        Component::mouseWheelMove (e, wheel);  // not ours: let the parent scroll
        return;
    }
    // Off any node, the wheel acts on the selected band. Shelves ignore it.
    int b = bandNearest (e.position);
    if (b < 0)
        b = selected;
    const auto& r = refs[(size_t) b];
    if (b == 0 || b == 7)
    {
        if (std::abs (wheel.deltaY) < 0.0001f || r.slope.get() == nullptr)
            return;
        // Slope steps by one per wheel event from its stored value, not the macro-shifted one,
        // clamped to 0 to 5.
        const float slope = juce::jlimit (0.0f, 5.0f, (float) (int) r.slope.stored (3.0f) + (wheel.deltaY > 0.0f ? 1.0f : -1.0f));
        setAsGesture (r.slope.get(), slope);
    }
    else if (isBellBand (b) && r.q.get() != nullptr)
    {
        // Q scales by 1 + 1.5 * deltaY from its stored value, so deltaY = 0.1 multiplies it by
        // 1.15. It is clamped to 0.1 to 18.
        const float q = juce::jlimit (0.1f, 18.0f, r.q.stored (1.0f) * (1.0f + 1.5f * wheel.deltaY));
        setAsGesture (r.q.get(), q);
    }
}
