#pragma once

#include "editor/controls/AccessibleValue.h"
#include "editor/controls/Knob.h"

#include <array>
#include <memory>
#include <vector>

class KelvoAudioProcessor;

// The strip along the bottom of the window: the four macro knobs, each with a MAP button that
// opens the macro's map panel in a call-out box. The bar owns the open call-out and its panel,
// so neither can outlive the bar (and with it the processor the panel edits). No timer: the
// editor's tick calls tick().
class MacroBar : public juce::Component
{
public:
    class MapPanel;

    explicit MacroBar (KelvoAudioProcessor& processor);
    ~MacroBar() override;

    void showMapPanel (int macroIndex);
    // Commits a typed name, then closes the open map panel at once (nothing is left pending).
    void closeMapPanel();

    // Knob labels follow the macro names and the knobs keep the theme's accent; the first call
    // opens the map panel KV_MACROMAP names (1 to 4).
    void tick();

    MapPanel* getMapPanel() const noexcept { return mapPanel.get(); }
    juce::CallOutBox* getCallOut() const noexcept { return callOut.get(); }
    Knob& getKnob (int i) noexcept { return *knobs[(size_t) juce::jlimit (0, 3, i)]; }
    juce::TextButton& getMapButton (int i) noexcept { return mapButtons[(size_t) juce::jlimit (0, 3, i)]; }

    struct Layout
    {
        std::array<juce::Rectangle<int>, 4> knobs, mapButtons;
    };
    static Layout layoutFor (int width, int height) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    KelvoAudioProcessor& processor;
    std::array<std::unique_ptr<Knob>, 4> knobs;
    std::array<ActionButton, 4> mapButtons;
    std::unique_ptr<MapPanel> mapPanel;
    std::unique_ptr<juce::CallOutBox> callOut;
    bool macroMapHookDone = false;
    juce::ValueTree macrosNode;  // the state's MACROS child as last found

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroBar)
};

// One macro's name and legs: a row per leg (target, where it starts and where full travel
// lands it, signed amount, remove), and an add box over every mappable parameter.
class MacroBar::MapPanel : public juce::Component, private juce::Timer, private juce::AsyncUpdater
{
public:
    MapPanel (KelvoAudioProcessor& processor, int macroIndex);
    ~MapPanel() override;

    struct Row
    {
        juce::String parameterId;
        juce::Label name, travel;
        juce::Slider amount;
        ActionButton remove { "x" };
    };

    void rebuildRows();
    void refreshTravel (Row& row);
    // Stores the typed name (trimmed, upper-cased, "MACRO n" when empty) if it was edited.
    void commitName();
    void addSelected();
    void removeLeg (int n);

    int getMacroIndex() const noexcept { return macroIndex; }
    int getNumRows() const noexcept { return (int) rows.size(); }
    Row& getRow (int n) { return *rows[(size_t) n]; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::ComboBox& getAddBox() noexcept { return addBox; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    // Rows still waiting for the rebuild that a remove asked for.
    bool rowsPending() const noexcept { return rebuildPending; }

    static constexpr int width = 420, baseHeight = 72, rowHeight = 26, nameLimit = 12, labelLimit = 28;
    static constexpr int refreshMs = 100;

    // The range and step of a leg's amount slider for a target parameter (null: unknown ID).
    static juce::NormalisableRange<double> amountRange (const juce::RangedAudioParameter* target);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    KelvoAudioProcessor& processor;
    int macroIndex;
    juce::TextEditor nameEditor;
    TitledComboBox addBox;
    ActionButton addButton { "ADD" };
    std::vector<std::unique_ptr<Row>> rows;
    juce::StringArray mappableIds;
    juce::String committedName;
    bool rebuildPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapPanel)
};
