#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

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
} // namespace

TEST (PluginHost, LoadsAndRunsTheVst3Bundle)
{
    juce::VST3PluginFormat format;
    // The binary sits in Kelvane.vst3/Contents/x86_64-linux/; hosts open the bundle folder.
    const auto bundle = juce::File (KV_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    auto plugin = load (format, bundle.getFullPathName());
    ASSERT_NE (plugin, nullptr) << bundle.getFullPathName();
    checkInstance (*plugin);
}

TEST (PluginHost, LoadsAndRunsTheLv2Bundle)
{
    juce::LV2PluginFormat format;
    // LV2 plug-ins are found by URI on the search path; point it at the freshly built bundle.
    const juce::File bundle (KV_LV2_BUNDLE);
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

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI gui;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
