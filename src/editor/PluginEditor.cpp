#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

KelvoAudioProcessorEditor::KelvoAudioProcessorEditor (KelvoAudioProcessor& p)
    : juce::GenericAudioProcessorEditor (p)
{
    setSize (640, 720);
    setResizable (true, false);
}
