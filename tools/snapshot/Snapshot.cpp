/*
 * Provides the snapshot tool: it parses its options, sets up a processor, builds one named
 * component and writes a PNG of it. A single Programme instance generates a repeatable chord over
 * noise and feeds it through the processor in 512-frame blocks at 48 kHz; runAudio,
 * playSnapshotSignal and the hosts below all advance that one stream. PanelHost and LiveEditor
 * keep audio playing between refresh ticks, so meters and analysers look live. snapshotMain
 * applies the theme, preset and params, pumps the message loop so timers settle, then renders the
 * chosen component. The component is detached from the look-and-feel and destroyed before the file
 * is written.
 */
#include "Snapshot.h"

#include "BarSnapshots.h"
#include "ControlGallery.h"
#include "PanelSnapshots.h"
#include "editor/PluginEditor.h"
#include "editor/panels/EqPanel.h"
#include "editor/panels/FilterPanel.h"
#include "editor/panels/SaturationPanel.h"
#include "editor/style/KelvoLookAndFeel.h"
#include "editor/style/Theme.h"
#include "editor/style/ThemeStore.h"
#include "macros_presets/FactoryPresets.h"
#include "processor/params/DevHooks.h"
#include "processor/PluginProcessor.h"

#include <iostream>

namespace
{
// Returning no application lets the GUI initialiser start without a JUCEApplication instance.
juce::JUCEApplicationBase* noApplication() { return nullptr; }

int usage (const char* message)
{
    if (message != nullptr)
        std::cerr << "kelvane-snapshot: " << message << "\n";
    std::cerr << "usage: kelvane-snapshot [--theme 0..3] [--size WxH] [--params \"id=v;...\"] [--preset NAME]\n"
                 "                        [--seconds S] [--component NAME] [--list-components] OUT.png\n";
    // Exit code 2 for every usage error, as opposed to 1 for a failed write.
    return 2;
}

// Programme-like material: a chord with a slow swell over soft noise, so meters, scopes and
// dynamics have something to show. Picks up where the last block ended.
class Programme
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int block = 512;

    void prepare (KelvoAudioProcessor& processor) { processor.prepareToPlay (rate, block); }

    // Works in whole blocks, so frames round up to a multiple of 512: 768 frames run two blocks,
    // 1024 frames.
    void run (KelvoAudioProcessor& processor, juce::int64 frames)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (juce::int64 done = 0; done < frames; done += block)
        {
            for (int i = 0; i < block; ++i)
            {
                const double t = (double) (position + i) / rate;
                // A 0.25 Hz swell between 0 and 1, one full cycle every 4 s.
                const double swell = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.25 * t);
                // Three partials at 110 Hz, about 277 Hz and about 494 Hz, with amplitudes 0.25,
                // 0.15 and 0.1.
                const double tone = 0.25 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                                    + 0.15 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * 1.2599 * t)
                                    + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * 1.4983 * t);
                const float noise = 0.05f * (random.nextFloat() * 2.0f - 1.0f);
                buffer.setSample (0, i, (float) (tone * swell) + noise);
                // The right channel swells less and carries the noise inverted, so the channels
                // differ and correlation meters show something other than mono.
                buffer.setSample (1, i, (float) (tone * (1.0 - 0.3 * swell)) - noise);
            }
            processor.processBlock (buffer, midi);
            // position carries over between calls, so the signal continues where the last block
            // ended rather than restarting its phase.
            position += block;
        }
    }

private:
    // A fixed seed makes the noise, and therefore the pictures, the same on every run.
    juce::Random random { 7 };
    juce::int64 position = 0;
};

Programme& programme()
{
    // One shared generator, so every caller continues the same stream.
    static Programme p;
    return p;
}

void runAudio (KelvoAudioProcessor& processor, double seconds)
{
    programme().prepare (processor);
    // Seconds are clamped to 0..600; 2.5 s is 120000 frames, which runs as 235 blocks.
    programme().run (processor, (juce::int64) (juce::jlimit (0.0, 600.0, seconds) * Programme::rate));
}

// One module panel on its own, ticked as the editor ticks it. While a signal was asked for
// (--seconds), the audio keeps running between ticks, so analysers show a live spectrum.
template <typename Panel>
class PanelHost : public juce::Component, private juce::Timer
{
public:
    PanelHost (KelvoAudioProcessor& p, std::unique_ptr<Panel> owned, bool keepPlaying)
        : processor (p), panel (std::move (owned)), playing (keepPlaying)
    {
        addAndMakeVisible (*panel);
        startTimer (KelvoAudioProcessorEditor::refreshIntervalMs);
    }
    void resized() override { panel->setBounds (getLocalBounds()); }
    void paint (juce::Graphics& g) override { g.fillAll (Theme::background); }

private:
    void timerCallback() override
    {
        // Plays one refresh interval of audio per tick, 768 frames at 16 ms, before refreshing,
        // and only while a signal was requested.
        if (playing)
            programme().run (processor, (juce::int64) (Programme::rate * KelvoAudioProcessorEditor::refreshIntervalMs / 1000));
        panel->refresh();
    }

    KelvoAudioProcessor& processor;
    std::unique_ptr<Panel> panel;
    bool playing;
};

// Set by snapshotMain before any component is created; the factories read it to decide whether
// audio keeps running.
bool signalRunning = false;

// The whole window with the test signal still playing, the way a host runs it: 16 ms of audio
// before every refresh tick. A pre-roll of ticks fills the scopes' history and lets meters,
// needles, selectors and the reverb cross-fade come to rest before the picture is taken.
class LiveEditor : public juce::Component, private juce::Timer
{
public:
    static constexpr int preRollTicks = 240;

    LiveEditor (KelvoAudioProcessor& p, std::unique_ptr<KelvoAudioProcessorEditor> owned)
        : processor (p), editor (std::move (owned))
    {
        setSize (editor->getWidth(), editor->getHeight());
        addAndMakeVisible (*editor);
        for (int i = 0; i < preRollTicks; ++i)
            tick();
        startTimer (KelvoAudioProcessorEditor::refreshIntervalMs);
    }
    ~LiveEditor() override { stopTimer(); }

    void resized() override { editor->setBounds (getLocalBounds()); }

private:
    // The editor's own timer refreshes it while the dispatch loop runs; here only the audio.
    void timerCallback() override { playSnapshotSignal (processor, KelvoAudioProcessorEditor::refreshIntervalMs / 1000.0); }

    void tick()
    {
        playSnapshotSignal (processor, KelvoAudioProcessorEditor::refreshIntervalMs / 1000.0);
        editor->refresh();
        // Panel index 3 is painted offscreen only when it is a dynamics panel, so its needle meter
        // moves during the pre-roll.
        if (auto* dynamics = dynamic_cast<DynamicsPanel*> (&editor->panel (3)))
            paintScopeOffscreen (*dynamics);
    }

    KelvoAudioProcessor& processor;
    std::unique_ptr<KelvoAudioProcessorEditor> editor;
};

juce::Rectangle<int> editorTile (int module)
{
    // The layout of the default window with the processor's default route; each single-panel entry
    // uses its tile's size from that layout.
    const auto b = EditorLayout::body (EditorLayout::defaultWidth, EditorLayout::defaultHeight,
                                       EditorLayout::unpackRoute (KelvoAudioProcessor::defaultRoute));
    return b.tiles[(size_t) module];
}

bool parseSize (const juce::String& text, int& w, int& h)
{
    const auto parts = juce::StringArray::fromTokens (text.toLowerCase(), "x", {});
    // Both parts must be digit-only and at most 5 digits, so getIntValue cannot overflow; the
    // lowercasing also accepts "1280X720".
    if (parts.size() != 2 || ! parts[0].containsOnly ("0123456789") || ! parts[1].containsOnly ("0123456789")
        || parts[0].length() > 5 || parts[1].length() > 5)
        return false;
    w = parts[0].getIntValue();
    h = parts[1].getIntValue();
    // Each side must lie between 1 and 8192; "0x100" is rejected here.
    return w >= 1 && h >= 1 && w <= 8192 && h <= 8192;
}
} // namespace

const std::vector<SnapshotComponent>& snapshotComponents()
{
    // Built once, on the first call; editorTile is evaluated at that time too.
    static const std::vector<SnapshotComponent> list {
        { "Editor", "the whole plug-in window", EditorLayout::defaultWidth, EditorLayout::defaultHeight,
          [] (KelvoAudioProcessor& p) -> std::unique_ptr<juce::Component>
          {
              // The window loads the user's stored theme as it opens; the picture shows the
              // theme asked for on the command line.
              const int theme = Theme::rampStyle;
              auto editor = std::make_unique<KelvoAudioProcessorEditor> (p);
              // The editor's constructor loads the stored theme, so the requested style is
              // captured beforehand and reapplied afterwards, followed by a refresh so the editor
              // picks it up.
              Theme::setPreset (theme);
              editor->refresh();
              if (signalRunning)
                  return std::make_unique<LiveEditor> (p, std::move (editor));
              return editor;
          } },
        { "controls", "test tile holding one of every shared control", ControlGallery::defaultWidth,
          ControlGallery::defaultHeight,
          [] (KelvoAudioProcessor& p) -> std::unique_ptr<juce::Component> { return std::make_unique<ControlGallery> (p.apvts); } },
        { "SaturationPanel", "the saturation tile at its size in the default window", editorTile (0).getWidth(),
          editorTile (0).getHeight(),
          [] (KelvoAudioProcessor& p) -> std::unique_ptr<juce::Component>
          { return std::make_unique<PanelHost<SaturationPanel>> (p, std::make_unique<SaturationPanel> (p.apvts), signalRunning); } },
        { "EqPanel", "the EQ tile at its size in the default window", editorTile (1).getWidth(), editorTile (1).getHeight(),
          [] (KelvoAudioProcessor& p) -> std::unique_ptr<juce::Component>
          { return std::make_unique<PanelHost<EqPanel>> (p, std::make_unique<EqPanel> (p, p.apvts), signalRunning); } },
        { "FilterPanel", "the filter tile at its size in the default window", editorTile (2).getWidth(),
          editorTile (2).getHeight(),
          [] (KelvoAudioProcessor& p) -> std::unique_ptr<juce::Component>
          { return std::make_unique<PanelHost<FilterPanel>> (p, std::make_unique<FilterPanel> (p, p.apvts), signalRunning); } },
        { "utilityBar", "the utility bar under the header", 1280, 68, &BarSnapshots::utilityBar },
        { "macroBar", "the macro bar along the bottom", 1280, 64, &BarSnapshots::macroBar },
        { "edgeMeters", "the IN and OUT meters beside the module row", 96, 560, &BarSnapshots::edgeMeters },
        { "mapPanel", "macro 1's map panel open in its call-out", BarSnapshots::mapPanelWidth,
          BarSnapshots::mapPanelHeight, &BarSnapshots::mapPanel },
    };
    // The panel entries from panelSnapshots are appended after the fixed list; the combined vector
    // is static, so references into it stay valid.
    static const std::vector<SnapshotComponent> withPanels = [] {
        auto all = list;
        for (auto& c : panelSnapshots())
            all.push_back (std::move (c));
        return all;
    }();
    return withPanels;
}

void playSnapshotSignal (KelvoAudioProcessor& processor, double seconds)
{
    // The processor is prepared only when its rate is not already 48 kHz, so repeated ticks do not
    // prepare it again.
    if (processor.preparedSampleRate() != Programme::rate)
        programme().prepare (processor);
    programme().run (processor, (juce::int64) (juce::jlimit (0.0, 600.0, seconds) * Programme::rate));
}

int snapshotMain (int argc, char** argv)
{
    // Must be set before the GUI initialiser below is constructed.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI gui;

    std::optional<int> theme;
    juce::String params, preset, componentName, out;
    double seconds = 0.0;
    int width = 0, height = 0;
    bool list = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        // Takes the next argument and advances i past it; it fails if the option is the last
        // argument.
        auto value = [&] (juce::String& into) {
            if (i + 1 >= argc)
                return false;
            into = juce::String (juce::CharPointer_UTF8 (argv[++i]));
            return true;
        };
        juce::String v;
        if (arg == "--list-components")
            list = true;
        else if (arg == "--theme")
        {
            // Accepts one or two digits up to 3, so "03" is read as 3 while "4" and "-1" are
            // rejected.
            if (! value (v) || ! v.containsOnly ("0123456789") || v.isEmpty() || v.length() > 2 || v.getIntValue() > 3)
                return usage ("--theme takes 0, 1, 2 or 3");
            theme = v.getIntValue();
        }
        else if (arg == "--size")
        {
            if (! value (v) || ! parseSize (v, width, height))
                return usage ("--size takes WxH");
        }
        else if (arg == "--params")
        {
            if (! value (params))
                return usage ("--params takes \"id=v;...\"");
        }
        else if (arg == "--preset")
        {
            if (! value (preset))
                return usage ("--preset takes a name or an index");
        }
        else if (arg == "--seconds")
        {
            // A missing value or one with no leading number is rejected, as is any number outside
            // 0..600.
            const auto number = value (v) ? DevHooks::leadingNumber (v) : std::nullopt;
            if (! number || *number < 0.0 || *number > 600.0)
                return usage ("--seconds takes 0 to 600");
            seconds = *number;
        }
        else if (arg == "--component")
        {
            if (! value (componentName))
                return usage ("--component takes a name (see --list-components)");
        }
        else if (arg.startsWith ("--"))
            return usage (("unknown option " + arg).toRawUTF8());
        else if (out.isEmpty())
            out = arg;
        else
            return usage ("more than one output file");
    }

    if (list)
    {
        // One line per component, tab-separated: name, default WxH, description.
        for (const auto& c : snapshotComponents())
            std::cout << c.name << "\t" << c.width << "x" << c.height << "\t" << c.description << "\n";
        return 0;
    }
    if (out.isEmpty())
        return usage ("no output file");

    // Without --component the first entry, the whole editor, is used; names match exactly, case
    // included.
    const SnapshotComponent* chosen = &snapshotComponents().front();
    if (componentName.isNotEmpty())
    {
        chosen = nullptr;
        for (const auto& c : snapshotComponents())
            if (c.name == componentName)
                chosen = &c;
        if (chosen == nullptr)
            return usage (("unknown component " + componentName).toRawUTF8());
    }

    // The theme is set before the processor and any component exist, so everything is built under
    // it.
    Theme::setPreset (theme.value_or (0));

    auto processor = std::make_unique<KelvoAudioProcessor>();
    if (preset.isNotEmpty())
    {
        const auto* entry = KelvoPresets::findByIndexOrName (preset);
        if (entry == nullptr)
            return usage (("unknown preset " + preset).toRawUTF8());
        // The preset is applied before --params, so individual params override preset values.
        KelvoPresets::apply (*processor, processor->apvts, *entry);
    }
    if (params.isNotEmpty())
        DevHooks::applyParams (processor->apvts, params);
    // Let parameter changes reach the macro table and the attachments before anything is drawn.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // A nonzero --seconds pre-rolls the signal through the processor before the component is
    // built.
    if (seconds > 0.0)
        runAudio (*processor, seconds);
    signalRunning = seconds > 0.0;

    // The look-and-feel is declared outside the inner block so it outlives the component that uses
    // it.
    KelvoLookAndFeel lookAndFeel;
    KelvoLookAndFeel::installForTransientWindows();
    {
        auto component = chosen->create (*processor);
        component->setLookAndFeel (&lookAndFeel);
        // --size overrides the component's default size, one side at a time.
        component->setSize (width > 0 ? width : chosen->width, height > 0 ? height : chosen->height);
        // Timers run as in a live window: knobs pick up macros, selectors glide to rest.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);

        const auto image = component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f);
        // Detached and destroyed before writing, so no timer or look-and-feel reference outlives
        // the image capture.
        component->setLookAndFeel (nullptr);
        component.reset();

        juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (out);
        // Deleted first because FileOutputStream appends to an existing file; otherwise old bytes
        // would stay in front of the new PNG.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::cerr << "kelvane-snapshot: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
