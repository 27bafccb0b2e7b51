#include "editor/EditorTestSupport.h"
#include "processor/params/ParamIds.h"
#include "editor/PanelTestSupport.h"
#include "editor/panels/ReverbPanel.h"
#include "editor/style/PanelFinish.h"

#include <gtest/gtest.h>

#include <cmath>

using EditorTest::RepaintCounter;
using EditorTest::ScopedEnv;
using PanelTest::visibleIds;
using Ids = std::vector<juce::String>;

namespace
{
struct ReverbPanelFixture : ::testing::Test
{
    PanelTest::ScopedTheme theme { 0 };
    ScopedEnv noHook { "KV_ADVANCED", nullptr };
    ProcessorHarness harness;
    double tempo = 0.0;
    ReverbPanel panel { harness.processor.apvts, [this] { return tempo; } };

    ReverbPanelFixture() { panel.setBounds (PanelTest::tileForContent (160, 600)); }

    void click() { panel.pageButton().triggerClick(); juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }
};

const Ids mainIds { ParamIds::revSize, ParamIds::revDecay, ParamIds::revPreDelay, ParamIds::revDamping, ParamIds::revLowCut, ParamIds::revHighCut, ParamIds::revWidth, ParamIds::revMix };
const Ids advancedIds { ParamIds::revMod, ParamIds::revDensity, ParamIds::revShimmer, ParamIds::revColor, ParamIds::revDiffuse };

float levelDb (float amplitude) { return 20.0f * std::log10 (amplitude); }
} // namespace

TEST_F (ReverbPanelFixture, PageButtonFlipsBetweenMainAndAdvanced)
{
    EXPECT_EQ (visibleIds (panel.allKnobs()), mainIds);
    EXPECT_EQ (panel.pageButton().getButtonText(), "ADVANCED");
    EXPECT_FALSE (panel.freezeSwitch().isVisible());

    click();
    EXPECT_TRUE (panel.isAdvanced());
    EXPECT_EQ (visibleIds (panel.allKnobs()), advancedIds);
    EXPECT_TRUE (panel.freezeSwitch().isVisible());
    EXPECT_TRUE (panel.preSyncSwitch().isVisible());
    EXPECT_EQ (panel.pageButton().getButtonText(), "BACK");
    // Three columns: Mod, Density, Shimmer over Color, Diffuse.
    EXPECT_EQ (panel.knob (ParamIds::revColor).getX(), panel.knob (ParamIds::revMod).getX());
    EXPECT_GT (panel.knob (ParamIds::revColor).getY(), panel.knob (ParamIds::revMod).getY());
    EXPECT_EQ (panel.knob (ParamIds::revShimmer).getY(), panel.knob (ParamIds::revMod).getY());

    click();
    EXPECT_EQ (visibleIds (panel.allKnobs()), mainIds);
    EXPECT_EQ (panel.pageButton().getButtonText(), "ADVANCED");
}

TEST_F (ReverbPanelFixture, SyncedPreDelayTakesTheFreeOnesPlace)
{
    const auto cell = panel.knob (ParamIds::revPreDelay).getBounds();
    click();
    harness.set (ParamIds::revPdSync, 1.0f);
    panel.refresh();
    EXPECT_EQ (panel.getShownPageKey(), 3);
    click();
    EXPECT_EQ (panel.getShownPageKey(), 1);
    EXPECT_FALSE (panel.knob (ParamIds::revPreDelay).isVisible());
    EXPECT_TRUE (panel.knob (ParamIds::revPdDiv).isVisible());
    EXPECT_EQ (panel.knob (ParamIds::revPdDiv).getBounds(), cell);
}

TEST_F (ReverbPanelFixture, VisualHeightRule)
{
    const std::pair<int, int> cases[] = { { 200, 58 }, { 289, 58 }, { 290, 58 }, { 400, 80 }, { 460, 92 },
                                          { 900, 92 }, { 40, 40 } };
    for (auto [h, v] : cases)
    {
        SCOPED_TRACE (h);
        EXPECT_EQ (ReverbPanel::visualHeightFor (h), v);
        panel.setBounds (PanelTest::tileForContent (160, h));
        EXPECT_EQ (panel.getVisual().getHeight(), v);
    }
}

TEST_F (ReverbPanelFixture, TypeChangeCrossFadesOverNineTicks)
{
    harness.set (ParamIds::revType, 1.0f);
    panel.refresh();
    panel.refresh();
    for (int i = 0; i < 10; ++i)
        panel.refresh();
    ASSERT_EQ (panel.getVisual().getMorph(), 1.0f);

    RepaintCounter repaints (panel.getVisual());
    harness.set (ParamIds::revType, 2.0f);
    float expected = 0.0f;
    for (int t = 1; t <= 9; ++t)
    {
        panel.refresh();
        expected = std::min (expected + ReverbVisual::morphStep, 1.0f);
        EXPECT_FLOAT_EQ (panel.getVisual().getMorph(), expected) << t;
        EXPECT_EQ (panel.getVisual().getPreviousType(), 1);
        EXPECT_EQ (repaints(), t);
    }
    EXPECT_EQ (panel.getVisual().getMorph(), 1.0f);
    panel.refresh();
    EXPECT_EQ (repaints(), 9);  // settled: nothing changed, nothing drawn
}

TEST_F (ReverbPanelFixture, OnlyWhatTheDiagramShowsRepaintsIt)
{
    panel.refresh();
    panel.refresh();
    RepaintCounter repaints (panel.getVisual());
    struct Case
    {
        const char* id;
        float value;
        bool redraws;
    };
    const Case cases[] = { { ParamIds::revLowCut, 400.0f, false }, { ParamIds::revWidth, 0.3f, false }, { ParamIds::revHighCut, 5000.0f, false },
                           { ParamIds::revMix, 0.8f, false },     { ParamIds::revDecay, 0.9f, true },  { ParamIds::revSize, 0.1f, true },
                           { ParamIds::revDamping, 0.9f, true },  { ParamIds::revPreDelay, 40.0f, true }, { ParamIds::revOn, 0.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        repaints.reset();
        harness.set (c.id, c.value);
        panel.refresh();
        EXPECT_EQ (repaints() > 0, c.redraws);
    }
    EXPECT_FALSE (panel.getVisual().isModuleOn());
}

TEST (ReverbVisual, SketchExamples)
{
    ReverbDsp::Params p;

    // Hall at decay 1: RT 6 s; its tail starts after the natural 32 ms plus half the last tap, and
    // drops by only about 5 dB before the right edge.
    p.decay = 1.0f;
    auto hall = ReverbVisual::sketchFor (ReverbDsp::Hall, p);
    EXPECT_FLOAT_EQ (hall.rtSeconds, 6.0f);
    EXPECT_NEAR (hall.tailStartMs, 32.0f + 0.5f * 107.4f, 1.0e-3f);
    const float hallDrop = levelDb (hall.tailLevel.back());
    EXPECT_NEAR (hallDrop, -60.0f * (600.0f - 85.7f) / 6000.0f, 0.01f);
    EXPECT_GT (hallDrop, -6.0f);
    EXPECT_EQ (hall.numTaps, 14);

    // Room at decay 0: RT 0.25 s, -60 dB 250 ms after the tail start.
    p.decay = 0.0f;
    auto room = ReverbVisual::sketchFor (ReverbDsp::Room, p);
    EXPECT_FLOAT_EQ (room.rtSeconds, 0.25f);
    const float t0 = 10.0f + 0.5f * 39.4f;
    EXPECT_NEAR (room.tailStartMs, t0, 1.0e-4f);
    for (int i = 0; i < ReverbVisual::tailPoints; ++i)
    {
        const float t = room.tailMs[(size_t) i];
        EXPECT_NEAR (levelDb (room.tailLevel[(size_t) i]), -60.0f * (t - t0) / 250.0f, 0.01f) << t;
    }
    // Taps spread with the size: at size 0.5 by 0.9, after the pre-delay.
    p.size = 0.5f;
    p.preDelayMs = 20.0f;
    room = ReverbVisual::sketchFor (ReverbDsp::Room, p);
    EXPECT_NEAR (room.tapMs[0], 4.3f * 0.9f + 30.0f, 1.0e-4f);
    EXPECT_NEAR (room.tapHeight[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR (room.tapHeight[7], 0.16f / 0.62f, 1.0e-6f);

    // Plate: no early reflections, the tail starts at the pre-delay mark.
    auto plate = ReverbVisual::sketchFor (ReverbDsp::Plate, p);
    EXPECT_EQ (plate.numTaps, 0);
    EXPECT_FLOAT_EQ (plate.tailStartMs, plate.preDelayMs);
    EXPECT_FLOAT_EQ (plate.preDelayMs, 2.0f + 20.0f);
}

// The diagram is drawn from the settings in force: macro offsets included, and the pre-delay the
// reverb really uses, synced or free.
TEST_F (ReverbPanelFixture, DiagramDrawsTheSettingsInForce)
{
    harness.set (ParamIds::revDecay, 0.2f);
    harness.set (ParamIds::revPreDelay, 30.0f);
    harness.set (ParamIds::revPdDiv, 13.0f);  // a quarter note
    PanelTest::mapMacro (harness, 1, ParamIds::revDecay, 0.5f, 1.0f);
    panel.refresh();
    EXPECT_NEAR (panel.getVisual().getRecord().decay, 0.7f, 1.0e-6f);
    EXPECT_FLOAT_EQ (panel.getVisual().getRecord().preDelayMs, 30.0f);

    // Synced with a tempo: a quarter note at 120 bpm; the hidden free time is not drawn.
    harness.set (ParamIds::revPdSync, 1.0f);
    tempo = 120.0;
    panel.refresh();
    EXPECT_FLOAT_EQ (panel.getVisual().getRecord().preDelayMs, 500.0f);

    // Synced without a tempo, the processor keeps the free time in force, and so does the diagram.
    tempo = 0.0;
    panel.refresh();
    EXPECT_FLOAT_EQ (panel.getVisual().getRecord().preDelayMs, 30.0f);

    // The processor's own tempo reaches the editor.
    harness.setTempo (90.0);
    PanelTest::runSine (harness, -20.0f, 0.02);
    EXPECT_DOUBLE_EQ (harness.processor.hostTempo(), 90.0);

    // A macro that moves the type starts the cross-fade too.
    PanelTest::mapMacro (harness, 2, ParamIds::revType, 2.0f, 1.0f);
    panel.refresh();
    EXPECT_EQ (panel.getVisual().getRecord().type, 2);
    EXPECT_LT (panel.getVisual().getMorph(), 1.0f);
}

TEST (ReverbPanel, AdvancedHookOpensOnTheAdvancedPage)
{
    const std::pair<const char*, bool> cases[] = { { "1", true }, { "0", false }, { nullptr, false }, { "yes", false },
                                                   { "1 ", false } };
    for (auto [value, advanced] : cases)
    {
        SCOPED_TRACE (value == nullptr ? "unset" : value);
        ScopedEnv hook ("KV_ADVANCED", value);
        ProcessorHarness harness;
        ReverbPanel panel (harness.processor.apvts);
        EXPECT_EQ (panel.isAdvanced(), advanced);
        EXPECT_EQ (panel.knob (ParamIds::revMod).isVisible(), advanced);
    }
}

TEST (ReverbVisual, ModuleOffDimsTheInkWithoutChangingTheShape)
{
    PanelTest::ScopedTheme theme { 0 };
    ReverbVisual visual (juce::Colours::magenta);
    visual.setBounds (0, 0, 200, 92);
    ReverbDsp::Params p;
    p.type = ReverbDsp::Room;
    visual.update (p, true);
    while (visual.stepMorph()) {}
    const auto on = visual.createComponentSnapshot (visual.getLocalBounds());
    visual.update (p, false);
    const auto off = visual.createComponentSnapshot (visual.getLocalBounds());

    // Same pixels are inked in both, in the hue when on and in the dim text colour when off.
    int inked = 0, same = 0;
    const auto bg = on.getPixelAt (7, 8);
    for (int y = 0; y < 92; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const bool a = on.getPixelAt (x, y) != bg, b = off.getPixelAt (x, y) != bg;
            inked += a ? 1 : 0;
            same += a == b ? 1 : 0;
        }
    EXPECT_GT (inked, 200);
    EXPECT_GE (same, 200 * 92 - 40);  // a faint anti-aliased edge may round to the background in one
}

// The advanced page's three columns are narrow: its legends shrink to fit rather than run into
// each other, in the tracked Vintage lettering too.
TEST_F (ReverbPanelFixture, AdvancedLegendsFitTheirKnobs)
{
    panel.setBounds (PanelTest::tileForContent (150, 600));
    click();
    for (bool tracked : { false, true })
        for (auto* k : panel.advancedKnobs())
        {
            const auto legend = k->getLabel().toUpperCase();
            const float h = Knob::labelLegendHeight (legend, 10.0f, (float) k->getWidth(), tracked);
            float width = Theme::legendFont (h).getStringWidthFloat (legend);
            if (tracked)
                width += PanelFinish::trackingFor (h) * (float) (legend.length() - 1);
            EXPECT_LE (width, (float) k->getWidth() + 0.01f) << legend << (tracked ? " tracked" : "");
            EXPECT_GE (h, Knob::minimumLegendHeight);
        }
}
