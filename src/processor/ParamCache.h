#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

// Raw value pointers of every parameter, looked up once at construction and indexed by
// registration order, with the facts the effective-value rule needs.
class ParamCache
{
public:
    explicit ParamCache (juce::AudioProcessorValueTreeState& apvts) { build (apvts); }

    void build (juce::AudioProcessorValueTreeState& apvts);

    int size() const noexcept { return (int) raw.size(); }
    int indexOf (const juce::String& id) const;  // -1 when unknown

    const std::atomic<float>* pointer (int index) const noexcept
    {
        return index >= 0 && index < (int) raw.size() ? raw[(size_t) index] : nullptr;
    }
    float defaultValue (int index) const noexcept
    {
        return index >= 0 && index < (int) defaults.size() ? defaults[(size_t) index] : 0.0f;
    }

private:
    std::vector<std::atomic<float>*> raw;
    std::vector<float> defaults;
    juce::StringArray ids;
};
