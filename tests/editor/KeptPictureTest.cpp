// Pictures the editor keeps (the window's surface, tile plates, stroked outlines) and the parts it
// repaints on a tick must look exactly like a fresh drawing: compared pixel for pixel, in every theme.
#include "EditorTestSupport.h"
#include "PictureCompare.h"
#include "editor/PluginEditor.h"
#include "editor/bars/EdgeMeter.h"
#include "editor/bars/RouteBar.h"
#include "editor/controls/Knob.h"
#include "editor/controls/ModuleTile.h"
#include "editor/panels/PressScope.h"
#include "editor/style/ClipCopy.h"
#include "editor/style/Theme.h"
#include "editor/style/WindowBackdrop.h"
#include "processor/PluginProcessor.h"
#include "processor/stages/LevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
template <typename Paint>
juce::Image render (int w, int h, Paint&& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

struct ThemeGuard
{
    ~ThemeGuard() { Theme::setPreset (0); }
};

// A window-sized parent that paints what the editor paints under everything.
struct Window : juce::Component
{
    void paint (juce::Graphics& g) override { WindowBackdrop::paint (g, getWidth(), getHeight()); }
};
} // namespace

TEST (KeptPictures, WindowBackdropEqualsAFreshDrawingInEveryTheme)
{
    ThemeGuard guard;
    for (int theme = 0; theme < Theme::numPresets; ++theme)
    {
        Theme::setPreset (theme);
        const auto fresh = render (300, 200, [] (juce::Graphics& g) { WindowBackdrop::paint (g, 300, 200); });
        const auto kept = render (300, 200, [] (juce::Graphics& g) { WindowBackdrop::draw (g, 300, 200); });
        EXPECT_EQ (comparePictures (fresh, kept).count, 0) << theme;

        // Seen from a part further in, it is the same surface moved.
        const auto part = render (60, 40, [] (juce::Graphics& g) { WindowBackdrop::draw (g, 300, 200, { 70, 90 }); });
        EXPECT_EQ (comparePictures (part, fresh.getClippedImage ({ 70, 90, 60, 40 }).createCopy()).count, 0) << theme;
    }
    // Rendered once per theme and size, and a theme switch is picked up without anyone asking.
    Theme::setPreset (3);
    const int before = WindowBackdrop::renderCount();
    WindowBackdrop::imageFor (300, 200);
    WindowBackdrop::imageFor (300, 200);
    EXPECT_EQ (WindowBackdrop::renderCount(), before + 1);
    Theme::setPreset (0);
    WindowBackdrop::imageFor (300, 200);
    EXPECT_EQ (WindowBackdrop::renderCount(), before + 2);
}

// Drawing an image in bands of the clip gives the pixels one drawImageAt gives, for clips of one
// rectangle, of scattered small ones far apart and of none, opaque or translucent images, at an
// offset and moved by the context's origin.
TEST (KeptPictures, ClipCopyDrawsWhatDrawImageAtDraws)
{
    juce::Image opaque (juce::Image::RGB, 300, 200, false), translucent (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (opaque);
        WindowBackdrop::paint (g, 300, 200);
        juce::Graphics t (translucent);
        t.setGradientFill (juce::ColourGradient (juce::Colours::red.withAlpha (0.3f), 0.0f, 0.0f, juce::Colours::blue, 300.0f, 200.0f, false));
        t.fillEllipse (10.0f, 5.0f, 270.0f, 180.0f);
    }
    juce::RectangleList<int> scattered;
    for (int i = 0; i < 12; ++i)
        scattered.add ({ 3 + i * 23, (i * 37) % 170, 4 + i % 5, 3 + (i * 7) % 40 });
    for (const auto& clip : { juce::RectangleList<int> ({ 0, 0, 320, 240 }), juce::RectangleList<int> ({ 41, 17, 150, 90 }), scattered,
                              juce::RectangleList<int>() })
        for (const auto* image : { &opaque, &translucent })
        {
            auto draw = [&] (bool inBands)
            {
                juce::Image out (juce::Image::ARGB, 320, 240, true);
                out.clear (out.getBounds(), juce::Colours::darkgreen);
                juce::Graphics g (out);
                g.reduceClipRegion (clip);
                g.setOrigin ({ 7, 11 });
                if (inBands)
                    ClipCopy::drawImageAt (g, *image, 3, -4);
                else
                    g.drawImageAt (*image, 3, -4);
                return out;
            };
            const auto d = comparePictures (draw (true), draw (false));
            EXPECT_EQ (d.count, 0) << clip.getBounds().toString() << " differs in " << d.bounds.toString();
        }
}

// A tile standing on the backdrop is opaque and looks exactly as the tile drawn over the window.
TEST (KeptPictures, OpaqueTileEqualsTheTileOverTheWindow)
{
    ThemeGuard guard;
    KelvoAudioProcessor processor;
    for (int theme = 0; theme < Theme::numPresets; ++theme)
    {
        Theme::setPreset (theme);
        juce::Image shots[2];
        for (int opaque = 0; opaque < 2; ++opaque)
        {
            Window window;
            window.setSize (420, 330);
            ModuleTile tile (3);
            tile.attachPower (processor.apvts, "dyn.on");
            tile.attachTrim (processor.apvts, "dyn.trim");
            window.addAndMakeVisible (tile);
            tile.setBounds (37, 51, 260, 240);
            tile.setOnWindowBackdrop (opaque == 1);
            EXPECT_EQ (tile.isOpaque(), opaque == 1);
            shots[opaque] = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
            // Painted again from the kept plate: still the same.
            if (opaque == 1)
                EXPECT_EQ (comparePictures (shots[1], window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f)).count, 0);
        }
        EXPECT_EQ (comparePictures (shots[0], shots[1]).count, 0) << theme;
    }
}

TEST (KeptPictures, MeterBarWithItsKeptOutlineEqualsAFreshlyStrokedOne)
{
    ThemeGuard guard;
    for (int theme = 0; theme < Theme::numPresets; ++theme)
    {
        Theme::setPreset (theme);
        for (float peak : { 0.0f, 0.3f, 0.8f, 1.2f })
        {
            const juce::Rectangle<float> area (1.0f, 9.0f, 9.0f, 180.0f);
            const auto kept = render (12, 200, [&] (juce::Graphics& g) { EdgeMeter::drawBar (g, area, peak, 0.5f * peak); });
            const auto fresh = render (12, 200, [&] (juce::Graphics& g)
            {
                EdgeMeter::drawBar (g, area, peak, 0.5f * peak, juce::Path());
                g.setColour (Theme::panelEdge);
                g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, area.getWidth() - 1.0f,
                                        area.getHeight() - 1.0f, 2.0f, 1.0f);
            });
            EXPECT_EQ (comparePictures (kept, fresh).count, 0) << theme << " " << peak;
        }
    }
}

// The route bar standing on the window is opaque and looks exactly as the bar drawn over it, with
// a chip soloed and dots lit, in every theme.
TEST (KeptPictures, OpaqueRouteBarEqualsTheBarOverTheWindow)
{
    ThemeGuard guard;
    for (int theme = 0; theme < Theme::numPresets; ++theme)
    {
        Theme::setPreset (theme);
        juce::Image shots[2];
        for (int opaque = 0; opaque < 2; ++opaque)
        {
            Window window;
            window.setSize (700, 46);
            RouteBar bar;
            window.addAndMakeVisible (bar);
            bar.setBounds (131, 11, 380, 24);
            bar.setOnWindowBackdrop (opaque == 1);
            bar.shownSolo = 2;
            bar.heatBits = 0x0f5a3c;
            EXPECT_EQ (bar.isOpaque(), opaque == 1);
            shots[opaque] = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        }
        EXPECT_EQ (comparePictures (shots[0], shots[1]).count, 0) << theme;
    }
}

// A heat step repaints only its chip's dot, and every pixel it changes lies inside that repaint.
TEST (KeptPictures, RouteBarHeatRepaintsOnlyTheDotThatChanged)
{
    RouteBar bar;
    bar.setSize (600, 24);
    bar.setVisible (true);
    EditorTest::RepaintCounter repaints (bar);
    for (int module = 0; module < 6; ++module)
    {
        const auto before = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
        repaints.reset();
        bar.setHeat (RouteBar::heatOf (bar.heatBits, module) == 15 ? bar.heatBits & ~(15u << (4 * module))
                                                                  : bar.heatBits | (15u << (4 * module)));
        const auto after = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
        const auto d = comparePictures (before, after);
        EXPECT_GT (d.count, 0) << module;
        EXPECT_EQ (repaints(), 1) << module;
        EXPECT_EQ (repaints.area(), bar.heatDotArea (module)) << module;
        EXPECT_TRUE (bar.heatDotArea (module).contains (d.bounds)) << module;
    }
    repaints.reset();
    bar.setHeat (bar.heatBits);
    EXPECT_EQ (repaints(), 0);
}

// A push that leaves the readout as it was repaints only the trace, and nothing outside it changes.
TEST (KeptPictures, ScopeTickRepaintsTheReadoutOnlyWhenItChanges)
{
    ThemeGuard guard;
    PressScope scope;
    scope.setSize (200, 80);
    scope.setVisible (true);
    scope.setColour (juce::Colours::orange);
    EditorTest::RepaintCounter repaints (scope);
    scope.setCurrentValue (-3.0f);
    scope.repaintTick();  // a new readout: all of it
    EXPECT_EQ (repaints.area(), scope.getLocalBounds());

    for (int i = 0; i < 30; ++i)
        scope.push (-12.0f - (float) (i % 7), 3.0f, i % 5 == 0);
    const auto before = scope.createComponentSnapshot (scope.getLocalBounds(), true, 1.0f);
    repaints.reset();
    scope.push (-6.0f, 3.0f, true);
    scope.repaintTick();
    const auto trace = PressScope::traceArea (200, 80);
    EXPECT_EQ (repaints.area(), trace);
    const auto d = comparePictures (before, scope.createComponentSnapshot (scope.getLocalBounds(), true, 1.0f));
    EXPECT_GT (d.count, 0);
    EXPECT_TRUE (trace.contains (d.bounds));

    repaints.reset();
    scope.setCurrentValue (-3.4f);
    scope.repaintTick();
    EXPECT_EQ (repaints.area(), scope.getLocalBounds());

    // The needle meter: all of it the first time, as its legend is new.
    Theme::setPreset (3);
    repaints.reset();
    scope.repaintTick();
    EXPECT_EQ (repaints.area(), scope.getLocalBounds());
}

// On the Vintage theme a tick repaints only where the needle can swing before the next paint, and
// the meter keeps its picture, drawing again only what the needle swept: painting just the part
// asked for over the last picture gives the meter drawn afresh, tick after tick, while the needle
// swings, rests and turns back. A paint that was not asked for the swing (some other part
// repainted) leaves the needle where it was.
TEST (KeptPictures, NeedleRepaintsOnlyItsSwing)
{
    ThemeGuard guard;
    Theme::setPreset (3);
    PressScope scope;
    scope.setSize (220, 96);
    scope.setVisible (true);
    scope.setColour (juce::Colours::orange);
    EditorTest::RepaintCounter repaints (scope);
    auto fresh = [&scope] { return scope.freshNeedleDrawing(); };
    auto kept = scope.createComponentSnapshot (scope.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (comparePictures (kept, fresh()).count, 0);
    scope.repaintTick();  // the legend is new: all of it
    repaints.reset();

    float lowest = 1.0f, highest = 0.0f;
    int smallRepaints = 0;
    for (int tick = 0; tick < 90; ++tick)
    {
        // Swings to -14 dB and back, holds, then to -6 dB.
        scope.setCurrentValue (tick < 30 ? -14.0f : (tick < 60 ? 0.0f : -6.0f));
        scope.repaintTick();
        const auto area = repaints.area();
        repaints.reset();
        if (! area.isEmpty())
        {
            kept.clear (area);  // what is under the meter shows through its corners only
            juce::Graphics g (kept);
            g.reduceClipRegion (area);
            scope.paintEntireComponent (g, true);
        }
        if (area.getWidth() * area.getHeight() < scope.getWidth() * scope.getHeight() / 2)
            ++smallRepaints;
        const auto d = comparePictures (kept, fresh());
        ASSERT_EQ (d.count, 0) << "tick " << tick << " differs in " << d.bounds.toString() << ", repainted " << area.toString();
        lowest = juce::jmin (lowest, scope.getNeedlePosition());
        highest = juce::jmax (highest, scope.getNeedlePosition());
        juce::Thread::sleep (12);
    }
    EXPECT_LT (lowest, 0.45f);  // it did swing
    EXPECT_GT (highest, 0.95f);
    EXPECT_GT (smallRepaints, 45);

    // A paint no tick asked for does not move it.
    scope.setCurrentValue (-20.0f);
    const float before = scope.getNeedlePosition();
    juce::Thread::sleep (12);
    {
        juce::Image elsewhere (juce::Image::ARGB, scope.getWidth(), scope.getHeight(), true);
        juce::Graphics g (elsewhere);
        g.reduceClipRegion (0, 0, 12, 12);
        scope.paintEntireComponent (g, true);
    }
    EXPECT_EQ (scope.getNeedlePosition(), before);
}

// The edge meters stand on the window: opaque, their surface, label and wells kept as one picture.
// Repainting only what each tick asked for keeps that picture equal to the meter drawn afresh over
// the window, in every theme, while a signal rises, turns yellow and red, latches the over
// indicator and falls away.
TEST (KeptPictures, OpaqueEdgeMeterEqualsTheMeterOverTheWindowOnEveryTick)
{
    ThemeGuard guard;
    for (int theme = 0; theme < Theme::numPresets; ++theme)
    {
        Theme::setPreset (theme);
        LevelMeter level;
        level.prepare (48000.0);
        Window window;
        window.setSize (240, 700);
        EdgeMeter kept (level, "OUT"), plain (level, "OUT");
        window.addAndMakeVisible (kept);
        kept.setBounds (173, 41, 24, 620);
        kept.setOnWindowBackdrop (true);
        plain.setSize (24, 620);
        EXPECT_TRUE (kept.isOpaque());
        EXPECT_FALSE (plain.isOpaque());
        EditorTest::RepaintCounter repaints (kept);

        auto fresh = [&]
        {
            juce::Image image (juce::Image::ARGB, 24, 620, true);
            juce::Graphics g (image);
            {
                juce::Graphics::ScopedSaveState keep (g);
                g.addTransform (juce::AffineTransform::translation (-173.0f, -41.0f));
                WindowBackdrop::paint (g, 240, 700);
            }
            plain.paintEntireComponent (g, true);
            return image;
        };
        auto picture = kept.createComponentSnapshot (kept.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (comparePictures (picture, fresh()).count, 0) << theme;

        int ticks = 0;
        for (int block = 0; block < 120; ++block, ++ticks)
        {
            // A swell up to 1.3 (past full scale) and down to silence, left and right apart.
            const float swell = block < 80 ? 1.3f * std::sin ((float) block / 80.0f * 3.1416f) : 0.0f;
            std::vector<float> l (800), r (800);
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = swell * std::sin ((float) (block * 800 + (int) i) * 0.05f);
                r[i] = 0.6f * l[i];
            }
            level.process (l.data(), r.data(), (int) l.size());
            kept.tick();
            plain.tick();
            const auto area = repaints.area();
            repaints.reset();
            if (! area.isEmpty())
            {
                juce::Graphics g (picture);
                g.reduceClipRegion (area);
                kept.paintEntireComponent (g, true);
            }
            const auto d = comparePictures (picture, fresh());
            ASSERT_EQ (d.count, 0) << "theme " << theme << " tick " << block << " differs in " << d.bounds.toString()
                                   << ", repainted " << area.toString();
        }
        EXPECT_TRUE (kept.isOver());
        EXPECT_EQ (kept.plateRenderCount(), 1) << theme;
    }
}

// A knob runs its timer only while a macro leg targets its parameter; the editor's tick wakes the
// knobs when the legs change.
TEST (KeptPictures, KnobTimersRestUntilAMacroTargetsThem)
{
    KelvoAudioProcessor processor;
    Knob mapped (processor.apvts, "sat.drive", "Drive", juce::Colours::red, false, KnobSize::large, "Drive - how hard");
    Knob unmapped (processor.apvts, "dly.mix", "Mix", juce::Colours::red, false, KnobSize::large, "Mix - echoes");
    EXPECT_TRUE (mapped.isTimerRunning());  // the factory macro drives the drive
    EXPECT_FALSE (unmapped.isTimerRunning());
    mapped.timerCallback();
    EXPECT_EQ (mapped.getMacroIndex(), 0);

    // With the legs gone, the mapped knob forgets its macro and rests.
    auto& engine = processor.macroEngine();
    const auto table = engine.current();
    engine.publish (MacroEngine::Table {});
    mapped.timerCallback();
    EXPECT_EQ (mapped.getMacroIndex(), -1);
    mapped.timerCallback();
    EXPECT_FALSE (mapped.isTimerRunning());

    // A new table: the knob looks again at once and follows on its timer.
    engine.publish (table);
    mapped.macroTableChanged();
    EXPECT_TRUE (mapped.isTimerRunning());
    EXPECT_EQ (mapped.getMacroIndex(), 0);
    unmapped.macroTableChanged();
    EXPECT_FALSE (unmapped.isTimerRunning());
}

TEST (KeptPictures, EditorTickWakesKnobsWhenTheMacroLegsChange)
{
    KelvoAudioProcessor processor;
    std::unique_ptr<KelvoAudioProcessorEditor> editor (dynamic_cast<KelvoAudioProcessorEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->refresh();
    std::vector<Knob*> knobs;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* k = dynamic_cast<Knob*> (&c))
            knobs.push_back (k);
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*editor);
    ASSERT_GT (knobs.size(), 20u);
    int running = 0;
    for (auto* k : knobs)
        running += k->isTimerRunning() ? 1 : 0;
    EXPECT_LT (running, (int) knobs.size() / 4);  // only the few the factory macro drives

    // Map one more parameter: the next tick has its knob follow it.
    auto& engine = processor.macroEngine();
    auto table = engine.current();
    Knob* target = nullptr;
    for (auto* k : knobs)
        if (! k->isTimerRunning() && k->getParameter() != nullptr && table.count < MacroEngine::maxLegs)
        {
            target = k;
            break;
        }
    ASSERT_NE (target, nullptr);
    auto& leg = table.legs[(size_t) table.count++];
    leg.target = processor.apvts.getRawParameterValue (target->getParameter()->paramID);
    leg.amount = 0.1f;
    leg.lo = target->getParameter()->getNormalisableRange().start;
    leg.hi = target->getParameter()->getNormalisableRange().end;
    leg.macro = 2;
    engine.publish (table);
    editor->refresh();
    EXPECT_TRUE (target->isTimerRunning());
    EXPECT_EQ (target->getMacroIndex(), 2);
    processor.editorBeingDeleted (editor.get());
}
