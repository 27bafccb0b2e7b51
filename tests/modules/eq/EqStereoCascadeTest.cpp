#include "EqTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

// The stereo EQ runs every static band in one wavefront with both channels side by side. That
// must be the same filtering, sample for sample and bit for bit, as running the designed bands one
// after the other on their lanes, across block boundaries and for every lane and section count.
namespace
{
juce::AudioBuffer<float> noise (unsigned seed, int length)
{
    juce::AudioBuffer<float> b (2, length);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, d (rng));
    return b;
}

struct Case
{
    const char* name;
    int lanes[EqDsp::numBands];  // lane of each band
    int lowSlope, highSlope;     // cut slopes: 0 (one section) .. 5 (four sections)
    bool allActive;              // false leaves some bands neutral
};

const Case cases[] = {
    { "all stereo, 24 dB cuts", { 0, 0, 0, 0, 0, 0, 0, 0 }, 3, 3, true },
    { "every lane, odd section count", { 1, 2, 3, 4, 0, 1, 2, 3 }, 2, 0, true },
    { "mid and side runs, 48 dB cuts", { 1, 1, 2, 2, 1, 2, 4, 3 }, 5, 5, true },
    { "a few bands on single lanes", { 3, 0, 4, 0, 2, 0, 1, 4 }, 1, 4, false },
};

EqTest::Bands bandsFor (const Case& c)
{
    auto b = EqTest::defaultBands();
    const float gains[EqDsp::numBands] = { 0.0f, 4.0f, -6.0f, 3.0f, -2.5f, 5.0f, -4.0f, 0.0f };
    for (int k = 0; k < EqDsp::numBands; ++k)
    {
        auto& p = b[(size_t) k];
        p.chan = c.lanes[k];
        p.gain = (c.allActive || k % 2 == 0) ? gains[k] : 0.0f;
        p.q = 0.7f + 0.4f * (float) k;
    }
    b[0].freq = 60.0f;
    b[0].slope = c.lowSlope;
    b[7].freq = c.allActive ? 9000.0f : 20000.0f;
    b[7].slope = c.highSlope;
    return b;
}
} // namespace

TEST (EqStereoCascade, MatchesTheBandsRunOneAfterAnother)
{
    // Both vector forms (SSE2 pairs and AVX quads) to the bit.
    constexpr double rate = 48000.0;
    const int blockLengths[] = { 512, 1, 3, 37, 2, 4096 };
    for (const bool wide : { false, true })
    {
        if (wide && ! SimdDispatch::wideAvailable())
            continue;
        const EqTest::PinnedPath path (wide);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (wide ? ", wide" : ", baseline"));
            const auto bands = bandsFor (c);
            EqDsp eq;
            eq.prepare (rate);
            std::array<EqDsp::BandFilter, EqDsp::numBands> reference;
            for (int k = 0; k < EqDsp::numBands; ++k)
                reference[(size_t) k] = EqDsp::makeBand (k, bands[(size_t) k], rate);

            unsigned seed = 1;
            for (int length : blockLengths)
            {
                auto fast = noise (seed++, length);
                auto slow = fast;
                eq.process (fast, bands);
                for (int k = 0; k < EqDsp::numBands; ++k)
                    if (! EqDsp::isNeutral (k, bands[(size_t) k]))
                        EqDsp::processLaneChunk (slow, reference[(size_t) k], bands[(size_t) k].chan, 0, length, 2);
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_TRUE (EqTest::sameSamples (fast, slow, ch)) << "channel " << ch << ", block of " << length;
            }
        }
    }
}

TEST (EqStereoCascade, SingleLaneBandsLeaveTheOtherChannelAlone)
{
    // A left-lane band with a non-finite sample on the right: the right channel passes through as
    // it came, and the left is filtered as if the right did not exist (both vector forms).
    for (const bool wide : { false, true })
    {
        const EqTest::PinnedPath path (wide);
        auto bands = EqTest::defaultBands();
        bands[3].gain = 6.0f;
        bands[3].chan = 3;
        bands[0].freq = 80.0f;
        bands[0].chan = 3;
        EqDsp eq;
        eq.prepare (48000.0);
        auto buffer = noise (7u, 64);
        buffer.setSample (1, 10, std::numeric_limits<float>::infinity());
        const auto input = buffer;
        eq.process (buffer, bands);
        EXPECT_TRUE (EqTest::sameSamples (buffer, input, 1));
        EXPECT_FALSE (EqTest::sameSamples (buffer, input, 0));
        for (int i = 0; i < 64; ++i)
            EXPECT_TRUE (std::isfinite (buffer.getSample (0, i))) << i;
    }
}
