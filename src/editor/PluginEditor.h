#pragma once

#include "editor/EditorLayout.h"
#include "editor/PresetMenu.h"
#include "editor/bars/EdgeMeter.h"
#include "editor/bars/MacroBar.h"
#include "editor/bars/RouteBar.h"
#include "editor/bars/UtilityBar.h"
#include "editor/controls/AccessibleValue.h"
#include "editor/controls/FineDragSlider.h"
#include "editor/controls/GearButton.h"
#include "editor/controls/LitButton.h"
#include "editor/controls/ModuleTile.h"
#include "editor/panels/DelayPanel.h"
#include "editor/panels/DynamicsPanel.h"
#include "editor/panels/EqPanel.h"
#include "editor/panels/FilterPanel.h"
#include "editor/panels/ReverbPanel.h"
#include "editor/panels/SaturationPanel.h"
#include "editor/style/KelvoLookAndFeel.h"
#include "macros_presets/PresetManager.h"

#include <array>
#include <optional>
#include <juce_audio_processors/juce_audio_processors.h>

class KelvoAudioProcessor;

// The plug-in window: header (logo, route bar, presets, A/B, trims, delta, mix, bypass, sample
// rate, settings), utility bar, module tiles in route order between the edge meters, macro bar.
// One 16 ms tick polls the processor and pushes every change into the widgets, repainting only
// what changed; nothing here listens to the processor.
class KelvoAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit KelvoAudioProcessorEditor (KelvoAudioProcessor& processor);
    ~KelvoAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // One refresh tick (the timer calls it every 16 ms).
    void refresh();

    void refreshPresetButtonTooltip();
    void showPresets();
    void savePreset (bool saveAs);
    void renamePresetDialog (const juce::String& name);
    void deletePresetConfirm (const juce::String& name);
    void showSettings();
    juce::PopupMenu buildSettingsMenu() const;

    // What picking theme item 1..4 of the settings menu does for the whole process: switch the
    // theme and store it in the user's settings file at once. Anything else does nothing.
    static bool chooseTheme (int menuItemId);

    static constexpr int refreshIntervalMs = 16;

    // The six tiles by module index.
    ModuleTile& panel (int moduleIndex) { return *panels[(size_t) juce::jlimit (0, 5, moduleIndex)]; }
    RouteBar& getRouteBar() noexcept { return routeBar; }
    const EditorLayout::Route& getLaidOutRoute() const noexcept { return laidOutRoute; }
    UtilityBar& getUtilityBar() noexcept { return utilityBar; }
    MacroBar& getMacroBar() noexcept { return macroBar; }
    EdgeMeter& getInMeter() noexcept { return inMeter; }
    EdgeMeter& getOutMeter() noexcept { return outMeter; }
    PresetManager& getPresetManager() noexcept { return presetManager; }
    PresetMenu& getPresetMenu() noexcept { return presetMenu; }

private:
    void timerCallback() override { refresh(); }
    bool macroTableMoved();
    void applyLayout();
    void configureHeaderKnob (FineDragSlider& knob, const juce::String& parameterId, const juce::String& tooltip,
                              bool bipolar, const juce::String& componentId);
    void rememberOpenMenu();
    void paintLegend (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);

    KelvoAudioProcessor& processor;
    KelvoLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 700 };
    GearButton settingsButton;
    RouteBar routeBar;
    ActionButton presetButton { "PRESETS" };
    PresetManager presetManager;
    PresetMenu presetMenu { processor, presetManager, presetButton, [this] { refreshPresetButtonTooltip(); } };
    FineDragSlider inTrim { 250, 2000 }, outTrim { 250, 2000 }, mixKnob { 250, 2000 };
    juce::Rectangle<int> inLegend, outLegend, mixLegend, divider;
    LitSwitch bypassButton;
    LitButton deltaButton { "DELTA", LitButton::textWithLamp };
    ActionButton slotAButton { "A" }, slotBButton { "B" }, copyButton { "CPY" };
    UtilityBar utilityBar { processor };
    MacroBar macroBar { processor };
    SaturationPanel saturationPanel { processor.apvts };
    EqPanel eqPanel { processor, processor.apvts };
    FilterPanel filterPanel { processor, processor.apvts };
    DynamicsPanel dynamicsPanel;
    DelayPanel delayPanel;
    ReverbPanel reverbPanel;
    std::array<ModuleTile*, 6> panels { &saturationPanel, &eqPanel, &filterPanel, &dynamicsPanel, &delayPanel,
                                        &reverbPanel };
    EdgeMeter inMeter { processor.inputMeter(), "IN" }, outMeter { processor.outputMeter(), "OUT" };

    EditorLayout::Route laidOutRoute { -1, -1, -1, -1, -1, -1 };
    int seenGeneration = -1;
    // The macro legs' targets as the knobs last saw them (knobs wake their timers on a change).
    std::array<const void*, MacroEngine::maxLegs> seenLegTargets {};
    int seenLegCount = -1;
    juce::String shownSampleRate;
    double shownRate = -1.0;               // the rate shownSampleRate was made from
    std::optional<juce::Colour> headerKnobColour;  // the header knobs' fill colour as last checked
    int headerHeight = 0;

    // The pop-up menu this editor has open, so closing the editor can close it too.
    juce::Component::SafePointer<juce::Component> openMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelvoAudioProcessorEditor)
};
