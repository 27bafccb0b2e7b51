#pragma once

#include "editor/style/CachedLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

// The dynamics module's gain-reduction display. A scrolling trace of the output level (mirrored
// about the centre line), the reduction hanging from the top edge and the stage's catches as red
// ticks; on the Vintage theme an analogue needle meter instead. One history entry per editor tick.
class PressScope : public juce::Component
{
public:
    static constexpr int historyLength = 220;
    static constexpr float floorDb = -60.0f;
    static constexpr float fullScaleReductionDb = 24.0f;  // reaches the bottom edge of the trace
    static constexpr float needleRangeDb = 20.0f;         // the needle's scale, 0 to -20 dB

    // Needle spring: natural frequency 11 rad/s, damping ratio 0.62.
    static constexpr float springStiffness = 121.0f;
    static constexpr float springDamping = 13.64f;

    PressScope();

    // Appends one tick: output level (dB), reduction (positive dB) and whether the stage caught.
    void push (float outputLevelDb, float reductionDb, bool stageActive);

    void setColour (juce::Colour c) noexcept { colour = c; }
    juce::Colour getColour() const noexcept { return colour; }
    void setCurrentValue (float v) noexcept { currentValue = v; }
    float getCurrentValue() const noexcept { return currentValue; }
    void setMultiband (bool m) noexcept { multiband = m; }
    bool isMultiband() const noexcept { return multiband; }

    // k ticks old (0: the newest).
    float levelAt (int ticksOld) const noexcept { return level[slot (ticksOld)]; }
    float reductionAt (int ticksOld) const noexcept { return reduction[slot (ticksOld)]; }
    bool stageAt (int ticksOld) const noexcept { return stage[slot (ticksOld)]; }

    // Where a reduction puts the trace (0 top .. 1 bottom edge) and the needle's rest target
    // (1 at 0 dB, 0 at the left end of the scale).
    static float traceDepth (float reductionDb) noexcept;
    static float needleTarget (float value) noexcept;

    // One step of the needle's spring over dt seconds (limited to 0 .. 0.05 s).
    void stepNeedle (double dtSeconds) noexcept;
    float getNeedlePosition() const noexcept { return needlePosition; }
    float getNeedleVelocity() const noexcept { return needleVelocity; }

    void paint (juce::Graphics& g) override;

    // Repaints what a tick changed: the trace, and the readout beside it only when what it shows
    // changed; on the Vintage theme the area the needle can swing through before the next paint
    // (the whole meter when its legend changed).
    void repaintTick();
    // The part of the needle meter a needle swinging from position `from` to `to` covers, with
    // its shadow (empty when the meter is too small to show a needle).
    juce::Rectangle<int> needleArea (float from, float to) const;
    // The positions one paint's step of the spring can reach from here.
    juce::Range<float> needleReach() const noexcept;
    // The needle meter drawn afresh where the needle now is, every part of it (for tests).
    juce::Image freshNeedleDrawing();
    // The trace's part of the scope (everything left of the readout), for a scope of this size.
    static juce::Rectangle<int> traceArea (int width, int height) noexcept;

    // How often the trace image was drawn whole (rather than scrolled), for tests and measurements.
    int traceRedrawCount() const noexcept { return traceRedraws; }

private:
    void paintNeedle (juce::Graphics& g);
    void drawNeedleMeter (juce::Graphics& g);
    static juce::Rectangle<float> needleFace (float W, float H) noexcept;
    void paintNeedleDial (juce::Graphics& g, juce::Rectangle<float> face, float R, juce::Point<float> pivot) const;
    void paintTrace (juce::Graphics& g);
    juce::String readoutText() const;
    void updateTraceImage (float gw, float H, float scale);
    void paintTraceSpan (juce::Graphics& g, float gw, float H, int newest, int oldest, bool anyReduction) const;
    size_t slot (int ticksOld) const noexcept
    {
        const int k = juce::jlimit (0, historyLength - 1, ticksOld);
        return (size_t) ((writeIndex - k + historyLength) % historyLength);
    }

    float needlePosition = 1.0f, needleVelocity = 0.0f;
    double lastPaintMs = 0.0;
    juce::Colour colour { juce::Colours::white };
    std::array<float, historyLength> level {};
    std::array<float, historyLength> reduction {};
    std::array<bool, historyLength> stage {};
    int writeIndex = 0;
    float currentValue = 0.0f;
    bool multiband = false;

    // The trace scrolls one pixel per entry: the image keeps what was drawn, moves it left by the
    // entries pushed since, and only the ends are drawn again.
    juce::Image traceImage;
    std::uint64_t traceKey = 0;
    std::uint32_t pushes = 0, drawnPushes = 0;
    int traceRedraws = 0;
    CachedLayer dial;
    juce::String shownReadout;  // text, brightness and legend of the readout last repainted
    juce::Rectangle<int> needleAsked;  // needle swings asked to repaint since the last paint
    float needleScale = 1.0f;          // the pixel scale of the last paint
    // The whole needle meter as last drawn (at one pixel per unit), its key and needle position.
    juce::Image needlePicture;
    std::uint64_t needlePictureKey = 0;
    float needlePictureAt = 0.0f;
};

// Multi's three bands as horizontal bars: lifts to the right in green, cuts to the left in
// yellow. Clicking a row picks the band whose Up and Down knobs the panel shows.
class PressBandStrip : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr float fullScaleDb = 18.0f;

    PressBandStrip();

    std::function<void (int)> onBandSelected;

    void setColour (juce::Colour c) noexcept { colour = c; }
    juce::Colour getColour() const noexcept { return colour; }
    void setBandGains (float low, float mid, float high) noexcept { gains = { low, mid, high }; }
    float getBandGain (int band) const noexcept { return gains[(size_t) juce::jlimit (0, 2, band)]; }
    int getSelectedBand() const noexcept { return selected; }

    // The band a click at y falls on.
    static int bandAt (int y, int height) noexcept;

    // Picks a band as a click on its row does.
    void selectBand (int band);

    void paint (juce::Graphics& g) override;

    // Repaints what a tick changed: the trace, and the readout beside it only when what it shows
    // changed; on the Vintage theme the area the needle can swing through before the next paint
    // (the whole meter when its legend changed).
    void repaintTick();
    // The part of the needle meter a needle swinging from position `from` to `to` covers, with
    // its shadow (empty when the meter is too small to show a needle).
    juce::Rectangle<int> needleArea (float from, float to) const;
    // The positions one paint's step of the spring can reach from here.
    juce::Range<float> needleReach() const noexcept;
    // The needle meter drawn afresh where the needle now is, every part of it (for tests).
    juce::Image freshNeedleDrawing();
    // The trace's part of the scope (everything left of the readout), for a scope of this size.
    static juce::Rectangle<int> traceArea (int width, int height) noexcept;
    void mouseDown (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::Colour colour { juce::Colours::white };
    std::array<float, 3> gains {};
    int selected = 1;
};
