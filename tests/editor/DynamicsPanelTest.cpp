/*
 * Checks the dynamics panel against a live processor harness: which knobs each compressor
 * character shows, the pixel layout of the glue character, label and tooltip swaps, the multiband
 * band strip, the limiter and clipper stage, and the scope's height, metering, resting and needle
 * physics. A fixture builds the panel on the harness's dynamics module and parameter tree. Each
 * test sets parameters through the harness, optionally runs audio, and then calls the panel's
 * refresh by hand in place of its timer. The panel only picks up a parameter change on such a
 * tick, so every set is followed by a tick before anything is checked.
 */
#include "editor/EditorTestSupport.h"
#include "processor/params/ParamIds.h"
#include "editor/PanelTestSupport.h"
#include "editor/panels/DynamicsPanel.h"
#include "processor/ModuleRack.h"

#include <gtest/gtest.h>

#include <cmath>

using EditorTest::RepaintCounter;
using PanelTest::visibleIds;
using Ids = std::vector<juce::String>;

namespace
{
// Members are built in declaration order, so the harness exists before the panel takes references
// to its dynamics module and parameter tree.
struct DynamicsPanelFixture : ::testing::Test
{
    // Theme 0 holds for the test's lifetime, so colours and fonts do not depend on earlier tests.
    PanelTest::ScopedTheme theme { 0 };
    ProcessorHarness harness;
    DynamicsPanel panel { harness.processor.modules().dynamics, harness.processor.apvts };

    // The panel is sized to a tile whose content area is 220 by 600, the size the hand-computed
    // layout test assumes.
    DynamicsPanelFixture() { panel.setBounds (PanelTest::tileForContent (220, 600)); }

    // Stands in for the editor's timer: each call is one refresh tick, and quiet and stale counts
    // advance once per call.
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            panel.refresh();
    }
};

// The limiter stage's three knobs, shown alongside every character while the stage parameter is at
// its default.
const Ids stageLimiter { ParamIds::dynStageInput, ParamIds::dynCeiling, ParamIds::dynLimRelease };
} // namespace

TEST_F (DynamicsPanelFixture, EachCharacterShowsItsOwnKnobs)
{
    // One row per character: its mode value, the auto release flag, its compressor knobs in grid
    // order, and the grid's column count.
    struct Case
    {
        int mode;
        bool autoRelease;
        Ids compressor;
        int columns;
    };
    const Case cases[] = {
        { 0, false, { ParamIds::dynThreshold, ParamIds::dynRatio, ParamIds::dynAttack, ParamIds::dynRelease, ParamIds::dynKnee, ParamIds::dynMakeup, ParamIds::dynMix }, 3 },
        { 1, false, { ParamIds::dynThreshold, ParamIds::dynGlueRatio, ParamIds::dynAttack, ParamIds::dynRelease, ParamIds::dynMakeup, ParamIds::dynMix }, 2 },
        { 1, true, { ParamIds::dynThreshold, ParamIds::dynGlueRatio, ParamIds::dynAttack, ParamIds::dynMakeup, ParamIds::dynMix }, 2 },
        { 2, true, { ParamIds::dynThreshold, ParamIds::dynMakeup, ParamIds::dynMix }, 2 },
        { 3, true,
          { ParamIds::dynDepth, ParamIds::dynAttack, ParamIds::dynRelease, ParamIds::dynMbLowHz, ParamIds::dynMbHighHz, ParamIds::dynMakeup, ParamIds::dynMbUpMid,
            ParamIds::dynMbDnMid, ParamIds::dynMix },
          3 },
    };
    // Modes are applied in sequence on one panel, so each case also checks that the knobs of the
    // previous character are hidden.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        harness.set (ParamIds::dynMode, (float) c.mode);
        harness.set (ParamIds::dynAutoRelease, c.autoRelease ? 1.0f : 0.0f);
        tick();

        auto expected = c.compressor;
        // The expected set is the character's knobs plus the stage knobs; both lists are sorted
        // because only membership is compared here.
        expected.insert (expected.end(), stageLimiter.begin(), stageLimiter.end());
        auto shown = visibleIds (panel.allKnobs());
        std::sort (expected.begin(), expected.end());
        std::sort (shown.begin(), shown.end());
        EXPECT_EQ (shown, expected);

        // The grid in the character's order: C columns, rows top to bottom.
        const auto grid = panel.compressorKnobsFor (c.mode, c.autoRelease);
        // Grid order is checked separately: knob i must carry the i-th parameter ID of the case.
        ASSERT_EQ (grid.size(), c.compressor.size());
        for (size_t i = 0; i < grid.size(); ++i)
        {
            EXPECT_EQ (grid[i]->getParameter()->getParameterID(), c.compressor[i]);
            // With 2 columns, knob 3 sits in column 3 % 2 = 1, so it shares its X with knob 1, and
            // in row 3 / 2 = 1, so it shares its Y with knob 2, the first knob of that row.
            EXPECT_EQ (grid[i]->getX(), grid[i % (size_t) c.columns]->getX());
            EXPECT_EQ (grid[i]->getY(), grid[(i / (size_t) c.columns) * (size_t) c.columns]->getY());
        }
        // Guards against every knob collapsing onto one X, which would pass the column checks
        // trivially.
        EXPECT_LT (grid[0]->getX(), grid[1]->getX());

        // The auto release switch shows only for character 1, while the auto gain switch shows for
        // every character.
        EXPECT_EQ (panel.autoReleaseSwitch().isVisible(), c.mode == 1);
        EXPECT_TRUE (panel.autoGainSwitch().isVisible());
        EXPECT_EQ (panel.getBandStrip().isVisible(), c.mode == 3);
    }
}

TEST_F (DynamicsPanelFixture, GlueLayoutMatchesHandComputedRectangles)
{
    // Content 220 x 600 at (16, 46): scope 64, strip none, selector 22, gaps 4 and 6; switches 44
    // at the bottom; stage row 76; stage selector 22; a 350 px grid of three 100 px rows with
    // 50 px spread as four gaps.
    harness.set (ParamIds::dynMode, 1.0f);
    // Manual release gives the glue character six knobs in two columns.
    harness.set (ParamIds::dynAutoRelease, 0.0f);
    tick();
    using R = juce::Rectangle<int>;
    // The scope starts at the content origin with the full 220 px width.
    EXPECT_EQ (panel.getScope().getBounds(), R (16, 46, 220, 64));
    // Selector top is 46 + 64 scope + 4 gap = 114.
    EXPECT_EQ (panel.characterSelector().getBounds(), R (16, 114, 220, 22));
    // The two 22 px switches fill the last 44 px of the content: 646 - 44 = 602, then 624.
    EXPECT_EQ (panel.autoGainSwitch().getBounds(), R (16, 602, 220, 22));
    EXPECT_EQ (panel.autoReleaseSwitch().getBounds(), R (16, 624, 220, 22));
    // The stage knobs sit 2 px in from each edge with 4 px gaps: 216 - 8 = 208 px shared as 69, 69
    // and 70, with the spare pixel going to the last knob.
    EXPECT_EQ (panel.knob (ParamIds::dynStageInput).getBounds(), R (18, 524, 69, 72));
    EXPECT_EQ (panel.knob (ParamIds::dynCeiling).getBounds(), R (91, 524, 69, 72));
    EXPECT_EQ (panel.knob (ParamIds::dynLimRelease).getBounds(), R (164, 524, 70, 72));
    EXPECT_EQ (panel.stageSelector().getBounds(), R (16, 496, 220, 22));
    // Two columns of 106 px with a 4 px gap between them: 18 + 106 + 4 = 128.
    EXPECT_EQ (panel.knob (ParamIds::dynThreshold).getBounds(), R (18, 156, 106, 96));
    EXPECT_EQ (panel.knob (ParamIds::dynGlueRatio).getBounds(), R (128, 156, 106, 96));
    EXPECT_EQ (panel.knob (ParamIds::dynAttack).getBounds(), R (18, 269, 106, 96));
    EXPECT_EQ (panel.knob (ParamIds::dynMix).getBounds(), R (128, 381, 106, 96));
    // The hidden plain ratio stands where the glue ratio is.
    EXPECT_EQ (panel.knob (ParamIds::dynRatio).getBounds(), panel.knob (ParamIds::dynGlueRatio).getBounds());

    // Auto release on: the Rel knob goes and the grid re-flows from six knobs to five.
    harness.set (ParamIds::dynAutoRelease, 1.0f);
    tick();
    EXPECT_FALSE (panel.knob (ParamIds::dynRelease).isVisible());
    // Five knobs in two columns put Makeup at index 3, which is column 1 and row 1, so it lands at
    // (128, 269).
    EXPECT_EQ (panel.knob (ParamIds::dynMakeup).getBounds(), R (128, 269, 106, 96));
}

TEST_F (DynamicsPanelFixture, VocalRenamesThresholdAndMakeup)
{
    // Character 2 relabels two knobs and replaces their tooltips.
    harness.set (ParamIds::dynMode, 2.0f);
    tick();
    EXPECT_EQ (panel.knob (ParamIds::dynThreshold).getLabel(), "Peak red");
    EXPECT_EQ (panel.knob (ParamIds::dynMakeup).getLabel(), "Gain");
    EXPECT_EQ (panel.knob (ParamIds::dynThreshold).getTooltip(),
               "How hard the LA-2A's peak reduction works - its own law, no ratio to set");
    EXPECT_EQ (panel.knob (ParamIds::dynMakeup).getTooltip(), "The LA-2A's own output GAIN knob");
    // The macro suffix still applies to the replaced tooltip (the factory ENERGY macro moves both).
    EXPECT_EQ (Knob::tooltipWithMacro ("The LA-2A's own output GAIN knob", 0),
               "The LA-2A's own output GAIN knob - mapped to macro 1");

    // Going back to character 0 must restore the default labels and tooltips, not leave the
    // renamed ones.
    harness.set (ParamIds::dynMode, 0.0f);
    tick();
    EXPECT_EQ (panel.knob (ParamIds::dynThreshold).getLabel(), "Thresh");
    EXPECT_EQ (panel.knob (ParamIds::dynMakeup).getLabel(), "Makeup");
    EXPECT_EQ (panel.knob (ParamIds::dynThreshold).getTooltip(), "Level that starts gain reduction");
    // The hidden glue ratio shares its cell with the plain ratio, so swapping characters never
    // moves that cell.
    EXPECT_EQ (panel.knob (ParamIds::dynGlueRatio).getBounds(), panel.knob (ParamIds::dynRatio).getBounds());
}

TEST_F (DynamicsPanelFixture, BandStripPicksTheBandWhoseUpAndDownKnobsShow)
{
    // Only character 3 shows the band strip.
    harness.set (ParamIds::dynMode, 3.0f);
    tick();
    const auto& strip = panel.getBandStrip();
    ASSERT_TRUE (strip.isVisible());
    EXPECT_EQ (strip.getHeight(), 36);
    const auto midUp = panel.knob (ParamIds::dynMbUpMid).getBounds();
    const auto midDown = panel.knob (ParamIds::dynMbDnMid).getBounds();

    // A press at y = 3 falls in the top third of the 36 px strip, which selects band 0.
    panel.getBandStrip().mouseDown (EditorTest::mouseAt (panel.getBandStrip(), 40.0f, 3.0f));
    EXPECT_EQ (strip.getSelectedBand(), 0);
    // Only the selected band's up and down knobs stay visible, and they take over the cells the
    // mid band's knobs used.
    EXPECT_EQ (visibleIds (std::vector<Knob*> { &panel.knob (ParamIds::dynMbUpLow), &panel.knob (ParamIds::dynMbDnLow),
                                                &panel.knob (ParamIds::dynMbUpMid), &panel.knob (ParamIds::dynMbDnMid) }),
               (Ids { ParamIds::dynMbUpLow, ParamIds::dynMbDnLow }));
    EXPECT_EQ (panel.knob (ParamIds::dynMbUpLow).getBounds(), midUp);
    EXPECT_EQ (panel.knob (ParamIds::dynMbDnLow).getBounds(), midDown);

    // Rows split the height in three.
    EXPECT_EQ (PressBandStrip::bandAt (11, 36), 0);
    // With a 36 px strip each band owns 12 px: y 0 to 11 is band 0, 12 to 23 band 1, 24 to 35 band
    // 2.
    EXPECT_EQ (PressBandStrip::bandAt (12, 36), 1);
    EXPECT_EQ (PressBandStrip::bandAt (35, 36), 2);
    // Positions outside the strip clamp to the nearest band instead of returning an out-of-range
    // index.
    EXPECT_EQ (PressBandStrip::bandAt (-5, 36), 0);
    EXPECT_EQ (PressBandStrip::bandAt (90, 36), 2);
}

TEST_F (DynamicsPanelFixture, ClipperSwapsTheLimiterReleaseForSoftInTheSameCell)
{
    // Takes the limiter release cell at the default stage before switching to the clipper.
    tick();
    const auto cell = panel.knob (ParamIds::dynLimRelease).getBounds();
    harness.set (ParamIds::dynStage, 1.0f);
    tick();
    EXPECT_FALSE (panel.knob (ParamIds::dynLimRelease).isVisible());
    EXPECT_TRUE (panel.knob (ParamIds::dynClipSoft).isVisible());
    EXPECT_EQ (panel.knob (ParamIds::dynClipSoft).getBounds(), cell);
    // The hidden knob keeps its bounds, so both knobs of the pair always share one cell.
    EXPECT_EQ (panel.knob (ParamIds::dynLimRelease).getBounds(), cell);
}

TEST_F (DynamicsPanelFixture, ScopeHeightFollowsTheTile)
{
    // The pairs map content height to scope height: 44 up to at least 308, 60 at 420, 64 from 448
    // up, and 30 when the content itself is only 30.
    const std::pair<int, int> cases[] = { { 200, 44 }, { 307, 44 }, { 308, 44 }, { 420, 60 }, { 448, 64 },
                                          { 1200, 64 }, { 30, 30 } };
    for (auto [contentHeight, scope] : cases)
    {
        SCOPED_TRACE (contentHeight);
        // Checks both the static rule and that a real setBounds applies it to the scope.
        EXPECT_EQ (DynamicsPanel::scopeHeightFor (contentHeight), scope);
        panel.setBounds (PanelTest::tileForContent (220, contentHeight));
        EXPECT_EQ (panel.getScope().getHeight(), scope);
    }
}

TEST_F (DynamicsPanelFixture, SilentScopeRestsAfterQuietTicksAndWakesOnSignal)
{
    // With the module off the panel reads -60 dB and no reduction, so each tick counts as quiet.
    harness.set (ParamIds::dynOn, 0.0f);  // off: -60 dB and no reduction, whatever the meters hold
    tick();                        // takes the colour and the first quiet tick
    RepaintCounter repaints (panel.getScope());
    // The counter is attached after the first quiet tick, so 299 more ticks bring the quiet count
    // to 300 while the repaints stop once the rest threshold is reached.
    tick (299);
    EXPECT_EQ (repaints(), DynamicsPanel::quietTicksBeforeRest - 1);
    EXPECT_EQ (panel.getQuietTicks(), 300);

    repaints.reset();
    harness.set (ParamIds::dynOn, 1.0f);
    // One tenth of a second of sine at -12 dB is enough to lift the output above the quiet level.
    PanelTest::runSine (harness, -12.0f, 0.1);
    tick();
    // A single tick wakes the scope: one repaint, and the quiet count starts again from zero.
    EXPECT_EQ (repaints(), 1);
    EXPECT_EQ (panel.getQuietTicks(), 0);
    // The newest entry is the module's published output peak in decibels: a peak of 0.25 reads as
    // about -12 dB.
    EXPECT_NEAR (panel.getScope().levelAt (0), 20.0f * std::log10 (harness.processor.modules().dynamics.published().outPeak()),
                 1.0e-4f);
    EXPECT_GT (panel.getScope().levelAt (0), DynamicsPanel::quietLevelDb);
    // The entry before it is still floor level from the silent period.
    EXPECT_FLOAT_EQ (panel.getScope().levelAt (1), PressScope::floorDb);
}

TEST_F (DynamicsPanelFixture, AStoppedHostReadsAsSilenceSoTheScopeDrainsAndRests)
{
    // Loud and compressing, then no more blocks: the meters hold their last values.
    harness.set (ParamIds::dynThreshold, -40.0f);
    PanelTest::runSine (harness, -6.0f, 0.3);
    tick();
    ASSERT_GT (panel.getScope().levelAt (0), DynamicsPanel::quietLevelDb);
    ASSERT_GT (panel.getScope().reductionAt (0), DynamicsPanel::quietChangeDb);

    // While a block may still be on its way, the held values are shown.
    RepaintCounter repaints (panel.getScope());
    // For the stale grace period the held meter values count as signal, so every tick still
    // repaints.
    tick (DynamicsPanel::staleTicksBeforeSilence);
    EXPECT_EQ (repaints(), DynamicsPanel::staleTicksBeforeSilence);
    EXPECT_GT (panel.getScope().levelAt (0), DynamicsPanel::quietLevelDb);

    // Then silence: the trace drains over the quiet period and the scope stops repainting.
    tick();
    EXPECT_FLOAT_EQ (panel.getScope().levelAt (0), PressScope::floorDb);
    EXPECT_FLOAT_EQ (panel.getScope().reductionAt (0), 0.0f);
    // Enough ticks to pass the quiet threshold plus a margin, after which the scope rests.
    tick (DynamicsPanel::quietTicksBeforeRest + 10);
    repaints.reset();
    tick (100);
    EXPECT_EQ (repaints(), 0);

    // The next block wakes it.
    PanelTest::runSine (harness, -6.0f, 0.05);
    tick();
    EXPECT_EQ (repaints(), 1);
    EXPECT_GT (panel.getScope().levelAt (0), DynamicsPanel::quietLevelDb);
}

TEST (PressScope, ScrollingTheTraceDrawsWhatAWholeRedrawDraws)
{
    // A GUI initialiser is needed because painting images and fonts needs the framework running.
    juce::ScopedJuceInitialiser_GUI gui;
    PanelTest::ScopedTheme theme { 0 };
    // Two scopes fed the same history; one is painted after every entry (so it scrolls and
    // draws only the ends), the other only at the end (so it draws everything at once).
    PressScope scrolled, whole;
    for (auto* s : { &scrolled, &whole })
    {
        s->setBounds (0, 0, 180, 60);
        s->setColour (juce::Colours::orange);
    }
    juce::Image canvas (juce::Image::ARGB, 180, 60, true);
    // The level follows a sine between -55 and -5 dB, and reduction is non-zero only for entries
    // 121 to 199.
    for (int k = 0; k < 300; ++k)
    {
        const float level = -30.0f + 25.0f * std::sin (0.21f * (float) k);
        const float reduction = k > 120 && k < 200 ? 6.0f + 4.0f * std::sin (0.4f * (float) k) : 0.0f;
        for (auto* s : { &scrolled, &whole })
            s->push (level, reduction, k % 37 == 0);
        juce::Graphics g (canvas);
        // Painting after every push lets the scope scroll its trace and draw only the new end.
        scrolled.paint (g);
    }
    EXPECT_GE (scrolled.traceRedrawCount(), 1);
    // Between one and nine full redraws over 300 pushes shows that scrolling, not redrawing, did
    // most of the work.
    EXPECT_LT (scrolled.traceRedrawCount(), 10) << "it should scroll, not redraw";

    juce::Image a (juce::Image::ARGB, 180, 60, true), b (juce::Image::ARGB, 180, 60, true);
    {
        juce::Graphics g (a);
        scrolled.paint (g);
    }
    {
        juce::Graphics g (b);
        whole.paint (g);
    }
    int worst = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 180; ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (int d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(),
                           p.getAlpha() - q.getAlpha() })
                worst = juce::jmax (worst, std::abs (d));
        }
    // Scrolled and whole traces may differ only by rounding: no colour or alpha channel may be off
    // by more than 3.
    EXPECT_LE (worst, 3) << "largest channel difference between a scrolled and a whole trace";
}

TEST_F (DynamicsPanelFixture, ScopeShowsTheModulesOwnReductionAndBandGains)
{
    harness.set (ParamIds::dynMode, 1.0f);
    harness.set (ParamIds::dynThreshold, -40.0f);
    PanelTest::runSine (harness, -6.0f, 0.5);
    tick();
    const auto& dsp = harness.processor.modules().dynamics;
    // The scope must show the module's own published reduction, not one it works out from the
    // meters itself.
    const float gr = dsp.published().grDb();
    ASSERT_GT (gr, 3.0f);
    EXPECT_FLOAT_EQ (panel.getScope().reductionAt (0), gr);
    // The needle's value is the negated reduction in glue mode.
    EXPECT_FLOAT_EQ (panel.getScope().getCurrentValue(), -gr);
    EXPECT_FALSE (panel.getScope().isMultiband());

    harness.set (ParamIds::dynMode, 3.0f);
    harness.set (ParamIds::dynDepth, 1.0f);
    PanelTest::runSine (harness, -6.0f, 0.5);
    tick();
    EXPECT_TRUE (panel.getScope().isMultiband());
    // In multiband mode the strip shows each band's published gain and the needle follows the band
    // peak.
    for (int b = 0; b < 3; ++b)
        EXPECT_FLOAT_EQ (panel.getBandStrip().getBandGain (b), dsp.published().bandDb (b));
    EXPECT_FLOAT_EQ (panel.getScope().getCurrentValue(), dsp.published().bandPeakDb());
    EXPECT_GT (std::abs (panel.getScope().getCurrentValue()), 0.05f);

    // Turning the module off zeroes the band gains and the needle value even though the published
    // values still hold.
    harness.set (ParamIds::dynOn, 0.0f);
    tick();
    EXPECT_EQ (panel.getBandStrip().getBandGain (1), 0.0f);
    EXPECT_EQ (panel.getScope().getCurrentValue(), 0.0f);
}

TEST (PressScope, ReductionScaleAndNeedleTarget)
{
    // Reduction maps linearly over 24 dB to trace depth (12 dB gives 0.5), clamps at 1, and NaN
    // counts as 0.
    EXPECT_FLOAT_EQ (PressScope::traceDepth (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (PressScope::traceDepth (12.0f), 0.5f);
    EXPECT_FLOAT_EQ (PressScope::traceDepth (24.0f), 1.0f);
    EXPECT_FLOAT_EQ (PressScope::traceDepth (30.0f), 1.0f);  // pinned at the bottom edge
    EXPECT_FLOAT_EQ (PressScope::traceDepth (NAN), 0.0f);
    // The needle uses the magnitude over a 20 dB scale: -10 dB gives 1 - 10/20 = 0.5, +6 dB gives
    // 0.7, and -30 dB clamps to 0.
    EXPECT_FLOAT_EQ (PressScope::needleTarget (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (PressScope::needleTarget (-10.0f), 0.5f);
    EXPECT_FLOAT_EQ (PressScope::needleTarget (6.0f), 0.7f);   // movement either way deflects
    EXPECT_FLOAT_EQ (PressScope::needleTarget (-30.0f), 0.0f);  // the left end of the scale
}

TEST (PressScope, NeedleIsASpringOfElevenRadiansPerSecondAndDampingPointSixTwo)
{
    // A step from rest (0 dB) to -10 dB: second-order step response with wn = 11, zeta = 0.62.
    // First minimum at pi / wd with an overshoot of exp(-zeta pi / sqrt(1 - zeta^2)) of the step.
    PressScope scope;
    scope.setCurrentValue (-10.0f);
    // wd = 11 * sqrt(1 - 0.3844), about 8.63 rad/s, so the first minimum comes at about 0.364 s.
    const double zeta = 0.62, wn = 11.0, wd = wn * std::sqrt (1.0 - zeta * zeta);
    // A 0.5 ms step, 4000 times, covers 2 s, long enough to settle.
    const double dt = 0.0005;
    float lowest = 2.0f;
    double lowestAt = 0.0;
    for (int i = 1; i <= 4000; ++i)
    {
        scope.stepNeedle (dt);
        if (scope.getNeedlePosition() < lowest)
        {
            lowest = scope.getNeedlePosition();
            lowestAt = i * dt;
        }
    }
    // The overshoot fraction is about exp(-2.48), roughly 0.084; over the 0.5 step that is about
    // 0.042 below the target.
    const double overshoot = 0.5 * std::exp (-zeta * juce::MathConstants<double>::pi / std::sqrt (1.0 - zeta * zeta));
    EXPECT_NEAR (lowest, 0.5 - overshoot, 0.002);
    EXPECT_NEAR (lowestAt, juce::MathConstants<double>::pi / wd, 0.005);
    EXPECT_NEAR (scope.getNeedlePosition(), 0.5f, 1.0e-3f);

    // 30 dB of reduction pins the needle at the left end; the travel stays inside the stops.
    scope.setCurrentValue (-30.0f);
    float min = 2.0f;
    for (int i = 0; i < 4000; ++i)
    {
        scope.stepNeedle (dt);
        min = std::min (min, scope.getNeedlePosition());
    }
    // Even a full-scale step may overshoot the left stop by at most 0.05.
    EXPECT_GE (min, -0.05f);
    EXPECT_NEAR (scope.getNeedlePosition(), 0.0f, 1.0e-3f);

    // A long stall between paints is taken as 50 ms, not as one huge step.
    PressScope stalled;
    stalled.setCurrentValue (-20.0f);
    // A 10 s gap is clamped to 50 ms: from rest at 1 toward 0 the acceleration is 121 * (0 - 1),
    // so one step gives a velocity of -6.05.
    stalled.stepNeedle (10.0);
    EXPECT_NEAR (stalled.getNeedleVelocity(), -121.0f * 0.05f, 1.0e-4f);
}

// A macro that moves the character is heard at once: the panel shows the character in force.
TEST_F (DynamicsPanelFixture, FollowsTheCharacterAMacroPutsInForce)
{
    harness.set (ParamIds::dynMode, 1.0f);
    // The macro adds 2 to the stored mode, so glue (1) is heard as character 3.
    PanelTest::mapMacro (harness, 1, ParamIds::dynMode, 2.0f, 1.0f);  // Glue + 2 = Multi
    tick();
    EXPECT_EQ (panel.shownState().character, 3);
    EXPECT_TRUE (panel.getBandStrip().isVisible());
    EXPECT_TRUE (panel.knob (ParamIds::dynDepth).isVisible());
    // The selector keeps the stored choice while the shown state follows the character the macro
    // puts in force.
    EXPECT_EQ (panel.characterSelector().getSelectedIndex(), 1);  // the stored choice stays selected

    // Zeroing the macro removes the offset, so the next tick returns to the stored character.
    harness.set (ParamIds::macro2, 0.0f);
    tick();
    EXPECT_EQ (panel.shownState().character, 1);
    EXPECT_FALSE (panel.getBandStrip().isVisible());
}

TEST (DynamicsPanel, MissingParametersReadAsGlueLimiterAndManualRelease)
{
    // A tree without any dynamics parameters.
    struct Bare : juce::AudioProcessor
    {
        Bare() : juce::AudioProcessor (BusesProperties()) {}
        const juce::String getName() const override { return {}; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    } bare;
    // The tree holds only one unrelated parameter, so every dynamics read falls back to its
    // default.
    juce::AudioProcessorValueTreeState state (bare, nullptr, "KELVO",
                                              { std::make_unique<juce::AudioParameterFloat> ("x", "x", 0.0f, 1.0f, 0.0f) });
    DynamicsDsp dsp;
    DynamicsPanel panel (dsp, state);
    // The bounds match the fixture's tile: 220 by 600 of content plus the tile's margins.
    panel.setBounds (0, 0, 246, 654);
    panel.refresh();
    EXPECT_EQ (panel.shownState().character, 1);
    EXPECT_EQ (panel.shownState().stage, 0);
    EXPECT_FALSE (panel.shownState().autoRelease);
    // Because the fallback character is 1, the auto release switch is shown.
    EXPECT_TRUE (panel.autoReleaseSwitch().isVisible());
}
