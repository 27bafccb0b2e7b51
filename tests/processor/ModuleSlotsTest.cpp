/*
 * Tests the slots that hold the six modules: the route word that orders them, restoring it from
 * saved text, solo selection and its 12 ms fades, switching modules off, per-module trim, the
 * scope rings and StereoRingBuffer indexing, and the reset of a delay that was passed over.
 * observedOrder gives each module a distinct positive trim and sorts the modules by the level
 * their scope ring saw to recover the order they ran in. neutralChain switches off the utility,
 * saturation and output stages so the slot machinery alone shapes the sound.
 */
#include "processor/ModuleRack.h"
#include "processor/params/ParameterLayout.h"
#include "processor/stages/StereoRingBuffer.h"
#include "support/ProcessorHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace
{
// Indexed in the same order as ParameterLayout::modulePrefixes, which observedOrder pairs them
// with.
const char* const trims[6] = { "sat.trim", "eq.trim", "flt.trim", "dyn.trim", "dly.trim", "rev.trim" };

// Modules whose own processing is transparent, so the slot machinery alone shapes the sound.
void neutralChain (ProcessorHarness& h)
{
    h.set ("util.on", 0.0f);
    h.set ("sat.on", 0.0f);  // a resting saturator is only nearly linear
    h.set ("dyn.on", 0.0f);  // the output stage is never transparent
}

// A buffer holding one value on every channel, so any gain shows directly in each sample.
juce::AudioBuffer<float> constant (int frames, float value = 0.5f, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, frames);
    return b;
}

// Reads back the order the modules ran in from their scope rings: with a distinct trim per
// module, the level a ring sees is the product of the trims of every module up to its own.
std::vector<int> observedOrder (ProcessorHarness& h)
{
    // All trims raise the level, so each module later in the chain sees a larger product, and
    // sorting levels ascending gives the run order.
    const float dB[6] = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f };
    for (int m = 0; m < 6; ++m)
        h.set (trims[m], dB[m]);
    auto b = constant (512, 0.01f);
    h.run (b);
    std::vector<std::pair<float, int>> levels;
    float l[KelvoAudioProcessor::scopeFrames], r[KelvoAudioProcessor::scopeFrames];
    for (int m = 0; m < 6; ++m)
    {
        // Modules switched off are skipped rather than placed in the order.
        if (! h.processor.apvts.getRawParameterValue (juce::String (ParameterLayout::modulePrefixes[m]) + ".on")->load())
            continue;
        h.processor.readScope (m, l, r, KelvoAudioProcessor::scopeFrames);
        // The last scope frame is the newest, by then a settled constant.
        levels.push_back ({ l[KelvoAudioProcessor::scopeFrames - 1], m });
    }
    std::sort (levels.begin(), levels.end());
    std::vector<int> order;
    for (auto& p : levels)
        order.push_back (p.second);
    return order;
}
} // namespace

TEST (ModuleSlots, RouteWordRunsItsFieldsInOrder)
{
    ProcessorHarness h;
    h.set ("util.on", 0.0f);
    h.set ("dyn.stage", 1.0f);
    h.set ("dyn.ceiling", 0.0f);
    // The default order runs module 5 first and module 3 last.
    EXPECT_EQ (observedOrder (h), (std::vector<int> { 5, 4, 1, 2, 0, 3 }));

    const int custom[6] = { 0, 1, 2, 3, 4, 5 };
    h.processor.setRoute (custom);
    // Three bits per slot, slot k at bit 3k.
    EXPECT_EQ (h.processor.routeWord(), 0 | 1 << 3 | 2 << 6 | 3 << 9 | 4 << 12 | 5 << 15);
    EXPECT_EQ (observedOrder (h), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));

    // Fields holding 6 or 7 run module 0 or 1.
    EXPECT_EQ (KelvoAudioProcessor::moduleAt (6 | 7 << 3, 0), 0);
    EXPECT_EQ (KelvoAudioProcessor::moduleAt (6 | 7 << 3, 1), 1);
}

TEST (ModuleSlots, RouteTextRestoresOnlyPermutationsOfSixDigits)
{
    KelvoAudioProcessor p;
    // 0x18465 is the word for "541203": 5 | 4 << 3 | 1 << 6 | 2 << 9 | 0 << 12 | 3 << 15 = 99429;
    // every text that is not a permutation of the six digits, including an empty one, restores it.
    const struct { const char* text; int word; } cases[] = {
        { "012345", 0 | 1 << 3 | 2 << 6 | 3 << 9 | 4 << 12 | 5 << 15 },
        { "541203", 0x18465 },
        { "01234", 0x18465 },  { "0123455", 0x18465 }, { "011234", 0x18465 },
        { "01234a", 0x18465 }, { "012346", 0x18465 },  { "", 0x18465 },
    };
    for (const auto& c : cases)
    {
        // A different word is set first so the check shows restore writes the default instead of
        // keeping the prior word.
        p.setRouteWord (12345);
        p.apvts.state.setProperty ("moduleRoute", c.text, nullptr);
        p.restoreRouteFromState();
        EXPECT_EQ (p.routeWord(), c.word) << c.text;
    }
    // A missing property also restores the default order.
    p.apvts.state.removeProperty ("moduleRoute", nullptr);
    p.restoreRouteFromState();
    EXPECT_EQ (p.routeWord(), 0x18465);
    EXPECT_EQ (p.routeText(), "541203");
}

TEST (ModuleSlots, SoloClickRuleAndPeakQuery)
{
    KelvoAudioProcessor p;
    // Clicking the soloed index again clears the solo; an index above 5 solos module 5, a negative
    // one clears it.
    p.clickSolo (2);
    EXPECT_EQ (p.soloIndex(), 2);
    p.clickSolo (2);
    EXPECT_EQ (p.soloIndex(), -1);
    p.clickSolo (9);
    EXPECT_EQ (p.soloIndex(), 5);
    p.clickSolo (-4);
    EXPECT_EQ (p.soloIndex(), -1);
    // Peak queries clamp their index to 0 to 5.
    EXPECT_EQ (p.modulePeak (-3), p.modulePeak (0));
    EXPECT_EQ (p.modulePeak (42), p.modulePeak (5));
}

TEST (ModuleSlots, SoloFadesAreExactly12msAndSoloedOutModulesPassAudio)
{
    ProcessorHarness h;
    neutralChain (h);
    h.set ("flt.trim", -6.0f);  // the module that will be soloed out
    h.prepare();
    auto warm = constant (1024);
    h.run (warm);
    const float g = juce::Decibels::decibelsToGain (-6.0f);
    // After warm-up the filter's -6 dB trim gives 0.5 g.
    EXPECT_FLOAT_EQ (warm.getSample (0, 1000), 0.5f * g);

    // Soloing module 1 fades the filter module out of the signal.
    h.processor.setSoloIndex (1);
    auto b = constant (1024);
    h.run (b);
    // The fade level drops by 1/576 per sample, 12 ms at 48 kHz; the expected sample blends the
    // trimmed and untrimmed outputs, 0.5 g at level 1 and 0.5 at level 0.
    const float step = 1.0f / 576.0f;
    float level = 1.0f;
    for (int i = 0; i < 1024; ++i)
    {
        const float expected = 0.5f + level * (0.5f * g - 0.5f);
        ASSERT_NEAR (b.getSample (1, i), expected, 2e-6f) << i;
        level = juce::jlimit (0.0f, 1.0f, level - step);
    }
    auto after = constant (512);
    h.run (after);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (after.getSample (0, i), 0.5f);  // passed over: untouched

    h.processor.clickSolo (1);  // second click clears the solo: fades back in over 12 ms
    auto back = constant (1024);
    h.run (back);
    // Sample 288 is halfway through the fade back in.
    EXPECT_NEAR (back.getSample (0, 288), 0.5f + 0.5f * (0.5f * g - 0.5f), 1e-3f);
    EXPECT_FLOAT_EQ (back.getSample (0, 1000), 0.5f * g);
}

TEST (ModuleSlots, SwitchingOffCutsAtTheBlockAndThePeakDecaysWithPointEightSeconds)
{
    ProcessorHarness h;
    neutralChain (h);
    h.set ("eq.trim", 6.0f);
    auto b = constant (512);
    h.run (b);
    // Module 1's peak is the 0.5 input raised by its 6 dB trim.
    const float peak = h.processor.modulePeak (1);
    EXPECT_FLOAT_EQ (peak, 0.5f * juce::Decibels::decibelsToGain (6.0f));

    h.set ("eq.on", 0.0f);
    auto off = constant (512);
    h.run (off);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (off.getSample (0, i), 0.5f);
    // Over one 512-sample block the peak decays by exp(-512 / (0.8 × 48000)), a 0.8 s time
    // constant.
    EXPECT_NEAR (h.processor.modulePeak (1), peak * std::exp (512.0 / (-0.8 * 48000.0)), 1e-6);
}

TEST (ModuleSlots, TrimZeroIsBitIdenticalAndOtherTrimsAreABlockConstantGain)
{
    ProcessorHarness h;
    neutralChain (h);
    juce::AudioBuffer<float> in (2, 2048);
    Signals::fillNoise (in, 4);
    auto out = in;
    h.run (out);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i));

    h.set ("rev.trim", -3.7f);
    out = in;
    h.run (out);
    // The -3.7 dB gain is computed independently with pow; ASSERT_FLOAT_EQ allows a few units of
    // float rounding.
    const float g = std::pow (10.0f, -3.7f / 20.0f);
    for (int i = 0; i < 2048; ++i)
        ASSERT_FLOAT_EQ (out.getSample (1, i), in.getSample (1, i) * g);
}

TEST (ModuleSlots, ScopeReadsTheNewest2048FramesAndSilenceWhenUnprepared)
{
    KelvoAudioProcessor unprepared;
    std::vector<float> l (2048, 1.0f), r (2048, 1.0f);
    // The buffers start at 1.0, so all zeros shows an unprepared processor writes silence.
    unprepared.readScope (0, l.data(), r.data(), 2048);
    EXPECT_EQ (*std::max_element (l.begin(), l.end()), 0.0f);

    ProcessorHarness h;
    neutralChain (h);
    juce::AudioBuffer<float> ramp (2, 3000);
    for (int i = 0; i < 3000; ++i)
    {
        ramp.setSample (0, i, (float) i);
        ramp.setSample (1, i, (float) -i);
    }
    h.run (ramp);
    // With the chain neutral the ring holds the input ramp, and the newest 2048 of 3000 frames are
    // values 952 to 2999.
    h.processor.readScope (2, l.data(), r.data(), 2048);
    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_EQ (l[(size_t) i], (float) (3000 - 2048 + i));
        ASSERT_EQ (r[(size_t) i], (float) -(3000 - 2048 + i));
    }
}

TEST (ModuleSlots, RingPositionsStayContinuousWhenTheFrameCountWraps)
{
    // After about 25 hours at 48 kHz the running frame count passes 2^32.
    StereoRingBuffer ring;
    // prepare is given a position 40 short of the largest 32-bit value, so the 100 frames written
    // cross the wrap.
    ring.prepare (0xFFFFFFFFu - 40u);
    std::vector<float> x (100);
    for (int i = 0; i < 100; ++i)
        x[(size_t) i] = (float) i;
    ring.write (x.data(), nullptr, 100);
    float l[100], r[100];
    ring.readLatest (l, r, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (l[i], (float) i);
}

TEST (ModuleSlots, RingReadsFramesEndingAtAnIndexReadEarlier)
{
    // A reader that took the write index before a block arrived still gets the frames up to it,
    // across the end of the storage; frames older than the ring keeps read as silence.
    StereoRingBuffer ring;
    ring.prepare (0xFFFFFFFFu - 40u);
    const int capacity = StereoRingBuffer::capacityFrames;
    std::vector<float> x ((size_t) capacity);
    for (int i = 0; i < capacity; ++i)
        x[(size_t) i] = (float) (i + 1);
    // The first write stops 100 frames short of the end of storage, and its index is kept as the
    // later read end.
    ring.write (x.data(), nullptr, capacity - 100);
    const std::uint32_t end = ring.getWriteIndex();
    ring.write (x.data() + capacity - 100, nullptr, 100);  // wraps the storage and the index
    std::vector<float> l ((size_t) capacity + 5), r ((size_t) capacity + 5);
    // 300 frames ending at that index: frame i holds capacity - 399 + i.
    ring.readEndingAt (end, l.data(), r.data(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (l[(size_t) i], (float) (capacity - 100 - 300 + i + 1)) << i;
    // Asking for 5 frames more than the ring holds gives 5 leading zeros, then the whole storage.
    ring.readEndingAt (ring.getWriteIndex(), l.data(), r.data(), capacity + 5);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ (l[(size_t) i], 0.0f);
    // The write passed no right channel, yet the right output holds the left data.
    for (int i = 0; i < capacity; ++i)
        ASSERT_EQ (r[(size_t) i + 5], (float) (i + 1)) << i;
}

TEST (ModuleSlots, PassedOverDelayIsClearedOnceAndComesBackSilent)
{
    ProcessorHarness h;
    neutralChain (h);
    h.set ("dly.mix", 1.0f);
    h.set ("dly.sync", 0.0f);
    h.set ("dly.time", 100.0f);
    // A 100 ms delay with 0.9 feedback keeps echoes going long after the burst.
    h.set ("dly.feedback", 0.9f);
    auto burst = constant (4800, 0.5f);
    h.run (burst);
    auto ringing = constant (9600, 0.0f);
    h.run (ringing);
    EXPECT_GT (ringing.getMagnitude (0, 4800, 4800), 0.05f);  // echoes still sounding

    // Soloing module 1 passes the delay over, which should clear it.
    h.processor.setSoloIndex (1);  // pass the delay over
    auto passed = constant (2048, 0.0f);
    h.run (passed);
    EXPECT_TRUE (h.processor.modules().delay.resetDone);

    h.processor.setSoloIndex (-1);
    auto back = constant (9600, 0.0f);
    h.run (back);
    // Nothing of the old echoes survives after the delay comes back, and its reset flag is cleared
    // once it runs again.
    EXPECT_EQ (back.getMagnitude (0, 0, 9600), 0.0f);  // nothing of the old echoes survives
    EXPECT_FALSE (h.processor.modules().delay.resetDone);
}
