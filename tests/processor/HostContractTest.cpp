/*
 * Tests what a host relies on from the plug-in: the bus layouts it accepts, its name and MIDI
 * flags, the environment-variable hooks that set monitoring and startup parameter values, the
 * fallback for an unusable sample rate, blocks larger than prepared, and non-finite input or
 * parameter values. ScopedEnv sets a variable for one scope so that createPlugin or
 * applyStartupHooks sees it, and removes it again when the scope ends.
 */
#include "macros_presets/StartupHooks.h"
#include "processor/params/DevHooks.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Sets the variable, overwriting any value already there, and unsets it on destruction; only the
// name pointer is kept, so the name string must outlive the object, as the literals used here do.
struct ScopedEnv
{
    ScopedEnv (const char* n, const char* v) : name (n) { setenv (n, v, 1); }
    ~ScopedEnv() { unsetenv (name); }
    const char* name;
};
} // namespace

TEST (HostContract, AcceptsMonoAndStereoInEqualOutOnly)
{
    KelvoAudioProcessor p;
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::createLCR(), Set::createLCR())));
    EXPECT_EQ (p.getName(), "Kelvane");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("main.bypass"));
}

TEST (HostContract, HookTextsAreParsedAndAnythingElseIsIgnored)
{
    // Expected readings per monitor text: a solo of 9 reads as 5, a negative one as -1; spaces
    // around keys and values are tolerated; non-numbers give -1 and false; keys are
    // case-sensitive, so the capitalised case reads as unset; a bare "solo" reads as 0.
    const struct { const char* text; int solo; bool delta; } monitors[] = {
        { "solo=9;delta=1", 5, true }, { "solo=-3", -1, false }, { " solo = 2 ; delta = 0 ", 2, false },
        { "solo=abc;delta=x", -1, false }, { "Solo=3;DELTA=1", -1, false }, { "solo", 0, false },
    };
    for (const auto& m : monitors)
    {
        SCOPED_TRACE (m.text);
        ScopedEnv env ("KV_MONITOR", m.text);
        // The plug-in is created while the variable is set, so these checks rest on the hook being
        // read during creation.
        const auto p = createPlugin();
        EXPECT_EQ (p->soloIndex(), m.solo);
        EXPECT_EQ (p->deltaEnabled(), m.delta);
    }

    // One text mixes a valid entry with a unit suffix, an out-of-range value, an unknown id, an
    // empty value, a non-number, a hex literal and a negative decimal; each outcome is checked
    // below.
    ScopedEnv env ("KV_PARAMS", "sat.drive=0.5dB; util.width = 250 ;no.such=1;dly.time=;rev.mix=abc;dyn.mode=0x2;eq.band3.gain=-4.5");
    ProcessorHarness h;
    applyStartupHooks (h.processor);  // what the plug-in's entry point does after creating it
    EXPECT_FLOAT_EQ (h.get ("sat.drive"), 0.5f);        // leading number only
    EXPECT_FLOAT_EQ (h.get ("util.width"), 200.0f);     // clamped to the range
    EXPECT_FLOAT_EQ (h.get ("dly.time"), 375.0f);       // empty value: skipped
    EXPECT_FLOAT_EQ (h.get ("rev.mix"), 0.0f);          // not a number: ignored, not read as 0 of something else
    EXPECT_FLOAT_EQ (h.get ("dyn.mode"), 1.0f);         // hex is not a decimal number
    EXPECT_NEAR (h.get ("eq.band3.gain"), -4.5f, 1e-4f);
}

TEST (HostContract, NonNumberHookValueDoesNotZeroAParameter)
{
    ScopedEnv env ("KV_PARAMS", "main.mix=half");
    const auto p = createPlugin();
    // The mix keeps its value of 1.0 instead of being set to 0 by the unreadable text.
    EXPECT_FLOAT_EQ (p->apvts.getRawParameterValue ("main.mix")->load(), 1.0f);
}

TEST (HostContract, NonPositiveSampleRateFallsBackTo48k)
{
    // Zero, negative and NaN rates must all behave like 48 kHz, whose limiter latency is 95
    // samples.
    for (const double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        ProcessorHarness h (rate);
        EXPECT_EQ (h.processor.getLatencySamples(), 95);
        // At 0 % mix the output is the input delayed by the latency, so channel 1 from sample 95
        // on must equal the input 95 samples earlier.
        h.set ("main.mix", 0.0f);
        juce::AudioBuffer<float> in (2, 4096);
        Signals::fillNoise (in, 3);
        auto out = in;
        h.run (out);
        for (int i = 95; i < 4096; ++i)
            ASSERT_EQ (out.getSample (1, i), in.getSample (1, i - 95)) << i;
    }
}

TEST (HostContract, OversizedBlocksAreProcessedInPreparedPieces)
{
    // One processor prepared for 256 but fed 1000-sample blocks must sound exactly like one fed
    // the same audio in 256-sample blocks.
    ProcessorHarness big (48000.0, 256), ref (48000.0, 256);
    // Both harnesses get the same non-default width, bass mono, mix and output gain, so the
    // comparison covers stages that keep state across blocks.
    for (auto* h : { &big, &ref })
    {
        h->set ("util.width", 150.0f);
        h->set ("util.bassMono", 1.0f);
        h->set ("main.mix", 0.7f);
        h->set ("main.outGain", 3.0f);
    }
    juce::AudioBuffer<float> in (2, 6000);
    Signals::fillNoise (in, 11);
    auto a = in, b = in;
    // Only the size of the blocks fed changes; both processors stay prepared for 256 samples.
    big.blockSize = 1000;
    big.run (a);
    ref.run (b);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << " " << i;
}

TEST (HostContract, NonFiniteInputNeverReachesTheChain)
{
    ProcessorHarness h;
    h.set ("util.dcBlock", 1.0f);
    h.set ("util.bassMono", 1.0f);
    h.set ("main.mix", 0.5f);
    juce::AudioBuffer<float> in (2, 4800);
    Signals::fillSine (in, 440.0, 48000.0, 0.5f);
    // Three different non-finite values on both channels, spread out so that each one reaches the
    // chain separately.
    in.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    in.setSample (1, 200, std::numeric_limits<float>::infinity());
    in.setSample (0, 300, -std::numeric_limits<float>::infinity());
    auto out = in;
    h.run (out);

    // The dry half of the mix carries the input as it came; everything else stays finite and the
    // chain keeps sounding.
    for (int c = 0; c < 2; ++c)
        for (int i = 400; i < 4800; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
    // RMS of the second half of the left channel stays above 0.2, showing that the 0.5-amplitude
    // sine still sounds after the bad samples.
    EXPECT_GT (Signals::rms (out.getReadPointer (0) + 2400, 2400), 0.2);

    // At 0 % the input comes back bit for bit, non-finite samples included.
    ProcessorHarness dry;
    // With the output stage off no latency is added, so the output is compared with the input at
    // the same positions; memcmp is used because NaN never compares equal to itself.
    dry.set ("dyn.on", 0.0f);
    dry.set ("main.mix", 0.0f);
    auto out2 = in;
    dry.run (out2);
    EXPECT_EQ (std::memcmp (out2.getReadPointer (0), in.getReadPointer (0), sizeof (float) * 4800), 0);
    EXPECT_EQ (std::memcmp (out2.getReadPointer (1), in.getReadPointer (1), sizeof (float) * 4800), 0);
}

TEST (HostContract, NonFiniteEffectiveValueReadsAsTheDefault)
{
    ProcessorHarness h;
    h.set ("dyn.on", 0.0f);
    h.set ("sat.on", 0.0f);
    // NaN is stored straight into the raw parameter value, bypassing the parameter's range; output
    // equal to the input shows it was read as a value that leaves the signal unchanged.
    h.processor.apvts.getRawParameterValue ("main.outGain")->store (std::numeric_limits<float>::quiet_NaN());
    juce::AudioBuffer<float> in (2, 2048);
    Signals::fillNoise (in, 5);
    auto out = in;
    h.run (out);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i));
}
