#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

// The standalone app's audio settings dialog lists the device types of the framework build that
// the plug-in's shared code carries (the same one linked here). Studio setups on Linux run JACK
// (or PipeWire's JACK), so it must be there next to ALSA; libjack itself is loaded only when used.
TEST (StandaloneAudio, SettingsOfferJackNextToAlsa)
{
    juce::AudioDeviceManager manager;
    juce::StringArray types;
    for (auto* type : manager.getAvailableDeviceTypes())
        types.add (type->getTypeName());
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ");
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ");
}
