#include "editor/BarsFixture.h"
#include "editor/bars/EdgeMeter.h"
#include "editor/bars/UtilityBar.h"
#include "processor/stages/LevelMeter.h"

#include <cmath>
#include <vector>

using BarsEditor = BarsTest::EditorWithProcessor;
using EditorTest::RepaintCounter;

namespace
{
// Feeds one block of constant samples to a meter, so its published peak is exactly `left`/`right`.
void feed (LevelMeter& m, float left, float right)
{
    std::vector<float> l (8, left), r (8, right);
    m.process (l.data(), r.data(), 8);
}

juce::Image render (std::function<void (juce::Graphics&)> draw, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

bool isReddish (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 110; }
} // namespace

TEST (EdgeMeter, OverLatchesAboveUnityOnlyAndAClickClearsIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LevelMeter level;
    level.prepare (48000.0);
    EdgeMeter meter (level, "IN");
    meter.setSize (24, 400);
    meter.setVisible (true);
    EXPECT_EQ (meter.getTooltip(), "IN level - click to clear the over indicator");

    feed (level, 1.0f, 1.0f);
    meter.tick();
    EXPECT_FALSE (meter.isOver()) << "exactly full scale is not over";

    // Clicking without an over indication changes nothing and repaints nothing.
    RepaintCounter repaints (meter);
    meter.mouseDown (EditorTest::mouseAt (meter, 10, 10));
    EXPECT_EQ (repaints(), 0);

    level.prepare (48000.0);
    feed (level, 0.5f, 1.0001f);  // the right channel alone
    meter.tick();
    EXPECT_TRUE (meter.isOver());

    // The latch holds after the level falls back, until a click.
    level.prepare (48000.0);
    feed (level, 0.1f, 0.1f);
    meter.tick();
    EXPECT_TRUE (meter.isOver());
    repaints.reset();
    meter.mouseDown (EditorTest::mouseAt (meter, 10, 10));
    EXPECT_FALSE (meter.isOver());
    EXPECT_EQ (repaints(), 1);

    // The indicator is drawn red when latched.
    level.prepare (48000.0);
    feed (level, 1.0001f, 0.2f);
    meter.tick();
    const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (isReddish (image.getPixelAt (12, 3)));
}

TEST (EdgeMeter, RepaintsOnlyWhenALevelMovesOrTheLatchSets)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LevelMeter level;
    level.prepare (48000.0);
    EdgeMeter meter (level, "OUT");
    meter.setSize (24, 300);
    meter.setVisible (true);
    RepaintCounter repaints (meter);

    meter.tick();
    EXPECT_EQ (repaints(), 0) << "silence on silence";
    feed (level, 0.5f, 0.5f);
    meter.tick();
    EXPECT_EQ (repaints(), 1);
    meter.tick();
    EXPECT_EQ (repaints(), 1) << "nothing moved";
}

TEST (EdgeMeter, ALevelMovingWithinItsColourRepaintsOnlyTheRowsItCrosses)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LevelMeter level;
    level.prepare (48000.0);
    EdgeMeter meter (level, "OUT");
    meter.setSize (24, 600);
    meter.setVisible (true);
    const auto bars = EdgeMeter::layoutFor (24, 600);
    const float h = bars.left.getHeight(), bottom = bars.left.getBottom();
    auto hold = [&level] (float v, int samples)
    {
        std::vector<float> x ((size_t) samples, v);
        level.process (x.data(), x.data(), samples);
    };
    auto top = [&] (float v) { return bottom - EdgeMeter::levelHeight (v, h); };

    hold (0.1f, 96000);  // -20 dBFS, settled: the quiet colour
    meter.tick();
    const float rms0 = level.leftRms(), peak0 = level.leftPeak();

    RepaintCounter repaints (meter);
    hold (0.125f, 480);  // a little louder for 10 ms, same colour
    meter.tick();
    ASSERT_EQ (repaints(), 1);
    const float rms1 = level.leftRms(), peak1 = level.leftPeak();
    ASSERT_EQ (EdgeMeter::barColour (peak0), EdgeMeter::barColour (peak1));
    // Both tops and both peak lines lie inside; most of the bar (and the label) does not.
    const auto area = repaints.area().toFloat();
    for (float y : { top (rms0), top (rms1), top (peak0), top (peak1) })
    {
        EXPECT_LE (area.getY(), y - 1.0f);
        EXPECT_GE (area.getBottom(), y + 1.0f);
    }
    EXPECT_LT (area.getHeight(), 0.2f * h);
    EXPECT_LE (area.getX(), bars.left.getX());
    EXPECT_GE (area.getRight(), bars.right.getRight());

    // A new colour (into the yellow band) repaints the bars whole.
    repaints.reset();
    hold (0.7f, 96000);
    meter.tick();
    EXPECT_EQ (repaints(), 1);
    EXPECT_TRUE (repaints.area().contains (bars.left.getSmallestIntegerContainer()));
}

TEST (EdgeMeter, DecibelScaleAndColours)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const float h = 120.0f;
    struct Case
    {
        float level, height;
    } cases[] = {
        { 1.0f, h }, { 2.0f, h }, { 0.0f, 0.0f }, { -0.5f, 0.0f }, { 0.001f, 0.0f }, { 0.0001f, 0.0f },
        { 0.1f, h * 40.0f / 60.0f },                                      // -20 dBFS
        { 0.5f, h * (60.0f + 20.0f * std::log10 (0.5f)) / 60.0f },       // -6.02 dBFS
    };
    for (const auto& c : cases)
        EXPECT_NEAR (EdgeMeter::levelHeight (c.level, h), c.height, 1.0e-3f) << c.level;

    for (int theme = 0; theme < Theme::numPresets; ++theme)
    {
        Theme::setPreset (theme);
        const auto quiet = theme == 2 ? Theme::green : Theme::accent;
        EXPECT_EQ (EdgeMeter::barColour (std::pow (10.0f, -0.5f / 20.0f)), Theme::red) << theme;
        EXPECT_EQ (EdgeMeter::barColour (std::pow (10.0f, -3.0f / 20.0f)), Theme::yellow) << theme;
        EXPECT_EQ (EdgeMeter::barColour (std::pow (10.0f, -12.0f / 20.0f)), quiet) << theme;
        EXPECT_EQ (EdgeMeter::barColour (0.0f), quiet) << theme;
    }
    Theme::setPreset (0);

    // A clip strip across the top of the bar only above full scale.
    auto topOf = [] (float peak)
    {
        return render ([peak] (juce::Graphics& g) { EdgeMeter::drawBar (g, { 0.0f, 0.0f, 10.0f, 100.0f }, peak, 0.5f); },
                       10, 100)
            .getPixelAt (5, 1);
    };
    EXPECT_FALSE (isReddish (topOf (1.0f)));
    EXPECT_TRUE (isReddish (topOf (1.0001f)));

    // A bar shorter than 8 px draws nothing; the meter still shows its label and indicator.
    const auto flat = render ([] (juce::Graphics& g) { EdgeMeter::drawBar (g, { 0.0f, 0.0f, 10.0f, 7.0f }, 0.9f, 0.9f); },
                              10, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ (flat.getPixelAt (x, y).getAlpha(), 0);
    const auto small = EdgeMeter::layoutFor (24, 24);
    EXPECT_LT (small.left.getHeight(), 8.0f);
    EXPECT_GT (small.over.getHeight(), 0.0f);
    EXPECT_GT (small.label.getHeight(), 0.0f);
}

TEST (UtilityBarLayout, FullWidthPlacesEverySection)
{
    const auto l = UtilityBar::layoutFor (1280, 68);
    EXPECT_EQ (l.gap, 20);
    EXPECT_EQ (l.legend, juce::Rectangle<int> (220, 11, 66, 22));
    EXPECT_EQ (l.power, juce::Rectangle<int> (289, 11, 24, 22));
    EXPECT_EQ (l.position, juce::Rectangle<int> (220, 37, 96, 20));
    const int knobX[4] = { 338, 392, 446, 500 };
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (l.knobs[k], juce::Rectangle<int> (knobX[k], 2, 50, 64)) << k;
    EXPECT_EQ (l.channel, juce::Rectangle<int> (572, 14, 168, 20));
    EXPECT_EQ (l.correlation, juce::Rectangle<int> (572, 40, 168, 14));
    const juce::Rectangle<int> switches[5] = { { 760, 10, 100, 24 }, { 760, 34, 100, 24 }, { 860, 10, 100, 24 },
                                               { 860, 34, 100, 24 }, { 960, 22, 100, 24 } };
    for (size_t s = 0; s < 5; ++s)
        EXPECT_EQ (l.switches[s], switches[s]) << s;
    // Centred: the mute switch ends as far from the right edge as the legend starts from the left.
    EXPECT_EQ (1280 - l.switches[4].getRight(), l.legend.getX());
}

TEST (UtilityBarLayout, GapsShrinkBetween864And822AndSectionsAreCutBelow)
{
    struct Case
    {
        int width, gap;
    } cases[] = { { 2000, 20 }, { 864, 20 }, { 863, 19 }, { 840, 12 }, { 822, 6 }, { 821, 6 }, { 700, 6 } };
    for (const auto& c : cases)
    {
        const auto l = UtilityBar::layoutFor (c.width, 68);
        EXPECT_EQ (l.gap, c.gap) << c.width;
        if (c.width >= 822)
        {
            EXPECT_EQ (l.switches[4].getRight() - l.legend.getX(), 780 + 3 * c.gap) << c.width;
        }
    }

    // At 700 px the content (676 px) keeps the first three sections whole and cuts the fourth
    // to 178 px, centred on the 300 px it was meant to have.
    const auto l = UtilityBar::layoutFor (700, 68);
    EXPECT_EQ (l.legend.getX(), 12);
    EXPECT_EQ (l.channel.getX(), 12 + 96 + 6 + 216 + 6);
    const int x4 = 12 + 96 + 6 + 216 + 6 + 168 + 6 - (300 - 178) / 2;
    EXPECT_EQ (l.switches[0].getX(), x4);
    EXPECT_EQ (l.switches[4].getX(), x4 + 200);
}

TEST (UtilityBarLayout, CorrelationFillGrowsFromTheCentre)
{
    const juce::Rectangle<float> bar (100.0f, 40.0f, 200.0f, 14.0f);
    struct Case
    {
        float c;
        juce::Rectangle<float> fill;
    } cases[] = {
        { -0.5f, { 150.0f, 40.0f, 50.0f, 14.0f } },  // the left quarter
        { 1.0f, { 200.0f, 40.0f, 100.0f, 14.0f } },  // the whole right half
        { -3.0f, { 100.0f, 40.0f, 100.0f, 14.0f } }, // clamped
        { 0.0f, { 200.0f, 40.0f, 0.0f, 14.0f } },
        { std::nanf (""), { 200.0f, 40.0f, 0.0f, 14.0f } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UtilityBar::correlationFill (bar, c.c), c.fill) << c.c;
}

TEST_F (BarsEditor, UtilityBarFollowsTheSectionAndTheOutputCorrelation)
{
    open();
    auto& bar = editor->getUtilityBar();
    EXPECT_EQ (bar.getWidth(), editor->getWidth());
    EXPECT_EQ (bar.getHeight(), 68);
    EXPECT_EQ (bar.getShownOnState(), 1);

    // Every control is bound to its parameter.
    const char* ids[] = { "util.gain", "util.balance", "util.width", "util.bassFreq" };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (bar.getKnob (k).getParameter()->paramID, ids[k]);
    const char* switchIds[] = { "util.bassMono", "util.dcBlock", "util.invertL", "util.invertR", "util.mute" };
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ (bar.getSwitch (s).getParameter()->paramID, switchIds[s]);
    bar.getPowerButton().triggerClick();
    BarsTest::pump();
    EXPECT_LT (harness->get ("util.on"), 0.5f);

    // Switched off from outside (automation): the legend dims on the next tick, repainting only
    // its own rectangle.
    harness->set ("util.on", 1.0f);
    editor->refresh();
    RepaintCounter repaints (bar), button (bar.getPowerButton());  // the button shows its own state
    harness->set ("util.on", 0.0f);
    editor->refresh();
    EXPECT_EQ (bar.getShownOnState(), 0);
    EXPECT_EQ (repaints(), 1);

    for (const char* id : { "sat.on", "eq.on", "flt.on", "dyn.on", "dly.on", "rev.on" })
        harness->set (id, 0.0f);

    // Left against inverted right: correlation -1, drawn as red filling the left half.
    juce::AudioBuffer<float> buffer (2, 2048);
    for (int i = 0; i < 2048; ++i)
    {
        const float v = 0.3f * std::sin (0.05f * (float) i);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, -v);
    }
    harness->run (buffer);
    repaints.reset();
    editor->refresh();
    EXPECT_NEAR (bar.getShownCorrelation(), -1.0f, 0.01f);
    EXPECT_EQ (repaints(), 1);
    editor->refresh();
    EXPECT_EQ (repaints(), 1) << "an unchanged correlation repaints nothing";

    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    const auto r = bar.getCorrelationArea();
    const int bx = r.getX() + 24, bw = r.getWidth() - 24, y = r.getCentreY();
    EXPECT_TRUE (isReddish (image.getPixelAt (bx + bw / 4, y)));
    EXPECT_FALSE (isReddish (image.getPixelAt (bx + 3 * bw / 4, y)));
}

TEST_F (BarsEditor, EdgeMetersSitBesideTheModuleRowAndLatchFromTheProcessor)
{
    open();
    EXPECT_EQ (editor->getInMeter().getX(), 6);
    EXPECT_EQ (editor->getInMeter().getWidth(), 24);
    EXPECT_EQ (editor->getOutMeter().getX(), editor->getWidth() - 30);
    EXPECT_EQ (editor->getInMeter().getLabel(), "IN");
    EXPECT_EQ (editor->getOutMeter().getLabel(), "OUT");

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 100, 1.5f);  // one hot sample into the input
    harness->run (buffer);
    editor->refresh();
    EXPECT_TRUE (editor->getInMeter().isOver());

    // Closing and reopening starts with the indicators clear.
    editor.reset();
    harness->prepare();  // the meters start again from silence
    open();
    buffer.clear();
    harness->run (buffer);
    editor->refresh();
    EXPECT_FALSE (editor->getInMeter().isOver());
}
