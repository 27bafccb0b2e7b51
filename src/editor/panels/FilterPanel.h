#pragma once

#include "editor/controls/Knob.h"
#include "editor/controls/ModuleTile.h"
#include "editor/panels/PanelFeeds.h"
#include "editor/panels/PlotView.h"
#include "editor/panels/ScopeSpectrum.h"

#include <array>
#include <memory>

class KelvoAudioProcessor;

// The seven filter characters as two rows of segments (three on top, four below) with a thumb
// that glides between them. A click stores the segment as one gesture.
class SweepModePills : public juce::Component, public juce::SettableTooltipClient
{
public:
    SweepModePills (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                    const juce::StringArray& labels, int firstRowCount, const juce::String& tooltip);
    ~SweepModePills() override;

    // One refresh tick: moves the thumb toward the selected segment; repaints only while it moves.
    void tick();

    juce::Rectangle<int> segmentBounds (int index) const noexcept;
    int segmentAt (juce::Point<int> p) const noexcept;
    int getSelectedIndex() const noexcept { return selected; }
    juce::Rectangle<float> getThumb() const noexcept { return thumb; }

    // The choice parameter the control stores (null for an unknown ID).
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::StringArray labels;
    juce::RangedAudioParameter* parameter = nullptr;
    int firstRow = 3;
    int selected = 0;
    juce::Rectangle<float> thumb;
    bool thumbPlaced = false;
    std::unique_ptr<juce::ParameterAttachment> attachment;
};

// The filter tile: the response the audio thread publishes drawn over a spectrum of the module's
// output, the mode selector, the Sweep knob with a readout of the filter type and frequency, and
// Reso (and Drive in the modes that have it).
class FilterPanel : public ModuleTile, private PlotView::Painter
{
public:
    static constexpr float plotTopDb = 12.0f, plotBottomDb = -60.0f;
    static constexpr int curvePoints = 160, maxCombPoints = 720, analyserPoints = 96;

    FilterPanel (KelvoAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~FilterPanel() override;

    void layoutContent (juce::Rectangle<int> area) override;
    void rebuildCurve();
    void paint (juce::Graphics& g) override;

    // One refresh tick of the editor.
    void refresh();

    static bool hasDrive (int mode) noexcept { return mode == 1 || mode == 2 || mode == 4 || mode == 6; }
    // "1000 Hz", "1.00 kHz", "12.50 kHz".
    static juce::String frequencyText (float hz);
    // The readout's first line, or empty when the filter is effectively open.
    static juce::String readoutTitle (const PanelFeeds::FilterDisplay& display);

    juce::Rectangle<int> getPlotArea() const noexcept { return plot; }
    juce::Rectangle<int> getReadoutArea() const noexcept { return readout; }
    const juce::Path& getCurve() const noexcept { return curve; }
    const PanelFeeds::FilterDisplay& getShownDisplay() const noexcept { return shown; }
    const ScopeSpectrum& getAnalyser() const noexcept { return analyser; }
    bool isSpectrumValid() const noexcept { return spectrumValid; }
    PlotView& getPlotView() noexcept { return plotView; }
    int getAppliedMode() const noexcept { return appliedMode; }
    SweepModePills& getModes() noexcept { return modes; }
    Knob& getSweepKnob() noexcept { return sweep; }
    Knob& getResoKnob() noexcept { return reso; }
    Knob& getDriveKnob() noexcept { return drive; }
    // The curve's y (panel coordinates) for a level in dB.
    float yForDb (double dB) const noexcept;

private:
    void applyMode (int mode);
    void runAnalyser();
    void rebuildSpectrumOutline();
    // The plot's layers (PlotView::Painter), in the panel's coordinates.
    void paintPlotUnder (juce::Graphics& g) override;
    std::uint64_t plotUnderKey() const override;
    void paintPlotOver (juce::Graphics& g) override;
    std::uint64_t plotOverKey() const override;
    juce::Colour spectrumFillColour() const override;
    juce::Colour spectrumLineColour() const override;

    KelvoAudioProcessor& processor;
    SweepModePills modes;
    Knob sweep, reso, drive;
    juce::RangedAudioParameter* modeParameter = nullptr;
    int appliedMode = -1;
    juce::Rectangle<int> plot, readout;
    juce::Path curve;
    PanelFeeds::FilterDisplay shown;

    ScopeSpectrum analyser;
    std::array<float, ScopeSpectrum::size> scopeLeft {}, scopeRight {}, scopeMix {};
    bool spectrumValid = false;

    // The plot: an opaque child with a picture of its own; the grid and the response over the
    // spectrum are a layer drawn again only when they change.
    PlotView plotView { *this };
    std::uint32_t curveVersion = 0;
    std::array<float, analyserPoints> spectrumY {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterPanel)
};
