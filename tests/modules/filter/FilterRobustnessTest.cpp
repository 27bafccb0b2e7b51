#include "FilterTestRig.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace FilterTestRig;

namespace
{
// Full travel and back with resonance and drive at maximum, then a long rest at the centre and
// at the low-pass end: what a user can do to the module in a few seconds.
FilterDsp::Settings sweepAt (int mode, int blockIndex)
{
    const int phase = blockIndex % 120;
    float knob = 0.0f;
    if (phase < 40)
        knob = -1.0f + (float) phase / 20.0f;
    else if (phase < 80)
        knob = 1.0f - (float) (phase - 40) / 20.0f;
    else if (phase < 100)
        knob = 0.0f;
    else
        knob = -0.03f;
    return settings (mode, knob, 1.0f, 1.0f);
}
} // namespace

// At 32, 24 and 22.05 kHz the low-pass rests at 20 kHz, above (or near) Nyquist: every
// state-variable cutoff is held at 0.45·fs, so every mode stays finite and bounded through full
// sweeps and at the centre, where the transparent output also proves the engines underneath are
// sound (a blown-up engine would leak NaN through the dry mix).
TEST (FilterRobustness, StaysFiniteAndStableAtLowSampleRates)
{
    for (double fs : { 32000.0, 24000.0, 22050.0 })
        for (int mode = 0; mode < Sweep::numModes; ++mode)
        {
            auto f = make (fs, 256, 2);
            juce::AudioBuffer<float> b (2, 256), in (2, 256);
            float peak = 0.0f;
            for (int blockIndex = 0; blockIndex < 240; ++blockIndex)
            {
                Signals::fillNoise (in, (unsigned) blockIndex + 1u, 0.5f);
                b.makeCopyOf (in);
                const auto s = sweepAt (mode, blockIndex);
                f->process (b, s);
                ASSERT_TRUE (Signals::allFinite (b)) << "fs " << fs << " mode " << mode << " block " << blockIndex;
                peak = std::max (peak, b.getMagnitude (0, 256));
                // Resting in the centre, after the ramps: exactly the input.
                if ((blockIndex % 120) >= 90 && (blockIndex % 120) < 100)
                {
                    ASSERT_EQ (Signals::maxAbsDiff (b.getReadPointer (0), in.getReadPointer (0), 256), 0.0)
                        << "fs " << fs << " mode " << mode;
                }
            }
            EXPECT_LT (peak, 40.0f) << "fs " << fs << " mode " << mode;
        }
}

// A non-finite sample in the input never lodges in an engine: the following blocks are finite
// again in every mode.
TEST (FilterRobustness, NonFiniteInputDoesNotPoisonTheEngines)
{
    for (int mode = 0; mode < Sweep::numModes; ++mode)
    {
        auto f = make();
        juce::AudioBuffer<float> b (2, 512);
        settle (*f, settings (mode, -0.5f, 0.8f, 0.5f), 2048);
        Signals::fillNoise (b, 1u);
        b.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
        b.setSample (1, 200, std::numeric_limits<float>::infinity());
        f->process (b, settings (mode, -0.5f, 0.8f, 0.5f));
        for (int i = 0; i < 8; ++i)
        {
            Signals::fillNoise (b, 2u + (unsigned) i);
            f->process (b, settings (mode, -0.5f, 0.8f, 0.5f));
            ASSERT_TRUE (Signals::allFinite (b)) << "mode " << mode;
        }
    }
}

// A block longer than prepared is passed through untouched; empty blocks are ignored.
TEST (FilterRobustness, OversizedAndEmptyBlocksPassUntouched)
{
    auto f = make (48000.0, 256, 2);
    juce::AudioBuffer<float> in (2, 512), b (2, 512);
    Signals::fillNoise (in, 3u);
    b.makeCopyOf (in);
    f->process (b, settings (Sweep::clean, -0.7f, 0.5f));
    EXPECT_EQ (Signals::maxAbsDiff (b.getReadPointer (1), in.getReadPointer (1), 512), 0.0);

    juce::AudioBuffer<float> empty (2, 0);
    f->process (empty, settings (Sweep::clean, -0.7f));

    // A mono block through a stereo-prepared module, and a non-positive rate falling back to 48 kHz.
    juce::AudioBuffer<float> mono (1, 256);
    Signals::fillNoise (mono, 4u);
    f->process (mono, settings (Sweep::svf, 0.5f, 0.5f));
    EXPECT_TRUE (Signals::allFinite (mono));
    auto zeroRate = make (0.0, 256, 2);
    EXPECT_DOUBLE_EQ (zeroRate->sampleRate(), 48000.0);
}

// The audio thread never allocates: every mode, static and sweeping, with mode changes between.
TEST (FilterRobustness, ProcessNeverAllocates)
{
    auto f = make (48000.0, 512, 2);
    juce::AudioBuffer<float> b (2, 512);
    for (int mode = 0; mode < Sweep::numModes; ++mode)
    {
        for (int blockIndex = 0; blockIndex < 24; ++blockIndex)
        {
            Signals::fillNoise (b, (unsigned) blockIndex + 9u);
            const auto s = blockIndex < 12 ? settings (mode, -0.4f, 0.6f, 0.5f)
                                           : settings (mode, -1.0f + (float) blockIndex / 12.0f, 0.9f, 1.0f);
            AllocationCounter::start();
            f->process (b, s);
            ASSERT_EQ (AllocationCounter::stop(), 0u) << "mode " << mode << " block " << blockIndex;
        }
    }
}
