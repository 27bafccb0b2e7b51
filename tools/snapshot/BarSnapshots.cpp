/*
 * Wraps the window's bars and the macro map panel as standalone components for the snapshot tool.
 * Ticking and Meters drive their children from a timer at the editor's refresh interval, so the
 * bars update as they would inside the window. MapPanelInCallOut keeps a map panel and rebuilds a
 * call-out box around it on each layout. The BarSnapshots factories hand each wrapper out as a
 * plain component bound to the given processor.
 */
#include "BarSnapshots.h"

#include "editor/PluginEditor.h"
#include "editor/bars/EdgeMeter.h"
#include "editor/bars/MacroBar.h"
#include "editor/bars/UtilityBar.h"
#include "editor/style/Theme.h"
#include "processor/PluginProcessor.h"

namespace
{
// A bar ticked every 16 ms, as the window's refresh does.
template <typename Bar>
struct Ticking : Bar, private juce::Timer
{
    explicit Ticking (KelvoAudioProcessor& p) : Bar (p)
    {
        // One tick before the timer starts, so a snapshot taken before the first timer callback
        // still shows current values.
        Bar::tick();
        startTimer (KelvoAudioProcessorEditor::refreshIntervalMs);
    }
    ~Ticking() override { stopTimer(); }
    void timerCallback() override { Bar::tick(); }
};

// The IN and OUT meters side by side on the window's background.
struct Meters : juce::Component, private juce::Timer
{
    explicit Meters (KelvoAudioProcessor& p) : in (p.inputMeter(), "IN"), out (p.outputMeter(), "OUT")
    {
        addAndMakeVisible (in);
        addAndMakeVisible (out);
        tick();
        startTimer (KelvoAudioProcessorEditor::refreshIntervalMs);
    }
    ~Meters() override { stopTimer(); }
    void tick()
    {
        in.tick();
        out.tick();
    }
    void timerCallback() override { tick(); }
    void paint (juce::Graphics& g) override { g.fillAll (Theme::background); }
    void resized() override
    {
        // Each meter is 24 px wide, inset 6 px from its edge; at the 96-px snapshot width IN sits
        // at x 6 and OUT at x 66, both 12 px shorter than the component.
        in.setBounds (6, 6, 24, getHeight() - 12);
        out.setBounds (getWidth() - 30, 6, 24, getHeight() - 12);
    }
    EdgeMeter in, out;
};

// The map panel as the MAP button shows it: inside a call-out box.
struct MapPanelInCallOut : juce::Component
{
    explicit MapPanelInCallOut (KelvoAudioProcessor& p) : panel (p, 0) {}
    // The box is destroyed first because it was built around the panel and this component.
    ~MapPanelInCallOut() override { box.reset(); }
    void paint (juce::Graphics& g) override { g.fillAll (Theme::background); }
    void resized() override
    {
        // Any earlier box goes before a new one is built, so a second resize never leaves two
        // call-outs open.
        box.reset();
        // A 36 x 17 target centred horizontally, 24 px above the bottom edge; at 480 x 320 it is
        // (222, 296, 36, 17), and the call-out points at it.
        const juce::Rectangle<int> mapButton (getWidth() / 2 - 18, getHeight() - 24, 36, 17);
        box = std::make_unique<juce::CallOutBox> (panel, mapButton, this);
    }
    MacroBar::MapPanel panel;
    std::unique_ptr<juce::CallOutBox> box;
};
} // namespace

namespace BarSnapshots
{
// Each factory builds a fresh component that ticks from the moment it is constructed; the caller
// owns it.
std::unique_ptr<juce::Component> utilityBar (KelvoAudioProcessor& p) { return std::make_unique<Ticking<UtilityBar>> (p); }
std::unique_ptr<juce::Component> macroBar (KelvoAudioProcessor& p) { return std::make_unique<Ticking<MacroBar>> (p); }
std::unique_ptr<juce::Component> edgeMeters (KelvoAudioProcessor& p) { return std::make_unique<Meters> (p); }
std::unique_ptr<juce::Component> mapPanel (KelvoAudioProcessor& p) { return std::make_unique<MapPanelInCallOut> (p); }
} // namespace BarSnapshots
