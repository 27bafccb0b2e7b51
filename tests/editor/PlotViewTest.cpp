#include "editor/EditorTestSupport.h"
#include "editor/PictureCompare.h"
#include "editor/PanelTestSupport.h"
#include "editor/panels/EqPanel.h"
#include "editor/panels/FilterPanel.h"
#include "editor/panels/PlotView.h"
#include "editor/style/Theme.h"
#include "processor/params/ParamIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Collects the rectangles a component asks to repaint, in its own coordinates.
struct RepaintLog : juce::CachedComponentImage
{
    explicit RepaintLog (juce::RectangleList<int>& l, juce::Rectangle<int> w) : list (l), whole (w) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return list.add (whole), true; }
    bool invalidate (const juce::Rectangle<int>& r) override { return list.add (r), true; }
    void releaseResources() override {}
    juce::RectangleList<int>& list;
    juce::Rectangle<int> whole;
};

// A plot whose layers are plain: one colour under the spectrum, nothing over it, and the
// spectrum's fill in pure white at half opacity, so each pixel's cover can be read back.
struct PlainPlot : PlotView::Painter
{
    juce::Colour under { 0xff204060 };
    void paintPlotUnder (juce::Graphics& g) override { g.fillAll (under); }
    std::uint64_t plotUnderKey() const override { return 1; }
    void paintPlotOver (juce::Graphics&) override {}
    std::uint64_t plotOverKey() const override { return 1; }
    juce::Colour spectrumFillColour() const override { return juce::Colours::white.withAlpha ((juce::uint8) 0x80); }
    juce::Colour spectrumLineColour() const override { return juce::Colours::white; }
};

// The music the panels are tested with: a few tones whose levels wander from tick to tick, so
// the spectrum moves a little everywhere and a lot in places, as it does with a mix.
struct Wandering
{
    std::mt19937 random { 5 };
    float level (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); }
};
} // namespace

// The spectrum's fill against its geometry: a level outline at y = 10.25 covers row 10 by three
// quarters and every row below it whole; a slope covers each column by how much of it lies below
// the line. The fill is white at alpha 0x80 over a fixed colour: every pixel is that colour moved
// toward white by 0x80/255 times its cover.
TEST (PlotView, FillCoversEachPixelByTheShareOfItBelowTheOutline)
{
    PlainPlot plain;
    PlotView view (plain);
    view.setBounds (0, 0, 40, 30);
    auto expect = [&] (float cover)
    {
        const float a = 128.0f / 255.0f * cover;
        return juce::Colour::fromRGB ((juce::uint8) juce::roundToInt (0x20 + (255 - 0x20) * a),
                                      (juce::uint8) juce::roundToInt (0x40 + (255 - 0x40) * a),
                                      (juce::uint8) juce::roundToInt (0x60 + (255 - 0x60) * a));
    };
    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1
               && std::abs (a.getBlue() - b.getBlue()) <= 1;
    };

    std::array<float, 5> level;
    level.fill (10.25f);
    view.setSpectrum (level.data(), nullptr, (int) level.size());
    auto picture = view.keptPicture();
    for (int x : { 0, 17, 39 })
    {
        EXPECT_TRUE (near (picture.getPixelAt (x, 9), expect (0.0f))) << x;
        EXPECT_TRUE (near (picture.getPixelAt (x, 10), expect (0.75f))) << x;
        for (int y = 11; y < 30; ++y)
            EXPECT_TRUE (near (picture.getPixelAt (x, y), expect (1.0f))) << x << ", " << y;
    }

    // From y = 0 at the left edge to y = 20 at the right: half a pixel of fall per column. In
    // column c the line runs from 0.5 c to 0.5 (c + 1): row r is covered by the mean over the
    // column of how far the row's bottom lies below the line.
    const std::array<float, 2> slope { 0.0f, 20.0f };
    view.setSpectrum (slope.data(), nullptr, 2);
    picture = view.keptPicture();
    for (int c : { 3, 20, 33 })
        for (int r = 0; r < 30; ++r)
        {
            double cover = 0.0;
            constexpr int steps = 1000;
            for (int k = 0; k < steps; ++k)
                cover += juce::jlimit (0.0, 1.0, (double) (r + 1) - 0.5 * (c + (k + 0.5) / steps));
            cover /= steps;
            // Four samples across a column: the cover is exact to an eighth of a pixel.
            const auto want = expect ((float) cover);
            const auto got = picture.getPixelAt (c, r);
            EXPECT_NEAR (got.getRed(), want.getRed(), 0x80 / 8 + 1) << c << ", " << r;
        }
}

// The picture kept from tick to tick (only the moved columns composed again) equals one composed
// from scratch, pixel for pixel, while the spectrum moves under the curve, the nodes and the grid
// of a real panel: one curve, then split (a second spectrum drawn as a line), then back, in every
// theme and at a pixel scale of 1 and of 2. And each tick's changed pixels lie inside what the
// plot asked the window to repaint, so the window shows what the picture holds.
TEST (PlotView, KeptPictureEqualsAFreshOneAndEveryChangeIsRepainted)
{
    struct Fixture : PanelTest::PanelFixture
    {
        EqPanel eq { processor, apvts };
        FilterPanel filter { processor, apvts };
    } f;
    f.eq.setSize (300, 700);
    f.filter.setSize (300, 700);
    f.eq.setVisible (true);
    f.filter.setVisible (true);
    Wandering w;

    for (int theme = 0; theme < 4; ++theme)
    {
        Theme::setPreset (theme);
        for (const float scale : { 1.0f, 2.0f })
            for (int phase = 0; phase < 3; ++phase)
            {
                // Phase 1 splits the EQ's view into mid and side with a band on the side lane.
                f.set (ParamIds::eqBand[3].gain, phase == 1 ? 6.0f : 0.0f);
                f.set (ParamIds::eqBand[3].chan, phase == 1 ? 2.0f : 0.0f);
                f.set (ParamIds::eqBand[5].gain, -4.0f + 2.0f * (float) phase);
                for (int tick = 0; tick < 12; ++tick)
                {
                    f.play (0.03, 200.0 + 900.0 * tick, w.level (0.0f, 0.8f), w.level (0.0f, 0.8f));
                    for (ModuleTile* panel : { static_cast<ModuleTile*> (&f.eq), static_cast<ModuleTile*> (&f.filter) })
                    {
                        auto* view = panel == &f.eq ? &f.eq.getPlotView() : &f.filter.getPlotView();
                        const auto before = view->keptPicture (scale);
                        // What the panel asks for, its plot's requests included (panel coordinates).
                        juce::RectangleList<int> asked;
                        panel->setCachedComponentImage (new RepaintLog (asked, panel->getLocalBounds()));
                        asked.clear();
                        if (panel == &f.eq)
                            f.eq.refresh();
                        else
                            f.filter.refresh();
                        const auto kept = view->keptPicture (scale);
                        const auto fresh = view->freshPicture (scale);
                        const auto d = comparePictures (kept, fresh);
                        ASSERT_EQ (d.count, 0) << "theme " << theme << " scale " << scale << " phase " << phase
                                               << " tick " << tick << " differs in " << d.bounds.toString();
                        // Every changed pixel inside a rectangle asked for.
                        for (int y = 0; y < kept.getHeight(); ++y)
                            for (int x = 0; x < kept.getWidth(); ++x)
                                if (kept.getPixelAt (x, y) != before.getPixelAt (x, y))
                                    ASSERT_TRUE (asked.containsPoint (view->getPosition()
                                                                      + juce::Point<int> ((int) ((float) x / scale),
                                                                                          (int) ((float) y / scale))))
                                        << "theme " << theme << " scale " << scale << " phase " << phase << " tick "
                                        << tick << " pixel " << x << ", " << y << (panel == &f.eq ? " eq " : " filter ")
                                        << before.getPixelAt (x, y).toString() << " -> " << kept.getPixelAt (x, y).toString()
                                        << " asked " << asked.getBounds().toString() << " view " << view->getBounds().toString();
                        panel->setCachedComponentImage (nullptr);
                    }
                }
            }
    }
    // The spectra did move on most ticks: part-by-part composing was exercised.
    EXPECT_GT (f.eq.getPlotView().partComposeCount(), 20);
    EXPECT_GT (f.filter.getPlotView().partComposeCount(), 20);
}

// The plots are opaque children: what lies under the spectrum covers every pixel of the plot
// (the tile's face in the rounded corners), in every theme, so nothing behind them need paint.
TEST (PlotView, PlotsAreOpaqueAndTheirFirstLayerCoversEveryPixel)
{
    struct Fixture : PanelTest::PanelFixture
    {
        EqPanel eq { processor, apvts };
        FilterPanel filter { processor, apvts };
    } f;
    f.eq.setSize (260, 640);
    f.filter.setSize (260, 640);
    for (int theme = 0; theme < 4; ++theme)
    {
        Theme::setPreset (theme);
        for (auto* view : { &f.eq.getPlotView(), &f.filter.getPlotView() })
        {
            ASSERT_TRUE (view->isOpaque());
            ASSERT_FALSE (view->getBounds().isEmpty());
            view->keptPicture();
            const auto& under = view->underLayer();
            int seeThrough = 0;
            for (int y = 0; y < under.getHeight(); ++y)
                for (int x = 0; x < under.getWidth(); ++x)
                    seeThrough += under.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;
            EXPECT_EQ (seeThrough, 0) << "theme " << theme;
        }
    }
}
