#pragma once

#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "editor/style/Theme.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace BarsTest
{
// A scratch home (settings, presets) for one test, and the theme put back afterwards.
struct ScratchHome
{
    ScratchHome()
        : dir (juce::File::createTempFile ("kv-bars-home")), home ("HOME", dir.getFullPathName().toRawUTF8()),
          theme ("KV_THEME", nullptr), size ("FENNICK_UI_SIZE", nullptr), scale ("FENNICK_UI_SCALE", nullptr),
          macroMap ("KV_MACROMAP", nullptr), xdg ("XDG_CONFIG_HOME", nullptr)
    {
        dir.createDirectory();
        Theme::setPreset (0);
    }
    ~ScratchHome()
    {
        Theme::setPreset (0);
        dir.deleteRecursively();
    }
    juce::File dir;
    EditorTest::ScopedEnv home, theme, size, scale, macroMap, xdg;
};

inline void pump (int ms = 40) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// A processor the test can delete itself (after the editor, as a host does), and its editor.
struct EditorWithProcessor : ::testing::Test
{
    ScratchHome scratch;
    std::unique_ptr<ProcessorHarness> harness = std::make_unique<ProcessorHarness>();
    std::unique_ptr<KelvoAudioProcessorEditor> editor;

    KelvoAudioProcessor& processor() { return harness->processor; }

    void open()
    {
        editor = std::make_unique<KelvoAudioProcessorEditor> (processor());
        editor->setVisible (true);
        editor->refresh();
    }
    void TearDown() override
    {
        editor.reset();
        pump (10);
        harness.reset();
        // Nothing modal may be left behind for the next test.
        for (int k = 0; k < 10; ++k)
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            if (modal == nullptr)
                break;
            modal->exitModalState (0);
            pump (10);
        }
    }
};
} // namespace BarsTest
