#include "EqTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

// On a stereo buffer the bells between the first dynamic bell and the last run side by side, each
// a chunk behind the one before it. That must be the same, sample for sample and bit for bit, as
// the plain rule: chunk after chunk, bell after bell, each dynamic bell hearing its chunk through
// its detector, then retuned, then filtering the chunk on its lane.
namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> noise (unsigned seed, int length, float amp)
{
    juce::AudioBuffer<float> b (2, length);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amp, amp);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, d (rng));
    return b;
}

// The plain rule, built from the EQ's public pieces, over bands 2..5 only (the cuts and shelves
// stay neutral in these cases).
struct Reference
{
    std::array<EqDsp::BandFilter, EqDsp::numBands> filters;
    std::array<Sculpt::DynamicBell, EqDsp::numBells> bells;
    float attack = 0.0f, release = 0.0f;

    explicit Reference (const EqTest::Bands& bands)
    {
        attack = (float) (1.0 - std::exp (-1.0 / (0.005 * rate)));
        release = (float) (1.0 - std::exp (-1.0 / (0.15 * rate)));
        for (int b = 0; b < EqDsp::numBands; ++b)
            filters[(size_t) b] = EqDsp::makeBand (b, bands[(size_t) b], rate);
        for (auto& d : bells)
            d.clear();
    }

    void process (juce::AudioBuffer<float>& buffer, const EqTest::Bands& bands)
    {
        const int n = buffer.getNumSamples();
        for (int start = 0; start < n; start += EqDsp::dynamicChunk)
        {
            const int count = std::min (EqDsp::dynamicChunk, n - start);
            for (int b = EqDsp::firstBell; b < EqDsp::firstBell + EqDsp::numBells; ++b)
            {
                const auto& p = bands[(size_t) b];
                if (EqDsp::isDynamic (b, p))
                {
                    auto& d = bells[(size_t) (b - EqDsp::firstBell)];
                    d.followBand (p.freq, p.q, rate);
                    d.detect (buffer.getReadPointer (0, start), buffer.getReadPointer (1, start), p.chan, count,
                              attack, release);
                    d.gainDb = Sculpt::DynamicBell::gainFor (d.levelDb(), p.dynThr, p.dynRange);
                    auto moved = p;
                    moved.gain = std::clamp (p.gain + d.gainDb, -36.0f, 36.0f);
                    filters[(size_t) b].copyCoefficientsFrom (EqDsp::makeBand (b, moved, rate));
                }
                else if (EqDsp::isNeutral (b, p))
                    continue;
                EqDsp::processLaneChunk (buffer, filters[(size_t) b], p.chan, start, count, 2);
            }
        }
    }
};

struct Case
{
    const char* name;
    int lanes[4];
    float ranges[4];  // 0 leaves the bell static
    float gains[4];
};

const Case cases[] = {
    { "four dynamic bells, mixed lanes", { 0, 1, 0, 2 }, { -6.0f, 4.0f, -6.0f, 4.0f }, { -4.0f, 2.5f, -3.0f, 4.0f } },
    { "three dynamic bells (odd count), left and right", { 3, 4, 1, 0 }, { 5.0f, -8.0f, 3.0f, 0.0f }, { 0.0f, 1.0f, 0.0f, 0.0f } },
    { "static bell between dynamic ones", { 2, 0, 4, 3 }, { -6.0f, 0.0f, 0.0f, 6.0f }, { 2.0f, -3.0f, 4.0f, 0.0f } },
    { "neutral bell between, one dynamic alone", { 0, 0, 1, 0 }, { 0.0f, 6.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f } },
};
} // namespace

TEST (EqBellPipeline, MatchesChunkAfterChunkBellAfterBell)
{
    // Block lengths that are and are not whole chunks, shorter than one chunk, and shorter than
    // the pipeline is deep.
    const int blockLengths[] = { 512, 100, 31, 1, 33, 64, 257, 5 };
    const float freqs[4] = { 300.0f, 1200.0f, 3500.0f, 9000.0f };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bands = EqTest::defaultBands();
        for (int k = 0; k < 4; ++k)
        {
            auto& p = bands[(size_t) (EqDsp::firstBell + k)];
            p.freq = freqs[k];
            p.q = 0.8f + 0.5f * (float) k;
            p.chan = c.lanes[k];
            p.gain = c.gains[k];
            p.dynThr = -30.0f;
            p.dynRange = c.ranges[k];
        }
        EqDsp eq;
        eq.prepare (rate);
        Reference reference (bands);

        unsigned seed = 3;
        for (int round = 0; round < 3; ++round)
            for (int length : blockLengths)
            {
                // Loud and quiet blocks, so the gains sweep through their range.
                auto fast = noise (seed++, length, (seed % 3 == 0) ? 0.02f : 0.6f);
                auto slow = fast;
                eq.process (fast, bands);
                reference.process (slow, bands);
                ASSERT_TRUE (EqTest::sameSamples (fast, slow, 0)) << "left, block of " << length;
                ASSERT_TRUE (EqTest::sameSamples (fast, slow, 1)) << "right, block of " << length;
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ (eq.published().dynamicGainDb (k),
                               EqDsp::isDynamic (EqDsp::firstBell + k, bands[(size_t) (EqDsp::firstBell + k)])
                                   ? reference.bells[(size_t) k].gainDb
                                   : 0.0f);
            }
    }
}

TEST (EqBellPipeline, NonFiniteInputRestartsOnlyThatDetector)
{
    // An infinite sample on the right: a left-lane dynamic bell never hears it and must follow its
    // band exactly as if it were not there; the right-lane bell's detector restarts from silence.
    auto bands = EqTest::defaultBands();
    bands[2].freq = 500.0f;
    bands[2].chan = 3;
    bands[2].dynRange = -6.0f;
    bands[3].freq = 2000.0f;
    bands[3].chan = 4;
    bands[3].dynRange = 6.0f;
    EqDsp eq;
    eq.prepare (rate);
    EqDsp leftOnly;
    leftOnly.prepare (rate);
    auto leftBands = bands;
    leftBands[3].dynRange = 0.0f;

    auto buffer = noise (11u, 512, 0.5f);
    auto clean = buffer;
    buffer.setSample (1, 200, std::numeric_limits<float>::infinity());
    eq.process (buffer, bands);
    leftOnly.process (clean, leftBands);
    EXPECT_TRUE (EqTest::sameSamples (buffer, clean, 0));
    EXPECT_EQ (eq.published().dynamicGainDb (0), leftOnly.published().dynamicGainDb (0));
    EXPECT_TRUE (std::isfinite (eq.published().dynamicGainDb (1)));
}
