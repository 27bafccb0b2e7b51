#pragma once

#include "processor/params/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

// The processor the way a host creates it: through the plug-in's entry point, which also applies
// the developer hooks (KV_PRESET, KV_PARAMS, KV_MONITOR).
inline std::unique_ptr<KelvoAudioProcessor> createPlugin()
{
    return std::unique_ptr<KelvoAudioProcessor> (dynamic_cast<KelvoAudioProcessor*> (createPluginFilter()));
}

// Drives a KelvoAudioProcessor the way a host would: parameters by ID, fixed blocks, a play head.
class ProcessorHarness
{
public:
    explicit ProcessorHarness (double sampleRate = 48000.0, int block = 512, int channels = 2)
        : rate (sampleRate), blockSize (block)
    {
        setLayout (channels);
        processor.setPlayHead (&playHead);
        prepare();
    }

    ~ProcessorHarness() { processor.setPlayHead (nullptr); }

    void setLayout (int channels)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
    }

    void prepare() { processor.prepareToPlay (rate, blockSize); }

    void set (const juce::String& id, float value)
    {
        const bool known = ParameterLayout::setValue (processor.apvts, id, value);
        jassert (known);
        juce::ignoreUnused (known);
    }

    float get (const juce::String& id) const
    {
        auto* p = processor.apvts.getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
    }

    void setTempo (std::optional<double> bpm) { playHead.bpm = bpm; }

    // Processes the whole buffer in place, in blocks of blockSize (the last may be shorter).
    void run (juce::AudioBuffer<float>& buffer, bool hostBypass = false)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            if (hostBypass)
                processor.processBlockBypassed (view, midi);
            else
                processor.processBlock (view, midi);
        }
    }

    KelvoAudioProcessor processor;
    double rate;
    int blockSize;

private:
    struct PlayHead : juce::AudioPlayHead
    {
        std::optional<double> bpm;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            if (bpm)
                info.setBpm (*bpm);
            return info;
        }
    } playHead;
};
