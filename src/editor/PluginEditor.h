#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KelvoAudioProcessor;

// The plug-in window. Until the hardware-styled panels exist it shows every parameter in the
// framework's generic layout, which is enough to drive the processor from the standalone app.
class KelvoAudioProcessorEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit KelvoAudioProcessorEditor (KelvoAudioProcessor& processor);
};
