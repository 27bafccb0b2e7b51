#include "editor/EditorLayout.h"
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "editor/style/ColorMap.h"
#include "editor/style/Theme.h"
#include "editor/style/ThemeStore.h"
#include "macros_presets/FactoryPresets.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using EditorTest::RepaintCounter;
using EditorTest::ScopedEnv;

namespace
{
juce::Component& child (juce::Component& parent, const juce::String& id)
{
    auto* c = parent.findChildWithID (id);
    if (c == nullptr)
        throw std::runtime_error (("no child " + id).toStdString());
    return *c;
}

// Settings and presets land in a scratch home, never in the real user's folders.
struct ScratchHome
{
    ScratchHome() : dir (juce::File::createTempFile ("kv-home")), home ("HOME", dir.getFullPathName().toRawUTF8()),
                    theme ("KV_THEME", nullptr), size ("FENNICK_UI_SIZE", nullptr), scale ("FENNICK_UI_SCALE", nullptr)
    {
        dir.createDirectory();
        Theme::setPreset (0);
    }
    ~ScratchHome()
    {
        Theme::setPreset (0);
        dir.deleteRecursively();
    }
    juce::File settingsFile() const { return ThemeStore::options().getDefaultFile(); }
    std::optional<int> storedTheme() const
    {
        if (! settingsFile().existsAsFile())
            return std::nullopt;
        juce::PropertiesFile file (ThemeStore::options());
        return file.containsKey ("theme") ? std::optional<int> (file.getIntValue ("theme")) : std::nullopt;
    }

    juce::File dir;
    ScopedEnv home, theme, size, scale;
};

struct EditorFixture : ::testing::Test
{
    ScratchHome scratch;
    ProcessorHarness harness;
    KelvoAudioProcessor& processor = harness.processor;
    std::unique_ptr<KelvoAudioProcessorEditor> editor;

    void open()
    {
        editor = std::make_unique<KelvoAudioProcessorEditor> (processor);
        editor->setVisible (true);
        editor->refresh();
    }
    void TearDown() override { editor.reset(); }

    juce::Component& c (const juce::String& id) { return child (*editor, id); }
    juce::Button& button (const juce::String& id) { return dynamic_cast<juce::Button&> (c (id)); }

    // Processes some blocks of a loud, changing signal.
    void play (int blocks, float level)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, level * std::sin (0.031f * (float) (i + 512 * b)));
            harness.run (buffer);
        }
    }

    // Picks theme item `id` in the open settings menu with the keyboard, as a user would.
    static void pickFromOpenMenu (int id)
    {
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (menu, nullptr);
        for (int k = 0; k < id; ++k)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }
    static void pump (int ms = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
};
} // namespace

TEST_F (EditorFixture, OpensAtTheStoredSizeWithEveryPartWhereTheLayoutPutsIt)
{
    for (const auto& size : { juce::Point<int> (1280, 864), juce::Point<int> (1000, 744) })
    {
        processor.setEditorSize (size.x, size.y);
        open();
        ASSERT_EQ (editor->getWidth(), size.x);
        ASSERT_EQ (editor->getHeight(), size.y);
        const auto h = EditorLayout::header (size.x, size.y);
        EXPECT_EQ (c ("settings").getBounds(), h.gear);
        EXPECT_EQ (c ("bypass").getBounds(), h.bypass);
        EXPECT_EQ (c ("mix").getBounds(), h.mix);
        EXPECT_EQ (c ("delta").getBounds(), h.delta);
        EXPECT_EQ (c ("outTrim").getBounds(), h.outTrim);
        EXPECT_EQ (c ("inTrim").getBounds(), h.inTrim);
        EXPECT_EQ (c ("slotA").getBounds(), h.slotA);
        EXPECT_EQ (c ("slotB").getBounds(), h.slotB);
        EXPECT_EQ (c ("copy").getBounds(), h.copy);
        EXPECT_EQ (c ("presets").getBounds(), h.presets);
        EXPECT_EQ (c ("routeBar").getBounds(), h.routeBar);
        const auto b = EditorLayout::body (size.x, size.y, EditorLayout::unpackRoute (processor.routeWord()));
        EXPECT_EQ (c ("utilityBar").getBounds(), b.utilityBar);
        EXPECT_EQ (c ("macroBar").getBounds(), b.macroBar);
        EXPECT_EQ (c ("inMeter").getBounds(), b.inMeter);
        EXPECT_EQ (c ("outMeter").getBounds(), b.outMeter);
        const char* ids[] = { "sat", "eq", "flt", "dyn", "dly", "rev" };
        for (int m = 0; m < 6; ++m)
            EXPECT_EQ (c (ids[m]).getBounds(), b.tiles[(size_t) m]) << ids[m];
        // Default route: reverb first, dynamics last.
        EXPECT_EQ (c ("rev").getX(), 36);
        EXPECT_EQ (c ("dyn").getRight(), c ("outMeter").getX() - 6);
        editor.reset();
    }
}

TEST_F (EditorFixture, HeaderControlsDriveTheirParametersAndFlags)
{
    open();
    auto paramOf = [this] (const char* id) { return dynamic_cast<FineDragSlider&> (c (id)).getParameter(); };
    ASSERT_NE (paramOf ("inTrim"), nullptr);
    EXPECT_EQ (paramOf ("inTrim")->getParameterID(), "main.inGain");
    EXPECT_EQ (paramOf ("outTrim")->getParameterID(), "main.outGain");
    EXPECT_EQ (paramOf ("mix")->getParameterID(), "main.mix");
    EXPECT_TRUE ((bool) c ("inTrim").getProperties()["bipolar"]);
    EXPECT_FALSE (c ("mix").getProperties().contains ("bipolar"));

    button ("bypass").triggerClick();
    pump (20);
    EXPECT_GT (processor.apvts.getRawParameterValue ("main.bypass")->load(), 0.5f);

    button ("delta").triggerClick();
    pump (20);
    EXPECT_TRUE (processor.deltaEnabled());
    processor.setDelta (false);  // e.g. a hook: the button follows on the next tick
    editor->refresh();
    EXPECT_FALSE (button ("delta").getToggleState());

    // Each tile: power and trim bound to its module.
    auto& tile = editor->panel (1);
    EXPECT_EQ (tile.getNickname(), "SCULPT");
    ASSERT_TRUE (tile.hasTrim());
    EXPECT_EQ (tile.getTrim().getParameter()->getParameterID(), "eq.trim");
    tile.getPowerButton().triggerClick();
    pump (20);
    EXPECT_LT (processor.apvts.getRawParameterValue ("eq.on")->load(), 0.5f);
    EXPECT_FALSE (tile.isModuleOn());
}

TEST_F (EditorFixture, RouteChangesFromOutsideMoveTheTilesOnTheNextTick)
{
    open();
    const auto before = c ("sat").getBounds();

    // A state restore with another route.
    processor.setRouteWord (EditorLayout::packRoute ({ 0, 1, 2, 3, 4, 5 }));
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    processor.setRouteWord (KelvoAudioProcessor::defaultRoute);
    editor->refresh();
    EXPECT_EQ (c ("sat").getBounds(), before);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (c ("sat").getBounds(), before);  // nothing moves until the tick
    editor->refresh();
    EXPECT_EQ (c ("sat").getX(), 36);
    EXPECT_EQ (editor->getLaidOutRoute(), (EditorLayout::Route { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (editor->getRouteBar().order, (EditorLayout::Route { 0, 1, 2, 3, 4, 5 }));

    // A factory preset with its own route (saturation first, filter last).
    const auto* vocal = KelvoPresets::findByIndexOrName ("Vocal Chain");
    ASSERT_NE (vocal, nullptr);
    KelvoPresets::apply (processor, processor.apvts, *vocal);
    editor->refresh();
    EXPECT_EQ (editor->getLaidOutRoute(), (EditorLayout::Route { 0, 3, 5, 4, 1, 2 }));
    EXPECT_EQ (c ("sat").getX(), 36);
    EXPECT_EQ (c ("flt").getRight(), c ("outMeter").getX() - 6);
    processor.setRouteWord (EditorLayout::packRoute ({ 0, 1, 2, 3, 4, 5 }));
    editor->refresh();

    // B, never used: every module off, default route, B lit and A not.
    button ("slotB").triggerClick();
    pump (20);
    editor->refresh();
    EXPECT_TRUE (button ("slotB").getToggleState());
    EXPECT_FALSE (button ("slotA").getToggleState());
    for (int m = 0; m < 6; ++m)
    {
        EXPECT_FALSE (editor->panel (m).isModuleOn()) << m;
        EXPECT_FALSE (editor->panel (m).getPowerButton().getToggleState()) << m;
    }
    EXPECT_EQ (c ("rev").getX(), 36);

    // Back to A: the restored route and modules come back.
    button ("slotA").triggerClick();
    pump (20);
    editor->refresh();
    EXPECT_TRUE (button ("slotA").getToggleState());
    EXPECT_EQ (c ("sat").getX(), 36);
    EXPECT_TRUE (editor->panel (0).isModuleOn());
}

TEST_F (EditorFixture, DraggingAChipReroutesAtOnceAndIsSaved)
{
    open();
    auto& bar = editor->getRouteBar();
    const float pitch = (float) bar.getWidth() / 6.0f;
    // Default route 5 4 1 2 0 3: lift the reverb chip (slot 0) into slot 3.
    bar.mouseDown (EditorTest::mouseAt (bar, pitch * 0.5f, 4.0f));
    for (float x = pitch * 0.5f; x <= pitch * 3.5f; x += 1.0f)
        bar.mouseDrag (EditorTest::mouseAt (bar, x, 4.0f, {}, {}, true));
    // Re-routed while the drag is still under way, and the tick leaves the dragged order alone.
    EXPECT_EQ (processor.routeText(), "412503");
    editor->refresh();
    EXPECT_EQ (bar.order, (EditorLayout::Route { 4, 1, 2, 5, 0, 3 }));
    EXPECT_EQ (c ("dly").getX(), 36);
    bar.mouseUp (EditorTest::mouseAt (bar, pitch * 3.5f, 4.0f));

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("moduleRoute"), "412503");
}

TEST_F (EditorFixture, SoloFromTheChipsTogglesAndDimsOnTheNextTick)
{
    open();
    auto& bar = editor->getRouteBar();
    const RouteBar::Geometry g ((float) bar.getWidth(), (float) bar.getHeight());
    const auto box = g.soloBox (2).getCentre();  // slot 2 holds EQ in the default route
    bar.mouseDown (EditorTest::mouseAt (bar, box.x, box.y));
    bar.mouseUp (EditorTest::mouseAt (bar, box.x, box.y));
    EXPECT_EQ (processor.soloIndex(), 1);
    EXPECT_EQ (bar.shownSolo, -1);
    editor->refresh();
    EXPECT_EQ (bar.shownSolo, 1);

    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
    bar.mouseDown (EditorTest::mouseAt (bar, g.home (2).getX() + 5.0f, 10.0f, alt));  // same chip: clears
    EXPECT_EQ (processor.soloIndex(), -1);
    bar.mouseDown (EditorTest::mouseAt (bar, g.home (5).getX() + 5.0f, 10.0f, alt));  // dynamics
    EXPECT_EQ (processor.soloIndex(), 3);
    editor->refresh();
    EXPECT_EQ (bar.shownSolo, 3);
    EXPECT_EQ (processor.routeText(), "541203");
}

TEST_F (EditorFixture, TickRepaintsOnlyWhatChanged)
{
    open();
    play (20, 0.9f);
    for (int k = 0; k < 3; ++k)
        editor->refresh();

    RepaintCounter whole (*editor), bar (c ("routeBar")), delta (c ("delta")), mix (c ("mix")), slotA (c ("slotA")),
        sat (c ("sat")), dly (c ("dly")), rev (c ("rev")), dyn (c ("dyn")), inMeter (c ("inMeter")),
        outMeter (c ("outMeter")), utility (c ("utilityBar")), macros (c ("macroBar"));
    // The EQ and filter tiles show a spectrum of their module's output: new audio repaints their
    // plots (counted here, so it does not reach the window's own count), a steady processor does not.
    RepaintCounter eq (c ("eq")), flt (c ("flt"));
    auto othersStill = [&]
    {
        EXPECT_EQ (macros(), 0);
        EXPECT_EQ (whole(), 0);
        EXPECT_EQ (delta(), 0);
        EXPECT_EQ (mix(), 0);
        EXPECT_EQ (slotA(), 0);
        EXPECT_EQ (sat(), 0);
        EXPECT_EQ (dly(), 0);
        EXPECT_EQ (rev(), 0);
    };

    // A steady processor: nothing to show, nothing repainted but the dynamics scope, whose trace
    // scrolls while the module's output is above its quiet level (a stopped host's held meters
    // count as output for half a second, in case a long block is still on its way).
    for (int k = 0; k < 20; ++k)
        editor->refresh();
    EXPECT_EQ (bar(), 0);
    EXPECT_EQ (inMeter(), 0);
    EXPECT_EQ (outMeter(), 0);
    EXPECT_EQ (utility(), 0);
    EXPECT_EQ (dyn(), 20);
    EXPECT_EQ (eq(), 0);
    EXPECT_EQ (flt(), 0);
    othersStill();

    // Output peaks falling through the heat steps as a loud passage fades: only the chips.
    int ticks = 0;
    for (float level = 1.0f; level > 0.6f; level *= 0.97f, ++ticks)
    {
        play (1, level);
        editor->refresh();
    }
    EXPECT_GT (bar(), 0);
    EXPECT_LE (bar(), 6 * ticks);  // at most each chip's dot once a tick, and only the dots' row
    const auto dots = editor->getRouteBar().heatDotArea (0);
    EXPECT_GE (bar.area().getY(), dots.getY());
    EXPECT_LE (bar.area().getBottom(), dots.getBottom());
    EXPECT_GT (outMeter(), 0);  // the meters follow the level, at most once a tick
    EXPECT_LE (outMeter(), ticks);
    EXPECT_LE (inMeter(), ticks);
    othersStill();

    // The delta flag set from elsewhere: only the DELTA button.
    bar.reset();
    processor.setDelta (true);
    editor->refresh();
    editor->refresh();
    EXPECT_EQ (delta(), 1);
    EXPECT_EQ (whole(), 0);
    EXPECT_EQ (bar(), 0);
    processor.setDelta (false);
}

TEST_F (EditorFixture, SettingsMenuListsTheThemesAndStoresAPick)
{
    open();
    Theme::setPreset (2);
    editor->showSettings();
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    // Dismissing: nothing changes, nothing written.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump();
    EXPECT_EQ (Theme::rampStyle, 2);
    EXPECT_FALSE (scratch.settingsFile().exists());

    // A pick from the menu: the theme switches and the settings file is written at once.
    editor->showSettings();
    pickFromOpenMenu (4);  // "Vintage"
    pump();
    EXPECT_EQ (Theme::rampStyle, 3);
    EXPECT_EQ (scratch.storedTheme(), std::optional<int> (3));  // not after the usual save delay

    // A second editor of the same process follows a pick on its next tick (its timer is not
    // run here: the tick is called by hand).
    ProcessorHarness other;
    auto second = std::make_unique<KelvoAudioProcessorEditor> (other.processor);
    second->setVisible (true);
    second->refresh();
    RepaintCounter secondRepaints (*second);
    ASSERT_TRUE (KelvoAudioProcessorEditor::chooseTheme (3));  // what the first editor's menu does
    EXPECT_EQ (scratch.storedTheme(), std::optional<int> (2));
    EXPECT_EQ (secondRepaints(), 0);
    second->refresh();
    EXPECT_GT (secondRepaints(), 0);
    EXPECT_EQ (second->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), Theme::background);
    EXPECT_EQ (second->panel (0).getPowerButton().getLitColour(), ColorMap::moduleColour (0));
    EXPECT_EQ (second->panel (0).getTrim().findColour (juce::Slider::rotarySliderFillColourId), ColorMap::moduleColour (0));
    second.reset();
    ASSERT_TRUE (KelvoAudioProcessorEditor::chooseTheme (4));
    EXPECT_FALSE (KelvoAudioProcessorEditor::chooseTheme (0));
    EXPECT_FALSE (KelvoAudioProcessorEditor::chooseTheme (5));

    // A new editor opens in the stored theme; KV_THEME wins over the file.
    Theme::setPreset (0);
    editor.reset();
    open();
    EXPECT_EQ (Theme::rampStyle, 3);
    editor.reset();
    {
        ScopedEnv env ("KV_THEME", "2");
        open();
        EXPECT_EQ (Theme::rampStyle, 2);
    }
}

TEST_F (EditorFixture, SettingsMenuItems)
{
    open();
    for (int current = 0; current < 4; ++current)
    {
        Theme::setPreset (current);
        const auto menu = editor->buildSettingsMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        int n = 0;
        const char* names[] = { "RGB", "Neon", "Mono", "Vintage" };
        while (it.next())
        {
            const auto& item = it.getItem();
            EXPECT_EQ (item.itemID, n + 1);
            EXPECT_EQ (item.text, names[n]);
            EXPECT_TRUE (item.isEnabled);
            EXPECT_EQ (item.isTicked, n == current);
            ++n;
        }
        EXPECT_EQ (n, 4);
    }
}

TEST_F (EditorFixture, ClosingWithAMenuChoicePendingIsSafe)
{
    // The choice is made, its callback is queued, and the window closes before it runs.
    open();
    editor->showSettings();
    pickFromOpenMenu (2);
    editor.reset();
    pump();
    EXPECT_EQ (Theme::rampStyle, 1);  // the user's pick still counts

    // Closing with the menu still open dismisses it.
    open();
    editor->showPresets();
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    editor.reset();
    pump();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // A preset picked just before closing is not applied to a processor whose editor is gone.
    open();
    editor->showPresets();
    pickFromOpenMenu (2);
    editor.reset();
    pump();
}

TEST_F (EditorFixture, SizeHooksAndStoredSizesStayInsideTheLimits)
{
    {
        ScopedEnv env ("FENNICK_UI_SIZE", "90000x90000");
        open();
        EXPECT_EQ (editor->getWidth(), 3200);
        EXPECT_EQ (editor->getHeight(), 2000);
        EXPECT_EQ (processor.editorWidth(), 3200);
        EXPECT_EQ (processor.editorHeight(), 2000);
        editor.reset();
    }
    {
        ScopedEnv env ("FENNICK_UI_SIZE", "1400x900");
        open();
        EXPECT_EQ (editor->getWidth(), 1400);
        EXPECT_EQ (editor->getHeight(), 900);
        editor.reset();
    }
    processor.setEditorSize (50, 100000);
    open();
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 2000);

    // The host or the corner can only resize within the limits.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1000);
    EXPECT_EQ (constrainer->getMinimumHeight(), 744);
    EXPECT_EQ (constrainer->getMaximumWidth(), 3200);
    EXPECT_EQ (constrainer->getMaximumHeight(), 2000);
}

TEST_F (EditorFixture, UnpreparedProcessorReadsZeroKilohertz)
{
    KelvoAudioProcessor fresh;
    KelvoAudioProcessorEditor e (fresh);
    auto image = e.createComponentSnapshot (EditorLayout::sampleRateArea (e.getWidth(), 46).withHeight (40), true, 1.0f);
    EXPECT_EQ (EditorLayout::sampleRateText (fresh.preparedSampleRate()), "0 kHz");
    // Something is printed there (the readout), in the dim text colour.
    bool inked = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked |= image.getPixelAt (x, y) != Theme::background;
    EXPECT_TRUE (inked);
}
