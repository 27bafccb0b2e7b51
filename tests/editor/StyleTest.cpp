#include "editor/controls/LitButton.h"
#include "editor/style/AnalogKit.h"
#include "editor/style/CachedLayer.h"
#include "editor/style/ColorMap.h"
#include "editor/style/KelvoLookAndFeel.h"
#include "editor/style/PanelFinish.h"
#include "editor/style/StyleKit.h"
#include "editor/style/Theme.h"
#include "editor/panels/EqPanel.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace
{
struct ThemeGuard
{
    ThemeGuard() : saved (Theme::rampStyle) {}
    ~ThemeGuard() { Theme::setPreset (saved); }
    int saved;
};

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

int paintedPixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    return n;
}

constexpr float start = -2.4f, end = 2.4f;
} // namespace

TEST (PanelFinish, GrainStreakCounts)
{
    const struct
    {
        int w, h, streaks;
    } cases[] = { { 10, 10, 400 }, { 1000, 600, 26000 }, { 100, 87, 400 }, { 100, 88, 400 }, { 200, 110, 1000 },
                  { 0, 0, 400 },   { 3200, 2000, 26000 } };
    for (const auto& c : cases)
        EXPECT_EQ (PanelFinish::grainStreakCount (c.w, c.h), c.streaks) << c.w << "x" << c.h;
}

TEST (PanelFinish, GrainIsCachedAndTheSameOnEveryRun)
{
    PanelFinish::clearGrainCache();
    const juce::Colour colour (0xff1c1f22);
    auto first = PanelFinish::grainFor (64, 40, colour);
    auto again = PanelFinish::grainFor (64, 40, colour);
    EXPECT_EQ (first.getPixelData(), again.getPixelData());  // the cached image itself

    auto copy = first.createCopy();
    PanelFinish::clearGrainCache();
    auto rerendered = PanelFinish::grainFor (64, 40, colour);
    EXPECT_NE (rerendered.getPixelData(), first.getPixelData());
    EXPECT_TRUE (samePixels (copy, rerendered));  // seeded: the same streaks every time

    // Streaks are there: the texture is not a flat fill.
    int differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            differing += rerendered.getPixelAt (x, y) != colour ? 1 : 0;
    EXPECT_GT (differing, 64 * 40 / 10);
    EXPECT_EQ (PanelFinish::grainFor (0, -3, colour).getWidth(), 1);
}

TEST (PanelFinish, GrainCacheHoldsAtMost24AndEvictsTheOldest)
{
    PanelFinish::clearGrainCache();
    const juce::Colour colour (0xff383c40);
    auto firstImage = PanelFinish::grainFor (20, 20, colour);
    for (int i = 1; i < 24; ++i)
        PanelFinish::grainFor (20 + i, 20, colour);
    EXPECT_EQ (PanelFinish::grainCacheEntries(), 24);
    EXPECT_EQ (PanelFinish::grainFor (20, 20, colour).getPixelData(), firstImage.getPixelData());  // still cached

    PanelFinish::grainFor (99, 20, colour);  // the 25th distinct request
    EXPECT_EQ (PanelFinish::grainCacheEntries(), 24);
    EXPECT_NE (PanelFinish::grainFor (20, 20, colour).getPixelData(), firstImage.getPixelData());  // was evicted
}

TEST (PanelFinish, GrainCacheStaysBoundedThroughAResizeSweep)
{
    PanelFinish::clearGrainCache();
    const juce::Colour colour (0xff33383e);
    juce::int64 largest = 0;
    for (int step = 0; step <= 24; ++step)
    {
        const int w = 720 + step * 104, h = 450 + step * 65;  // smallest to 3216 x 2010
        PanelFinish::grainFor (w, h, colour);                 // window background
        PanelFinish::grainFor (w / 6, h - 120, Theme::panel);  // a panel face
        largest = juce::jmax (largest, PanelFinish::grainCachePixels());
        EXPECT_LE (PanelFinish::grainCacheEntries(), PanelFinish::maxGrainEntries);
    }
    EXPECT_LE (largest, PanelFinish::maxGrainPixels);
    // The newest full-window texture is kept however large.
    EXPECT_GE (PanelFinish::grainCachePixels(), (juce::int64) 3216 * 2010);
    PanelFinish::clearGrainCache();
}

TEST (PanelFinish, SilkscreenShadowOnlyForLightInk)
{
    const auto font = Theme::legendFont (12.0f);
    auto render = [&] (juce::Colour ink)
    {
        juce::Image image (juce::Image::ARGB, 80, 20, true);
        juce::Graphics g (image);
        PanelFinish::silkscreen (g, "DRIVE", { 0.0f, 0.0f, 80.0f, 20.0f }, juce::Justification::centred, font, ink,
                                 PanelFinish::trackingFor (12.0f));
        return image;
    };
    auto countBlackish = [] (const juce::Image& image, juce::Colour ink)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                n += (p.getAlpha() > 0 && p.getRed() < 40 && ink.getRed() > 200) ? 1 : 0;
            }
        return n;
    };
    const juce::Colour light (0xffeef1f3), dark (0xff2c3036);
    EXPECT_GT (countBlackish (render (light), light), 0);  // the shadow shows around light ink
    auto darkImage = render (dark);
    // Dark ink: every painted pixel is the ink colour (no black shadow pass).
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
        {
            const auto p = darkImage.getPixelAt (x, y);
            if (p.getAlpha() > 160)  // opaque enough for the colour to be exact after unpremultiplying
                ASSERT_NEAR (p.getRed(), dark.getRed(), 3) << x << "," << y;
        }
    EXPECT_EQ (PanelFinish::trackingFor (2.0f), 0.55f);
    EXPECT_FLOAT_EQ (PanelFinish::trackingFor (10.0f), 1.3f);

    // A legend that has room spreads out, up to the tracking.
    const float natural = font.getStringWidthFloat ("DRIVE");
    juce::Image wide (juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g (wide);
        PanelFinish::silkscreen (g, "DRIVE", { 0.0f, 0.0f, 200.0f, 20.0f }, juce::Justification::centredLeft, font, dark, 2.0f);
    }
    int right = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            if (wide.getPixelAt (x, y).getAlpha() > 0)
                right = juce::jmax (right, x);
    EXPECT_NEAR ((float) right, natural + 4.0f * 2.0f, 3.0f);  // four gaps of 2 px more than natural
}

TEST (KnobRendering, AngleMapping)
{
    const float mid = 0.0f;
    // Unipolar: linear, arc from the start.
    auto a = StyleKit::knobAngles (0.25f, start, end, false, 0.5);
    EXPECT_FLOAT_EQ (a.value, start + 0.25f * (end - start));
    EXPECT_FLOAT_EQ (a.neutral, start);
    // Bipolar with the default at 0.3 of the range: 0.3 points straight up.
    a = StyleKit::knobAngles (0.3f, start, end, true, 0.3);
    EXPECT_NEAR (a.value, mid, 1.0e-6f);
    EXPECT_FLOAT_EQ (a.neutral, mid);
    EXPECT_FLOAT_EQ (StyleKit::knobAngles (0.0f, start, end, true, 0.3).value, start);
    EXPECT_FLOAT_EQ (StyleKit::knobAngles (1.0f, start, end, true, 0.3).value, end);
    EXPECT_FLOAT_EQ (StyleKit::knobAngles (0.15f, start, end, true, 0.3).value, start * 0.5f);
    EXPECT_FLOAT_EQ (StyleKit::knobAngles (0.65f, start, end, true, 0.3).value, end * 0.5f);
    // Neutral at an end: linear, but the arc still starts at the top.
    for (double n : { 0.0, 1.0, 0.0005 })
    {
        a = StyleKit::knobAngles (0.25f, start, end, true, n);
        EXPECT_FLOAT_EQ (a.value, start + 0.25f * (end - start));
        EXPECT_FLOAT_EQ (a.neutral, mid);
    }
    const auto p = StyleKit::pointAt ({ 10.0f, 10.0f }, juce::MathConstants<float>::halfPi, 5.0f);
    EXPECT_NEAR (p.x, 15.0f, 1.0e-5f);  // a quarter turn clockwise from twelve o'clock is three o'clock
    EXPECT_NEAR (p.y, 10.0f, 1.0e-5f);
}

TEST (KnobRendering, DigitalInks)
{
    ThemeGuard guard;
    Theme::setPreset (0);
    const juce::Colour fill (0xff3a9de8);
    StyleKit::Rotary r;
    r.startAngle = start;
    r.endAngle = end;
    r.neutralAngle = 0.0f;
    r.colour = fill;

    // At neutral a knob is not active: RGB and Neon pointers fall back to text.
    r.valueAngle = 0.0f;
    r.active = false;
    EXPECT_EQ (StyleKit::inkFor (0, r).pointer, Theme::text);
    EXPECT_EQ (StyleKit::inkFor (1, r).pointer, Theme::text);
    r.valueAngle = 1.2f;
    r.active = true;
    EXPECT_EQ (StyleKit::inkFor (0, r).pointer, fill.brighter (0.35f));
    EXPECT_EQ (StyleKit::inkFor (1, r).pointer, fill.brighter (0.5f));
    EXPECT_EQ (StyleKit::inkFor (0, r).cap, Theme::panel.brighter (0.1f));
    EXPECT_FALSE (StyleKit::inkFor (0, r).ticks);
    EXPECT_TRUE (StyleKit::inkFor (1, r).ticks);
    EXPECT_TRUE (StyleKit::inkFor (1, r).pointerGlow);
    EXPECT_FLOAT_EQ (StyleKit::inkFor (1, r).bloomWidthFactor, 2.2f);
    EXPECT_FLOAT_EQ (StyleKit::inkFor (0, r).bloomAlpha, 0.16f);

    // Mono: bloom only beyond half the travel (a quarter for trims), scaled by it.
    EXPECT_FLOAT_EQ (StyleKit::travelFraction (r), 0.5f);
    EXPECT_FLOAT_EQ (StyleKit::inkFor (2, r).bloomAlpha, 0.0f);
    r.trim = true;
    EXPECT_FLOAT_EQ (StyleKit::inkFor (2, r).bloomAlpha, 0.15f * 0.5f);
    r.trim = false;
    r.valueAngle = 2.4f;
    EXPECT_FLOAT_EQ (StyleKit::inkFor (2, r).bloomAlpha, 0.15f);
    EXPECT_EQ (StyleKit::inkFor (2, r).pointer, Theme::text.brighter (0.55f));
    EXPECT_EQ (StyleKit::inkFor (2, r).arc, Theme::accent.withAlpha ((juce::uint8) 0xeb));
}

TEST (KnobRendering, InactiveKnobDrawsNoValueArc)
{
    ThemeGuard guard;
    Theme::setPreset (0);
    auto draw = [] (float value)
    {
        juce::Image image (juce::Image::ARGB, 60, 60, true);
        juce::Graphics g (image);
        StyleKit::Rotary r;
        r.centreX = r.centreY = 30.0f;
        r.radius = 26.0f;
        r.startAngle = start;
        r.endAngle = end;
        r.neutralAngle = start;
        r.valueAngle = value;
        r.colour = juce::Colour (0xffe4595b);
        r.active = std::abs (value - start) > 0.001f;
        StyleKit::drawKnobDigital (g, r, StyleKit::inkFor (0, r));
        return image;
    };
    auto reddish = [] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                n += p.getRed() > 150 && p.getGreen() < 120 ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ (reddish (draw (start)), 0);
    EXPECT_GT (reddish (draw (end)), 50);
}

TEST (KnobRendering, AnalogueBodyCacheKeysAndBounds)
{
    ThemeGuard guard;
    Theme::setPreset (3);
    auto& entries = AnalogKit::cache::entries();
    entries.clear();
    const juce::Colour cap (0xff9e2f27);

    auto body = AnalogKit::cache::body (20.2f, 1.0f, false, start, end, cap);
    EXPECT_EQ (body.getWidth(), 46);  // (2 x 20 + 6) x 1
    EXPECT_EQ (AnalogKit::cache::body (19.8f, 1.004f, false, start, end, cap).getPixelData(), body.getPixelData());
    EXPECT_EQ (AnalogKit::cache::body (20.0f, 2.0f, false, start, end, cap).getWidth(), 92);
    EXPECT_EQ (entries.size(), 2u);
    EXPECT_NE (AnalogKit::cache::body (20.0f, 1.0f, true, start, end, cap).getPixelData(), body.getPixelData());
    EXPECT_EQ (AnalogKit::cache::body (0.2f, 0.1f, false, start, end, cap).getWidth(), 4);  // d = 1, scale 0.5

    // A theme switch renders the bodies again.
    Theme::setPreset (0);
    Theme::setPreset (3);
    EXPECT_NE (AnalogKit::cache::body (20.2f, 1.0f, false, start, end, cap).getPixelData(), body.getPixelData());
    EXPECT_EQ (entries.size(), 1u);

    // A resize sweep at a high device scale stays bounded by count and by pixels.
    entries.clear();
    for (int radius = 8; radius <= 160; ++radius)
    {
        AnalogKit::cache::body ((float) radius, 3.0f, (radius % 2) == 0, start, end, cap);
        ASSERT_LE ((int) entries.size(), AnalogKit::cache::maxEntries + 1);
        ASSERT_LE (AnalogKit::cache::totalPixels(), AnalogKit::cache::maxPixels);
    }
    entries.clear();
}

TEST (LitButtonDrawing, NarrowerThanEightPixelsDrawsNothing)
{
    ThemeGuard guard;
    for (int theme = 0; theme < 4; ++theme)
    {
        Theme::setPreset (theme);
        for (auto face : { LitButton::textWithLamp, LitButton::power })
        {
            LitButton button ("ON", face);
            button.setToggleState (true, juce::dontSendNotification);
            auto paintAt = [&] (int w, int h)
            {
                button.setSize (w, h);
                juce::Image image (juce::Image::ARGB, w, h, true);
                juce::Graphics g (image);
                button.paintButton (g, false, false);
                return paintedPixels (image);
            };
            EXPECT_EQ (paintAt (7, 24), 0) << theme;
            EXPECT_EQ (paintAt (40, 7), 0) << theme;
            EXPECT_GT (paintAt (8, 24), 0) << theme;
        }
    }
}

TEST (LookAndFeel, ColourTableFollowsTheTheme)
{
    ThemeGuard guard;
    Theme::setPreset (1);
    KelvoLookAndFeel lf;
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), Theme::panel);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedTextColourId), Theme::background);
    EXPECT_EQ (lf.findColour (juce::TooltipWindow::backgroundColourId), Theme::panel.brighter (0.05f));
    EXPECT_EQ (lf.findColour (juce::ComboBox::backgroundColourId), juce::Colours::transparentBlack);
    Theme::setPreset (3);
    lf.applyTheme();
    EXPECT_EQ (lf.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xff383c40));

    // The transient windows' look and feel outlives any editor and follows the theme too.
    auto& transient = KelvoLookAndFeel::forTransientWindows();
    EXPECT_EQ (transient.findColour (juce::AlertWindow::backgroundColourId), Theme::panel);
    Theme::setPreset (2);
    EXPECT_EQ (&KelvoLookAndFeel::forTransientWindows(), &transient);
    EXPECT_EQ (transient.findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff161617));
    // An editor applying a new theme brings the transient windows' colours along.
    Theme::setPreset (3);
    lf.applyTheme();
    EXPECT_EQ (transient.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff1c1f22));
    EXPECT_EQ (lf.getComboBoxFont (*std::make_unique<juce::ComboBox>()).getHeight(), 13.0f);
}

// Relative luminance and contrast as the web accessibility guidelines define them, written out
// here as the reference.
static double referenceContrast (juce::Colour a, juce::Colour b)
{
    auto lum = [] (juce::Colour c)
    {
        auto ch = [] (int v)
        {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch (c.getRed()) + 0.7152 * ch (c.getGreen()) + 0.0722 * ch (c.getBlue());
    };
    const double la = lum (a), lb = lum (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

TEST (ReadableInk, ContrastRatioMatchesTheGuidelines)
{
    EXPECT_NEAR (ColorMap::contrastRatio (juce::Colours::black, juce::Colours::white), 21.0f, 1.0e-3f);
    EXPECT_NEAR (ColorMap::contrastRatio (juce::Colour (0xff777777), juce::Colours::white), 4.48f, 0.01f);
    EXPECT_NEAR (ColorMap::contrastRatio (juce::Colour (0xff336699), juce::Colour (0xff336699)), 1.0f, 1.0e-6f);
}

// Text in a module or EQ band colour must read on a tile's face in every theme: colours that
// already read stay exactly as they are; the others are lifted (towards white on these dark
// faces) only as far as needed, keeping their hue.
TEST (ReadableInk, ModuleAndBandColoursReadOnTheTileFaceInEveryTheme)
{
    ThemeGuard guard;
    int lifted = 0;
    for (int theme = 0; theme < 4; ++theme)
    {
        Theme::setPreset (theme);
        const auto face = Theme::background.brighter (0.045f);
        std::vector<juce::Colour> inks;
        for (int m = 0; m < 6; ++m)
            inks.push_back (ColorMap::moduleColour (m));
        for (float f : { 20.0f, 90.0f, 250.0f, 1000.0f, 3500.0f, 8000.0f, 12000.0f, 20000.0f })
            inks.push_back (EqPanel::bandColour (f));
        for (const auto ink : inks)
        {
            SCOPED_TRACE (juce::String (theme) + " " + ink.toDisplayString (false));
            const auto out = ColorMap::readableOnPanel (ink);
            EXPECT_GE (referenceContrast (out, face), 4.5 - 1.0e-3);
            if (referenceContrast (ink, face) >= 4.5)
            {
                EXPECT_EQ (out, ink);
                continue;
            }
            ++lifted;
            EXPECT_GT (out.getPerceivedBrightness(), ink.getPerceivedBrightness());
            if (ink.getSaturation() > 0.2f)
            {
                const float d = std::abs (out.getHue() - ink.getHue());
                EXPECT_LT (juce::jmin (d, 1.0f - d), 0.02f);
            }
            // Only as far as needed: not much past the threshold.
            EXPECT_LT (referenceContrast (out, face), 4.5 + 0.25);
        }
    }
    // The Neon filter blue and the Vintage filter blue are among them: the test has teeth.
    EXPECT_GT (lifted, 2);
    Theme::setPreset (1);
    EXPECT_LT (referenceContrast (ColorMap::moduleColour (2), Theme::background.brighter (0.045f)), 3.0);
}

// Curves drawn in a module colour stand out from their plot by at least the 3 : 1 that lines
// need; colours that already do are drawn as they are.
TEST (ReadableInk, ModuleColoursAsCurvesStandOutOnThePlot)
{
    ThemeGuard guard;
    for (int theme = 0; theme < 4; ++theme)
    {
        Theme::setPreset (theme);
        const auto plot = PlotView::face();
        for (int m = 0; m < 6; ++m)
        {
            SCOPED_TRACE (juce::String (theme) + " module " + juce::String (m));
            const auto hue = ColorMap::moduleColour (m);
            const auto out = ColorMap::readableOn (hue, plot, ColorMap::minimumGraphicContrast);
            EXPECT_GE (referenceContrast (out, plot), 3.0 - 1.0e-3);
            if (referenceContrast (hue, plot) >= 3.0)
                EXPECT_EQ (out, hue);
        }
    }
}

TEST (ReadableInk, OnALightGroundInkIsDarkened)
{
    const auto out = ColorMap::readableOn (juce::Colour (0xffe4c65b), juce::Colours::white);
    EXPECT_GE (referenceContrast (out, juce::Colours::white), 4.5 - 1.0e-3);
    EXPECT_LT (out.getPerceivedBrightness(), juce::Colour (0xffe4c65b).getPerceivedBrightness());
}

// A cached layer must come out exactly as if it had been drawn directly, whatever colour the
// caller set last: the panels set a translucent fill for their spectrum just before drawing the
// layer, and an image is composited with the context's current opacity.
TEST (CachedLayer, DrawsAtFullOpacityWhateverColourWasSetBefore)
{
    juce::Image target (juce::Image::ARGB, 40, 30, true);
    CachedLayer layer;
    const auto area = juce::Rectangle<int> (5, 4, 20, 12);
    const auto paintLayer = [] (juce::Graphics& lg)
    {
        lg.setColour (juce::Colour (0xffd02030));
        lg.fillRect (8, 6, 10, 6);
    };
    for (int pass = 0; pass < 2; ++pass)  // the first renders the image, the second reuses it
    {
        target.clear (target.getBounds(), juce::Colour (0xff000000));
        juce::Graphics g (target);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x29));
        layer.draw (g, area, CachedLayer::keyOf ({ 1 }), paintLayer);
        EXPECT_EQ (target.getPixelAt (10, 8).getARGB(), 0xffd02030u) << "pass " << pass;
        EXPECT_EQ (target.getPixelAt (2, 2).getARGB(), 0xff000000u) << "pass " << pass;
    }
    EXPECT_EQ (layer.renderCount(), 1);
}
