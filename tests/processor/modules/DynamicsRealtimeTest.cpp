/*
 * Runs DynamicsDsp and the whole processor under AllocationCounter and expects zero heap
 * allocations while audio is processed. The first test drives five parameter sets through each
 * processing entry point used here: stereo, stereo with an aligned buffer, mono, the pass-over
 * path at the reported and at zero delay, and reset. The second streams blocks through a prepared
 * processor while the dynamics module is soloed out and back in. Buffer filling and warm-up happen
 * before counting starts, so only processing is measured.
 */
#include "modules/dynamics/DynamicsTestUtil.h"

#include "processor/ModuleRack.h"
#include "processor/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

TEST (DynamicsRealtime, ProcessingAllocatesNothing)
{
    struct Setting { const char* name; DynamicsDsp::Params p; };
    std::vector<Setting> settings;
    {
        DynamicsDsp::Params glue;
        glue.threshold = -24.0f;
        glue.stageInput = 6.0f;
        settings.push_back ({ "Glue + limiter", glue });
        auto drum = glue;
        drum.mode = DynamicsDsp::Drum;
        drum.knee = 0.0f;
        drum.stage = 1;
        settings.push_back ({ "Drum + clipper", drum });
        auto vocal = glue;
        vocal.mode = DynamicsDsp::Vocal;
        vocal.mix = 0.5f;
        settings.push_back ({ "Vocal + limiter, half mix", vocal });
        auto multi = glue;
        multi.mode = DynamicsDsp::Multi;
        multi.depth = 1.0f;
        multi.mbLowHz = 250.0f;
        settings.push_back ({ "Multi + limiter", multi });
        auto multiClip = multi;
        multiClip.stage = 1;
        multiClip.autoGain = true;
        settings.push_back ({ "Multi + clipper", multiClip });
    }

    DynamicsDsp dsp;
    dsp.prepare (48000.0);
    juce::AudioBuffer<float> buffer (2, 512), aligned (2, 512), mono (1, 512);
    for (int round = 0; round < 2; ++round)  // the second round switches between every pair
        for (const auto& s : settings)
        {
            Signals::fillNoise (buffer, 5, 0.9f);
            Signals::fillNoise (mono, 6, 0.9f);
            // Counting starts after the noise fill, so only the calls below are charged.
            AllocationCounter::start();
            for (int k = 0; k < 8; ++k)
            {
                dsp.process (buffer, s.p);
                dsp.process (buffer, s.p, &aligned);
                dsp.process (mono, s.p);
                // The pass-over path is taken once at the stage's look-ahead latency and once with
                // no delay.
                dsp.passOver (buffer, dsp.latencyFor (s.p.stage));
                dsp.passOver (buffer, 0);
                // Reset sits inside the counted loop, so resetting must not allocate either, and
                // each repeat starts from a cleared state.
                dsp.reset();
            }
            EXPECT_EQ (AllocationCounter::stop(), 0u) << s.name << (round ? ", switched into" : "");
        }
}

TEST (DynamicsRealtime, ProcessorWithDynamicsSoloedOutAllocatesNothing)
{
    KelvoAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Four blocks run before counting, so first-block work stays out of the count.
    for (int warm = 0; warm < 4; ++warm)
    {
        Signals::fillNoise (buffer, 9, 0.5f);
        p.processBlock (buffer, midi);
    }
    AllocationCounter::start();
    for (int b = 0; b < 40; ++b)
    {
        if (b == 10)
            p.setSoloIndex (1);  // dynamics fades out and is passed over, delayed
        if (b == 25)
            p.setSoloIndex (-1);
        p.processBlock (buffer, midi);
    }
    EXPECT_EQ (AllocationCounter::stop(), 0u);
}
