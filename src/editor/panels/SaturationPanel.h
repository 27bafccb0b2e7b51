#pragma once

#include "editor/controls/Knob.h"
#include "editor/controls/ModuleTile.h"
#include "editor/panels/EffectiveParam.h"

#include <array>
#include <memory>

// The nine saturation voices as a 3 x 3 grid of cells with a gliding thumb. A click stores the
// cell's voice as one gesture.
class HeatModeGrid : public juce::Component, public juce::SettableTooltipClient
{
public:
    HeatModeGrid (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                  const juce::StringArray& labels, const juce::String& tooltip);
    ~HeatModeGrid() override;

    // One refresh tick: glides the thumb toward the selected cell; repaints only while it moves.
    void tick();

    int getSelectedIndex() const noexcept { return selected; }
    juce::Point<float> getThumbPosition() const noexcept { return thumb; }
    // The cell (0..8) under a point in the grid's coordinates, -1 without labels or size.
    int cellAt (juce::Point<float> p) const noexcept;

    // The choice parameter the control stores (null for an unknown ID).
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::StringArray labels;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    int selected = 0;
    juce::Point<float> thumb;  // in cells: column, row
};

// The saturation tile: the voice grid, the transfer curve of the voice at the drive the audio
// uses (macro offsets included), a large Drive knob and the Color and Mix knobs.
class SaturationPanel : public ModuleTile
{
public:
    static constexpr int curvePoints = 97;
    static constexpr float redrawDrive = 0.002f;  // smaller drive moves do not redraw the curve

    explicit SaturationPanel (juce::AudioProcessorValueTreeState& state);
    ~SaturationPanel() override;

    void layoutContent (juce::Rectangle<int> area) override;
    void paint (juce::Graphics& g) override;

    // One refresh tick of the editor.
    void refresh();

    // The curve's values at x = -1 .. 1 in curvePoints steps, clamped to -1 .. 1.
    static std::array<float, curvePoints> curveValues (int voice, float drive);

    juce::Rectangle<int> getCurveArea() const noexcept { return curveArea; }
    int getCurveVoice() const noexcept { return lastVoice; }
    float getCurveDrive() const noexcept { return lastDrive; }
    bool isCurveValid() const noexcept { return curveValid; }
    const juce::Path& getCurvePath() const noexcept { return curve; }
    HeatModeGrid& getGrid() noexcept { return grid; }
    Knob& getDriveKnob() noexcept { return drive; }
    Knob& getColorKnob() noexcept { return color; }
    Knob& getMixKnob() noexcept { return mix; }

private:
    void rebuildCurve();

    HeatModeGrid grid;
    Knob drive, color, mix;
    EffectiveParam modeParam, driveParam;
    juce::Rectangle<int> curveArea;
    juce::Path curve;
    bool curveValid = false;
    int lastVoice = -1;
    float lastDrive = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturationPanel)
};
