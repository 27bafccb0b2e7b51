/*
 * Wraps the dynamics, delay and reverb panels as snapshot components that behave as they do in the
 * editor. TickedPanel owns one panel; each tick plays 16 ms of the shared test signal through the
 * processor, calls the panel's refresh, then runs an optional per-tick callback. It runs 240 ticks
 * in its constructor before its timer starts. For the dynamics panel, that callback is
 * paintScopeOffscreen, which paints the scope into a throwaway image so that paint-driven parts
 * advance. panelSnapshots lists the three entries with their names, descriptions and sizes.
 */
#include "PanelSnapshots.h"

#include "editor/panels/DelayPanel.h"
#include "editor/panels/DynamicsPanel.h"
#include "editor/panels/ReverbPanel.h"
#include "processor/ModuleRack.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr double tickSeconds = 0.016;
// 240 ticks of 16 ms play 3.84 s of signal before the panel is first shown.
constexpr int preRollTicks = 240;  // more than a scope's history

// Holds a panel and gives it what the editor would: a tick every 16 ms with 16 ms of signal
// before each. Paints that run on their own clock (the needle meter) are exercised on every tick.
template <typename Panel>
class TickedPanel : public juce::Component, private juce::Timer
{
public:
    TickedPanel (KelvoAudioProcessor& p, std::unique_ptr<Panel> owned, std::function<void (Panel&)> everyTick = {})
        : processor (p), panel (std::move (owned)), extra (std::move (everyTick))
    {
        addAndMakeVisible (*panel);
        for (int i = 0; i < preRollTicks; ++i)
            tick();
        startTimer (16);
    }
    ~TickedPanel() override { stopTimer(); }

    void resized() override { panel->setBounds (getLocalBounds()); }

private:
    void timerCallback() override { tick(); }
    void tick()
    {
        // Audio runs before the refresh, so each refresh sees the signal of the tick it belongs
        // to.
        playSnapshotSignal (processor, tickSeconds);
        panel->refresh();
        if (extra)
            extra (*panel);
    }

    KelvoAudioProcessor& processor;
    std::unique_ptr<Panel> panel;
    std::function<void (Panel&)> extra;
};

} // namespace

void paintScopeOffscreen (DynamicsPanel& panel)
{
    auto& scope = panel.getScope();
    // A scope with no width or height is skipped, since there is nothing to paint into.
    if (scope.getWidth() <= 0 || scope.getHeight() <= 0)
        return;
    // The image is discarded afterwards; only the side effects of painting the scope matter.
    juce::Image scratch (juce::Image::ARGB, scope.getWidth(), scope.getHeight(), true);
    juce::Graphics g (scratch);
    scope.paintEntireComponent (g, false);
}

std::vector<SnapshotComponent> panelSnapshots()
{
    return {
        { "Dynamics", "the dynamics panel (PRESS) with its scope", 232, 654,
          [] (KelvoAudioProcessor& p) -> std::unique_ptr<juce::Component>
          {
              return std::make_unique<TickedPanel<DynamicsPanel>> (
                  p, std::make_unique<DynamicsPanel> (p.modules().dynamics, p.apvts), paintScopeOffscreen);
          } },
        { "Delay", "the delay panel (RELAY)", 176, 654,
          [] (KelvoAudioProcessor& p) -> std::unique_ptr<juce::Component>
          { return std::make_unique<TickedPanel<DelayPanel>> (p, std::make_unique<DelayPanel> (p.apvts)); } },
        { "Reverb", "the reverb panel (SPACE) with its diagram; KV_ADVANCED=1 for the advanced page", 176, 654,
          [] (KelvoAudioProcessor& p) -> std::unique_ptr<juce::Component>
          {
              // The tempo callback captures the processor by reference, so the processor must
              // outlive the panel.
              return std::make_unique<TickedPanel<ReverbPanel>> (
                  p, std::make_unique<ReverbPanel> (p.apvts, [&p] { return p.hostTempo(); }));
          } },
    };
}
