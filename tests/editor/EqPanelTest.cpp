#include "editor/PanelTestSupport.h"
#include "editor/panels/EqPanel.h"
#include "editor/panels/ScopeSpectrum.h"
#include "processor/ModuleRack.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using EditorTest::mouseAt;
using EditorTest::RepaintCounter;

namespace
{
juce::String id (int band, const char* suffix) { return "eq.band" + juce::String (band) + "." + suffix; }

struct EqPanelFixture : ::testing::Test, PanelTest::PanelFixture
{
    EqPanel panel { processor, apvts };

    EqPanelFixture()
    {
        panel.setSize (240, 640);
        panel.setVisible (true);  // repaints are only requested by a visible component
        panel.refresh();
    }

    juce::Point<float> node (int band) const { return panel.nodePosition (band, panel.readEffectiveParams()[(size_t) band]); }
    void down (juce::Point<float> p) { panel.mouseDown (mouseAt (panel, p.x, p.y)); }
    void drag (juce::Point<float> p) { panel.mouseDrag (mouseAt (panel, p.x, p.y, {}, {}, true)); }
    void up (juce::Point<float> p) { panel.mouseUp (mouseAt (panel, p.x, p.y)); }
    void wheel (juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        panel.mouseWheelMove (mouseAt (panel, p.x, p.y), w);
    }
    void settle (int ticks = 60)
    {
        for (int i = 0; i < ticks; ++i)
            panel.refresh();
    }
};

// Independent cookbook designs at 48 kHz (double precision), for checking the drawn curve.
using Cx = std::complex<double>;
constexpr double fsRef = 48000.0, piRef = 3.14159265358979323846;

Cx biquad (double b0, double b1, double b2, double a0, double a1, double a2, double f)
{
    const Cx z1 = std::polar (1.0, -2.0 * piRef * f / fsRef), z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
}
Cx bell (double f0, double dB, double q, double f)
{
    const double w = 2 * piRef * f0 / fsRef, A = std::pow (10.0, dB / 40), al = std::sin (w) / (2 * q);
    return biquad (1 + al * A, -2 * std::cos (w), 1 - al * A, 1 + al / A, -2 * std::cos (w), 1 - al / A, f);
}
Cx shelf (bool high, double f0, double dB, double f)
{
    const double w = 2 * piRef * f0 / fsRef, A = std::pow (10.0, dB / 40), c = std::cos (w);
    const double al = std::sin (w) * std::sqrt (2.0) / 2, r = 2 * std::sqrt (A) * al;
    if (! high)
        return biquad (A * ((A + 1) - (A - 1) * c + r), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - r),
                       (A + 1) + (A - 1) * c + r, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - r, f);
    return biquad (A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - r),
                   (A + 1) - (A - 1) * c + r, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - r, f);
}
// A Butterworth cut of order 4 (24 dB/oct): the two pole pairs of Q 1/1.0823922 and 1/2.61312592.
Cx butterworth4 (bool highPass, double f0, double f)
{
    const double w = 2 * piRef * f0 / fsRef, c = std::cos (w);
    Cx h = 1.0;
    for (double d : { 1.0823922, 2.61312592 })
    {
        const double al = std::sin (w) / d;
        if (highPass)
            h *= biquad ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al, f);
        else
            h *= biquad ((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al, f);
    }
    return h;
}
} // namespace

TEST_F (EqPanelFixture, NodeHitTestingPicksTheNearestWithinTheGrabRadiusAndTheLowerBandOnTies)
{
    // Two bells parked on the same spot: a tie, which the lower band wins.
    set (id (2, "freq"), 1000.0f);
    set (id (3, "freq"), 1000.0f);
    set (id (2, "gain"), 6.0f);
    set (id (3, "gain"), 6.0f);
    const auto at = node (2);
    ASSERT_EQ (at, node (3));

    struct Case
    {
        juce::Point<float> offset;
        int expected;
    };
    for (const auto& c : { Case { { 0.0f, 0.0f }, 2 }, Case { { 21.9f, 0.0f }, 2 }, Case { { 0.0f, -21.9f }, 2 },
                           Case { { 15.5f, 15.5f }, 2 }, Case { { 22.1f, 0.0f }, -1 }, Case { { 16.0f, 16.0f }, -1 } })
        EXPECT_EQ (panel.bandNearest (at + c.offset), c.expected) << c.offset.toString();

    // Away from the tie the nearer node wins, even when it has the higher index.
    set (id (3, "freq"), 1300.0f);
    const auto b3 = node (3);
    EXPECT_EQ (panel.bandNearest (b3 + juce::Point<float> (-1.0f, 0.0f)), 3);

    // A click in empty plot space selects the horizontally nearest band and changes nothing.
    PanelTest::GestureLog log (apvts, { id (6, "freq"), id (6, "gain") });
    const auto plot = panel.getPlotArea().toFloat();
    down ({ panel.xForFrequency (12000.0f), plot.getBottom() - 3.0f });
    up ({ panel.xForFrequency (12000.0f), plot.getBottom() - 3.0f });
    EXPECT_EQ (panel.getSelectedBand(), 6);
    EXPECT_TRUE (log.events.empty());
}

TEST_F (EqPanelFixture, DraggingABellIsOneGestureClampedToTheGainRange)
{
    PanelTest::GestureLog log (apvts, { id (3, "freq"), id (3, "gain") });
    const auto plot = panel.getPlotArea().toFloat();
    down (node (3));
    EXPECT_EQ (panel.getSelectedBand(), 3);
    // To the top edge of the plot (+21 dB there) at 40 % of its width, then further up.
    const float x = plot.getX() + 0.4f * plot.getWidth();
    drag ({ x, plot.getY() + 1.0f });
    drag ({ x, plot.getY() - 50.0f });
    up ({ x, plot.getY() - 50.0f });

    EXPECT_NEAR (get (id (3, "gain")), 18.0f, 1.0e-4f);
    EXPECT_NEAR (get (id (3, "freq")), std::round (10.0f * std::pow (2000.0f, 0.4f)), 1.0f);
    EXPECT_EQ (log.count ("begin " + id (3, "freq")), 1);
    EXPECT_EQ (log.count ("begin " + id (3, "gain")), 1);
    EXPECT_GE (log.count ("set " + id (3, "gain")), 1);
    EXPECT_TRUE (log.wellFormed());

    // Down to the bottom: -18 dB, not -21.
    down (node (3));
    drag ({ x, plot.getBottom() + 40.0f });
    up ({ x, plot.getBottom() + 40.0f });
    EXPECT_NEAR (get (id (3, "gain")), -18.0f, 1.0e-4f);
    EXPECT_TRUE (log.wellFormed());
}

TEST_F (EqPanelFixture, DraggingTheLowCutMovesOnlyItsFrequency)
{
    set (id (0, "freq"), 100.0f);
    PanelTest::GestureLog log (apvts, { id (0, "freq"), id (1, "gain") });
    const auto plot = panel.getPlotArea().toFloat();
    down (node (0));
    drag ({ panel.xForFrequency (400.0f), plot.getY() + 10.0f });
    up ({ panel.xForFrequency (400.0f), plot.getY() + 10.0f });
    EXPECT_NEAR (get (id (0, "freq")), 400.0f, 2.0f);
    EXPECT_EQ (log.count ("begin " + id (0, "freq")), 1);
    EXPECT_EQ (log.count ("end " + id (0, "freq")), 1);
    EXPECT_EQ (log.count ("set " + id (1, "gain")), 0);
    EXPECT_TRUE (log.wellFormed());
}

TEST_F (EqPanelFixture, DoubleClickParksTheBandWithOneGesturePerValue)
{
    set (id (4, "gain"), 7.5f);
    set (id (4, "dynRange"), -6.0f);
    set (id (7, "freq"), 9000.0f);
    panel.refresh();
    PanelTest::GestureLog log (apvts, { id (4, "gain"), id (4, "dynRange"), id (4, "freq"), id (7, "freq") });

    // What the framework delivers for a double-click: down, up, down, double-click, up.
    const auto p = node (4);
    down (p);
    up (p);
    down (p);
    panel.mouseDoubleClick (mouseAt (panel, p.x, p.y));
    up (p);
    EXPECT_FLOAT_EQ (get (id (4, "gain")), 0.0f);
    EXPECT_FLOAT_EQ (get (id (4, "dynRange")), 0.0f);
    EXPECT_NEAR (get (id (4, "freq")), 3500.0f, 0.5f);  // untouched
    EXPECT_EQ (log.count ("begin " + id (4, "dynRange")), 1);
    EXPECT_TRUE (log.wellFormed());

    const auto hc = node (7);
    panel.mouseDoubleClick (mouseAt (panel, hc.x, hc.y));
    EXPECT_FLOAT_EQ (get (id (7, "freq")), 20000.0f);
    EXPECT_FALSE (EqPanel::isAudible (7, panel.readEffectiveParams()[7]));
    EXPECT_TRUE (log.wellFormed());
}

TEST_F (EqPanelFixture, WheelStepsSlopeOnceQMultipliesAndShelvesIgnoreIt)
{
    set (id (0, "freq"), 200.0f);
    set (id (0, "slope"), 3.0f);
    set (id (1, "freq"), 500.0f);
    set (id (1, "gain"), 4.0f);
    set (id (2, "q"), 1.0f);
    PanelTest::GestureLog log (apvts, { id (0, "slope"), id (1, "gain"), id (1, "freq"), id (2, "q") });

    // One slope step per event, however large the event.
    wheel (node (0), 0.05f);
    EXPECT_FLOAT_EQ (get (id (0, "slope")), 4.0f);
    wheel (node (0), 3.0f);
    EXPECT_FLOAT_EQ (get (id (0, "slope")), 5.0f);
    wheel (node (0), 1.0f);
    EXPECT_FLOAT_EQ (get (id (0, "slope")), 5.0f);
    wheel (node (0), -0.00005f);  // below the dead zone
    EXPECT_FLOAT_EQ (get (id (0, "slope")), 5.0f);
    wheel (node (0), -0.2f);
    EXPECT_FLOAT_EQ (get (id (0, "slope")), 4.0f);

    // A shelf node: nothing.
    wheel (node (1), 0.5f);
    EXPECT_EQ (log.count ("set " + id (1, "gain")) + log.count ("set " + id (1, "freq")), 0);

    // Bells: Q x (1 + 1.5 delta), within 0.1 .. 18 (the parameter keeps two decimals).
    struct Case
    {
        float from, delta, expected;
    };
    EXPECT_EQ (log.count ("begin " + id (0, "slope")), 4);
    EXPECT_TRUE (log.wellFormed());
    for (const auto& c : { Case { 1.0f, 0.2f, 1.3f }, Case { 2.0f, -0.2f, 1.4f }, Case { 17.0f, 1.0f, 18.0f },
                           Case { 0.2f, -0.6f, 0.1f } })
    {
        set (id (2, "q"), c.from);
        PanelTest::GestureLog qLog (apvts, { id (2, "q") });
        wheel (node (2), c.delta);
        EXPECT_NEAR (get (id (2, "q")), c.expected, 0.006f) << c.from << " " << c.delta;
        EXPECT_EQ (qLog.count ("begin " + id (2, "q")), 1);
        EXPECT_TRUE (qLog.wellFormed());
    }
    // Over empty plot space the wheel acts on the selected band.
    panel.selectBand (2);
    set (id (2, "q"), 1.0f);
    const auto plot = panel.getPlotArea().toFloat();
    wheel ({ plot.getX() + 3.0f, plot.getBottom() - 3.0f }, 0.2f);
    EXPECT_NEAR (get (id (2, "q")), 1.3f, 0.006f);
}

TEST_F (EqPanelFixture, SplitViewFollowsTheLanesOfAudibleBandsWithMidSideFirst)
{
    struct Setting
    {
        int band;
        const char* suffix;
        float value;
    };
    struct Case
    {
        std::vector<Setting> settings;
        int split;
    };
    const std::vector<Case> cases {
        { {}, EqPanel::oneCurve },
        { { { 2, "chan", 2 } }, EqPanel::oneCurve },                                   // Side at 0 dB: inaudible
        { { { 2, "chan", 2 }, { 2, "gain", 3 } }, EqPanel::midSide },
        { { { 3, "chan", 3 }, { 3, "gain", -4 } }, EqPanel::leftRight },
        { { { 3, "chan", 3 }, { 3, "gain", -4 }, { 4, "chan", 1 }, { 4, "gain", 2 } }, EqPanel::midSide },
        { { { 5, "chan", 4 }, { 5, "dynRange", -6 } }, EqPanel::leftRight },          // dynamic bell at 0 dB counts
        { { { 0, "chan", 1 } }, EqPanel::oneCurve },                                   // parked low cut
        { { { 0, "chan", 1 }, { 0, "freq", 80 } }, EqPanel::midSide },
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        PanelTest::PanelFixture fresh;
        for (const auto& s : cases[i].settings)
            fresh.set (id (s.band, s.suffix), s.value);
        EqPanel p (fresh.processor, fresh.apvts);
        p.setSize (240, 640);
        p.refresh();
        EXPECT_EQ (p.getSplitMode(), cases[i].split) << "case " << i;
        EXPECT_EQ (p.curvePath (1).isEmpty(), cases[i].split == EqPanel::oneCurve) << "case " << i;
    }

    // Mid and Left together: mid/side view; the Left band is drawn into both curves, the Mid
    // band only into A, and a Side band only into B.
    set (id (2, "chan"), 1);
    set (id (2, "gain"), 9);
    set (id (2, "freq"), 200);
    set (id (4, "chan"), 3);
    set (id (4, "gain"), -9);
    set (id (4, "freq"), 4000);
    set (id (5, "chan"), 2);
    set (id (5, "gain"), 6);
    set (id (5, "freq"), 12000);
    settle();
    ASSERT_EQ (panel.getSplitMode(), EqPanel::midSide);
    auto at = [this] (int curve, double f)
    {
        int best = 0;
        for (int i = 0; i < EqPanel::curvePoints; ++i)
            if (std::abs (std::log (EqPanel::curveFrequency (i) / f)) < std::abs (std::log (EqPanel::curveFrequency (best) / f)))
                best = i;
        return panel.targetCurve (curve)[(size_t) best];
    };
    EXPECT_GT (at (0, 200), 8.0f);
    EXPECT_NEAR (at (1, 200), 0.0f, 0.3f);
    EXPECT_LT (at (0, 4000), -8.0f);
    EXPECT_LT (at (1, 4000), -8.0f);
    EXPECT_GT (at (1, 12000) - at (0, 12000), 5.0f);  // the Side band lifts only B
}

TEST_F (EqPanelFixture, DrawnCurveEqualsAnIndependentEvaluationOfTheBandsAt48kHz)
{
    set (id (0, "freq"), 60.0f);
    set (id (0, "slope"), 3.0f);  // 24 dB/oct
    set (id (1, "freq"), 150.0f);
    set (id (1, "gain"), 4.0f);
    set (id (3, "freq"), 1200.0f);
    set (id (3, "gain"), -7.5f);
    set (id (3, "q"), 2.5f);
    set (id (6, "freq"), 9000.0f);
    set (id (6, "gain"), -3.0f);
    set (id (7, "freq"), 14000.0f);
    set (id (7, "slope"), 3.0f);
    panel.refresh();

    const auto& curve = panel.targetCurve (0);
    double worst = 0.0;
    for (int i = 0; i < EqPanel::curvePoints; ++i)
    {
        const double f = 10.0 * std::pow (2000.0, i / 255.0);
        const Cx h = butterworth4 (true, 60, f) * shelf (false, 150, 4, f) * bell (1200, -7.5, 2.5, f)
                     * shelf (true, 9000, -3, f) * butterworth4 (false, 14000, f);
        const double dB = std::max (-60.0, 20.0 * std::log10 (std::abs (h)));
        worst = std::max (worst, std::abs (dB - curve[(size_t) i]));
    }
    EXPECT_LT (worst, 1.0e-3);

    // A steep low cut high up: the response far below it is floored at -60 dB.
    set (id (0, "freq"), 2000.0f);
    set (id (0, "slope"), 5.0f);
    panel.refresh();
    EXPECT_FLOAT_EQ (panel.targetCurve (0)[0], EqPanel::curveFloorDb);
    // ...and drawn clamped to the bottom edge of the plot.
    EXPECT_FLOAT_EQ (panel.yForDb (panel.targetCurve (0)[0]), (float) panel.getPlotArea().getBottom());
}

TEST_F (EqPanelFixture, DisplayGlidesToTheTargetAndThenStopsRepainting)
{
    set (id (3, "gain"), 12.0f);
    panel.refresh();  // target moves; the shown curve starts its glide
    const auto& target = panel.targetCurve (0);
    int peak = 0;
    for (int i = 0; i < EqPanel::curvePoints; ++i)
        if (target[(size_t) i] > target[(size_t) peak])
            peak = i;
    ASSERT_GT (target[(size_t) peak], 11.0f);
    EXPECT_NEAR (panel.shownCurve (0)[(size_t) peak], 0.35f * target[(size_t) peak], 0.01f);

    RepaintCounter repaints (panel);
    int ticks = 1;
    auto error = [this]
    {
        float e = 0.0f;
        for (int i = 0; i < EqPanel::curvePoints; ++i)
            e = std::max (e, std::abs (panel.shownCurve (0)[(size_t) i] - panel.targetCurve (0)[(size_t) i]));
        return e;
    };
    while (error() >= EqPanel::settledDb && ticks < 100)
    {
        panel.refresh();
        ++ticks;
    }
    EXPECT_LT (error(), EqPanel::settledDb);
    EXPECT_LT (ticks, 20);
    EXPECT_GT (repaints(), 0);

    repaints.reset();
    settle (10);
    EXPECT_EQ (repaints(), 0);
}

TEST_F (EqPanelFixture, CurveShowsTheValuesTheAudioUsesIncludingMacros)
{
    // Macro 2 moves the gain of bell 2 by +10 dB.
    ASSERT_TRUE (processor.addMacroMapping (1, id (3, "gain")));
    processor.setMacroMappingAmount (1, 0, 10.0f);
    set (id (3, "gain"), -2.0f);
    set ("macro.2", 1.0f);
    panel.refresh();
    EXPECT_FLOAT_EQ (panel.readParams()[3].gain, -2.0f);
    EXPECT_FLOAT_EQ (panel.readEffectiveParams()[3].gain, 8.0f);
    float peak = -100.0f;
    for (float v : panel.targetCurve (0))
        peak = std::max (peak, v);
    EXPECT_NEAR (peak, 8.0f, 0.05f);
    EXPECT_NEAR (node (3).y, panel.yForDb (8.0f), 1.0e-3f);
}

TEST_F (EqPanelFixture, DynamicGainPublishedByTheAudioMovesTheCurve)
{
    // A dynamic bell at 1 kHz, range -9 dB, threshold -40 dB, fed a loud 1 kHz tone.
    set (id (3, "dynRange"), -9.0f);
    set (id (3, "dynThr"), -40.0f);
    play (0.5, 1000.0, 0.5f, 0.5f);
    const float published = processor.modules().eq.published().dynamicGainDb (1);
    ASSERT_LT (published, -8.0f);
    panel.refresh();
    float lowest = 100.0f;
    for (float v : panel.targetCurve (0))
        lowest = std::min (lowest, v);
    EXPECT_NEAR (lowest, published, 0.2f);
}

// The analyser's scaling and smoothing, on a known signal.
TEST (ScopeSpectrumTest, ScalingRiseAndFall)
{
    ScopeSpectrum s;
    // A bin-centred sine of amplitude 0.5: its bin reads 20 log10 (0.5 x window sum / 2 / 512).
    const int bin = 64;
    std::array<float, ScopeSpectrum::size> x {};
    double windowSum = 0.0;
    for (int k = 0; k < ScopeSpectrum::size; ++k)
    {
        x[(size_t) k] = 0.5f * (float) std::cos (2.0 * piRef * bin * k / ScopeSpectrum::size);
        windowSum += s.window()[(size_t) k];
    }
    const double expected = 20.0 * std::log10 (0.5 * windowSum / 2.0 / 512.0);
    s.analyse (0, x.data());
    EXPECT_NEAR (s.spectrum (0)[bin], -66.0 + 0.55 * (expected + 66.0), 0.01);
    for (int i = 0; i < 40; ++i)
        s.analyse (0, x.data());
    EXPECT_NEAR (s.spectrum (0)[bin], expected, 0.01);
    EXPECT_NEAR (s.spectrum (0)[bin], -6.02, 0.05);
    EXPECT_FLOAT_EQ (s.spectrum (1)[bin], ScopeSpectrum::floorDb);  // the other spectrum untouched

    // Silence falls by 0.12 of the way per analysis, down to the floor, and then stops moving.
    const float before = s.spectrum (0)[bin];
    std::array<float, ScopeSpectrum::size> silence {};
    s.analyse (0, silence.data());
    EXPECT_NEAR (s.spectrum (0)[bin], before + 0.12f * (-66.0f - before), 1.0e-3f);
    float moved = 1.0f;
    int n = 0;
    while (moved >= ScopeSpectrum::visibleChangeDb && n < 1000)
    {
        moved = s.analyse (0, silence.data());
        ++n;
    }
    EXPECT_LT (n, 100);

    // Ring positions: each new write index once, a repeated one never.
    EXPECT_TRUE (s.takeNewFrames (0));
    EXPECT_FALSE (s.takeNewFrames (0));
    EXPECT_TRUE (s.takeNewFrames (0xffffffffu));
    EXPECT_EQ (s.takeNewFrames (0x10u), 0x11);  // counted across the wrap of the running index
}

TEST_F (EqPanelFixture, AnalyserRunsOnlyOnNewFramesAndGoesQuietOnSilence)
{
    // Before any audio the ring never moves: no analysis, no repaint.
    settle (3);
    EXPECT_TRUE (panel.isSpectrumValid());  // the first look at the ring counts as new
    RepaintCounter repaints (panel);
    settle (5);
    EXPECT_EQ (repaints(), 0);

    play (0.2, 1000.0, 0.5f, 0.5f);
    panel.refresh();
    EXPECT_GT (repaints(), 0);
    const double rate = processor.preparedSampleRate();
    const int bin = (int) std::round (1000.0 / rate * ScopeSpectrum::size);
    EXPECT_GT (panel.getAnalyser().spectrum (0)[(size_t) bin], -40.0f);

    // No new audio: the spectrum holds and nothing repaints.
    const auto held = panel.getAnalyser().spectrum (0);
    repaints.reset();
    settle (5);
    EXPECT_EQ (repaints(), 0);
    EXPECT_EQ (panel.getAnalyser().spectrum (0), held);

    // Silence keeps the ring moving; the spectrum falls (repainting only inside the plot) and
    // then repaints stop.
    repaints.reset();
    for (int i = 0; i < 120; ++i)
    {
        play (0.016, 1000.0, 0.0f, 0.0f);
        panel.refresh();
    }
    EXPECT_GT (repaints(), 0);
    EXPECT_TRUE (panel.getPlotArea().contains (repaints.area()));
    repaints.reset();
    for (int i = 0; i < 5; ++i)
    {
        play (0.016, 1000.0, 0.0f, 0.0f);
        panel.refresh();
    }
    EXPECT_EQ (repaints(), 0);
}

// Once a spectrum has fallen all the way, silence skips the analysis (and the copy of the
// window): what is shown must still be, tick for tick, what an analysis of every new window
// gives, and a single loud frame must wake it.
TEST_F (EqPanelFixture, SilenceSkipsTheAnalysisOnlyWhereItWouldChangeNothing)
{
    set ("rev.on", 0.0f);  // no tail in front of the EQ: the ring goes quiet with the input
    set ("dly.on", 0.0f);
    ScopeSpectrum reference;  // analyses every new window, as the panel did before it skipped any
    std::array<float, ScopeSpectrum::size> l {}, r {}, mix {};
    auto tick = [&]
    {
        panel.refresh();
        if (! reference.takeNewFrames (processor.scopeWriteIndex (1)))
            return;
        processor.readScope (1, l.data(), r.data(), ScopeSpectrum::size);
        for (int k = 0; k < ScopeSpectrum::size; ++k)
            mix[(size_t) k] = 0.5f * (l[(size_t) k] + r[(size_t) k]);
        reference.analyse (0, mix.data());
    };
    auto silentTick = [&]
    {
        play (0.016, 1000.0, 0.0f, 0.0f);
        tick();
    };
    const auto& shown = panel.getAnalyser().spectrum (0);

    for (int i = 0; i < 10; ++i)
    {
        play (0.016, 1000.0, 0.5f, 0.5f);
        tick();
        ASSERT_EQ (shown, reference.spectrum (0));
    }
    ASSERT_GT (*std::max_element (shown.begin(), shown.end()), -20.0f);

    // The fall: identical on every tick until the panel stops analysing.
    int ticks = 0, quietTicks = 0;
    auto count = panel.getAnalyser().analysisCount();
    while (quietTicks < 10 && ticks < 1000)
    {
        silentTick();
        ASSERT_EQ (shown, reference.spectrum (0)) << "tick " << ticks;
        quietTicks = panel.getAnalyser().analysisCount() == count ? quietTicks + 1 : 0;
        count = panel.getAnalyser().analysisCount();
        ++ticks;
    }
    ASSERT_EQ (quietTicks, 10) << "the silent spectrum never stopped costing an analysis";
    EXPECT_LT (ticks, 300);
    for (float bin : shown)
        EXPECT_NEAR (bin, ScopeSpectrum::floorDb, 1.0e-3f);

    // Settled: ticks with new silent frames analyse nothing and repaint nothing.
    RepaintCounter repaints (panel);
    for (int i = 0; i < 20; ++i)
        silentTick();
    EXPECT_EQ (panel.getAnalyser().analysisCount(), count);
    EXPECT_EQ (repaints(), 0);
    EXPECT_EQ (shown, reference.spectrum (0));

    // A short burst among the silence shows, as the full analysis shows it.
    juce::AudioBuffer<float> click (2, 768);
    click.clear();
    for (int i = 300; i < 332; ++i)
    {
        click.setSample (0, i, 0.5f);
        click.setSample (1, i, 0.5f);
    }
    harness.run (click);
    tick();
    EXPECT_GT (panel.getAnalyser().analysisCount(), count);
    EXPECT_GT (repaints(), 0);
    EXPECT_EQ (shown, reference.spectrum (0));
    EXPECT_GT (*std::max_element (shown.begin(), shown.end()), ScopeSpectrum::floorDb + 10.0f);
}

// The quiet count follows the newest frames across chunks of any size; a frame that is not a
// finite number counts as loud; nothing is skipped before the spectrum itself is at rest.
TEST (ScopeSpectrumTest, QuietWindowNeedsAFullWindowOfQuietFramesAndARestingSpectrum)
{
    // Either side of the level under which no bin can reach the floor (|X_k| <= size x peak, so a
    // bin reads at most 20 log10 (4 peak) dB; the limit keeps a little margin: peak 1.11e-4).
    const float quiet = 1.10e-4f, loud = 1.12e-4f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The exact edge, by the rule itself in float arithmetic: the smallest magnitude m with
    // m * 4.5 >= the floor's gain is loud, the float just below it quiet, either sign.
    const float floorGain = std::pow (10.0f, ScopeSpectrum::floorDb / 20.0f);
    float edge = 0.0f;
    for (float m = 1.0e-4f; m < 1.2e-4f; m = std::nextafter (m, 1.0f))
        if (m * 4.5f >= floorGain)
        {
            edge = m;
            break;
        }
    ASSERT_GT (edge, 0.0f);
    const float belowEdge = std::nextafter (edge, 0.0f);
    struct Chunk
    {
        int frames;
        int loudAt;  // -1: none
        float loudValue;
    };
    struct Case
    {
        const char* name;
        std::vector<Chunk> chunks;
        bool stays;
    };
    const std::vector<Case> cases = {
        { "a window of quiet frames in blocks", { { 512, -1, 0 }, { 512, -1, 0 }, { 512, -1, 0 }, { 512, -1, 0 } }, true },
        { "one frame short of a window", { { 2047, -1, 0 } }, false },
        { "a window of quiet frames in one go", { { 2048, -1, 0 } }, true },
        { "a loud frame at the start of the newest window", { { 512, -1, 0 }, { 2048, 0, loud } }, false },
        { "a loud frame just before the newest window", { { 2049, 0, loud } }, true },
        { "a loud frame late in a block, then less than a window", { { 700, 690, loud }, { 2000, -1, 0 } }, false },
        { "... and the frames that complete the window", { { 700, 690, loud }, { 2000, -1, 0 }, { 39, -1, 0 } }, true },
        { "... all but one of them", { { 700, 690, loud }, { 2000, -1, 0 }, { 38, -1, 0 } }, false },
        { "the limit itself", { { 2048, 1000, loud } }, false },
        { "not a number is loud", { { 2048, 2047, nan }, { 2047, -1, 0 } }, false },
        { "infinity is loud", { { 100, 99, std::numeric_limits<float>::infinity() }, { 2000, -1, 0 } }, false },
        { "a level just under the limit is quiet", { { 2048, 1000, quiet } }, true },
        { "the first loud level exactly", { { 2048, 5, edge } }, false },
        { "the first loud level, negative", { { 2048, 2047, -edge } }, false },
        { "the float just below it is quiet", { { 2048, 5, belowEdge }, { 3, 1, -belowEdge } }, true },
    };
    std::vector<float> left, right;
    for (const auto& c : cases)
    {
        ScopeSpectrum s;
        std::array<float, ScopeSpectrum::size> silence {};
        EXPECT_FALSE (s.wouldStayPut (0)) << c.name;
        s.analyse (0, silence.data());  // a spectrum at the floor stays there: at rest
        std::uint32_t index = 0;
        s.takeNewFrames (index);
        for (const auto& chunk : c.chunks)
        {
            left.assign ((size_t) chunk.frames, 0.0f);
            right.assign ((size_t) chunk.frames, 0.0f);
            if (chunk.loudAt >= 0)
                right[(size_t) chunk.loudAt] = chunk.loudValue;
            index += (std::uint32_t) chunk.frames;
            const int fresh = s.takeNewFrames (index);
            ASSERT_EQ (fresh, std::min (chunk.frames, ScopeSpectrum::size)) << c.name;
            s.noteNewFrames (left.data() + (chunk.frames - fresh), right.data() + (chunk.frames - fresh), fresh);
        }
        EXPECT_EQ (s.wouldStayPut (0), c.stays) << c.name;
        EXPECT_FALSE (s.wouldStayPut (1)) << c.name << ": the other spectrum was never analysed";
    }

    // A quiet window over a spectrum still falling: analysed until the fall stops moving a bin.
    ScopeSpectrum s;
    std::array<float, ScopeSpectrum::size> tone {}, silence {};
    for (int k = 0; k < ScopeSpectrum::size; ++k)
        tone[(size_t) k] = 0.5f * (float) std::sin (0.3 * k);
    s.analyse (0, tone.data());
    s.noteNewFrames (silence.data(), silence.data(), ScopeSpectrum::size);
    EXPECT_FALSE (s.wouldStayPut (0));
    int n = 0;
    while (! s.wouldStayPut (0) && n < 1000)
    {
        const auto before = s.spectrum (0);
        s.analyse (0, silence.data());
        EXPECT_EQ (s.wouldStayPut (0), s.spectrum (0) == before) << n;
        ++n;
    }
    EXPECT_LT (n, 300);
}

// The per-bin level: 10 log10 of the power, where a bin's drawn height is made from it. The bound
// keeps the drawn spectrum within a thousandth of a pixel of an exact logarithm on any plot size.
TEST (ScopeSpectrumTest, PowerToDbFollowsTheLogarithm)
{
    double worstDrawn = 0.0, worstRelative = 0.0;
    juce::Random random (7);
    auto check = [&] (float power)
    {
        const double exact = 10.0 * std::log10 ((double) power);
        const double error = std::abs ((double) ScopeSpectrum::powerToDb (power) - exact);
        if (exact >= -70.0 && exact <= 40.0)
            worstDrawn = std::max (worstDrawn, error);
        worstRelative = std::max (worstRelative, error / std::max (std::abs (exact), 1.0));
    };
    for (int i = 0; i <= 200000; ++i)
        check ((float) std::pow (10.0, -30.0 + 60.0 * i / 200000.0));  // 1e-30 .. 1e30
    for (int i = 0; i < 200000; ++i)
        check ((float) std::pow (10.0, -7.5 + 11.5 * random.nextDouble()));
    for (float p : { 0.5f, 1.0f, 2.0f, 1.41421356f, 1.41421368f, 0.70710677f, 1.0e-7f, 4096.0f })
        check (p);
    EXPECT_LT (worstDrawn, 2.0e-5);  // -70 .. +40 dB: from under the floor to far over full scale
    EXPECT_LT (worstRelative, 4.0e-7);  // beyond: about the single precision of the result
    EXPECT_EQ (ScopeSpectrum::powerToDb (1.0f), 0.0f);
}

// The band colours at the defaults (knob dials, the band name) are kept between ticks: after a
// theme switch the next tick shows exactly what a panel made in that theme shows.
TEST_F (EqPanelFixture, ThemeSwitchRecoloursTheBandsOnTheNextTick)
{
    panel.selectBand (3);
    panel.refresh();
    for (int theme : { 3, 1, 2, 0 })
    {
        SCOPED_TRACE (theme);
        Theme::setPreset (theme);
        panel.refresh();
        EqPanel fresh { processor, apvts };
        fresh.setSize (panel.getWidth(), panel.getHeight());
        fresh.setVisible (true);
        fresh.selectBand (3);
        fresh.refresh();
        const auto kept = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        const auto made = fresh.createComponentSnapshot (fresh.getLocalBounds(), true, 1.0f);
        int differing = 0;
        for (int y = 0; y < kept.getHeight(); ++y)
            for (int x = 0; x < kept.getWidth(); ++x)
                differing += kept.getPixelAt (x, y) != made.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}
