/*
 * Runs the whole processor through a test harness under many parameter settings and block sizes
 * while counting heap allocations on the processing path. Each setting and size pair gets a fresh
 * harness. Parameters are applied from an "id=value;" string before prepare, then four runs
 * follow, with solo and delta changed between them, inside one allocation scope. The output must
 * also stay finite throughout.
 */
#include "processor/params/DevHooks.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

// The audio thread must never touch the heap: every buffer is sized when the host prepares us.
TEST (Realtime, ProcessBlockNeverAllocates)
{
    // The empty string keeps every default. Each other string drives one area, such as the
    // utility, saturation and EQ, filter modes, dynamics modes, delay, reverb, bypass or macros,
    // into a non-default state.
    const char* settings[] = {
        "",
        "util.width=160;util.bassMono=1;util.balance=-0.4;util.dcBlock=1;util.invertL=1;util.channel=5;util.gain=-6",
        "util.prePost=0;util.mute=1;main.mix=0.4;main.inGain=4;main.outGain=-3",
        "sat.drive=0.7;sat.mode=3;sat.color=0.5;eq.band2.gain=6;eq.band3.dynRange=-6;eq.band0.freq=80;eq.band7.freq=9000",
        "flt.knob=-0.6;flt.reso=0.7;flt.mode=2;flt.drive=0.5",
        "flt.knob=0.5;flt.mode=6;flt.reso=0.4",
        "dyn.mode=0;dyn.threshold=-30;dyn.stage=1;dyn.stageInput=12",
        "dyn.mode=3;dyn.depth=1;dyn.threshold=-20",
        "dly.mix=0.5;dly.sync=1;dly.division=4;dly.pingPong=1;dly.diffusion=0.8;dly.duck=0.5;dly.offset=20",
        "rev.mix=0.5;rev.type=2;rev.shimmer=0.8;rev.freeze=1;rev.pdSync=1",
        "main.bypass=1;dly.mix=0.3;rev.mix=0.3",
        "dyn.on=0;sat.on=0;macro.1=1;macro.2=0.5",
    };
    const int blockSizes[] = { 1, 17, 64, 512, 2048 };  // 2048 is longer than prepared below

    for (const auto* text : settings)
        for (const int block : blockSizes)
        {
            SCOPED_TRACE (juce::String (text) + " block " + juce::String (block));
            // Preparing with at most 512 means the 2048 block runs longer than prepared, so
            // oversize blocks are also held to zero allocations.
            ProcessorHarness h (48000.0, juce::jmin (block, 512));
            DevHooks::applyParams (h.processor.apvts, text);
            h.setTempo (120.0);
            // Parameters and tempo are set before prepare, so buffers are sized with the settings
            // already in place.
            h.prepare();
            // 9600 frames is 0.2 s at 48 kHz and is reused across the four runs.
            juce::AudioBuffer<float> audio (2, 9600);
            Signals::fillNoise (audio, 21, 0.8f);
            h.blockSize = block;

            // Listening aids change mid-run, so solo fades and delta glides are exercised too.
            AllocationCounter::Scope scope;
            h.run (audio);
            h.processor.setSoloIndex (2);
            h.run (audio);
            h.processor.setDelta (true);
            h.processor.setSoloIndex (-1);
            h.run (audio);
            h.processor.setDelta (false);
            h.run (audio, true);
            // Stopping the counter returns the number of allocations seen inside the scope.
            const auto count = AllocationCounter::stop();
            EXPECT_EQ (count, 0u);
            EXPECT_TRUE (Signals::allFinite (audio));
        }
}
