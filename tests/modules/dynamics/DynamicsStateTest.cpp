#include "DynamicsTestUtil.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <type_traits>

using DynTest::dc;
using DynTest::rate;

namespace
{
// Glue at -20 dB with a steady -10 dB input (7.5 dB of reduction), 12 dB of stage input into the
// limiter at -6 dB, so compressor, limiter and multiband memory all hold something.
DynamicsDsp::Params busy()
{
    DynamicsDsp::Params p;
    p.threshold = -20.0f;
    p.stageInput = 12.0f;
    p.ceiling = -6.0f;
    p.depth = 1.0f;
    return p;
}

const float loud = 0.31622777f;  // -10 dB
} // namespace

TEST (DynamicsState, StageChangeResetsTheStageAndMovesTheDryDelay)
{
    DynamicsDsp dsp;
    dsp.prepare (rate);
    auto p = busy();
    DynTest::run (dsp, p, 48000, dc (loud));
    const float gr = dsp.singleBand().reductionDb();
    EXPECT_NEAR (gr, 7.5f, 0.01f);
    EXPECT_LT (dsp.outputStage().holdGain(), 0.99f);

    // To the clipper: the limiter is cleared, the compressor keeps going from where it was.
    p.stage = 1;
    DynTest::run (dsp, p, 1, dc (loud));
    EXPECT_EQ (dsp.currentStage(), 1);
    EXPECT_EQ (dsp.outputStage().holdGain(), 1.0f);
    EXPECT_NEAR (dsp.singleBand().reductionDb(), gr, 1.0e-3f);

    // Back to the limiter: it starts from an empty look-ahead (N - 1 samples of silence from the
    // stage), and with the mix at 0 the dry path moves to the same delay in the same block.
    p.stage = 0;
    const auto r = DynTest::run (dsp, p, 512, [] (long n, float& l, float& rr) { l = rr = 0.2f + 1.0e-4f * (float) n; }, 512);
    const int delay = dsp.latencyFor (0);
    for (int i = 0; i < delay; ++i)
        ASSERT_EQ (r.outL[(size_t) i], 0.0f) << i;
    EXPECT_GT (r.outL[(size_t) delay], 0.1f);

    DynamicsDsp dry;
    dry.prepare (rate);
    auto q = busy();
    q.mix = 0.0f;
    q.stage = 1;
    juce::AudioBuffer<float> warm (2, 4096);
    warm.clear();
    dry.process (warm, q);  // the mix glide reaches 0
    auto ramp = [] (long n, float& l, float& rr) { l = rr = 1.0e-4f * (float) (n + 1); };
    const auto undelayed = DynTest::run (dry, q, 300, ramp, 300);
    EXPECT_EQ (undelayed.outL, undelayed.inL);
    q.stage = 0;
    const auto delayed = DynTest::run (dry, q, 300, ramp, 300, 300);
    EXPECT_EQ (delayed.outL[(size_t) delay], delayed.inL[0]);  // 95 samples behind, the first ones from before the switch
    EXPECT_EQ (delayed.outL[0], undelayed.inL[300 - (size_t) delay]);
}

TEST (DynamicsState, ModeChangesResetOnlyTheirOwnSection)
{
    DynamicsDsp dsp;
    dsp.prepare (rate);
    auto p = busy();
    p.mode = DynamicsDsp::Drum;
    p.ratio = 4.0f;
    p.knee = 0.0f;
    DynTest::run (dsp, p, 48000, dc (loud));
    const float drumGr = dsp.singleBand().reductionDb();
    EXPECT_NEAR (drumGr, 7.5f, 0.01f);

    // Drum to Glue keeps the reduction: the new character takes over smoothly, and the limiter's
    // look-ahead is not emptied (the first output sample still carries audio).
    p.mode = DynamicsDsp::Glue;
    const auto glue = DynTest::run (dsp, p, 1, dc (loud));
    EXPECT_NEAR (dsp.singleBand().reductionDb(), drumGr, 0.01f);
    EXPECT_GT (std::abs (glue.outL[0]), 0.01f);

    // Into Multi: bands start from silence-level detectors and unity gain; the single-band state
    // is left as it was.
    p.mode = DynamicsDsp::Multi;
    DynTest::run (dsp, p, 48000, dc (loud));
    EXPECT_NEAR (dsp.multiband().band (0, 0).gain, -9.0f, 0.05f);
    EXPECT_NEAR (dsp.singleBand().reductionDb(), drumGr, 0.01f);

    // Out of Multi: the single-band states are zeroed (silence then holds them at exactly 0);
    // the band states are kept.
    p.mode = DynamicsDsp::Glue;
    DynTest::run (dsp, p, 4800, dc (0.0f));
    EXPECT_EQ (dsp.singleBand().reductionDb(), 0.0f);
    EXPECT_EQ (dsp.singleBand().meanSquare(), 0.0f);
    EXPECT_NEAR (dsp.multiband().band (0, 0).gain, -9.0f, 0.05f);

    // Back into Multi with silence: the band gains were cleared on entry, so they stay at 0.
    p.mode = DynamicsDsp::Multi;
    DynTest::run (dsp, p, 480, dc (0.0f));
    EXPECT_EQ (dsp.multiband().band (0, 0).gain, 0.0f);
    // Cleared detectors start at -100 dB and fall from there; a kept one would still be
    // climbing down from -10 dB.
    EXPECT_LT (dsp.multiband().band (0, 0).level, -100.0f);
}

TEST (DynamicsState, ResetClearsSignalMemoryAndMetersButNotTheGlides)
{
    DynamicsDsp dsp;
    dsp.prepare (rate);
    auto p = busy();
    p.makeup = 12.0f;
    DynTest::run (dsp, p, 48000, dc (loud));
    EXPECT_GT (dsp.published().grDb(), 7.0f);
    EXPECT_GT (dsp.published().outPeak(), 0.0f);

    dsp.reset();
    EXPECT_EQ (dsp.published().grDb(), 0.0f);
    EXPECT_EQ (dsp.published().stageGrDb(), 0.0f);
    EXPECT_EQ (dsp.published().outPeak(), 0.0f);
    EXPECT_FALSE (dsp.published().stageActive());
    EXPECT_EQ (dsp.singleBand().reductionDb(), 0.0f);
    EXPECT_EQ (dsp.outputStage().holdGain(), 1.0f);
    EXPECT_EQ (dsp.resetDone, false);  // the flag belongs to the slot

    // The makeup glide is not restarted: a quiet clipper-stage input comes out 12 dB up at once.
    auto q = DynTest::transparentStage (p);
    q.stageInput = 12.0f;  // unchanged target, so no new ramp
    const auto r = DynTest::run (dsp, q, 2, dc (0.001f));
    EXPECT_NEAR (r.outL[0] / 0.001f, DynTest::dbToGain (24.0), 1.0e-2);
}

TEST (DynamicsState, EmptyOrBrokenInputLeavesStateSane)
{
    DynamicsDsp dsp;
    dsp.prepare (rate);
    auto p = busy();
    DynTest::run (dsp, p, 4800, dc (loud));
    const float meter = dsp.published().grDb();
    dsp.resetDone = true;

    juce::AudioBuffer<float> none (2, 0);
    dsp.process (none, p);
    juce::AudioBuffer<float> noChannels (0, 64);
    dsp.process (noChannels, p);
    EXPECT_EQ (dsp.published().grDb(), meter);  // meters keep their last values
    EXPECT_TRUE (dsp.resetDone);

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e30f };
    for (const int mode : { 0, 1, 2, 3 })
        for (const int stage : { 0, 1 })
        {
            p.mode = mode;
            p.stage = stage;
            const auto r = DynTest::run (dsp, p, 512, [&] (long n, float& l, float& rr)
                                         { l = bad[n % 4]; rr = n % 3 ? 0.2f : bad[(n + 1) % 4]; });
            const auto after = DynTest::run (dsp, p, 2048, dc (0.1f));
            for (const float v : after.outL)
                ASSERT_TRUE (std::isfinite (v)) << mode << stage;
            EXPECT_FALSE (dsp.resetDone);
        }
}

TEST (DynamicsMeters, BlockMetersFollowTheWorkOfTheBlock)
{
    static_assert (sizeof (PublishedValue<float>) == sizeof (std::atomic<float>), "polled word by word");
    EXPECT_TRUE (std::atomic<float>::is_always_lock_free);

    DynamicsDsp dsp;
    dsp.prepare (rate);
    auto p = busy();
    const auto r = DynTest::run (dsp, p, 48000, [] (long n, float& l, float& rr)
                                 { l = rr = loud * (float) std::sin (Signals::twoPi * 100.0 * (double) n / rate); }, 480);
    float peak = 0.0f;
    for (size_t i = r.outL.size() - 480; i < r.outL.size(); ++i)
        peak = std::max ({ peak, std::abs (r.outL[i]), std::abs (r.outR[i]) });
    EXPECT_EQ (dsp.published().outPeak(), peak);
    EXPECT_TRUE (dsp.published().stageActive());
    EXPECT_GT (dsp.published().stageGrDb(), 0.35f);
    EXPECT_GT (dsp.published().grDb(), dsp.published().stageGrDb());  // the compressor adds its own reduction
    EXPECT_LE (peak, DynTest::dbToGain (-6.0) * 1.000001f);

    // Outside Multi the band meters are left alone.
    EXPECT_EQ (dsp.published().bandDb (0), 0.0f);
    EXPECT_EQ (dsp.published().bandPeakDb(), 0.0f);

    // A quiet input: no stage work, no reduction.
    DynamicsDsp quiet;
    quiet.prepare (rate);
    DynTest::run (quiet, DynamicsDsp::Params {}, 4800, dc (0.01f), 480);
    EXPECT_FALSE (quiet.published().stageActive());
    EXPECT_EQ (quiet.published().stageGrDb(), 0.0f);
    EXPECT_EQ (quiet.published().grDb(), 0.0f);
    EXPECT_EQ (quiet.published().outPeak(), 0.01f);
}

TEST (DynamicsMeters, BandPeakKeepsSignAndTheEarlierBandOnATie)
{
    // All three bands at 0 dB: a tie, the peak is 0.
    DynamicsDsp dsp;
    dsp.prepare (rate);
    auto p = DynTest::transparentStage();
    p.mode = DynamicsDsp::Multi;
    p.depth = 1.0f;
    DynTest::run (dsp, p, 4800, dc (0.0f));
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (dsp.published().bandDb (b), 0.0f);
    EXPECT_EQ (dsp.published().bandPeakDb(), 0.0f);

    DynTest::run (dsp, p, 96000, dc (DynTest::dbToGain (-60.0)));
    EXPECT_GT (dsp.published().bandPeakDb(), 17.0f);  // an upward gain keeps its positive sign
}
