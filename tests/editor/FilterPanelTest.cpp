/*
 * Tests for the filter panel: pure readout helpers are checked directly, and a panel built by the
 * fixture is driven by setting parameters or playing audio through the processor, then calling
 * refresh, after which the checks look at its state. They cover the drive knob's layout per mode,
 * the mode selector's gesture and gliding thumb, the curve against the published response,
 * repaints and analysis happening only when something new arrives, and the title's contrast in
 * each theme.
 */
#include "editor/PanelTestSupport.h"
#include "editor/panels/FilterPanel.h"
#include "processor/ModuleRack.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using EditorTest::mouseAt;
using EditorTest::RepaintCounter;

namespace
{
// Mixes the gtest base with PanelFixture, which supplies the processor, apvts and the set, get and
// play helpers these tests use.
struct FilterPanelFixture : ::testing::Test, PanelTest::PanelFixture
{
    // Base classes are constructed before members, so processor and apvts exist when the panel is
    // built from them.
    FilterPanel panel { processor, apvts };

    FilterPanelFixture()
    {
        panel.setSize (170, 600);
        panel.setVisible (true);  // repaints are only requested by a visible component
        panel.refresh();
    }

    // Fills only the fields the readout logic reads; everything else keeps its default.
    PanelFeeds::FilterDisplay display (bool comb, float frequency, bool lowSide, float combAmount = 0.0f)
    {
        PanelFeeds::FilterDisplay d;
        d.response.isComb = comb;
        d.response.combAmount = combAmount;
        d.frequency = frequency;
        d.lowPassSide = lowSide;
        return d;
    }
};
} // namespace

TEST (FilterPanelText, FrequencyReadout)
{
    struct Case
    {
        float hz;
        const char* text;
    };
    // The cases sit on rounding edges: 999.6 rounds to 1000 but stays in Hz, exactly 1000 switches
    // to kHz with two decimals, and 19999 rounds up to 20.00 kHz.
    for (const auto& c : { Case { 999.6f, "1000 Hz" }, Case { 1000.0f, "1.00 kHz" }, Case { 12500.0f, "12.50 kHz" },
                           Case { 20.0f, "20 Hz" }, Case { 440.4f, "440 Hz" }, Case { 19999.0f, "20.00 kHz" } })
        EXPECT_EQ (FilterPanel::frequencyText (c.hz), juce::String (c.text)) << c.hz;
}

TEST_F (FilterPanelFixture, ReadoutShowsTheSideInUseAndHidesWhenTheFilterIsOpen)
{
    struct Case
    {
        PanelFeeds::FilterDisplay d;
        const char* title;
    };
    // Each pair brackets a threshold: a low pass at 19000.5 is treated as open but 18999 is not, a
    // high pass at 21.9 is open but 22.5 is not, and a comb amount of 0.01 counts as centred while
    // 0.5 does not.
    const Case cases[] = {
        { display (false, 20000.0f, true), "" },           // THRU: the low-pass is parked at 20 kHz
        { display (false, 19000.5f, true), "" },
        { display (false, 18999.0f, true), "LOW PASS" },
        { display (false, 21.9f, false), "" },
        { display (false, 22.5f, false), "HIGH PASS" },
        { display (true, 800.0f, false, 0.01f), "" },       // comb at the centre: amount 0
        { display (true, 800.0f, false, 0.5f), "COMB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FilterPanel::readoutTitle (c.d), juce::String (c.title)) << c.d.frequency;
}

TEST_F (FilterPanelFixture, DriveIsShownOnlyInTheModesThatHaveIt)
{
    for (int mode = 0; mode < 7; ++mode)
    {
        set ("flt.mode", (float) mode);
        panel.refresh();
        // Modes 1, 2, 4 and 6 carry drive; then reso ends 4 px before the drive knob, otherwise
        // reso spans the plot width less 4.
        const bool drive = mode == 1 || mode == 2 || mode == 4 || mode == 6;
        EXPECT_EQ (panel.getDriveKnob().isVisible(), drive) << mode;
        EXPECT_EQ (panel.getAppliedMode(), mode);
        const auto reso = panel.getResoKnob().getBounds();
        if (drive)
            EXPECT_EQ (reso.getRight() + 4, panel.getDriveKnob().getX()) << mode;
        else
            EXPECT_EQ (reso.getWidth(), panel.getPlotArea().getWidth() - 4) << mode;
    }
}

TEST_F (FilterPanelFixture, ModeSegmentsStoreTheirIndexAsOneGestureAndTheThumbGlides)
{
    PanelTest::GestureLog log (apvts, { "flt.mode" });
    auto& modes = panel.getModes();
    ASSERT_GT (modes.getHeight(), 10);
    const auto sem = modes.segmentBounds (5);
    // Index 5 lies below the bottom of segment 0, so the selector has a second row.
    EXPECT_GT (sem.getY(), modes.segmentBounds (0).getBottom());  // second row
    modes.mouseDown (mouseAt (modes, (float) sem.getCentreX(), (float) sem.getCentreY()));
    EXPECT_EQ ((int) get ("flt.mode"), 5);
    EXPECT_EQ (log.count ("begin flt.mode"), 1);
    EXPECT_TRUE (log.wellFormed());

    // The gap between the rows selects nothing.
    const int gapY = (modes.segmentBounds (0).getBottom() + sem.getY()) / 2;
    // The rows may touch, leaving no gap pixel to click, so the check runs only when a gap exists.
    if (gapY >= modes.segmentBounds (0).getBottom() && gapY < sem.getY())
    {
        modes.mouseDown (mouseAt (modes, 5.0f, (float) gapY));
        EXPECT_EQ (log.count ("begin flt.mode"), 1);
    }

    const auto from = modes.getThumb();
    panel.refresh();
    const auto first = modes.getThumb();
    // Each refresh moves the thumb 30% of the remaining distance: from y 0 towards 20 the first
    // refresh lands on 6.
    EXPECT_NEAR (first.getY(), from.getY() + 0.3f * ((float) sem.getY() - from.getY()), 1.0e-3f);
    // After 41 refreshes only 0.7^41 of the distance is left, so the thumb must sit exactly on the
    // segment, and once settled a refresh must not repaint.
    for (int i = 0; i < 40; ++i)
        panel.refresh();
    EXPECT_EQ (modes.getThumb(), sem.toFloat());
    RepaintCounter repaints (modes);
    panel.refresh();
    EXPECT_EQ (repaints(), 0);
}

TEST_F (FilterPanelFixture, CurveFollowsThePublishedResponse)
{
    // Clean, swept down with resonance: the audio publishes its response; the panel draws it.
    set ("flt.mode", 0.0f);
    set ("flt.knob", -0.6f);
    set ("flt.reso", 0.6f);
    play (0.3, 440.0, 0.1f, 0.1f);
    panel.refresh();

    const auto published = processor.modules().filter.published().response();
    EXPECT_FLOAT_EQ (panel.getShownDisplay().response.lpCut, published.lpCut);
    const auto plot = panel.getPlotArea().toFloat();
    juce::Path::Iterator it (panel.getCurve());
    int n = 0;
    while (it.next())
    {
        // Inverts the plot's log axis, 20 Hz to 20 kHz: t = 0.5 gives 20 × √1000, about 632 Hz.
        const double t = (it.x1 - plot.getX()) / plot.getWidth();
        const double f = 20.0 * std::pow (1000.0, t);
        EXPECT_NEAR (it.y1, panel.yForDb (FilterDsp::magnitudeDb (published, f)), 0.01f) << f;
        ++n;
    }
    EXPECT_EQ (n, FilterPanel::curvePoints);
    EXPECT_EQ (FilterPanel::readoutTitle (panel.getShownDisplay()), juce::String ("LOW PASS"));

    // Nothing new published: no redraw.
    RepaintCounter repaints (panel);
    panel.refresh();
    EXPECT_EQ (repaints(), 0);
    // The knob moves: the next published block redraws.
    set ("flt.knob", 0.4f);
    play (0.3, 440.0, 0.1f, 0.1f);
    panel.refresh();
    EXPECT_GT (repaints(), 0);
    EXPECT_EQ (FilterPanel::readoutTitle (panel.getShownDisplay()), juce::String ("HIGH PASS"));
}

TEST_F (FilterPanelFixture, AnalyserRunsOnlyOnNewFrames)
{
    play (0.2, 2000.0, 0.5f, 0.5f);
    panel.refresh();
    EXPECT_TRUE (panel.isSpectrumValid());
    // Expected FFT bin for a 2 kHz tone: frequency over sample rate times the transform size,
    // rounded.
    const int bin = (int) std::round (2000.0 / processor.preparedSampleRate() * ScopeSpectrum::size);
    EXPECT_GT (panel.getAnalyser().spectrum (0)[(size_t) bin], -40.0f);
    const auto held = panel.getAnalyser().spectrum (0);
    RepaintCounter repaints (panel);
    for (int i = 0; i < 5; ++i)
        panel.refresh();
    EXPECT_EQ (repaints(), 0);
    // An unchanged spectrum shows no analysis ran without new frames.
    EXPECT_EQ (panel.getAnalyser().spectrum (0), held);
}

// The readout's title is drawn in the module colour; in every theme its ink must stand out from
// the face it sits on by the 4.5 : 1 that small text needs (measured on the rendered pixels:
// the most contrasting pixel of the title row against the row's left end, where no text is).
TEST_F (FilterPanelFixture, ReadoutTitleReadsInEveryTheme)
{
    auto luminance = [] (juce::Colour c)
    {
        auto ch = [] (int v)
        {
            const double s = v / 255.0;
            // sRGB channel linearisation from the WCAG relative-luminance formula.
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch (c.getRed()) + 0.7152 * ch (c.getGreen()) + 0.0722 * ch (c.getBlue());
    };
    set ("flt.knob", 0.4f);
    play (0.3, 440.0, 0.1f, 0.1f);
    panel.refresh();
    ASSERT_EQ (FilterPanel::readoutTitle (panel.getShownDisplay()), juce::String ("HIGH PASS"));

    for (int theme = 0; theme < 4; ++theme)
    {
        SCOPED_TRACE (theme);
        Theme::setPreset (theme);
        panel.refresh();
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        // Keeps the top 15 px of the readout, or less if the area is shorter, as the title row.
        const auto title = panel.getReadoutArea().withHeight (juce::jmin (panel.getReadoutArea().getHeight(), 15));
        ASSERT_FALSE (title.isEmpty());
        // One pixel in from the left edge at mid-height is taken as bare face with no text.
        const double ground = luminance (image.getPixelAt (title.getX() + 1, title.getCentreY()));
        // Starts at 1, the ratio of a colour against itself.
        double best = 1.0;
        for (int y = title.getY(); y < title.getBottom(); ++y)
            for (int x = title.getX(); x < title.getRight(); ++x)
            {
                const double l = luminance (image.getPixelAt (x, y));
                // WCAG contrast (lighter + 0.05) / (darker + 0.05): white on black gives 21.
                best = std::max (best, (std::max (l, ground) + 0.05) / (std::min (l, ground) + 0.05));
            }
        EXPECT_GE (best, 4.5);
    }
}
