// Measures what the open editor costs the message thread: the editor is shown in a real
// window, the processor runs on its own thread at real-time pace, and the message thread's own
// CPU time (getrusage RUSAGE_THREAD) is reported as a share of one core, first with silence,
// then with a music-like signal, then with the host stopped after the signal (no more blocks, so
// every published meter holds its last loud value). --preset loads a factory preset first (by
// name or index; every module stays on, so every panel is live); --no-editor gives the same run
// without a window, as a baseline. A measurement, not a test: it asserts nothing.
#include "editor/PluginEditor.h"
#include "macros_presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <typeinfo>
#include <thread>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

double threadCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return (double) usage.ru_utime.tv_sec + 1.0e-6 * (double) usage.ru_utime.tv_usec
           + (double) usage.ru_stime.tv_sec + 1.0e-6 * (double) usage.ru_stime.tv_usec;
}

// Bass, a chord with a slow swell, a kick every half second and hats: levels that move the
// meters, peaks and heat the way a mix does.
struct Music
{
    double rate = 48000.0;
    juce::int64 n = 0;
    juce::Random random { 11 };

    void fill (juce::AudioBuffer<float>& buffer, bool silent)
    {
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++n)
        {
            if (silent)
            {
                buffer.setSample (0, i, 0.0f);
                buffer.setSample (1, i, 0.0f);
                continue;
            }
            const double t = (double) n / rate;
            const double beat = std::fmod (t, 0.5);
            const double kick = 0.7 * std::exp (-beat * 18.0) * std::sin (twoPi * (50.0 + 90.0 * std::exp (-beat * 30.0)) * beat);
            const double swell = 0.55 + 0.45 * std::sin (twoPi * 0.2 * t);
            const double chord = 0.12 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t));
            const double bass = 0.25 * std::sin (twoPi * 55.0 * t);
            const double hat = std::fmod (t, 0.25) < 0.03 ? 0.08 * (random.nextDouble() * 2.0 - 1.0) : 0.0;
            const double mono = kick + bass + swell * chord;
            buffer.setSample (0, i, (float) (mono + hat));
            buffer.setSample (1, i, (float) (mono - 0.5 * hat));
        }
    }
};
// --count-repaints: every component of the editor counts the repaints it asks for instead of
// painting (so the window stays blank and the CPU figures mean nothing); each phase then lists
// who asked. A diagnosis of what keeps repainting, not a measurement.
struct RepaintCounts
{
    struct Counter : juce::CachedComponentImage
    {
        Counter (std::map<juce::String, int>& t, juce::String n) : table (t), name (std::move (n)) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++table[name], false; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++table[name], false; }
        void releaseResources() override {}
        std::map<juce::String, int>& table;
        juce::String name;
    };

    void install (juce::Component& c, const juce::String& path)
    {
        const auto id = c.getComponentID().isNotEmpty() ? c.getComponentID() : c.getTitle();
        const auto name = path + "/" + (id.isNotEmpty() ? id : juce::String (typeid (c).name()).fromFirstOccurrenceOf ("N", false, false));
        c.setCachedComponentImage (new Counter (table, name));
        for (auto* child : c.getChildren())
            install (*child, name);
    }
    void report()
    {
        for (const auto& [name, n] : table)
            std::cout << "    " << n << "  " << name << "\n";
        std::cout << std::flush;
        table.clear();
    }
    std::map<juce::String, int> table;
};
} // namespace

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI gui;

    double seconds = 10.0;
    int width = 1280, height = 864;
    bool withEditor = true;  // --no-editor: the same run without a window, for a baseline
    juce::String presetName;
    // Before each phase. The default outlasts the dynamics scope's quiet period (224 ticks,
    // about 3.6 s, after the editor opens or the signal stops; plus half a second before a
    // stopped host's held meters read as silence), so each phase measures the steady state.
    double settleSeconds = 4.5;
    bool countRepaints = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::jlimit (1.0, 600.0, juce::String (argv[++i]).getDoubleValue());
        else if (arg == "--size" && i + 1 < argc)
        {
            const juce::String s (argv[++i]);
            width = s.upToFirstOccurrenceOf ("x", false, true).getIntValue();
            height = s.fromFirstOccurrenceOf ("x", false, true).getIntValue();
        }
        else if (arg == "--settle" && i + 1 < argc)
            settleSeconds = juce::jlimit (0.0, 60.0, juce::String (argv[++i]).getDoubleValue());
        else if (arg == "--preset" && i + 1 < argc)
            presetName = argv[++i];
        else if (arg == "--no-editor")
            withEditor = false;
        else if (arg == "--count-repaints")
            countRepaints = true;
        else
        {
            std::cerr << "usage: kelvane-editor-cost [--seconds S] [--settle S] [--size WxH] [--preset NAME|INDEX] [--no-editor] [--count-repaints]\n";
            return 2;
        }
    }

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    KelvoAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);
    processor.setEditorSize (width, height);
    if (presetName.isNotEmpty())
    {
        const auto* preset = KelvoPresets::findByIndexOrName (presetName);
        if (preset == nullptr)
        {
            std::cerr << "no factory preset called " << presetName << "\n";
            return 2;
        }
        KelvoPresets::apply (processor, processor.apvts, *preset);
        std::cout << "preset: " << preset->name << std::endl;
    }

    std::atomic<bool> running { true }, silent { true }, stopped { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        Music music;
        const auto period = std::chrono::duration<double> ((double) block / rate);
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            if (! stopped.load())
            {
                music.fill (buffer, silent.load());
                processor.processBlock (buffer, midi);
            }
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    });

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (withEditor)
    {
        editor.reset (processor.createEditorIfNeeded());
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }
    RepaintCounts counts;
    if (countRepaints && editor != nullptr)
        counts.install (*editor, {});

    // The message loop runs as in a host or the standalone app (blocking until the next event);
    // the phases are driven from the loop itself.
    struct Phase
    {
        const char* name;
        double cpu0 = 0.0;
        std::chrono::steady_clock::time_point t0;
    };
    auto report = [&] (const Phase& phase)
    {
        const double cpu = threadCpuSeconds() - phase.cpu0;
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - phase.t0).count();
        std::cout << phase.name << ": message thread " << juce::String (100.0 * cpu / wall, 2)
                  << " % of one core (" << juce::String (cpu, 3) << " s CPU over " << juce::String (wall, 2)
                  << " s, " << (editor != nullptr ? "editor " + juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()) : juce::String ("no editor")) << ")" << std::endl;
        if (countRepaints)
            counts.report();
    };
    const int settleMs = (int) (settleSeconds * 1000.0), measureMs = (int) (seconds * 1000.0);
    Phase quiet { "silence" }, loud { "signal " }, halted { "stopped" };
    auto start = [&] (Phase& phase)
    {
        counts.table.clear();
        phase.cpu0 = threadCpuSeconds();
        phase.t0 = std::chrono::steady_clock::now();
    };
    silent = true;
    juce::Timer::callAfterDelay (settleMs, [&]
    {
        start (quiet);
        juce::Timer::callAfterDelay (measureMs, [&]
        {
            report (quiet);
            silent = false;
            juce::Timer::callAfterDelay (settleMs, [&]
            {
                start (loud);
                juce::Timer::callAfterDelay (measureMs, [&]
                {
                    report (loud);
                    stopped = true;
                    juce::Timer::callAfterDelay (settleMs, [&]
                    {
                        start (halted);
                        juce::Timer::callAfterDelay (measureMs, [&]
                        {
                            report (halted);
                            juce::MessageManager::getInstance()->stopDispatchLoop();
                        });
                    });
                });
            });
        });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();

    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());
    editor.reset();
    running = false;
    audio.join();
    processor.releaseResources();
    return 0;
}
