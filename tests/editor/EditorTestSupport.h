#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace EditorTest
{
// A mouse event at (x, y) in `c`'s coordinates, as the framework would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y, juce::ModifierKeys mods = {},
                                 juce::Point<float> downAt = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt,
                             now, 1, dragged);
}

// Counts repaint requests a component makes, without painting anything: the framework hands
// every repaint of a component with a cached image to that image first. The count is kept
// outside the image, which the component owns.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : state (std::make_shared<State>())
    {
        state->whole = c.getLocalBounds();
        c.setCachedComponentImage (new Image (state));
        reset();  // installing the image repaints once
    }
    int operator()() const { return state->count; }
    // The bounds of everything asked for since the last reset (the whole component for a plain
    // repaint()).
    juce::Rectangle<int> area() const { return state->area; }
    void reset()
    {
        state->count = 0;
        state->area = {};
    }

private:
    struct State
    {
        int count = 0;
        juce::Rectangle<int> area, whole;
    };
    struct Image : juce::CachedComponentImage
    {
        explicit Image (std::shared_ptr<State> s) : state (std::move (s)) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return add (state->whole); }
        bool invalidate (const juce::Rectangle<int>& r) override { return add (r); }
        bool add (juce::Rectangle<int> r)
        {
            ++state->count;
            state->area = state->area.getUnion (r);
            return false;
        }
        void releaseResources() override {}
        std::shared_ptr<State> state;
    };
    std::shared_ptr<State> state;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (n))
            previous = std::make_unique<std::string> (old);
        if (value != nullptr)
            setenv (n, value, 1);
        else
            unsetenv (n);
    }
    ~ScopedEnv()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::unique_ptr<std::string> previous;
};
} // namespace EditorTest
