/*
 * Builds and lays out the bus utility strip. The constructor creates the power button bound to the
 * on parameter, two pill selectors, four knobs and five switches from the spec tables; each knob
 * and switch takes its parameter ID as its component ID. layoutFor is a pure function from size to
 * rectangles. resized applies it and caches the legend and correlation areas, which tick and paint
 * use for partial repaints. tick, called from outside, refreshes the selectors and knob colour,
 * repaints the legend when the on state flips, and repaints the meter when the output correlation
 * moves by 0.002 or more.
 */
#include "editor/bars/UtilityBar.h"

#include "editor/style/PanelFinish.h"
#include "editor/style/Theme.h"
#include "processor/PluginProcessor.h"
#include "processor/params/ParamIds.h"

#include <cmath>

namespace
{
// Compared against Theme::rampStyle in tick and paint.
constexpr int vintage = 3, mono = 2;
// Dim and lit legend colours used only under the vintage style.
constexpr juce::uint32 vintageDim = 0xff9aa2aa, vintageInk = 0xffeef1f3;

struct KnobSpec
{
    const char* id;
    const char* label;
    bool bipolar;
    const char* tooltip;
};
// Entry i drives knobs[i] and Layout::knobs[i], so this order is the on-screen column order.
const KnobSpec knobSpecs[4] = {
    { ParamIds::utilGain, "Gain", true, "Trim on the whole bus, in dB - bipolar, 0 dB is the midpoint" },
    { ParamIds::utilBalance, "Bal", true, "Left/right balance across the whole bus - bipolar, centred is even" },
    { ParamIds::utilWidth, "Width", true, "Stereo width, in % - 0% is mono, 100% is unchanged, above widens further" },
    { ParamIds::utilBassFreq, "Bass", false, "Corner frequency for Bass Mono, in Hz - everything below folds to mono" },
};

struct SwitchSpec
{
    const char* id;
    const char* label;
    const char* tooltip;
};
// Entry i drives switches[i] and Layout::switches[i].
const SwitchSpec switchSpecs[5] = {
    { ParamIds::utilBassMono, "Bass mono",
      "Sums everything below the Bass knob's frequency to mono - keeps the low end solid in a club or on vinyl" },
    { ParamIds::utilDcBlock, "DC block",
      "Removes any DC offset in the signal - a housekeeping filter, inaudible when nothing is wrong" },
    { ParamIds::utilInvertL, "Invert L", "Flips the left channel's polarity - for fixing an out-of-phase source" },
    { ParamIds::utilInvertR, "Invert R", "Flips the right channel's polarity - for fixing an out-of-phase source" },
    { ParamIds::utilMute, "Mute", "Silences the whole plug-in's output, click-free" },
};

// The four sections sum to contentWidth: 96 + 216 + 168 + 300 = 780.
constexpr int sectionWidths[4] = { 96, 216, 168, 300 };
constexpr int contentWidth = 780;
} // namespace

UtilityBar::UtilityBar (KelvoAudioProcessor& p)
    : processor (p),
      positionSelector (p.apvts, ParamIds::utilPrePost, { "PRE", "POST" },
                        "Where the utility section sits: before the whole chain, or after it"),
      channelSelector (p.apvts, ParamIds::utilChannel, { "ST", "M", "SD", "L", "R", "SW" },
                       "Channel routing: stereo, mono (mid), side only, left, right, swap")
{
    powerButton.setTooltip ("Utility section on/off");
    powerButton.setTitle ("Utility on/off");
    powerButton.setComponentID ("utilPower");
    // A click shows at once rather than on the next tick (the attachment also runs this when
    // the parameter moves from elsewhere).
    powerButton.onClick = [this] { refreshLegend(); };
    addAndMakeVisible (powerButton);
    // Without the parameter there is no attachment, and utilityOn reports off.
    onParameter = p.apvts.getParameter (ParamIds::utilOn);
    if (onParameter != nullptr)
        powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.apvts, ParamIds::utilOn,
                                                                                                powerButton);

    positionSelector.setComponentID ("utilPrePost");
    channelSelector.setComponentID ("utilChannel");
    addAndMakeVisible (positionSelector);
    addAndMakeVisible (channelSelector);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& s = knobSpecs[i];
        knobs[i] = std::make_unique<Knob> (p.apvts, s.id, s.label, Theme::accent, s.bipolar, KnobSize::small, s.tooltip);
        knobs[i]->setComponentID (s.id);
        addAndMakeVisible (*knobs[i]);
    }
    for (size_t i = 0; i < switches.size(); ++i)
    {
        const auto& s = switchSpecs[i];
        switches[i] = std::make_unique<LitSwitch> (p.apvts, s.id, s.label, s.tooltip);
        switches[i]->setComponentID (s.id);
        addAndMakeVisible (*switches[i]);
    }
}

UtilityBar::~UtilityBar() = default;

bool UtilityBar::utilityOn() const
{
    // The normalised value is mapped back to the parameter's own range before being compared with
    // 0.5.
    return onParameter != nullptr && onParameter->convertFrom0to1 (onParameter->getValue()) > 0.5f;
}

void UtilityBar::tick()
{
    positionSelector.tick();
    channelSelector.tick();

    // Reapplied on every tick, so a change of Theme::accent reaches the knobs by the next call.
    for (auto& k : knobs)
        k->setKnobColour (Theme::accent);

    refreshLegend();

    float c = processor.outputMeter().correlation();
    // A NaN or infinite reading shows as 0. The 0.002 threshold keeps tiny jitter from repainting
    // the meter.
    if (! std::isfinite (c))
        c = 0.0f;
    if (std::abs (c - shownCorrelation) >= 0.002f)
    {
        shownCorrelation = c;
        repaint (correlationArea);
    }
}

void UtilityBar::refreshLegend()
{
    // shownOn starts at -1, so the first call always repaints.
    const int on = utilityOn() ? 1 : 0;
    if (on == shownOn)
        return;
    shownOn = on;
    // Clipped to the bar, since a narrow layout can place the legend partly outside it.
    repaint (legendArea.getIntersection (getLocalBounds()));
}

UtilityBar::Layout UtilityBar::layoutFor (int W, int H) noexcept
{
    Layout l;
    const int iw = juce::jmax (W - 24, 0);
    // Leaves 12 px margins. The three gaps are 6 px until the inner width reaches 798 (780 + 3 ×
    // 6); beyond that, each gap is a third of the spare width, capped at 20. W = 900 gives iw 876,
    // gap 20, cw 840 and left 30.
    const int g = W - 24 >= 798 ? juce::jmin ((iw - contentWidth) / 3, 20) : 6;
    l.gap = g;
    const int cw = juce::jmin (contentWidth + 3 * g, iw);
    const int left = 12 + (iw - cw) / 2;

    // Sections from left to right, each cut to what remains of the content width.
    int sectionX[4], sectionW[4];
    int x = left, remaining = cw;
    // Sections are cut from the right. W = 600 gives cw 576, so sections 0–2 keep 96, 216 and 168
    // with 6 px gaps and section 3 is left with only 78.
    for (int s = 0; s < 4; ++s)
    {
        sectionX[s] = x;
        sectionW[s] = juce::jmin (sectionWidths[s], remaining);
        x += sectionW[s];
        remaining -= sectionW[s];
        const int gap = juce::jmin (g, remaining);
        x += gap;
        remaining -= gap;
    }

    // Contents keep their full width and are centred on a cropped section, spilling equally on
    // both sides. In the W = 600 case, the switches start 111 px left of section 3.
    const int x1 = left - (96 - sectionW[0]) / 2;
    // Centres the 46 px stack of legend (22), a 4 px gap and position selector (20).
    const int yTop = (H - 46) / 2;
    l.legend = { x1, yTop, 66, 22 };
    l.power = { x1 + 69, yTop, 24, 22 };
    l.position = { x1, yTop + 26, 96, 20 };

    int colX = sectionX[1], colRemaining = sectionW[1];
    for (size_t k = 0; k < 4; ++k)
    {
        const int column = juce::jmin (54, colRemaining);
        // Each knob column is 54 px with a 2 px inset. Any column under 5 px produces a zero-width
        // knob.
        const int counted = column < 5 ? 4 : column;
        l.knobs[k] = { colX + 2, 2, juce::jmax (counted - 4, 0), H - 4 };
        colX += column;
        colRemaining -= column;
    }

    const int x3 = sectionX[2] - (168 - sectionW[2]) / 2;
    // The channel selector (20) and correlation meter (14) stack 6 px apart, centred as a 40 px
    // block.
    l.channel = { x3, (H - 40) / 2, 168, 20 };
    l.correlation = { x3, (H - 40) / 2 + 26, 168, 14 };

    const int x4 = sectionX[3] - (300 - sectionW[3]) / 2, y4 = (H - 48) / 2;
    // Two columns of two switches, then mute alone in a third column, 12 px lower so it sits
    // centred on the 48 px stack.
    l.switches[0] = { x4, y4, 100, 24 };
    l.switches[1] = { x4, y4 + 24, 100, 24 };
    l.switches[2] = { x4 + 100, y4, 100, 24 };
    l.switches[3] = { x4 + 100, y4 + 24, 100, 24 };
    l.switches[4] = { x4 + 200, y4 + 12, 100, 24 };
    return l;
}

void UtilityBar::resized()
{
    const auto l = layoutFor (getWidth(), getHeight());
    // Cached for tick's partial repaints and for paint.
    legendArea = l.legend;
    correlationArea = l.correlation;
    powerButton.setBounds (l.power);
    positionSelector.setBounds (l.position);
    channelSelector.setBounds (l.channel);
    for (size_t k = 0; k < knobs.size(); ++k)
        knobs[k]->setBounds (l.knobs[k]);
    for (size_t s = 0; s < switches.size(); ++s)
        switches[s]->setBounds (l.switches[s]);
}

juce::Rectangle<float> UtilityBar::correlationFill (juce::Rectangle<float> bar, float c) noexcept
{
    // c is clamped to -1..1 and NaN reads as 0. On a bar at x 0 with width 100, c = -0.5 gives x
    // 25 and width 25; c = 1 gives x 50 and width 50; c = 0 gives zero width.
    if (! std::isfinite (c))
        c = 0.0f;
    const float cx = bar.getX() + bar.getWidth() / 2.0f;
    const float end = cx + bar.getWidth() / 2.0f * juce::jlimit (-1.0f, 1.0f, c);
    return { juce::jmin (cx, end), bar.getY(), std::abs (end - cx), bar.getHeight() };
}

void UtilityBar::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The vintage style draws legends as silkscreen instead of plain text.
    const bool isVintage = Theme::rampStyle == vintage;

    g.fillAll (Theme::background.brighter (0.03f));
    g.setColour (Theme::panelEdge);
    g.fillRect (0, H - 1, W, 1);

    // Legend, bright while the section is on.
    const bool on = utilityOn();
    const auto legendFont = Theme::legendFont (10.0f);
    if (isVintage)
        PanelFinish::silkscreen (g, "UTILITY", legendArea.toFloat(), juce::Justification::centredLeft, legendFont,
                                 juce::Colour (on ? vintageInk : vintageDim), PanelFinish::trackingFor (10.0f));
    else
    {
        g.setFont (legendFont);
        g.setColour (on ? Theme::text.brighter (0.55f) : Theme::textDim);
        g.drawText ("UTILITY", legendArea, juce::Justification::centredLeft, true);
    }

    // Correlation meter.
    const auto r = correlationArea;
    // The meter is skipped while its area is empty, as it is before the first resized.
    if (r.getWidth() < 1 || r.getHeight() < 1)
        return;
    // "COR" takes up to 24 px on the left, and the bar gets the rest.
    const int legendW = juce::jmin (r.getWidth(), 24);
    const juce::Rectangle<int> corLegend (r.getX(), r.getY(), legendW, r.getHeight());
    const auto corFont = Theme::legendFont (9.0f);
    if (isVintage)
        PanelFinish::silkscreen (g, "COR", corLegend.toFloat(), juce::Justification::centredLeft, corFont,
                                 juce::Colour (vintageDim), PanelFinish::trackingFor (9.0f));
    else
    {
        g.setFont (corFont);
        g.setColour (Theme::textDim);
        g.drawText ("COR", corLegend, juce::Justification::centredLeft, true);
    }

    const juce::Rectangle<float> bar ((float) (r.getX() + legendW), (float) r.getY(), (float) (r.getWidth() - legendW),
                                      (float) r.getHeight());
    g.setColour (isVintage ? juce::Colour (0xff1d1f22) : Theme::background.darker (0.05f));
    g.fillRoundedRectangle (bar, 2.0f);

    const float c = shownCorrelation;
    // Negative correlation is always red. Positive correlation is green under the mono ramp style
    // and the accent colour otherwise.
    const auto fillColour = c < 0.0f ? Theme::red : (Theme::rampStyle == mono ? Theme::green : Theme::accent);
    g.setColour (fillColour.withAlpha ((juce::uint8) 0xbf));
    g.fillRect (correlationFill (bar, c));

    // A 1 px line marks zero correlation at the bar's centre.
    const float cx = bar.getX() + bar.getWidth() / 2.0f;
    g.setColour (Theme::gridBright);
    g.fillRect (cx - 0.5f, bar.getY(), 1.0f, bar.getHeight());

    g.setColour (Theme::panelEdge);
    g.drawRoundedRectangle (bar.getX() + 0.5f, bar.getY() + 0.5f, juce::jmax (bar.getWidth() - 1.0f, 0.0f),
                            juce::jmax (bar.getHeight() - 1.0f, 0.0f), 2.0f, 1.0f);
}
