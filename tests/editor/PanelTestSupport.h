#pragma once

#include "editor/EditorTestSupport.h"
#include "editor/style/Theme.h"
#include "support/ProcessorHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>
#include <vector>

namespace PanelTest
{
// Records the gestures and value changes the host would see, per parameter ID, in order.
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    GestureLog (juce::AudioProcessorValueTreeState& state, std::initializer_list<juce::String> ids)
    {
        for (const auto& id : ids)
            if (auto* p = state.getParameter (id))
            {
                p->addListener (this);
                watched.push_back (p);
            }
    }
    ~GestureLog() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }

    // Events as "begin id", "end id", "set id".
    std::vector<juce::String> events;

    int count (const juce::String& what) const { return (int) std::count (events.begin(), events.end(), what); }

    // True when every change of a parameter lies inside one begin/end pair of that parameter,
    // and no pair opens inside another of the same parameter.
    bool wellFormed() const
    {
        std::map<juce::String, int> open;
        for (const auto& e : events)
        {
            const auto id = e.fromFirstOccurrenceOf (" ", false, false);
            if (e.startsWith ("begin"))
            {
                if (open[id]++ != 0)
                    return false;
            }
            else if (e.startsWith ("end"))
            {
                if (--open[id] != 0)
                    return false;
            }
            else if (open[id] != 1)
                return false;
        }
        for (const auto& [id, n] : open)
            if (n != 0)
                return false;
        return true;
    }

private:
    juce::String idOf (int index) const
    {
        for (auto* p : watched)
            if (p->getParameterIndex() == index)
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                    return withId->paramID;
        return {};
    }
    void parameterValueChanged (int index, float) override { events.push_back ("set " + idOf (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ((starting ? "begin " : "end ") + idOf (index));
    }

    std::vector<juce::AudioProcessorParameter*> watched;
};

// A prepared processor in the default theme.
struct PanelFixture
{
    PanelFixture() { Theme::setPreset (0); }
    ~PanelFixture() { Theme::setPreset (0); }

    float get (const juce::String& id) const { return harness.get (id); }
    void set (const juce::String& id, float value) { harness.set (id, value); }

    // Runs `seconds` of a stereo sine (left amplitude a, right b) through the processor.
    void play (double seconds, double hz, float a, float b)
    {
        const int n = (int) (seconds * harness.rate);
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
        {
            const float s = (float) std::sin (juce::MathConstants<double>::twoPi * hz * (frame + i) / harness.rate);
            buffer.setSample (0, i, a * s);
            buffer.setSample (1, i, b * s);
        }
        frame += n;
        harness.run (buffer);
    }

    ProcessorHarness harness;
    KelvoAudioProcessor& processor = harness.processor;
    juce::AudioProcessorValueTreeState& apvts = harness.processor.apvts;
    long long frame = 0;
};

// Tile bounds whose content area (below the 38 px header band, inside the 10/8 px margins) has
// the given size.
inline juce::Rectangle<int> tileForContent (int contentWidth, int contentHeight)
{
    return { 0, 0, contentWidth + 26, contentHeight + 54 };
}

// A steady stereo sine at `dbfs` through the whole processor, for `seconds`.
inline void runSine (ProcessorHarness& h, float dbfs, double seconds, double hz = 220.0)
{
    const int n = (int) (seconds * h.rate);
    juce::AudioBuffer<float> buffer (2, n);
    const float a = std::pow (10.0f, dbfs / 20.0f);
    for (int i = 0; i < n; ++i)
    {
        const float v = a * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / h.rate);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
    h.run (buffer);
}

// A macro that moves one parameter by `amount` (in its own units) at full travel.
inline void mapMacro (ProcessorHarness& h, int macro, const juce::String& id, float amount, float position)
{
    auto& p = h.processor;
    int leg = 0;
    while (p.getMacroMapping (macro, leg).first.isNotEmpty())
        ++leg;
    const bool added = p.addMacroMapping (macro, id);
    jassert (added);
    juce::ignoreUnused (added);
    p.setMacroMappingAmount (macro, leg, amount);
    h.set ("macro." + juce::String (macro + 1), position);
}

struct ScopedTheme
{
    explicit ScopedTheme (int preset) { Theme::setPreset (preset); }
    ~ScopedTheme() { Theme::setPreset (0); }
};

template <typename Range>
std::vector<juce::String> visibleIds (const Range& knobs)
{
    std::vector<juce::String> ids;
    for (auto* k : knobs)
        if (k->isVisible() && k->getParameter() != nullptr)
            ids.push_back (k->getParameter()->getParameterID());
    return ids;
}
} // namespace PanelTest
