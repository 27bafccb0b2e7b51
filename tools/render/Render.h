#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

// kelvane-render: runs audio files (or generated signals) through the plug-in offline, the way a
// DAW's bounce would, for batch processing and for tests.
namespace Render
{
struct Options
{
    juce::String inputPath, outputPath;
    juce::String params, monitor;
    juce::String generate;        // noise | sine:FREQ | impulse | sweep (empty: read inputPath)
    double seconds = 1.0;
    double rate = 48000.0;        // rate of a generated input
    int channels = 2;             // channels of a generated input
    int block = 512;
    double bpm = 0.0;             // 0: the play head reports no tempo
    double tail = 0.0;            // seconds of silence processed after the input
    bool hostBypass = false;
    bool raw = false;
    bool listParams = false;
    juce::String preset, presetFile, statePath, saveStatePath;
    bool listPresets = false;
    bool version = false;
};

// Parses the command line; returns an error text on failure.
std::optional<juce::String> parse (const juce::StringArray& args, Options& out);

juce::String usage();

// "kelvane-render X.Y.Z": the project's version, the one the plug-ins report to their hosts.
juce::String versionLine();

// Tab-separated parameter list in host order.
juce::String listParameters (juce::AudioProcessor& processor);

// Generates the named test signal; empty buffer and an error on failure.
std::optional<juce::String> generate (const Options& options, juce::AudioBuffer<float>& out);

struct Result
{
    int latency = 0;
    double tailSeconds = 0.0;
    float inPeak[2] {}, inRms[2] {}, outPeak[2] {}, outRms[2] {}, outCorrelation = 0.0f;
    juce::int64 frames = 0;
};

// Processes input through a prepared-on-the-fly processor; output has the input's channel count.
Result process (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, double sampleRate,
                const Options& options, juce::AudioBuffer<float>& output);

juce::String summaryJson (const Result& r);

int run (const juce::StringArray& args);
} // namespace Render

int renderMain (int argc, char** argv);
