#pragma once

#include "editor/style/CachedLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LevelMeter;

// A vertical stereo level meter (peak line and RMS column per channel, -60..0 dBFS) with a
// latching over indicator on top and its label below. No timer: the editor's tick calls tick().
class EdgeMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    EdgeMeter (const LevelMeter& meter, const juce::String& label);

    // Reads the published levels; repaints when a value moved by more than 1e-4 or the over
    // indicator latched on this tick. Only the rows of the bars that look different are
    // repainted: a bar whose colour is unchanged only changes between its old and new top.
    void tick();

    bool isOver() const noexcept { return over; }
    const juce::String& getLabel() const noexcept { return label; }

    // Height of a level on a bar of height h: -60 dBFS at the bottom, 0 dBFS at the top.
    static float levelHeight (float level, float h) noexcept;
    // The colour a bar takes for a peak level.
    static juce::Colour barColour (float peak);
    static void drawBar (juce::Graphics& g, juce::Rectangle<float> area, float peak, float rms);
    // The same with the bar's outline already stroked (as outlineFor gives it): the meter paints
    // its bars many times a second, the outline never changes.
    static void drawBar (juce::Graphics& g, juce::Rectangle<float> area, float peak, float rms,
                         const juce::Path& strokedOutline);
    // The two halves of drawBar: the empty well with its grid, and the levels and outline over it.
    static void drawWell (juce::Graphics& g, juce::Rectangle<float> area);
    static void drawLevels (juce::Graphics& g, juce::Rectangle<float> area, float peak, float rms,
                            const juce::Path& strokedOutline);
    // The stroked outline of a bar (`scale`: the context's pixel scale, as a stroke is flattened for it).
    static juce::Path outlineFor (juce::Rectangle<float> area, float scale);

    // Where the two bars go for a meter of this size (for painting and for tests).
    struct Layout
    {
        juce::Rectangle<float> label, over, left, right;
    };
    static Layout layoutFor (int width, int height) noexcept;

    // The part of a bar that looks different after its levels moved from (peak0, rms0) to
    // (peak1, rms1); empty when nothing visible changed.
    static juce::Rectangle<float> changedPart (juce::Rectangle<float> bar, float peak0, float rms0, float peak1,
                                               float rms1);

    // Standing straight on the editor's window (not over some other part), the meter draws the
    // window's surface under itself and is opaque.
    void setOnWindowBackdrop (bool shouldStandOnBackdrop);
    // How often the kept picture of the surface, label and wells was drawn (for tests).
    int plateRenderCount() const noexcept { return plate.renderCount(); }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // Read by screen readers: both channels' peaks in dB as last shown, and the over indicator.
    juce::String describeLevel() const;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr float changeThreshold = 1.0e-4f;

private:
    const LevelMeter& meter;
    juce::String label;
    float peakL = 0.0f, peakR = 0.0f, rmsL = 0.0f, rmsR = 0.0f;
    bool over = false;

    // Stroked outlines of the two bars and of the over indicator, for the size and pixel scale
    // they were made for.
    struct Outlines
    {
        juce::Path left, right, over;
        int width = -1, height = -1;
        float scale = 0.0f;
    };
    Outlines outlines;
    const Outlines& outlinesFor (const Layout& l, float scale);
    void paintLabel (juce::Graphics& g, const Layout& l) const;

    bool onBackdrop = false;
    CachedLayer plate { juce::Image::RGB };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EdgeMeter)
};
