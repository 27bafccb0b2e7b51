#include "processor/params/DevHooks.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace
{
// Everything audible at once, so a poisoned filter, envelope or feedback path anywhere shows.
const char* const everythingOn =
    "sat.drive=0.6;sat.mode=3;eq.band2.gain=6;eq.band3.dynRange=-8;eq.band3.dynThr=-40;eq.band6.gain=4;"
    "flt.knob=-0.4;flt.reso=0.6;flt.mode=4;dyn.mode=3;dyn.depth=1;dly.mix=0.4;dly.feedback=0.8;dly.diffusion=0.6;"
    "dly.sync=0;dly.time=120;rev.mix=0.4;rev.shimmer=0.5;rev.type=2;util.bassMono=1;util.dcBlock=1;util.width=150";

float hostileValue (int kind, int i)
{
    switch (kind)
    {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return (i & 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        default: return ((i & 1) ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) (1 + i % 100);
    }
}
} // namespace

// A burst of NaN, infinities or denormals must leave no trace: the output stays finite and, once
// the burst is 100 ms behind, sounds like a twin that heard silence instead of the burst.
TEST (HostileAudio, BurstsOfNonFiniteAndDenormalInputLeaveNoTrace)
{
    const char* kinds[] = { "NaN", "Inf", "denormal" };
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE (kinds[kind]);
        ProcessorHarness hit, twin;
        for (auto* h : { &hit, &twin })
        {
            DevHooks::applyParams (h->processor.apvts, everythingOn);
            h->prepare();
        }

        juce::AudioBuffer<float> clean (2, 48000);
        Signals::fillNoise (clean, 99, 0.3f);
        auto hostile = clean;
        const int burstStart = 12000, burstLength = 2400;
        for (int c = 0; c < 2; ++c)
            for (int i = burstStart; i < burstStart + burstLength; ++i)
            {
                hostile.setSample (c, i, hostileValue (kind, i));
                clean.setSample (c, i, 0.0f);
            }

        hit.run (hostile);
        twin.run (clean);
        ASSERT_TRUE (Signals::allFinite (hostile));
        const int settled = burstStart + burstLength + 4800;  // 100 ms after the burst
        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            worst = juce::jmax (worst, Signals::maxAbsDiff (hostile.getReadPointer (c) + settled,
                                                            clean.getReadPointer (c) + settled, 48000 - settled));
        EXPECT_LT (worst, 1e-5);
        EXPECT_GT (Signals::rms (hostile.getReadPointer (0) + settled, 48000 - settled), 0.01);
    }
}

// Every parameter jumps somewhere random every block (and every 32 samples): the output stays
// finite throughout, and afterwards nothing is left ringing, stuck or growing inside the chain.
TEST (HostileAudio, RandomAutomationEveryBlockAndEvery32Samples)
{
    for (const int block : { 512, 32 })
    {
        SCOPED_TRACE (block);
        ProcessorHarness h (48000.0, 512);
        h.setTempo (97.0);
        juce::Random rng (1234 + block);
        auto& params = h.processor.getParameters();

        juce::AudioBuffer<float> in (2, 48000 * 4);
        Signals::fillNoise (in, 5, 0.5f);
        juce::MidiBuffer midi;
        double peak = 0.0;
        std::size_t allocations = 0;
        for (int start = 0; start + block <= in.getNumSamples(); start += block)
        {
            for (auto* p : params)
                if (p != h.processor.getBypassParameter())
                    p->setValueNotifyingHost (rng.nextFloat());
            juce::AudioBuffer<float> view (in.getArrayOfWritePointers(), 2, start, block);
            AllocationCounter::start();
            h.processor.processBlock (view, midi);
            allocations += AllocationCounter::stop();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const float v = view.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (v)) << start + i;
                    peak = juce::jmax (peak, (double) std::abs (v));
                }
        }
        // Random gain staging can legitimately be enormous (+60 dB utility, six +12 dB trims, EQ
        // boosts...), so the level itself proves little. What must hold: back at the defaults, with
        // the echoes and the reverb fully wet so their inner state is heard, silence in gives a tail
        // that dies away instead of ringing on or growing.
        EXPECT_GT (peak, 0.0);
        EXPECT_EQ (allocations, 0u);
        for (auto* p : params)
            p->setValueNotifyingHost (p->getDefaultValue());
        h.set ("dly.mix", 1.0f);
        h.set ("rev.mix", 1.0f);
        juce::AudioBuffer<float> silence (2, 48000 * 10);
        silence.clear();
        h.run (silence);
        ASSERT_TRUE (Signals::allFinite (silence));
        EXPECT_LT (silence.getMagnitude (48000 * 9, 48000), 1.0e-3f);
    }
}
