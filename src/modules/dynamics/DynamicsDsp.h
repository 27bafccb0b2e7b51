#pragma once

#include "modules/common/PublishedValue.h"
#include "modules/dynamics/ChainAlignment.h"
#include "modules/dynamics/HistoryLine.h"
#include "modules/dynamics/MultibandCompressor.h"
#include "modules/dynamics/OutputStage.h"
#include "modules/dynamics/SingleBandCompressor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The dynamics module: a stereo-linked compressor with four characters (Drum, Glue and Vocal
// share one single-band compressor; Multi is a three-band upward/downward compressor), then
// makeup and the stage drive, the always-present limiter or clipper, and a parallel mix against
// the input delayed like the stage.
class DynamicsDsp
{
public:
    enum Mode { Drum = 0, Glue = 1, Vocal = 2, Multi = 3 };

    // Effective values of one block.
    struct Params
    {
        int mode = Glue;
        float threshold = 0.0f;     // dB
        float ratio = 4.0f;
        float glueRatio = 1.0f;     // choice index: 2:1, 4:1, 10:1
        float attack = 30.0f;       // ms
        float release = 300.0f;     // ms
        float knee = 2.0f;          // dB
        float makeup = 0.0f;        // dB
        float mix = 1.0f;           // 0..1
        bool autoGain = false;
        bool autoRelease = true;
        float depth = 0.0f;         // 0..1
        float mbLowHz = 120.0f;
        float mbHighHz = 2500.0f;
        std::array<float, 3> mbUp { 100.0f, 100.0f, 100.0f };    // % low, mid, high
        std::array<float, 3> mbDown { 100.0f, 100.0f, 100.0f };  // % low, mid, high
        int stage = 0;              // 0 limiter, 1 clipper
        float stageInput = 0.0f;    // dB
        float ceiling = -0.3f;      // dB
        float clipSoft = 0.35f;     // 0..1
        float limRelease = 100.0f;  // ms
    };

    // What a mode takes from the controls and what it fixes. Times in ms.
    struct ModeSettings
    {
        float ratio = 1.0f, knee = 0.0f;
        float attackMs = 30.0f, releaseMs = 300.0f, fastReleaseMs = 0.0f, slowReleaseMs = 0.0f;
        float detectorMs = 10.0f;
        bool autoRelease = false;
    };

    static ModeSettings modeSettings (const Params& p) noexcept;
    static int modeOf (const Params& p) noexcept { return juce::jlimit (0, 3, p.mode); }
    static int stageOf (const Params& p) noexcept { return p.stage == 0 ? 0 : 1; }

    // Gain reduction (positive dB) of the single-band curve; the editor draws with it.
    static float staticCurve (float over, float ratio, float knee) noexcept
    {
        return Press::SingleBandCompressor::staticCurve (over, ratio, knee);
    }

    // The makeup that auto gain adds: the reduction the mode's curve applies to a steady -6 dBFS.
    static float autoGainDb (const Params& p) noexcept;

    void prepare (double sampleRate);
    void reset() noexcept;
    // alignedInput (optional): receives this block's input delayed like the module's output, for
    // a slot that blends the module against its input.
    void process (juce::AudioBuffer<float>& buffer, const Params& params,
                  juce::AudioBuffer<float>* alignedInput = nullptr) noexcept;

    // The slot passes the module over: the audio is delayed by `delaySamples` (the look-ahead
    // latency while the module is on with the limiter, else 0) and nothing else happens to it.
    void passOver (juce::AudioBuffer<float>& buffer, int delaySamples) noexcept;

    int lookaheadSamples() const noexcept { return stage.lookahead(); }
    // The delay the module adds with this stage: the limiter's look-ahead minus one, or none.
    // The static form answers for a rate before the module is prepared (the host's latency).
    static int latencySamples (double sampleRate, int stageChoice) noexcept
    {
        return latencyWithLookahead (Press::OutputStage::lookaheadFor (sampleRate), stageChoice);
    }
    int latencyFor (int stageChoice) const noexcept { return latencyWithLookahead (stage.lookahead(), stageChoice); }

    int currentMode() const noexcept { return mode; }
    int currentStage() const noexcept { return stageIndex; }
    const Press::SingleBandCompressor& singleBand() const noexcept { return compressor; }
    const Press::MultibandCompressor& multiband() const noexcept { return bands; }
    const Press::OutputStage& outputStage() const noexcept { return stage; }

    // Set once the slot has reset a stopped module; cleared by every processed block.
    bool resetDone = true;

    // The meter block, written at the end of every processed block, polled by the editor.
    class Published
    {
    public:
        float grDb() const noexcept { return gr.get(); }            // compressor + stage reduction, largest of the block
        float stageGrDb() const noexcept { return stageGr.get(); }  // stage reduction alone
        float outPeak() const noexcept { return out.get(); }
        bool stageActive() const noexcept { return stageOn.get(); }
        // Multi: the left channel's band gains (0 low, 1 mid, 2 high); 0 for another index.
        float bandDb (int band) const noexcept { return band >= 0 && band < 3 ? bands[(size_t) band].get() : 0.0f; }
        float bandPeakDb() const noexcept { return bandPeak.get(); }  // Multi: the band gain of largest magnitude
        // Counts published blocks (wrapping): a count that stands still means nothing is being
        // processed and every value above is the last block's, held.
        std::uint32_t blockCount() const noexcept { return blocks.get(); }

    private:
        friend class DynamicsDsp;
        PublishedValue<float> gr, stageGr, out;
        PublishedValue<bool> stageOn;
        std::array<PublishedValue<float>, 3> bands;
        PublishedValue<float> bandPeak;
        PublishedValue<std::uint32_t> blocks;
    };
    const Published& published() const noexcept { return meters; }

private:
    static int latencyWithLookahead (int lookahead, int stageChoice) noexcept
    {
        return stageChoice == 0 ? lookahead - 1 : 0;
    }
    void clearMeters() noexcept;

    Published meters;

    double fs = 48000.0;
    int mode = Glue;
    int stageIndex = 0;

    Press::SingleBandCompressor compressor;
    Press::MultibandCompressor bands;
    Press::OutputStage stage;
    Press::ChainAlignment alignment;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeupGain, stageGain, mixAmount, depthAmount;

    // Dry path of the parallel mix, delayed like the stage (N - 1 samples of history); each run's
    // input is written into it and read from there.
    Press::HistoryLine dryLine[2];
    int dryLength = 96;

    // The block is processed in runs of up to maxRun samples: the recursions (detectors, gain
    // smoothing, the limiter's hold and smoother) sample by sample, everything else four samples
    // at a time. Work arrays of one run, padded to whole vectors.
    static constexpr int maxRun = Press::OutputStage::maxRun;
    static_assert (maxRun <= Press::SingleBandCompressor::maxRun);
    using RunArray = std::array<float, (size_t) (maxRun + Press::Lanes::width)>;
    struct Work
    {
        RunArray makeup, stage, mix, depth, power, gain, compGr, yL, yR, zL, zR, stageGr, outL, outR;
    };
    Work work {};
};
