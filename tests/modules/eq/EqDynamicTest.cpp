#include "EqTestSupport.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A dynamic bell follows the level of its own band: a 1 kHz tone at a known level drives a 1 kHz
// bell, so the band-pass detector reads exactly the tone's level. The bell's gain at its centre is
// its full gain, so the tone's measured level change is the bell's total gain.
namespace
{
using EqTest::Bands;

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int total = 94 * block;  // about one second
constexpr int measured = 9600;     // whole periods of 1 kHz
constexpr float threshold = -30.0f;

enum class Feed { both, rightOnly };

struct DynCase
{
    std::string name;
    int lane;
    Feed feed;
    float aboveThreshold;  // tone level relative to the threshold, dB
    float range;
    float staticGain;
    float hears;  // 1 when the lane's detector hears the tone, 0 when it does not
};

Bands dynamicBell (int lane, float range, float staticGain)
{
    auto b = EqTest::defaultBands();
    auto& bell = b[3];
    bell.freq = 1000.0f;
    bell.q = 1.0f;
    bell.gain = staticGain;
    bell.dynThr = threshold;
    bell.dynRange = range;
    bell.chan = lane;
    return b;
}

juce::AudioBuffer<float> tone (float levelDb, Feed feed, int samples = total)
{
    juce::AudioBuffer<float> b (2, samples);
    Signals::fillSine (b, 1000.0, rate, juce::Decibels::decibelsToGain (levelDb));
    if (feed == Feed::rightOnly)
        b.clear (0, 0, samples);
    return b;
}

void run (EqDsp& eq, juce::AudioBuffer<float>& buffer, const Bands& bands)
{
    for (int start = 0; start < buffer.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start,
                                       std::min (block, buffer.getNumSamples() - start));
        eq.process (view, bands);
    }
}

// What the detector should read for a steady 1 kHz tone of the given level: the band-pass passes it
// unchanged at its centre, and the envelope (5 ms attack, 150 ms release, updated per sample)
// settles a little under the tone's peak. Evaluated here on the ideal rectified sine, in double.
float expectedDynamicGain (float levelDb, float range)
{
    const double amp = juce::Decibels::decibelsToGain ((double) levelDb);
    const double attack = 1.0 - std::exp (-1.0 / (0.005 * rate));
    const double release = 1.0 - std::exp (-1.0 / (0.15 * rate));
    double env = 0.0;
    for (int i = 0; i < total; ++i)
    {
        const double y = std::abs (amp * std::sin (Signals::twoPi * 1000.0 * i / rate));
        env += (y - env) * (y > env ? attack : release);
    }
    const double detected = std::max (20.0 * std::log10 (env), -90.0);
    return (float) (std::clamp ((detected - threshold) / 12.0, 0.0, 1.0) * range);
}

double gainDbAt1k (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int channel)
{
    const int from = in.getNumSamples() - measured;
    const double a = std::abs (Signals::tone (in.getReadPointer (channel, from), measured, 1000.0, rate));
    const double b = std::abs (Signals::tone (out.getReadPointer (channel, from), measured, 1000.0, rate));
    return Signals::toDb (b / a);
}
} // namespace

TEST (EqDynamic, GainFollowsTheBandLevel)
{
    const std::vector<DynCase> cases = {
        { "12 dB below the threshold stays flat", 0, Feed::both, -12.0f, -6.0f, 0.0f, 1.0f },
        { "at the threshold stays flat", 0, Feed::both, 0.0f, -6.0f, 0.0f, 1.0f },
        { "6 dB above gives half the range", 0, Feed::both, 6.0f, -6.0f, 0.0f, 1.0f },
        { "12 dB above gives the full cut", 0, Feed::both, 12.0f, -6.0f, 0.0f, 1.0f },
        { "far above holds the full cut", 0, Feed::both, 24.0f, -6.0f, 0.0f, 1.0f },
        { "a positive range boosts", 0, Feed::both, 12.0f, 6.0f, 0.0f, 1.0f },
        { "the dynamic gain adds to the static gain", 0, Feed::both, 12.0f, -12.0f, 3.0f, 1.0f },
        { "the sum is held at 36 dB", 0, Feed::both, 12.0f, 24.0f, 18.0f, 1.0f },
        { "Mid lane hears the mid signal", 1, Feed::both, 12.0f, -6.0f, 0.0f, 1.0f },
        { "Side lane ignores a mid signal", 2, Feed::both, 12.0f, -6.0f, 0.0f, 0.0f },
        { "Right lane hears the right channel", 4, Feed::rightOnly, 12.0f, -6.0f, 0.0f, 1.0f },
        { "Left lane ignores the right channel", 3, Feed::rightOnly, 12.0f, -6.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = tone (threshold + c.aboveThreshold, c.feed);
        auto buffer = input;
        EqDsp eq;
        eq.prepare (rate);
        run (eq, buffer, dynamicBell (c.lane, c.range, c.staticGain));

        const float published = eq.published().dynamicGainDb (1);
        EXPECT_NEAR (published, expectedDynamicGain (threshold + c.aboveThreshold, c.range) * c.hears, 0.03);
        const int channel = c.feed == Feed::rightOnly ? 1 : 0;
        EXPECT_NEAR (gainDbAt1k (input, buffer, channel), std::clamp (c.staticGain + published, -36.0f, 36.0f), 0.02);
        for (int other : { 0, 2, 3 })
            EXPECT_EQ (eq.published().dynamicGainDb (other), 0.0f);
        if (c.aboveThreshold < 0.0f && c.staticGain == 0.0f)
        {
            EXPECT_TRUE (EqTest::sameSamples (buffer, input, 0));
            EXPECT_TRUE (EqTest::sameSamples (buffer, input, 1));
        }
    }
}

TEST (EqDynamic, GainMapsDetectedLevelOntoTheRange)
{
    struct Row { float level, thr, range, expected; };
    const Row rows[] = {
        { -40.0f, -30.0f, -6.0f, 0.0f },  { -30.0f, -30.0f, -6.0f, 0.0f }, { -27.0f, -30.0f, -6.0f, -1.5f },
        { -24.0f, -30.0f, -6.0f, -3.0f }, { -18.0f, -30.0f, -6.0f, -6.0f }, { -3.0f, -30.0f, -6.0f, -6.0f },
        { -18.0f, -30.0f, 6.0f, 6.0f },   { -42.0f, -60.0f, 24.0f, 24.0f }, { -90.0f, -60.0f, -24.0f, 0.0f },
        { 0.0f, 0.0f, 12.0f, 0.0f },      { 6.0f, 0.0f, 12.0f, 6.0f },
    };
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ (Sculpt::DynamicBell::gainFor (r.level, r.thr, r.range), r.expected)
            << r.level << " dB, threshold " << r.thr << ", range " << r.range;
}

TEST (EqDynamic, RangeBackToZeroRestoresTheStaticCurveInTheNextBlock)
{
    for (float staticGain : { 0.0f, 4.0f })
    {
        SCOPED_TRACE (staticGain);
        EqDsp eq;
        eq.prepare (rate);
        auto loud = tone (threshold + 24.0f, Feed::both);
        run (eq, loud, dynamicBell (0, -6.0f, staticGain));
        ASSERT_NEAR (eq.published().dynamicGainDb (1), -6.0f, 0.01);

        // Continue the same tone with the dynamics switched off.
        const auto input = [&]
        {
            juce::AudioBuffer<float> b (2, 20 * block);
            Signals::fillSine (b, 1000.0, rate, juce::Decibels::decibelsToGain (threshold + 24.0f), total);
            return b;
        }();
        auto buffer = input;
        juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, block);
        eq.process (first, dynamicBell (0, 0.0f, staticGain));
        EXPECT_EQ (eq.published().dynamicGainDb (1), 0.0f);
        if (staticGain == 0.0f)
        {
            // A 0 dB bell is skipped outright: the very next block is the input itself.
            juce::AudioBuffer<float> firstIn (const_cast<float* const*> (input.getArrayOfReadPointers()), 2, 0, block);
            EXPECT_TRUE (EqTest::sameSamples (first, firstIn, 0));
            EXPECT_TRUE (EqTest::sameSamples (first, firstIn, 1));
        }
        juce::AudioBuffer<float> rest (buffer.getArrayOfWritePointers(), 2, block, 19 * block);
        run (eq, rest, dynamicBell (0, 0.0f, staticGain));
        EXPECT_NEAR (gainDbAt1k (input, buffer, 0), staticGain, 0.01);
        EXPECT_EQ (eq.published().dynamicGainDb (1), 0.0f);
    }
}

TEST (EqDynamic, DetectorFollowsTheBellWhenItMoves)
{
    // A loud 1 kHz tone, bell moved away to 4 kHz with a narrow Q: the redesigned detector no
    // longer hears the tone, so the dynamic gain falls back (release) toward zero.
    EqDsp eq;
    eq.prepare (rate);
    auto loud = tone (threshold + 24.0f, Feed::both);
    run (eq, loud, dynamicBell (0, -6.0f, 0.0f));
    ASSERT_NEAR (eq.published().dynamicGainDb (1), -6.0f, 0.01);

    auto moved = dynamicBell (0, -6.0f, 0.0f);
    moved[3].freq = 4000.0f;
    moved[3].q = 8.0f;
    auto more = tone (threshold + 24.0f, Feed::both);
    run (eq, more, moved);
    EXPECT_GT (eq.published().dynamicGainDb (1), -0.5f);
}
