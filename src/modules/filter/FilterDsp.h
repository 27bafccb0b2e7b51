#pragma once

#include "modules/common/PublishedValue.h"
#include "modules/filter/Glide.h"
#include "modules/filter/KnobMapping.h"
#include "modules/filter/LadderEngine.h"
#include "modules/filter/Ms20Engine.h"
#include "modules/filter/MovingNotch.h"
#include "modules/filter/TptStage.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

// The one-knob sweep filter: left of centre a low-pass closes, right of centre a high-pass opens,
// the centre is transparent. Seven characters share the knob; each is an engine mixed in by its own
// smoothed weight, so a mode change crossfades instead of clicking and only audible engines run.
class FilterDsp
{
public:
    struct Settings
    {
        float mode = 0.0f;
        float knob = 0.0f;
        float reso = 0.0f;
        float drive = 0.0f;
    };

    // What the panel needs to draw the curve (see magnitudeDb).
    struct Response
    {
        float lpCut = 20000.0f;
        float hpCut = 12.0f;
        float qLP = 0.707f;
        float qHP = 0.707f;
        float gain = 1.0f;
        float lpOrder = 1.0f;
        float hpOrder = 1.0f;
        float engage = 0.0f;
        bool isComb = false;
        float combFreq = 800.0f;
        float combQ = 1.2f;
        float combAmount = 0.0f;
        float combFeedback = 0.0f;
        // Clean cascades a resonant pole pair with a second, plain one (Q 0.707) that fades in
        // over the first tenth of travel: lpOrder and hpOrder then carry 1 + that blend.
        bool secondSectionBlended = false;
    };

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every engine's signal memory (smoothed controls keep their positions).
    void reset() noexcept;

    void process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;

    // Pure: the drawn curve in dB at a frequency in Hz, floored at -90 dB.
    static double magnitudeDb (const Response& response, double frequencyHz) noexcept;

    // Editor side: the values published at the end of the latest block. Each field is read on its
    // own, so a read racing the audio thread may mix two blocks; that only affects one drawn frame.
    class Published
    {
    public:
        Response response() const noexcept;
        float displayFrequency() const noexcept { return displayHz.get(); }
        bool isLowPassSide() const noexcept { return lowPassSide.get(); }

    private:
        friend class FilterDsp;
        PublishedValue<float> lpCut { 20000.0f }, hpCut { 12.0f }, qLP { 0.707f }, qHP { 0.707f }, gain { 1.0f },
            lpOrder { 1.0f }, hpOrder { 1.0f }, engage { 0.0f };
        PublishedValue<bool> isComb { false }, secondSectionBlended { false };
        PublishedValue<float> combFreq { 800.0f }, combQ { 1.2f }, combAmount { 0.0f }, combFeedback { 0.0f };
        PublishedValue<float> displayHz { 20000.0f };
        PublishedValue<bool> lowPassSide { true };
    };
    const Published& published() const noexcept { return publishedValues; }

    // The sample rate the module runs at (48000 when it was prepared with none).
    double sampleRate() const noexcept { return fs; }

private:
    enum Control
    {
        cLpCut, cHpCut, cQLP, cQHP, cCleanFade, cDrive, cDjAmount, cLpBlend, cHpBlend, cEngage,
        cMs20Feedback, cMs20Drive, cCombFreq, cCombAmount, cCombFeedback, cNotchQ,
        cWeight0, numControls = cWeight0 + Sweep::numModes
    };

    // Derived per-sample values, shared by every stage and channel that needs them.
    enum Derived
    {
        dGL, dGH, dR2L, dR2H, dHLpQ, dHLpFixed, dHHpQ, dHHpFixed, dHBand, dDjGain, dDjNorm, dG1, dG2,
        numDerived
    };

    // A per-sample value over one block: a full row while it moves, a single held value otherwise.
    struct Lane
    {
        const float* p = nullptr;
        int m = 0;
        float operator[] (int i) const noexcept { return p[i & m]; }
        bool moving() const noexcept { return m != 0; }
    };

    // How the sample loops read a lane: while every control holds (H), each value is read once
    // into a local before the loop instead of at every sample.
    template <bool H>
    struct View
    {
        const float* p;
        int m;
        float v;
        float operator[] (int i) const noexcept
        {
            if constexpr (H)
                return v;
            else
                return p[i & m];
        }
    };
    template <bool H> static View<H> view (Lane l) noexcept { return { l.p, l.m, l.p[0] }; }

    using Glide = Sweep::Glide;

    void clearEngine (int mode) noexcept;
    void fillLanes (int n, const Sweep::Targets& t) noexcept;
    float* row (int index) noexcept { return laneStorage.data() + (size_t) index * (size_t) maxBlock; }

    template <int C> void runEngines (int ch, int n, float* const* out) noexcept;
    template <int C, bool H> void runClean (int ch, int n, float* const* out) noexcept;
    void runCleanHeldPair (int ch, int n, float* const* out) noexcept;
    void runCleanMovingPair (int ch, int n, float* const* out) noexcept;
    void runDjHeldPair (int ch, int n, float* const* out) noexcept;
    void runDjMovingPair (int ch, int n, float* const* out) noexcept;
    template <int C, bool H> void runDj (int ch, int n, float* const* out) noexcept;
    template <int C, bool H> void runAll (int ch, int n, float* const* out) noexcept;
    template <int C, bool H> void runPair (std::vector<std::array<Sweep::TptState, 2>>& states, int weight, int ch, int n,
                                   float* const* out) noexcept;
    template <int C, bool H> void runLadder (int ch, int n, float* const* out) noexcept;
    template <int C, bool H> void runMs20 (int ch, int n, float* const* out) noexcept;
    template <int C, bool H> void runComb (int ch, int n, float* const* out) noexcept;
    // Adds weight × (engine output faded against the dry signal by engage) to out.
    template <int C, bool H> void mixIn (const juce::AudioBuffer<float>& engine, int weight, int ch, int n,
                                 float* const* out) noexcept;

    void publish (const Sweep::Targets& t) noexcept;

    double fs = 48000.0;
    int maxBlock = 0;
    int channels = 0;

    juce::AudioBuffer<float> dry, work, engineOut;   // engineOut: the MS-20 or Comb engine's block
    std::vector<float> silence, spare;               // the idle lane of an odd channel

    // Clean: LP1, LP2, HP1, HP2. DJ: LP, HP, BP. SVF and SEM: LP, HP. One set per channel.
    std::vector<std::array<Sweep::TptState, 4>> cleanStages;
    std::vector<std::array<Sweep::TptState, 3>> djStages;
    std::vector<std::array<Sweep::TptState, 2>> svfStages, semStages;
    Sweep::LadderEngine ladderEngine;
    std::vector<Sweep::Ms20State> ms20States;
    std::vector<Sweep::MovingNotch> combs;
    Sweep::MovingNotch spareComb;                          // the idle lane of an odd channel

    std::array<Glide, numControls> controls;
    std::array<bool, Sweep::numModes> running {}, wasRunning {};
    bool engageStarted = false;
    Sweep::Targets blockTargets;

    // Rows of maxBlock: every control, every derived value, one row that takes a held glide's
    // values and a few spare rows that spread held inputs of moving derivations.
    static constexpr int numSpareRows = 3;
    std::vector<float> laneStorage;
    std::vector<double> doubleScratch;                     // 3 × maxBlock
    std::vector<Sweep::MovingNotch::Coefficients> combCoefficients;
    std::array<Lane, numControls> lane {};
    std::array<Lane, numDerived> derived {};
    int combCoefficientMask = 0;
    std::vector<Sweep::Ms20Coefficients> ms20Coefficients;
    int ms20CoefficientMask = 0;
    bool allHeld = false;                                  // no control glides in this block
    int bandRow = dGL;                                     // DJ's band-pass sits on whichever side is in use

    Published publishedValues;
};
