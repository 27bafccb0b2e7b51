#pragma once

#include "editor/controls/Knob.h"
#include "editor/controls/ModuleTile.h"
#include "editor/controls/PillSelector.h"
#include "editor/panels/EffectiveParam.h"
#include "editor/panels/PanelFeeds.h"
#include "editor/panels/PlotView.h"
#include "editor/panels/ScopeSpectrum.h"
#include "modules/eq/EqDsp.h"

#include <array>
#include <cstdint>
#include <memory>

class KelvoAudioProcessor;

// The EQ tile: the summed response of the eight bands over a spectrum of the module's output,
// one draggable node per band (drag: frequency and gain; double-click: park; wheel: Q or slope),
// then the selected band's name, lane selector and knobs. When audible bands sit on mid/side or
// left/right lanes the plot shows two curves. The curve is designed exactly as the audio path
// designs its filters, at a fixed 48 kHz, from the values the audio uses (macro offsets and the
// bells' dynamic gains included).
class EqPanel : public ModuleTile, public juce::TooltipClient, private PlotView::Painter
{
public:
    static constexpr int numBands = EqDsp::numBands;
    static constexpr int curvePoints = 256;
    static constexpr double designRate = 48000.0;
    static constexpr float plotRangeDb = 21.0f;   // the plot spans +-21 dB
    static constexpr float dragRangeDb = 18.0f;   // a drag stops at the gain parameter's range
    static constexpr float curveFloorDb = -60.0f;
    static constexpr float grabRadius = 22.0f;
    static constexpr float smoothing = 0.35f;
    static constexpr float settledDb = 0.02f, snapDb = 0.1f;
    static constexpr float audibleDb = 0.05f;
    static constexpr int analyserPoints = 128;

    enum Group { freqKnob, gainKnob, qKnob, slopeKnob, thrKnob, rangeKnob, numKnobGroups };
    enum Split { oneCurve = 0, midSide = 1, leftRight = 2 };

    EqPanel (KelvoAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~EqPanel() override;

    void selectBand (int band);
    int getSelectedBand() const noexcept { return selected; }

    // The stored values (what the knobs show) and the values the audio uses this block.
    std::array<EqDsp::BandParams, numBands> readParams() const;
    std::array<EqDsp::BandParams, numBands> readEffectiveParams() const;

    // The node nearest to p (panel coordinates) within the grab radius, lower band on ties; -1 if none.
    int bandNearest (juce::Point<float> p) const;
    juce::Point<float> nodePosition (int band, const EqDsp::BandParams& p) const;

    void layoutContent (juce::Rectangle<int> area) override;
    void rebuildPathFromShown();

    // One refresh tick of the editor.
    void refresh();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // The plot is a control of its own (drag, double-click, wheel): it explains itself under the
    // pointer; the rest of the tile says nothing.
    juce::String getTooltip() override { return tooltipAt (getMouseXYRelative()); }
    juce::String tooltipAt (juce::Point<int> p) const;

    // Pure helpers, shared by drawing, the mouse and the tests.
    static juce::Colour bandColour (float frequency);
    static bool isAudible (int band, const EqDsp::BandParams& p);
    static int splitModeFor (const std::array<EqDsp::BandParams, numBands>& bands);
    // The summed magnitude (dB, floored) of the included bands on curve 0 (A) or 1 (B) at f.
    static double responseDb (const std::array<EqDsp::BandFilter, numBands>& filters,
                              const std::array<bool, numBands>& included, const std::array<int, numBands>& lanes,
                              int split, int curve, double frequency);
    static double curveFrequency (int i) noexcept;  // 10 Hz .. 20 kHz over the curve's points

    float xForFrequency (float f) const noexcept;
    float yForDb (float dB) const noexcept;

    // Read access for tests and the snapshot tool.
    juce::Rectangle<int> getPlotArea() const noexcept { return plot; }
    juce::Rectangle<int> getKnobArea() const noexcept { return knobArea; }
    int getSplitMode() const noexcept { return split; }
    bool isCurveValid() const noexcept { return curveValid; }
    const std::array<float, curvePoints>& targetCurve (int which) const noexcept { return target[(size_t) (which & 1)]; }
    const std::array<float, curvePoints>& shownCurve (int which) const noexcept { return shown[(size_t) (which & 1)]; }
    const juce::Path& curvePath (int which) const noexcept { return curve[(size_t) (which & 1)]; }
    const ScopeSpectrum& getAnalyser() const noexcept { return analyser; }
    bool isSpectrumValid() const noexcept { return spectrumValid; }
    PlotView& getPlotView() noexcept { return plotView; }
    Knob* knob (int group, int band) const noexcept;
    PillSelector* laneSelector (int band) const noexcept;
    const juce::Label& getBandLabel() const noexcept { return bandLabel; }

private:
    struct BandParamRefs
    {
        EffectiveParam freq, gain, q, slope, chan, dynThr, dynRange;
    };

    EqDsp::BandParams readBand (int band, bool effective) const;
    void updateCurve (const std::array<EqDsp::BandParams, numBands>& bands);
    // Each band's colour at its default frequency (the knobs and the band name): made again only
    // when the theme changes, not on every tick.
    const std::array<juce::Colour, numBands>& defaultBandColours();
    std::array<juce::Colour, numBands> defaultColours;
    int defaultColoursGeneration = -1;
    void smoothDisplay();
    void runAnalyser();
    void rebuildSpectrumOutlines();
    // Where the nodes and their names are drawn for these values, and a key of what they show.
    juce::Rectangle<int> nodeArea (const std::array<EqDsp::BandParams, numBands>& bands, std::uint64_t& key) const;
    // The plot's layers (PlotView::Painter), in the panel's coordinates.
    void paintPlotUnder (juce::Graphics& g) override;
    std::uint64_t plotUnderKey() const override;
    void paintPlotOver (juce::Graphics& g) override;
    std::uint64_t plotOverKey() const override;
    juce::Colour spectrumFillColour() const override;
    juce::Colour spectrumLineColour() const override;
    void paintPlotLayer (juce::Graphics& g);  // grid, curves and legend
    void paintNodes (juce::Graphics& g);
    void paintLegend (juce::Graphics& g);
    void setAsGesture (juce::RangedAudioParameter* p, float value);
    void endDrag();

    KelvoAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;

    std::array<std::array<std::unique_ptr<Knob>, numBands>, numKnobGroups> knobs;
    std::array<std::unique_ptr<PillSelector>, numBands> lanes;
    std::array<BandParamRefs, numBands> refs;
    juce::Label bandLabel;
    juce::Colour bandLabelColour;  // its text colour as last set

    juce::Rectangle<int> plot, knobArea;
    std::array<juce::Path, 2> curve;
    std::array<std::array<float, curvePoints>, 2> target {}, shown {};

    std::array<EqDsp::BandParams, numBands> cached {};
    std::array<float, EqDsp::numBells> cachedDynamic {};
    int split = oneCurve;
    bool curveValid = false, shownReady[2] { false, false };

    ScopeSpectrum analyser;
    std::array<float, ScopeSpectrum::size> scopeLeft {}, scopeRight {}, scopeMix {};
    bool spectrumValid = false, spectrumSplit = false;

    // The plot: an opaque child with a picture of its own. The grid, curves and nodes change far
    // less often than the spectrum, which moves on most ticks while audio plays: they are kept as
    // a layer, and the spectrum is written into the picture only where it moved.
    PlotView plotView { *this };
    std::uint32_t curveVersion = 0;
    std::array<std::array<float, analyserPoints>, 2> spectrumY {};
    juce::Rectangle<int> shownNodeArea;
    std::uint64_t shownNodesKey = 0;

    int selected = 2, dragged = -1;
    bool dragMovesGain = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPanel)
};
