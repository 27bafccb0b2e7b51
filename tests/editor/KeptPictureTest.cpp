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
#include "editor/style/Theme.h"
#include "editor/style/WindowBackdrop.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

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

    // The needle meter swings on every tick: all of it.
    Theme::setPreset (3);
    repaints.reset();
    scope.repaintTick();
    EXPECT_EQ (repaints.area(), scope.getLocalBounds());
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
