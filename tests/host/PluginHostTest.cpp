#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowPicture.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <thread>

namespace juce
{
// The framework's own step of its message loop (defined in juce_events): dispatches one pending
// message or event, or returns false at once when there is none.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

// The bundles under test: the ones built next to this program, unless KV_HOST_VST3_BINARY or
// KV_HOST_LV2_BUNDLE point elsewhere (the AddressSanitizer run loads instrumented builds).
juce::String vst3Binary()
{
    const auto v = juce::SystemStats::getEnvironmentVariable ("KV_HOST_VST3_BINARY", {});
    return v.isNotEmpty() ? v : juce::String (KV_VST3_BINARY);
}

juce::String lv2Bundle()
{
    const auto v = juce::SystemStats::getEnvironmentVariable ("KV_HOST_LV2_BUNDLE", {});
    return v.isNotEmpty() ? v : juce::String (KV_LV2_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& path)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    if (instance == nullptr)
        ADD_FAILURE() << error;
    return instance;
}

void checkProcessing (juce::AudioPluginInstance& plugin);

// hostExtras: parameters a format's host adds of its own (LV2 hosts see the "enabled" port).
// LV2 hosts list control ports in their own order, so there only the set of names is checked.
void checkInstance (juce::AudioPluginInstance& plugin, int hostExtras = 0, bool hostOrder = true)
{
    EXPECT_EQ (plugin.getName(), "Kelvane");

    // Every parameter, in host order. VST3 hosts see numeric IDs derived from ours and LV2 hosts
    // see port symbols, so the order is checked by name and the IDs by what each format derives.
    const auto& all = plugin.getParameters();
    ASSERT_EQ (all.size(), 138 + hostExtras);
    juce::StringArray names, ids;
    int extrasSkipped = 0;
    for (auto* p : all)
    {
        if (p->getName (64) == "Bypass" && extrasSkipped < hostExtras)
        {
            ++extrasSkipped;  // the host's own "enabled" port (ours carries the same name)
            continue;
        }
        names.add (p->getName (64));
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            ids.add (withId->getParameterID());
    }
    ASSERT_EQ (names.size(), 138);
    if (hostOrder)
    {
        EXPECT_EQ (names[0], "Utility");
        EXPECT_EQ (names[7], "Gain");
        EXPECT_EQ (names.indexOf ("In Gain"), names.indexOf ("EQ HC On") + 1);
        EXPECT_EQ (names[137], "Shimmer");
    }
    for (const char* n : { "Utility", "Gain", "In Gain", "EQ HC On", "Shimmer", "Ping-Pong", "Multi High Down" })
        EXPECT_TRUE (names.contains (n)) << n;
    ASSERT_EQ (ids.size(), 138);
    EXPECT_EQ (juce::StringArray (ids).size(), 138);
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), 138);  // every parameter keeps a distinct, stable address
    return checkProcessing (plugin);
}

void checkProcessing (juce::AudioPluginInstance& plugin)
{

    plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 512; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.25f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    for (int k = 0; k < 8; ++k)
        plugin.processBlock (buffer, midi);
    float energy = 0.0f;
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
        energy += std::abs (buffer.getSample (0, i));
    }
    EXPECT_GT (energy, 1.0f);
    plugin.releaseResources();
}

// A host's audio thread: processes blocks of a test signal while the test goes on, holding the
// plug-in's callback lock as the framework's own player does, and checks every sample of every
// block. beforeEachBlock runs on this thread just before a block, where a host applies automation.
class HostAudio
{
public:
    HostAudio (juce::AudioPluginInstance& p, int blockSizeIn, std::function<void()> beforeEachBlock = {})
        : plugin (p), blockSize (blockSizeIn), before (std::move (beforeEachBlock)), thread ([this] { run(); })
    {
    }

    ~HostAudio() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int blocks() const { return processed.load(); }
    int nonFiniteBlocks() const { return nonFinite.load(); }
    int firstNonFiniteBlock() const { return firstNonFinite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::minstd_rand noise (7);
        std::uniform_real_distribution<float> white (-1.0f, 1.0f);
        double phase = 0.0;
        for (int k = 0; running.load(); ++k)
        {
            if (before)
                before();
            // Loud and quiet stretches of a sine with a little noise: enough to move the dynamics,
            // the meters and the scopes, and to leave tails ringing in the quiet parts.
            const float level = (k / 40) % 2 == 0 ? 0.9f : 0.02f;
            for (int i = 0; i < blockSize; ++i, phase += 0.03)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, level * (0.8f * (float) std::sin (phase + c) + 0.2f * white (noise)));
            {
                const juce::ScopedLock lock (plugin.getCallbackLock());
                plugin.processBlock (buffer, midi);
            }
            bool finite = true;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (buffer.getSample (c, i));
            if (! finite && nonFinite.fetch_add (1) == 0)
                firstNonFinite = k;
            processed.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    juce::AudioPluginInstance& plugin;
    const int blockSize;
    std::function<void()> before;
    std::atomic<bool> running { true };
    std::atomic<int> processed { 0 }, nonFinite { 0 }, firstNonFinite { -1 };
    std::thread thread;
};

void prepare (juce::AudioPluginInstance& plugin, int blockSize)
{
    plugin.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    plugin.prepareToPlay (48000.0, blockSize);
}

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// A fixed seed, printed, so that a failure can be replayed; KV_HOST_SEED tries others.
std::uint32_t testSeed()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("KV_HOST_SEED", {});
    const auto seed = text.isNotEmpty() ? (std::uint32_t) text.getLargeIntValue() : 20261213u;
    std::cout << "[   SEED   ] " << seed << " (KV_HOST_SEED=" << seed << " replays this run)" << std::endl;
    ::testing::Test::RecordProperty ("seed", (int) seed);
    return seed;
}

// The editor in a real window at the screen's top left (all of it on the virtual screen, so that
// what it painted can be read back).
std::unique_ptr<juce::AudioProcessorEditor> showEditor (juce::AudioPluginInstance& plugin, int x = 0)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return nullptr;
    editor->setTopLeftPosition (x, 0);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    return editor;
}

WindowPicture picture (juce::Component& editor)
{
    auto* peer = editor.getPeer();
    return peer != nullptr ? grabWindow ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle())
                           : WindowPicture {};
}

// A window that shows more than a handful of colours has been painted by the editor (an empty
// embedding shows one).
bool painted (const WindowPicture& look) { return look.distinctColours() > 32; }

// Turns the message loop until the editor has painted its window (or about three seconds have
// passed) and returns what it shows.
// The framework's LV2 hosting now and then (one opening in five or so, more under
// AddressSanitizer) leaves its inner embedding window at 1 x 1 px although the plug-in's window
// inside it has its full size, is mapped and paints: the host's frame stays black. Resizing the
// host's frame lays the embedding out again, as a user dragging the window's edge would, so a
// window still black after a while gets that nudge (and keeps its size).
WindowPicture firstPaint (juce::Component& editor)
{
    auto look = picture (editor);
    for (int wait = 0; wait < 60 && ! painted (look); ++wait)
    {
        if (wait == 10 || wait == 30)
        {
            const auto size = editor.getBounds();
            editor.setSize (size.getWidth() - 1, size.getHeight());
            pump (20);
            editor.setSize (size.getWidth(), size.getHeight());
        }
        pump (20);
        look = picture (editor);
    }
    return look;
}

void closeEditor (juce::AudioPluginInstance& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor);

// An editor that has painted its window; one that stays black is closed and opened again, as a
// host's user would.
std::unique_ptr<juce::AudioProcessorEditor> showPaintedEditor (juce::AudioPluginInstance& plugin)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        auto editor = showEditor (plugin);
        if (editor == nullptr || painted (firstPaint (*editor)))
            return editor;
        closeEditor (plugin, editor);
    }
    return nullptr;
}

// Closes a hosted editor as a host's window does. The framework's X11 embedding answers a
// configure event by posting a callback that holds a plain pointer to the embedding component;
// one still queued when the editor is deleted would run on freed memory in the host (seen under
// AddressSanitizer with the LV2 wrapper). So the window is hidden and the queue emptied first.
void closeEditor (juce::AudioPluginInstance& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    editor->setVisible (false);
    pump (20);
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    pump (10);
}

// Opens and closes the plug-in's editor again and again through the format's own hosting, in a
// real window, while another thread keeps processing audio as a host's audio thread would.
// Meant to be run under AddressSanitizer as well (tools/asan), where any use after free or
// leak in the editor's life cycle fails the run.
// blankOpeningsAllowed: openings whose window may stay unpainted, see showPaintedEditor.
void openAndCloseEditors (juce::AudioPluginInstance& plugin, int times, int blankOpeningsAllowed = 0)
{
    ASSERT_TRUE (plugin.hasEditor());
    prepare (plugin, 256);
    HostAudio audio (plugin, 256);

    int blank = 0;
    for (int k = 0; k < times; ++k)
    {
        auto editor = showEditor (plugin, k);
        ASSERT_NE (editor, nullptr) << "opening " << k;
        if (! painted (firstPaint (*editor)))
            ++blank;
        // Long enough for the editor's refresh tick to run a few times against live audio.
        pump (80);
        // The plug-in's own window at its stored size, not a generic one.
        EXPECT_EQ (editor->getWidth(), 1280) << "opening " << k;
        EXPECT_EQ (editor->getHeight(), 864) << "opening " << k;
        closeEditor (plugin, editor);
    }

    audio.stop();
    EXPECT_LE (blank, blankOpeningsAllowed) << "openings that never painted";
    EXPECT_GT (audio.blocks(), 0);
    EXPECT_EQ (audio.nonFiniteBlocks(), 0) << "first at block " << audio.firstNonFiniteBlock();
    plugin.releaseResources();
}

// Host automation with the editor open: every parameter moves to a random value every 10 ms for
// two seconds while audio runs and the message loop turns, so the editor's refresh tick follows
// each move and repaints. Even steps are set from the message thread (a host's own controls),
// odd ones from the audio thread just before a block (automation playback).
void automateWithEditorOpen (juce::AudioPluginInstance& plugin)
{
    const auto seed = testSeed();
    const auto& params = plugin.getParameters();
    constexpr int steps = 200;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    std::vector<std::vector<float>> moves (steps, std::vector<float> ((size_t) params.size()));
    for (auto& step : moves)
        for (auto& v : step)
            v = uniform (random);
    const auto apply = [&] (int step)
    {
        for (int i = 0; i < params.size(); ++i)
            params[i]->setValue (moves[(size_t) step][(size_t) i]);
    };

    prepare (plugin, 256);
    // What the host's parameters read right after the last step: a format's host may round a
    // value (LV2 switches and its own enable port), which is not the editor's doing.
    std::vector<float> lastRead ((size_t) params.size());
    std::atomic<int> handed { -1 }, played { -1 };
    HostAudio audio (plugin, 256, [&]
    {
        if (const int step = handed.exchange (-1); step >= 0)
        {
            apply (step);
            if (step == steps - 1)
                for (int i = 0; i < params.size(); ++i)
                    lastRead[(size_t) i] = params[i]->getValue();
            played = step;
        }
    });
    auto editor = showPaintedEditor (plugin);
    ASSERT_NE (editor, nullptr) << "the editor never painted its window";
    const auto before = picture (*editor);

    // The moves keep to the clock (step s falls due 10 ms x s after the start), however long the
    // editor takes to paint in between, as a host's automation does; the window is looked at
    // every 200 ms.
    std::set<std::uint64_t> shown { before.hash() };
    const auto start = std::chrono::steady_clock::now();
    const auto elapsedMs = [&]
    { return (int) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count(); };
    for (int next = 0, looks = 0; next < steps;)
    {
        for (const int due = elapsedMs() / 10; next < steps && next <= due; ++next)
        {
            if (next % 2 == 0)
                apply (next);
            else
                handed = next;
        }
        pump (2);
        if (elapsedMs() >= (looks + 1) * 200)
        {
            shown.insert (picture (*editor).hash());
            ++looks;
        }
    }
    for (int wait = 0; wait < 200 && played.load() != steps - 1; ++wait)
        pump (5);
    ASSERT_EQ (played.load(), steps - 1) << "the audio thread stalled";
    pump (150);
    const auto after = picture (*editor);
    audio.stop();

    EXPECT_EQ (audio.nonFiniteBlocks(), 0) << "first at block " << audio.firstNonFiniteBlock() << ", seed " << seed;
    EXPECT_GT (audio.blocks(), steps);
    // Ten looks at the window while the values moved: the editor kept repainting.
    EXPECT_GE (shown.size(), 6u);
    EXPECT_TRUE (painted (after));
    // The editor follows automation and never writes a value back: the host still reads what
    // its automation wrote last. The exception is the framework's LV2 wrapper, which sets the
    // plug-in's own bypass from the host's enable port on every block and reports that back: there
    // the plug-in's "Bypass" must read as the host's.
    auto* hostBypass = plugin.getBypassParameter();
    for (int i = 0; i < params.size(); ++i)
    {
        const bool tiedToHost = hostBypass != nullptr && params[i] != hostBypass
                                && params[i]->getName (64) == hostBypass->getName (64);
        EXPECT_EQ (params[i]->getValue(), tiedToHost ? hostBypass->getValue() : lastRead[(size_t) i])
            << params[i]->getName (64);
    }

    closeEditor (plugin, editor);
    plugin.releaseResources();
}

struct DonorState
{
    juce::String name;
    juce::MemoryBlock state;
    std::vector<float> values;
};

using Loader = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

void runOneBlock (juce::AudioPluginInstance& plugin)
{
    // A format may hand parameter values to the processor only as it runs.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

// The state a donor instance saves, and what the parameters of a fresh instance read once it has
// taken that state in quietly (no editor, no audio thread). The plug-in snaps values to its steps
// as it restores, so that, not the raw values set on the donor, is what a restore has to give.
DonorState donorState (const juce::String& name, juce::AudioPluginInstance& donor, const Loader& loadPlugin)
{
    prepare (donor, 256);
    runOneBlock (donor);
    DonorState d { name, {}, {} };
    donor.getStateInformation (d.state);
    donor.releaseResources();

    auto fresh = loadPlugin();
    if (fresh == nullptr)
        return d;
    prepare (*fresh, 256);
    fresh->setStateInformation (d.state.getData(), (int) d.state.getSize());
    runOneBlock (*fresh);
    for (auto* p : fresh->getParameters())
        d.values.push_back (p->getValue());
    fresh->releaseResources();
    return d;
}

// State restored while the editor is open, audio runs and the message loop turns: the states of
// every factory preset (the processor applies KV_PRESET as it is built) and of a random set of
// parameter values. Each must take over completely (every parameter and the saved state read
// back as given), the output stay finite and the editor stay up and keep painting.
void restoreStatesWithEditorOpen (const Loader& loadPlugin)
{
    const auto seed = testSeed();
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    std::vector<DonorState> donors;
    constexpr int factoryPresets = 11;
    for (int i = 0; i < factoryPresets; ++i)
    {
        ::setenv ("KV_PRESET", juce::String (i).toRawUTF8(), 1);
        auto donor = loadPlugin();
        ::unsetenv ("KV_PRESET");
        ASSERT_NE (donor, nullptr);
        donors.push_back (donorState ("factory preset " + juce::String (i), *donor, loadPlugin));
    }
    {
        auto donor = loadPlugin();
        ASSERT_NE (donor, nullptr);
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
        for (auto* p : donor->getParameters())
            p->setValue (uniform (random));
        donors.push_back (donorState ("random values", *donor, loadPlugin));
    }

    prepare (*plugin, 256);
    HostAudio audio (*plugin, 256);
    auto editor = showPaintedEditor (*plugin);
    ASSERT_NE (editor, nullptr) << "the editor never painted its window";
    const auto& params = plugin->getParameters();
    std::set<std::uint64_t> shown;
    for (const auto& donor : donors)
    {
        SCOPED_TRACE (donor.name.toStdString());
        ASSERT_EQ (donor.values.size(), (size_t) params.size());
        const int blocksBefore = audio.blocks();
        plugin->setStateInformation (donor.state.getData(), (int) donor.state.getSize());
        pump (120);
        EXPECT_GT (audio.blocks(), blocksBefore) << "audio stalled";
        for (int i = 0; i < params.size(); ++i)
            EXPECT_NEAR (params[i]->getValue(), donor.values[(size_t) i], 1.0e-5f) << params[i]->getName (64);
        juce::MemoryBlock now;
        plugin->getStateInformation (now);
        EXPECT_TRUE (now == donor.state) << "the restored state does not read back as given";
        ASSERT_TRUE (editor->isShowing());
        EXPECT_EQ (editor->getWidth(), 1280);
        EXPECT_EQ (editor->getHeight(), 864);
        const auto look = picture (*editor);
        EXPECT_TRUE (painted (look));
        shown.insert (look.hash());
    }
    audio.stop();
    EXPECT_EQ (audio.nonFiniteBlocks(), 0) << "first at block " << audio.firstNonFiniteBlock();
    EXPECT_GE (shown.size(), donors.size() / 2) << "the editor stopped repainting";
    closeEditor (*plugin, editor);

    // A fresh editor on the last restored state opens as well.
    editor = showPaintedEditor (*plugin);
    ASSERT_NE (editor, nullptr) << "the editor never painted its window";
    closeEditor (*plugin, editor);
    plugin->releaseResources();
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::VST3PluginFormat& format)
{
    // The binary sits in Kelvane.vst3/Contents/x86_64-linux/; hosts open the bundle folder.
    const auto bundle = juce::File (vst3Binary()).getParentDirectory().getParentDirectory().getParentDirectory();
    return load (format, bundle.getFullPathName());
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (juce::LV2PluginFormat& format)
{
    // LV2 plug-ins are found by URI on the search path; point it at the freshly built bundle.
    const juce::File bundle (lv2Bundle());
    const juce::FileSearchPath path (bundle.getParentDirectory().getFullPathName());
    const auto uris = format.searchPathsForPlugins (path, false, false);
    for (const auto& u : uris)
        if (u.contains ("kelvane"))
            return load (format, u);
    ADD_FAILURE() << uris.joinIntoString (", ");
    return nullptr;
}
} // namespace

TEST (PluginHost, LoadsAndRunsTheVst3Bundle)
{
    juce::VST3PluginFormat format;
    // The binary sits in Kelvane.vst3/Contents/x86_64-linux/; hosts open the bundle folder.
    const auto bundle = juce::File (vst3Binary()).getParentDirectory().getParentDirectory().getParentDirectory();
    auto plugin = load (format, bundle.getFullPathName());
    ASSERT_NE (plugin, nullptr) << bundle.getFullPathName();
    checkInstance (*plugin);
}

TEST (PluginHost, LoadsAndRunsTheLv2Bundle)
{
    juce::LV2PluginFormat format;
    // LV2 plug-ins are found by URI on the search path; point it at the freshly built bundle.
    const juce::File bundle (lv2Bundle());
    const juce::FileSearchPath path (bundle.getParentDirectory().getFullPathName());
    const auto uris = format.searchPathsForPlugins (path, false, false);
    juce::String uri;
    for (const auto& u : uris)
        if (u.contains ("kelvane"))
            uri = u;
    ASSERT_TRUE (uri.isNotEmpty()) << uris.joinIntoString (", ");
    auto plugin = load (format, uri);
    ASSERT_NE (plugin, nullptr) << uri;
    checkInstance (*plugin, 1, false);
}

// Hosts show and compare the version a plug-in reports: the VST3 class info carries the whole
// project version; an LV2 plug-in's major version is its URI, so its description carries the
// minor and micro numbers.
TEST (PluginHost, BothFormatsReportTheProjectVersion)
{
    const auto project = juce::StringArray::fromTokens (KV_PROJECT_VERSION, ".", "");
    ASSERT_EQ (project.size(), 3);

    juce::VST3PluginFormat vst3;
    const auto bundle = juce::File (KV_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, bundle.getFullPathName());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->version, KV_PROJECT_VERSION);

    juce::String ttl;
    for (const auto& f : juce::File (KV_LV2_BUNDLE).findChildFiles (juce::File::findFiles, false, "*.ttl"))
        ttl << f.loadFileAsString();
    EXPECT_TRUE (ttl.contains ("lv2:minorVersion " + project[1] + " ;")) << ttl.substring (0, 2000);
    EXPECT_TRUE (ttl.contains ("lv2:microVersion " + project[2] + " ;"));
}

TEST (PluginHost, Vst3EditorOpensAndClosesWhileAudioRuns)
{
    juce::VST3PluginFormat format;
    auto plugin = loadVst3 (format);
    ASSERT_NE (plugin, nullptr);
    openAndCloseEditors (*plugin, 20);
}

TEST (PluginHost, Lv2EditorOpensAndClosesWhileAudioRuns)
{
    juce::LV2PluginFormat format;
    auto plugin = loadLv2 (format);
    ASSERT_NE (plugin, nullptr);
    // An opening left black by the LV2 hosting's embedding in spite of the nudge (see
    // firstPaint) is the host's doing.
    openAndCloseEditors (*plugin, 20, 2);
}

TEST (PluginHost, Vst3EditorFollowsAutomationWhileAudioRuns)
{
    juce::VST3PluginFormat format;
    auto plugin = loadVst3 (format);
    ASSERT_NE (plugin, nullptr);
    automateWithEditorOpen (*plugin);
}

TEST (PluginHost, Lv2EditorFollowsAutomationWhileAudioRuns)
{
    juce::LV2PluginFormat format;
    auto plugin = loadLv2 (format);
    ASSERT_NE (plugin, nullptr);
    automateWithEditorOpen (*plugin);
}

TEST (PluginHost, Vst3EditorStaysUpWhileStateIsRestored)
{
    juce::VST3PluginFormat format;
    restoreStatesWithEditorOpen ([&] { return loadVst3 (format); });
}

TEST (PluginHost, Lv2EditorStaysUpWhileStateIsRestored)
{
    juce::LV2PluginFormat format;
    restoreStatesWithEditorOpen ([&] { return loadLv2 (format); });
}

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI gui;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
