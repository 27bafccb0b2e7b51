#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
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

// The cache indices of a fixed list of IDs, resolved once at construction. An ID that is not a
// parameter resolves to -1, which reads as 0 (see EffectiveValues).
template <size_t N>
class ParamIndices
{
public:
    ParamIndices (const ParamCache& cache, const std::array<const char*, N>& ids) noexcept
    {
        for (size_t i = 0; i < N; ++i)
            index[i] = cache.indexOf (ids[i]);
    }

    int operator[] (size_t i) const noexcept { return index[i]; }
    bool allResolved() const noexcept
    {
        for (int i : index)
            if (i < 0)
                return false;
        return true;
    }

private:
    std::array<int, N> index {};
};
