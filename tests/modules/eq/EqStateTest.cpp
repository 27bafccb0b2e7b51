#include "EqTestSupport.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// When a setting changes, the band keeps its running state (the change is heard as a move) except
// where the old state belongs to something else: a band coming back from neutral, a band moved to
// another lane, a cut whose number of sections changed. Three blocks run with settings s0, s1, s2;
// the third block's output is compared sample for sample with the two possible histories.
namespace
{
using EqTest::Bands;

constexpr double rate = 48000.0;
constexpr int block = 512;

struct StateCase
{
    std::string name;
    int band;
    EqDsp::BandParams s0, s1, s2;
    bool cleared;
};

EqDsp::BandParams setting (float freq, float gain, float q = 1.0f, int slope = 3, int chan = 0)
{
    EqDsp::BandParams p;
    p.freq = freq;
    p.gain = gain;
    p.q = q;
    p.slope = slope;
    p.chan = chan;
    return p;
}

std::vector<StateCase> stateCases()
{
    return {
        { "bell raised from 0 dB", 3, setting (1000, 6), setting (1000, 0), setting (1000, 6), true },
        { "bell raised from just under 0.05 dB", 3, setting (1000, 6), setting (1000, 0.04f), setting (1000, 6), true },
        { "active bell moved in frequency, gain and Q", 3, setting (1000, 6), setting (1200, 6), setting (1500, 8, 3), false },
        { "active bell cut deeper", 4, setting (3500, -3), setting (3500, -6), setting (3500, -12), false },
        { "bell moved from Stereo to Left", 3, setting (1000, 6, 1, 3, 0), setting (1000, 6, 1, 3, 0), setting (1000, 6, 1, 3, 3), true },
        { "bell moved from Left to Mid", 2, setting (250, -6, 1, 3, 3), setting (250, -6, 1, 3, 3), setting (250, -6, 1, 3, 1), true },
        { "low shelf raised from 0 dB", 1, setting (90, 4), setting (90, 0), setting (90, 4), true },
        { "high shelf turned down", 6, setting (12000, 4), setting (12000, 2), setting (9000, -3), false },
        { "low cut moved", 0, setting (200, 0), setting (300, 0), setting (250, 0), false },
        { "low cut back from the edge of the range", 0, setting (200, 0), setting (20, 0), setting (200, 0), true },
        { "low cut 24 to 48 dB/oct", 0, setting (200, 0, 1, 3), setting (200, 0, 1, 3), setting (200, 0, 1, 5), true },
        { "low cut 18 to 24 dB/oct (two sections each)", 0, setting (200, 0, 1, 2), setting (200, 0, 1, 2), setting (200, 0, 1, 3), false },
        { "high cut 6 to 12 dB/oct (one section each)", 7, setting (3000, 0, 1, 0), setting (3000, 0, 1, 0), setting (3000, 0, 1, 1), false },
        { "high cut 48 to 36 dB/oct", 7, setting (3000, 0, 1, 5), setting (3000, 0, 1, 5), setting (4000, 0, 1, 4), true },
        { "high cut back from the edge of the range", 7, setting (3000, 0), setting (19999.6f, 0), setting (3000, 0), true },
        { "high cut moved to Right", 7, setting (3000, 0, 1, 3, 0), setting (3000, 0, 1, 3, 0), setting (3000, 0, 1, 3, 4), true },
    };
}

juce::AudioBuffer<float> noiseBlock (unsigned seed)
{
    juce::AudioBuffer<float> b (2, block);
    Signals::fillNoise (b, seed, 0.5f);
    return b;
}

Bands with (int band, const EqDsp::BandParams& p)
{
    auto b = EqTest::defaultBands();
    b[(size_t) band] = p;
    return b;
}

double maxDiff (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    return std::max (Signals::maxAbsDiff (a.getReadPointer (0), b.getReadPointer (0), block),
                     Signals::maxAbsDiff (a.getReadPointer (1), b.getReadPointer (1), block));
}
} // namespace

TEST (EqState, CoefficientChangesKeepOrClearStateAsTheMoveDemands)
{
    for (const auto& c : stateCases())
    {
        SCOPED_TRACE (c.name);
        const EqDsp::BandParams settings[3] = { c.s0, c.s1, c.s2 };

        EqDsp eq;
        eq.prepare (rate);
        juce::AudioBuffer<float> out;
        for (int k = 0; k < 3; ++k)
        {
            out = noiseBlock (10u + (unsigned) k);
            eq.process (out, with (c.band, settings[k]));
        }

        // History 1: the band starts from silence in the third block.
        EqDsp fresh;
        fresh.prepare (rate);
        auto restarted = noiseBlock (12u);
        fresh.process (restarted, with (c.band, c.s2));

        // History 2: one filter runs through all three blocks, only its coefficients swapped.
        auto kept = noiseBlock (12u);
        {
            auto filter = EqDsp::makeBand (c.band, c.s0, rate);
            for (int k = 0; k < 3; ++k)
            {
                if (k > 0)
                    filter.copyCoefficientsFrom (EqDsp::makeBand (c.band, settings[k], rate));
                auto b = k < 2 ? noiseBlock (10u + (unsigned) k) : kept;
                if (! EqDsp::isNeutral (c.band, settings[k]))
                    EqDsp::processLaneChunk (b, filter, settings[k].chan, 0, block, 2);
                if (k == 2)
                    kept = b;
            }
        }

        ASSERT_GT (maxDiff (restarted, kept), 1.0e-5) << "the two histories must be told apart";
        if (c.cleared)
            EXPECT_EQ (maxDiff (out, restarted), 0.0);
        else
            EXPECT_EQ (maxDiff (out, kept), 0.0);
    }
}

TEST (EqState, UnchangedSettingsAreNotRedesigned)
{
    // Re-sending the same values (or values differing by float rounding only) must leave the band
    // exactly as it was: one long run equals the same run split into blocks with jittered values.
    auto bands = EqTest::defaultBands();
    bands[0].freq = 120.0f;
    bands[3].gain = 5.0f;
    bands[3].q = 2.5f;
    bands[7].freq = 8000.0f;
    auto jittered = bands;
    jittered[3].gain = std::nextafter (5.0f, 10.0f);
    jittered[7].freq = std::nextafter (8000.0f, 0.0f);

    juce::AudioBuffer<float> whole (2, 4 * block);
    Signals::fillNoise (whole, 21u, 0.5f);
    auto split = whole;

    EqDsp a;
    a.prepare (rate);
    a.process (whole, bands);

    EqDsp b;
    b.prepare (rate);
    for (int k = 0; k < 4; ++k)
    {
        juce::AudioBuffer<float> view (split.getArrayOfWritePointers(), 2, k * block, block);
        b.process (view, k % 2 == 0 ? bands : jittered);
    }
    EXPECT_TRUE (EqTest::sameSamples (whole, split, 0));
    EXPECT_TRUE (EqTest::sameSamples (whole, split, 1));
}

TEST (EqState, PrepareStartsEveryBandFromSilence)
{
    auto bands = EqTest::defaultBands();
    bands[0].freq = 300.0f;
    bands[2].gain = -8.0f;
    bands[5].dynRange = -10.0f;
    bands[6].gain = 6.0f;
    EqDsp eq;
    eq.prepare (rate);
    auto warm = noiseBlock (1u);
    eq.process (warm, bands);

    eq.prepare (rate);
    auto again = noiseBlock (2u);
    eq.process (again, bands);

    EqDsp fresh;
    fresh.prepare (rate);
    auto expected = noiseBlock (2u);
    fresh.process (expected, bands);
    EXPECT_EQ (maxDiff (again, expected), 0.0);
}
