#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class KelvoAudioProcessor;

// Renders editor components offscreen into PNG files:
//   kelvane-snapshot [--theme 0..3] [--size WxH] [--params "id=v;..."] [--preset NAME]
//                    [--seconds S] [--component NAME] [--list-components] OUT.png
struct SnapshotComponent
{
    juce::String name;
    juce::String description;
    int width, height;  // used when --size is not given
    std::function<std::unique_ptr<juce::Component> (KelvoAudioProcessor&)> create;
};

// What can be rendered, richest first (the first one is the default).
const std::vector<SnapshotComponent>& snapshotComponents();

int snapshotMain (int argc, char** argv);
