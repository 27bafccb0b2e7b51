/*
 * Pushes every factory preset and one extreme setting through seven sample rates, six block
 * patterns, and mono and stereo, checking finiteness, a level bound, zero allocations, latency and
 * a bit-exact dry path. A second test runs ten minutes through one preset, recording timings and
 * checking dry alignment at the end.
 */
#include "macros_presets/FactoryPresets.h"
#include "processor/params/DevHooks.h"
#include "modules/dynamics/DynamicsDsp.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One id=value pair per semicolon, the form DevHooks::applyParams reads.
const char* const extremeSettings =
    "util.gain=12;util.width=200;util.bassMono=1;util.bassFreq=500;util.dcBlock=1;util.channel=5;"
    "sat.drive=1;sat.mode=3;sat.color=1;eq.band1.gain=18;eq.band2.gain=18;eq.band2.q=18;eq.band3.dynRange=24;"
    "eq.band3.dynThr=-60;eq.band6.gain=18;eq.band0.slope=5;eq.band0.freq=20000;eq.band7.freq=20;"
    "flt.mode=4;flt.knob=0.99;flt.reso=1;flt.drive=1;dyn.mode=3;dyn.depth=1;dyn.mbUpLow=200;dyn.mbUpMid=200;"
    "dyn.mbUpHigh=200;dyn.stageInput=24;dyn.makeup=24;dly.mix=1;dly.feedback=0.95;dly.time=1;dly.sync=0;"
    "dly.diffusion=1;dly.pingPong=1;dly.width=200;rev.mix=1;rev.decay=1;rev.size=1;rev.shimmer=1;rev.freeze=1;"
    "rev.mod=200;rev.density=200;rev.diffuse=2;main.inGain=12;main.outGain=12";

struct Setting
{
    juce::String name;
    const KelvoPresets::Entry* preset = nullptr;  // null: the extreme settings
};

// One entry per factory preset in their order, with the extreme setting appended last.
std::vector<Setting> settings()
{
    std::vector<Setting> out;
    for (const auto& e : KelvoPresets::all())
        out.push_back ({ e.name, &e });
    out.push_back ({ "extreme", nullptr });
    return out;
}

void applySetting (KelvoAudioProcessor& p, const Setting& s)
{
    if (s.preset != nullptr)
        KelvoPresets::apply (p, p.apvts, *s.preset);
    else
        DevHooks::applyParams (p.apvts, extremeSettings);
}

// Latency is expected only when dyn.on reads above 0.5 and dyn.stage truncates to 0; every other
// setting must report zero.
int expectedLatency (KelvoAudioProcessor& p, double rate)
{
    const bool dynOn = p.apvts.getRawParameterValue ("dyn.on")->load() > 0.5f;
    const bool limiter = (int) p.apvts.getRawParameterValue ("dyn.stage")->load() == 0;
    return dynOn && limiter ? DynamicsDsp::latencySamples (rate, 0) : 0;
}
} // namespace

// Every sample rate and block size a host may use, blocks longer than prepared (varying from
// block to block), mono and stereo, every factory preset and an everything-at-the-limit setting:
// the output is finite and bounded, nothing allocates, the latency matches the settings, and a
// 0 % mix is still the latency-aligned input bit for bit.
TEST (HostSweep, EveryRateBlockLayoutAndPreset)
{
    const double rates[] = { 22050, 32000, 44100, 48000, 88200, 96000, 192000 };
    const int blocks[] = { 1, 17, 64, 512, 4096, -1 };  // -1: longer than prepared, varying
    for (const auto& setting : settings())
        for (const double rate : rates)
            for (const int block : blocks)
                for (const int channels : { 1, 2 })
                {
                    SCOPED_TRACE (setting.name + " " + juce::String (rate) + " Hz, block " + juce::String (block)
                                  + ", " + juce::String (channels) + " ch");
                    // The -1 pattern prepares for 256 samples and then sends longer blocks.
                    const int prepared = block > 0 ? block : 256;
                    ProcessorHarness h (rate, prepared, channels);
                    applySetting (h.processor, setting);
                    h.setTempo (123.0);
                    h.prepare();
                    // Checked right after prepare, and again after audio has run, so the reported
                    // latency must not drift.
                    EXPECT_EQ (h.processor.getLatencySamples(), expectedLatency (h.processor, rate));

                    // 60 ms of audio, for example 2880 frames at 48 kHz or 11520 at 192 kHz;
                    // single-sample blocks stop at 2000 frames, and the 1 << 20 cap never binds at
                    // these rates.
                    const int frames = juce::jmin ((int) (rate * 0.06), block == 1 ? 2000 : 1 << 20);
                    juce::AudioBuffer<float> audio (channels, frames);
                    Signals::fillNoise (audio, 3, 0.5f);
                    juce::MidiBuffer midi;
                    int size = prepared;
                    // Only the processBlock calls are counted; the buffers are built before
                    // counting starts.
                    AllocationCounter::start();
                    for (int start = 0; start < frames; start += size)
                    {
                        if (block < 0)
                            size = 300 + (start / 7) % 700;  // always longer than the 256 prepared
                        // The last block is clipped to the frames that remain.
                        const int n = juce::jmin (size, frames - start);
                        // The view points into audio at the offset start, so processing in place
                        // fills audio itself.
                        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), channels, start, n);
                        h.processor.processBlock (view, midi);
                    }
                    EXPECT_EQ (AllocationCounter::stop(), 0u);
                    ASSERT_TRUE (Signals::allFinite (audio));
                    EXPECT_LT (audio.getMagnitude (0, frames), 1.0e4f);
                    EXPECT_EQ (h.processor.reportedLatency(), expectedLatency (h.processor, rate));

                    // Now fully dry: after the 12 ms glide the output is the delayed input exactly.
                    h.set ("main.mix", 0.0f);
                    const int latency = h.processor.reportedLatency();
                    // 30 ms plus the latency leaves room to compare after the glide.
                    const int dryFrames = (int) (rate * 0.03) + latency;
                    juce::AudioBuffer<float> in (channels, dryFrames);
                    Signals::fillNoise (in, 4, 0.5f);
                    auto out = in;
                    h.blockSize = block > 0 ? block : 256;
                    h.run (out);
                    // Skips the 12 ms glide, one more sample and the latency; at 48 kHz that is
                    // 576 + 1 + latency.
                    const int from = (int) (rate * 0.012) + 1 + latency;
                    for (int c = 0; c < channels; ++c)
                        for (int i = from; i < dryFrames; ++i)
                        {
                            const float want = in.getSample (c, i - latency), got = out.getSample (c, i);
                            // memcmp compares bit patterns, so even -0 against +0 fails.
                            ASSERT_EQ (std::memcmp (&want, &got, sizeof (float)), 0) << c << " " << i;
                        }
                }
}

// Ten minutes of the heaviest factory chain at 48 kHz: the dry path is still aligned to the
// sample at the end and the output stays finite; the cost per block is recorded (not asserted).
TEST (HostSweep, TenMinutesThroughTheHeaviestPreset)
{
    ProcessorHarness h (48000.0, 512);
    KelvoPresets::apply (h.processor, h.processor.apvts, *KelvoPresets::findByIndexOrName ("Space Bus"));
    h.setTempo (120.0);
    h.prepare();
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // 56250 blocks of 512 samples at 48 kHz; perMinute below is 5625.
    const long blocks = 10L * 60L * 48000L / 512L;
    double firstMinute = 0.0, lastMinute = 0.0;
    const long perMinute = 48000L * 60L / 512L;
    juce::Random rng (8);
    for (long b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                block.setSample (c, i, 0.3f * (rng.nextFloat() * 2.0f - 1.0f) * ((b / 200) % 2 == 0 ? 1.0f : 0.0f));
        const auto t0 = juce::Time::getHighResolutionTicks();
        h.processor.processBlock (block, midi);
        const auto dt = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);
        // Only the first and last minutes are timed, to compare cost at the start and the end.
        if (b < perMinute)
            firstMinute += dt;
        else if (b >= blocks - perMinute)
            lastMinute += dt;
        // Finiteness is checked on every 1000th block only, to keep the long loop fast.
        if (b % 1000 == 0)
        {
            ASSERT_TRUE (Signals::allFinite (block)) << b;
        }
    }
    ::testing::Test::RecordProperty ("first_minute_ms", juce::String (firstMinute * 1000.0, 1).toStdString());
    ::testing::Test::RecordProperty ("last_minute_ms", juce::String (lastMinute * 1000.0, 1).toStdString());
    std::printf ("cpu for the first minute of audio %.1f ms, for the last %.1f ms\n", firstMinute * 1000.0,
                 lastMinute * 1000.0);

    h.set ("main.mix", 0.0f);
    const int latency = h.processor.reportedLatency();
    juce::AudioBuffer<float> in (2, 48000);
    Signals::fillNoise (in, 12, 0.5f);
    auto out = in;
    h.run (out);
    for (int c = 0; c < 2; ++c)
        for (int i = 1000; i < 48000; ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i - latency)) << i;
}
