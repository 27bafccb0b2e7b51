#pragma once

#include "editor/EditorTestSupport.h"
#include "editor/style/Theme.h"
#include "support/ProcessorHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
} // namespace PanelTest
