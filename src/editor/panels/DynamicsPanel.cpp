/*
 * Builds the dynamics tile. The character selector decides which compressor knobs are shown, the
 * stage selector decides whether the third stage knob is the clipper's Soft or the limiter's Rel,
 * and in MULTI a band strip picks which band's Up/Down pair is visible. applyMode snapshots
 * character, stage, auto-release and band into a Shown value, and changes visibility, labels and
 * layout only when that snapshot differs from the last one. layoutContent reads that snapshot, so
 * applyMode must run first; the constructor calls it. refresh runs per editor tick: it updates the
 * selectors and mode, then feeds the published meters into the scope and strip, and stops
 * repainting once everything has been quiet for a while.
 */
#include "editor/panels/DynamicsPanel.h"
#include "processor/params/ParamIds.h"

#include <cmath>

namespace
{
constexpr auto tier = KnobSize::medium;

// applyMode swaps the plain and VOCAL wording of Thresh and Makeup using these.
const char* const threshTip = "Level that starts gain reduction";
const char* const threshVocalTip = "How hard the LA-2A's peak reduction works - its own law, no ratio to set";
const char* const makeupTip = "Output gain to give back what compression took away";
const char* const makeupVocalTip = "The LA-2A's own output GAIN knob";
const char* const upTip = "How hard this band lifts on the way up - OTT-style upward expansion";
const char* const downTip = "How hard this band pulls down on the way in - OTT-style downward compression";

// Index 0, 1 and 2 are low, mid and high, which is the band index passed to upKnob and downKnob.
const char* const upIds[3] = { ParamIds::dynMbUpLow, ParamIds::dynMbUpMid, ParamIds::dynMbUpHigh };
const char* const downIds[3] = { ParamIds::dynMbDnLow, ParamIds::dynMbDnMid, ParamIds::dynMbDnHigh };

// Takes up to `gap` pixels (or what is left) from the top of the remaining height.
void takeGap (int& top, int& remaining, int gap)
{
    // For example, a gap of 6 with 3 remaining takes 3, so remaining never goes negative.
    const int g = juce::jmin (gap, remaining);
    top += g;
    remaining -= g;
}
} // namespace

DynamicsPanel::DynamicsPanel (const DynamicsDsp& dynamics, juce::AudioProcessorValueTreeState& apvts)
    : ModuleTile (3), dsp (dynamics),
      character (apvts, ParamIds::dynMode, { "DRUM", "GLUE", "VOX", "MULTI" },
                 "Compressor character - dbx / SSL bus / LA-2A / OTT-style multiband"),
      stage (apvts, ParamIds::dynStage, { "LIMIT", "CLIP" }, "What catches the peaks. One of them is always in the path"),
      thresh (apvts, ParamIds::dynThreshold, "Thresh", hue(), false, tier,
              "Level that starts gain reduction - in VOCAL this is peak reduction on the LA-2A's own law"),
      ratio (apvts, ParamIds::dynRatio, "Ratio", hue(), false, tier,
             "How hard it compresses above threshold - 4:1 means 4 dB in becomes 1 dB out"),
      glueRatio (apvts, ParamIds::dynGlueRatio, "Ratio", hue(), false, tier,
                 "The SSL bus ratio - 2:1, 4:1 or 10:1, the same three positions the hardware has"),
      depth (apvts, ParamIds::dynDepth, "Depth", hue(), false, tier,
             "How hard MULTI's three bands work - the one knob OTT-style multiband is really about"),
      attack (apvts, ParamIds::dynAttack, "Attack", hue(), false, tier,
              "How fast gain reduction kicks in once threshold is crossed, in ms"),
      release (apvts, ParamIds::dynRelease, "Rel", hue(), false, tier,
               "How fast gain reduction lets go once level drops back under threshold, in ms"),
      knee (apvts, ParamIds::dynKnee, "Knee", hue(), false, tier,
            "How gradually compression ramps in around threshold - soft knee eases in, hard knee snaps"),
      makeup (apvts, ParamIds::dynMakeup, "Makeup", hue(), true, tier,
              "Output gain to give back what compression took away - in VOCAL this is the LA-2A's own GAIN knob"),
      mix (apvts, ParamIds::dynMix, "Mix", hue(), false, tier,
           "Parallel blend of compressed and dry - less than 100% is New York-style parallel compression"),
      input (apvts, ParamIds::dynStageInput, "Input", hue(), false, tier,
             "Drive into the limiter or clipper stage, in dB - the lever that decides how hard it works"),
      ceiling (apvts, ParamIds::dynCeiling, "Ceil", hue(), false, tier,
               "The output ceiling in dBFS - nothing leaves this module above it"),
      soft (apvts, ParamIds::dynClipSoft, "Soft", hue(), false, tier,
            "How rounded the clipper's knee is - 0 is a hard digital clip, higher softens it into saturation"),
      limRelease (apvts, ParamIds::dynLimRelease, "Rel", hue(), false, tier,
                  "How fast the limiter's gain reduction recovers after a peak, in ms"),
      xLo (apvts, ParamIds::dynMbLowHz, "X-Lo", hue(), false, tier, "MULTI's low/mid crossover frequency, in Hz"),
      xHi (apvts, ParamIds::dynMbHighHz, "X-Hi", hue(), false, tier, "MULTI's mid/high crossover frequency, in Hz"),
      autoGain (apvts, ParamIds::dynAutoGain, "Auto gain", "Compensates output level automatically as threshold and ratio change"),
      autoRel (apvts, ParamIds::dynAutoRelease, "Auto rel",
               "The SSL bus compressor's own program-dependent release - off hands release to the knob"),
      modeValue (apvts, ParamIds::dynMode), stageValue (apvts, ParamIds::dynStage), autoReleaseValue (apvts, ParamIds::dynAutoRelease),
      onValue (apvts, ParamIds::dynOn)
{
    attachPower (apvts, ParamIds::dynOn);
    attachTrim (apvts, ParamIds::dynTrim);

    for (size_t b = 0; b < 3; ++b)
    {
        up[b] = std::make_unique<Knob> (apvts, upIds[b], "Up", hue(), false, tier, upTip);
        down[b] = std::make_unique<Knob> (apvts, downIds[b], "Down", hue(), false, tier, downTip);
    }

    addAndMakeVisible (character);
    addAndMakeVisible (stage);
    for (auto* k : allKnobs())
        addAndMakeVisible (k);
    addAndMakeVisible (autoGain);
    addAndMakeVisible (autoRel);
    addAndMakeVisible (scope);
    // The strip starts hidden; applyMode shows it only in MULTI.
    addChildComponent (strip);

    // The strip has stored the band already; the panel reads it from there.
    strip.onBandSelected = [this] (int) { applyMode(); };

    // Brings visibility and labels in line with the stored parameters before the first layout.
    applyMode();
}

DynamicsPanel::~DynamicsPanel() = default;

std::array<Knob*, 21> DynamicsPanel::allKnobs()
{
    // 15 shared knobs plus an Up and a Down for each of the three bands.
    return { &thresh, &ratio, &glueRatio, &depth, &attack, &release, &knee, &makeup, &mix, &input, &ceiling,
             &soft, &limRelease, &xLo, &xHi, upKnob (0), downKnob (0), upKnob (1), downKnob (1), upKnob (2),
             downKnob (2) };
}

std::vector<Knob*> DynamicsPanel::compressorKnobsFor (int mode, bool autoRelease)
{
    // Each list is in grid reading order. Glue with auto release drops the Release knob. Any
    // character other than Drum, Glue and Multi gets only three knobs. Multi shows just the
    // selected band's Up/Down pair.
    switch (mode)
    {
        case DynamicsDsp::Drum:
            return { &thresh, &ratio, &attack, &release, &knee, &makeup, &mix };
        case DynamicsDsp::Glue:
            if (autoRelease)
                return { &thresh, &glueRatio, &attack, &makeup, &mix };
            return { &thresh, &glueRatio, &attack, &release, &makeup, &mix };
        case DynamicsDsp::Multi:
        {
            const int band = strip.getSelectedBand();
            return { &depth, &attack, &release, &xLo, &xHi, &makeup, upKnob (band), downKnob (band), &mix };
        }
        default:
            return { &thresh, &makeup, &mix };
    }
}

std::array<Knob*, 3> DynamicsPanel::stageKnobs()
{
    // A stage not yet read (negative) counts as 0; stage 1 shows the clipper's Soft and any other
    // value the limiter's Rel.
    const bool clipper = (shown.stage >= 0 ? shown.stage : 0) == 1;
    return { &input, &ceiling, clipper ? &soft : &limRelease };
}

Knob& DynamicsPanel::knob (const juce::String& parameterId)
{
    // Matches by parameter ID. An unknown ID asserts in debug builds and falls back to thresh.
    for (auto* k : allKnobs())
        if (k->getParameter() != nullptr && k->getParameter()->getParameterID() == parameterId)
            return *k;
    jassertfalse;
    return thresh;
}

int DynamicsPanel::scopeHeightFor (int h) noexcept
{
    // Examples: h = 300 gives 44, h = 420 gives 60, h = 560 gives 64; the result never exceeds h,
    // so h = 30 gives 30.
    return juce::jmin (h < 308 ? 44 : juce::jmin (h / 7, 64), juce::jmax (h, 0));
}

void DynamicsPanel::applyMode()
{
    Shown now;
    // Rounded to the nearest index, e.g. 1.6 reads as 2.
    now.character = juce::roundToInt (modeValue.effective ((float) DynamicsDsp::Glue));
    now.stage = juce::roundToInt (stageValue.effective (0.0f));
    now.autoRelease = autoReleaseValue.isOn (false);
    now.band = strip.getSelectedBand();

    // An unchanged snapshot returns here, so the per-tick call in refresh costs no relayout.
    if (now.character == shown.character && now.stage == shown.stage && now.autoRelease == shown.autoRelease
        && now.band == shown.band)
        return;
    shown = now;

    const auto compressor = compressorKnobsFor (shown.character, shown.autoRelease);
    const auto stageSet = stageKnobs();
    for (auto* k : allKnobs())
    {
        // A knob is visible only if the character list or the stage set names it; every other knob
        // is hidden.
        const bool visible = std::find (compressor.begin(), compressor.end(), k) != compressor.end()
                             || std::find (stageSet.begin(), stageSet.end(), k) != stageSet.end();
        k->setVisible (visible);
    }

    const bool glue = shown.character == DynamicsDsp::Glue;
    // Any character other than Drum, Glue and Multi counts as VOCAL and gets the LA-2A labels.
    const bool vocal = shown.character != DynamicsDsp::Drum && ! glue && shown.character != DynamicsDsp::Multi;
    autoRel.setVisible (glue);
    strip.setVisible (shown.character == DynamicsDsp::Multi);

    thresh.setLabel (vocal ? "Peak red" : "Thresh");
    thresh.setTooltip (vocal ? threshVocalTip : threshTip);
    makeup.setLabel (vocal ? "Gain" : "Makeup");
    makeup.setTooltip (vocal ? makeupVocalTip : makeupTip);

    // The visible set has changed, so the tile is laid out again.
    resized();
}

void DynamicsPanel::layoutContent (juce::Rectangle<int> area)
{
    const int X = area.getX(), W = area.getWidth();
    int top = area.getY(), rem = area.getHeight();
    const bool multi = shown.character == DynamicsDsp::Multi;
    const bool glue = shown.character == DynamicsDsp::Glue;

    // Scope, band strip (Multi only), character selector.
    const int S = scopeHeightFor (rem);
    scope.setBounds (X, top, W, S);
    top += S;
    rem -= S;
    takeGap (top, rem, 4);
    // Outside MULTI the strip's slot is skipped and the character selector moves up.
    if (multi)
    {
        const int h = juce::jmin (36, rem);
        strip.setBounds (X, top, W, h);
        top += h;
        rem -= h;
        takeGap (top, rem, 4);
    }
    {
        const int h = juce::jmin (22, rem);
        character.setBounds (X, top, W, h);
        top += h;
        rem -= h;
        takeGap (top, rem, 6);
    }
    const int T = top;
    int R = rem;

    // Switches at the bottom.
    {
        // Glue gets 44 px for both switches; other modes get 22 px, which leaves Auto rel a
        // zero-height row.
        const int s = juce::jmin (glue ? 44 : 22, R);
        const int switchTop = T + R - s;
        const int first = juce::jmin (22, s);
        autoGain.setBounds (X, switchTop, W, first);
        autoRel.setBounds (X, switchTop + first, W, s - first);
        R -= s;
        R -= juce::jmin (4, R);
    }

    // The stage's knob row and its selector above it.
    {
        // The stage row takes up to 76 px at the bottom of what remains. Columns split at c × W /
        // 3, so W = 100 gives edges at 0, 33, 66 and 100.
        const int K = juce::jmin (76, R);
        const int rowTop = T + R - K;
        // With no width or height left, the stage knobs keep their previous bounds.
        if (W > 0 && R > 0)
        {
            Knob* row[3] = { &input, &ceiling, nullptr };
            for (int c = 0; c < 3; ++c)
            {
                const int left = X + c * W / 3, right = X + (c + 1) * W / 3;
                const juce::Rectangle<int> cell (left + 2, rowTop + 2, juce::jmax (right - left, 4) - 4,
                                                 juce::jmax (K, 4) - 4);
                if (row[c] != nullptr)
                    row[c]->setBounds (cell);
                else
                {
                    // The clipper's Soft and the limiter's Rel share the third column.
                    soft.setBounds (cell);
                    // Both get the same cell; applyMode shows only one of them.
                    limRelease.setBounds (cell);
                }
            }
        }
        R -= K;
        R -= juce::jmin (4, R);
        const int h = juce::jmin (22, R);
        // The stage selector sits directly above its knob row.
        stage.setBounds (X, T + R - h, W, h);
        R -= h;
        R -= juce::jmin (4, R);
    }

    // The character's knob grid in what is left.
    const int G = R;
    // This is the same list applyMode made visible, so the grid and the visibility agree.
    const auto knobs = compressorKnobsFor (shown.character, shown.autoRelease);
    const int n = (int) knobs.size();
    if (n > 0 && W > 0 && G > 0)
    {
        // Seven or more knobs use 3 columns, otherwise 2. Drum (7) and Multi (9) lay out 3 × 3,
        // Glue (6) lays out 2 × 3, and three knobs lay out 2 × 2.
        const int C = n > 6 ? 3 : 2;
        const int N = (n + C - 1) / C;
        // Rows are capped at 100 px, and the spare height is spread over N + 1 gaps. For example,
        // G = 400 with N = 3 gives h = 100 and L = 100, so the rows are pushed down by 25, 50 and
        // 75 px.
        const int h = juce::jmin (G / N, 100);
        const int L = juce::jmax (G - h * N, 0);
        for (int i = 0; i < n; ++i)
        {
            const int column = i % C, r = i / C;
            const int start = column * W / C, next = (column + 1) * W / C;
            knobs[(size_t) i]->setBounds (X + 2 + start, T + 2 + r * h + (r + 1) * L / (N + 1),
                                          juce::jmax (next - start, 4) - 4, juce::jmax (h, 4) - 4);
        }
    }

    // Hidden alternatives stand where the visible one is.
    if (shown.character == DynamicsDsp::Drum)
        glueRatio.setBounds (ratio.getBounds());
    else
        ratio.setBounds (glueRatio.getBounds());
    // The hidden bands' knobs take the selected band's cells, so every band pair stands in the
    // same place.
    if (multi)
    {
        // Clamped so that a stray band value still picks one of the three pairs.
        const int band = juce::jlimit (0, 2, shown.band);
        for (int b = 0; b < 3; ++b)
            if (b != band)
            {
                upKnob (b)->setBounds (upKnob (band)->getBounds());
                downKnob (b)->setBounds (downKnob (band)->getBounds());
            }
    }
}

void DynamicsPanel::refresh()
{
    character.tick();
    stage.tick();
    // Catches mode changes from the host, undo or macros; it does nothing when the snapshot is
    // unchanged.
    applyMode();

    retint ({ &thresh, &ratio, &glueRatio, &depth, &attack, &release, &knee, &makeup, &mix, &input, &ceiling, &soft,
              &limRelease, &xLo, &xHi },
            { &autoGain, &autoRel });
    for (int b = 0; b < 3; ++b)
        retint ({ upKnob (b), downKnob (b) }, {});

    const auto& meters = dsp.published();
    // A host that stops processing leaves the last block's meters standing: once no block has
    // come for a while, the module reads as silent, so the trace drains and then rests.
    const auto blocks = meters.blockCount();
    // A new block count means a fresh meter block. The stale counter stops one past the limit, so
    // it cannot keep growing while the host is idle.
    if (blocks != seenBlocks)
    {
        seenBlocks = blocks;
        ticksWithoutBlock = 0;
    }
    else if (ticksWithoutBlock <= staleTicksBeforeSilence)
        ++ticksWithoutBlock;
    const bool on = onValue.isOn (false) && ticksWithoutBlock <= staleTicksBeforeSilence;
    // The silent readings: zero reduction and the scope's floor level.
    float reduction = 0.0f, levelDb = PressScope::floorDb;
    if (on)
    {
        reduction = meters.grDb();
        const float peak = meters.outPeak();
        if (peak > 0.0f)
            levelDb = juce::jmax (20.0f * std::log10 (peak), PressScope::floorDb);
    }
    if (! std::isfinite (reduction))
        reduction = 0.0f;

    const auto c = hue();
    // The colour is pushed only when the hue has changed, so there is no repaint every tick just
    // for colour.
    if (scope.getColour() != c)
    {
        scope.setColour (c);
        scope.repaint();
    }
    if (strip.getColour() != c)
    {
        strip.setColour (c);
        strip.repaint();
    }

    scope.push (levelDb, reduction, on && meters.stageActive());

    const bool multi = shown.character == DynamicsDsp::Multi;
    float v = 0.0f;
    if (multi)
    {
        if (on)
        {
            // The band gains are shown only while the module is on; otherwise they are zeroed so
            // the strip rests flat.
            strip.setBandGains (meters.bandDb (0),
                                meters.bandDb (1),
                                meters.bandDb (2));
            v = meters.bandPeakDb();
            if (! std::isfinite (v))
                v = 0.0f;
        }
        else
            strip.setBandGains (0.0f, 0.0f, 0.0f);
    }
    // MULTI shows the band peak; the other characters show the reduction negated, e.g. 3 becomes
    // −3.
    scope.setCurrentValue (multi ? v : -reduction);
    scope.setMultiband (multi);

    // Anything moving restarts drawing. Once everything is quiet, drawing continues for
    // quietTicksBeforeRest more ticks so the trace can drain, and then repaints stop.
    const bool moving = levelDb > quietLevelDb || reduction >= quietChangeDb || std::abs (v) >= quietChangeDb;
    bool draw = moving;
    if (moving)
        quietTicks = 0;
    else
        draw = quietTicks++ < quietTicksBeforeRest;
    if (draw)
    {
        scope.repaintTick();
        if (multi)
            strip.repaint();
    }
}
