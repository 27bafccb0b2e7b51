#include "EqTestSupport.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using EqTest::Bands;
using EqTest::Complex;

constexpr double rate = 48000.0;
constexpr int block = 480;

juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    Signals::fillNoise (b, seed, 0.5f);
    return b;
}

void runBlocks (EqDsp& eq, juce::AudioBuffer<float>& buffer, const Bands& bands, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        eq.process (view, bands);
    }
}

const char* laneName (int lane)
{
    static const char* names[] = { "Stereo", "Mid", "Side", "Left", "Right" };
    return names[lane];
}
} // namespace

TEST (EqModule, DefaultsPassAudioBitExact)
{
    for (int channels : { 1, 2, 3 })
        for (int blockSize : { 1, 17, 512 })
        {
            EqDsp eq;
            eq.prepare (rate);
            const auto input = noise (channels, 4096, 7u);
            auto buffer = input;
            runBlocks (eq, buffer, EqTest::defaultBands(), blockSize);
            for (int c = 0; c < channels; ++c)
                EXPECT_TRUE (EqTest::sameSamples (buffer, input, c)) << channels << " channels, block " << blockSize;
        }
}

// Three tones with different left/right amplitudes and phases, so mid and side are both present.
// After the filter has settled, each tone's complex amplitude on each channel must be what the
// designed response predicts for the lane.
TEST (EqModule, MeasuredTonesFollowTheDesignInEveryLane)
{
    const double tones[] = { 400.0, 1000.0, 2500.0 };
    struct BandCase { const char* name; int band; EqDsp::BandParams p; };
    std::vector<BandCase> bandCases;
    {
        EqDsp::BandParams bell;
        bell.freq = 1000.0f; bell.gain = 9.0f; bell.q = 2.0f;
        bandCases.push_back ({ "bell", 3, bell });
        EqDsp::BandParams cut;
        cut.freq = 1200.0f; cut.slope = 5;
        bandCases.push_back ({ "48 dB high cut", 7, cut });
        EqDsp::BandParams lowCut;
        lowCut.freq = 900.0f; lowCut.slope = 2;
        bandCases.push_back ({ "18 dB low cut", 0, lowCut });
    }

    const int total = 48000, measured = 9600;  // whole periods of every tone
    juce::AudioBuffer<float> input (2, total);
    for (int i = 0; i < total; ++i)
    {
        double l = 0.0, r = 0.0;
        for (int t = 0; t < 3; ++t)
        {
            const double ph = Signals::twoPi * tones[t] * i / rate;
            l += 0.2 * std::sin (ph + t);
            r += (0.05 + 0.1 * t) * std::sin (ph + 1.0 + 2.0 * t);
        }
        input.setSample (0, i, (float) l);
        input.setSample (1, i, (float) r);
    }

    for (const auto& bc : bandCases)
        for (int lane = 0; lane < 5; ++lane)
        {
            SCOPED_TRACE (std::string (bc.name) + " on " + laneName (lane));
            auto bands = EqTest::defaultBands();
            bands[(size_t) bc.band] = bc.p;
            bands[(size_t) bc.band].chan = lane;
            EqDsp eq;
            eq.prepare (rate);
            auto buffer = input;
            runBlocks (eq, buffer, bands, block);

            const auto design = EqDsp::makeBand (bc.band, bands[(size_t) bc.band], rate);
            const int from = total - measured;
            for (double f : tones)
            {
                const Complex l = Signals::tone (input.getReadPointer (0, from), measured, f, rate);
                const Complex r = Signals::tone (input.getReadPointer (1, from), measured, f, rate);
                const Complex h = EqTest::response (design, f, rate);
                const Complex m = (l + r) * 0.5, s = (l - r) * 0.5;
                Complex el, er;
                switch (lane)
                {
                    case 1: el = h * m + s; er = h * m - s; break;
                    case 2: el = m + h * s; er = m - h * s; break;
                    case 3: el = h * l; er = r; break;
                    case 4: el = l; er = h * r; break;
                    default: el = h * l; er = h * r; break;
                }
                const Complex ol = Signals::tone (buffer.getReadPointer (0, from), measured, f, rate);
                const Complex orr = Signals::tone (buffer.getReadPointer (1, from), measured, f, rate);
                EXPECT_LT (std::abs (ol - el), 2.0e-4) << f << " Hz left";
                EXPECT_LT (std::abs (orr - er), 2.0e-4) << f << " Hz right";
            }
        }
}

// A mono buffer has no right channel and no side signal: Side and Right bands leave it alone,
// Stereo, Mid and Left bands filter the one channel exactly as the left channel of a stereo
// Left-lane band would be filtered (detector included for a dynamic bell).
TEST (EqModule, MonoBufferWorksWithEveryLane)
{
    const auto input = noise (1, 4800, 3u);
    juce::AudioBuffer<float> loud (1, 4800);
    Signals::fillSine (loud, 3500.0, rate, 0.5f);

    auto activeBands = [] (int lane)
    {
        auto b = EqTest::defaultBands();
        b[0].freq = 150.0f; b[0].slope = 4;
        b[1].gain = 4.0f;
        b[3].gain = -6.0f; b[3].q = 3.0f;
        b[4].dynRange = -8.0f; b[4].dynThr = -30.0f;  // dynamic bell driven by the 3.5 kHz tone
        b[6].gain = 3.0f;
        b[7].freq = 9000.0f; b[7].slope = 1;
        for (auto& band : b)
            band.chan = lane;
        return b;
    };

    const juce::AudioBuffer<float>* sources[] = { &input, &loud };
    for (const auto* source : sources)
        for (int lane = 0; lane < 5; ++lane)
        {
            SCOPED_TRACE (laneName (lane));
            EqDsp mono;
            mono.prepare (rate);
            auto buffer = *source;
            runBlocks (mono, buffer, activeBands (lane), block);

            if (lane == 2 || lane == 4)
            {
                EXPECT_TRUE (EqTest::sameSamples (buffer, *source, 0));
                continue;
            }
            EqDsp stereo;
            stereo.prepare (rate);
            juce::AudioBuffer<float> reference (2, source->getNumSamples());
            Signals::fillNoise (reference, 99u);  // the right channel must not matter
            reference.copyFrom (0, 0, *source, 0, 0, source->getNumSamples());
            runBlocks (stereo, reference, activeBands (3), block);
            EXPECT_TRUE (EqTest::sameSamples (buffer, reference, 0));
            EXPECT_FALSE (EqTest::sameSamples (buffer, *source, 0));
            if (source == &loud)
            {
                EXPECT_LT (mono.published().dynamicGainDb (2), -1.0f);
            }
        }
}

TEST (EqModule, ChannelsBeyondTheSecondAreNeverTouched)
{
    auto bands = EqTest::defaultBands();
    bands[0].freq = 200.0f;
    bands[3].gain = 8.0f;
    bands[4].dynRange = 6.0f;
    bands[7].freq = 5000.0f;
    const auto input = noise (4, 2048, 11u);
    auto buffer = input;
    EqDsp eq;
    eq.prepare (rate);
    runBlocks (eq, buffer, bands, 256);
    EXPECT_FALSE (EqTest::sameSamples (buffer, input, 0));
    EXPECT_TRUE (EqTest::sameSamples (buffer, input, 2));
    EXPECT_TRUE (EqTest::sameSamples (buffer, input, 3));
}

TEST (EqModule, NonPositiveRateRunsAt48k)
{
    auto bands = EqTest::defaultBands();
    bands[2].gain = 6.0f;
    bands[5].dynRange = -6.0f;
    bands[7].freq = 7000.0f;
    const auto input = noise (2, 4096, 5u);
    EqDsp reference;
    reference.prepare (48000.0);
    auto expected = input;
    runBlocks (reference, expected, bands, 512);
    for (double bad : { 0.0, -44100.0 })
    {
        EqDsp eq;
        eq.prepare (bad);
        EXPECT_EQ (eq.getSampleRate(), 48000.0);
        auto buffer = input;
        runBlocks (eq, buffer, bands, 512);
        EXPECT_TRUE (EqTest::sameSamples (buffer, expected, 0));
        EXPECT_TRUE (EqTest::sameSamples (buffer, expected, 1));
    }
}

TEST (EqModule, NonFiniteInputDoesNotStayInTheFilters)
{
    auto bands = EqTest::defaultBands();
    bands[0].freq = 80.0f;
    bands[1].gain = 5.0f;
    bands[3].gain = -4.0f;
    bands[3].chan = 1;
    bands[4].dynRange = -6.0f;
    bands[4].chan = 2;
    bands[7].freq = 9000.0f;
    EqDsp eq;
    eq.prepare (rate);
    auto poisoned = noise (2, 512, 1u);
    poisoned.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 300, std::numeric_limits<float>::infinity());
    eq.process (poisoned, bands);
    for (int i = 0; i < 4; ++i)
    {
        auto clean = noise (2, 512, 2u + (unsigned) i);
        eq.process (clean, bands);
        EXPECT_TRUE (Signals::allFinite (clean)) << "block " << i;
    }
    for (int bell = 0; bell < EqDsp::numBells; ++bell)
        EXPECT_TRUE (std::isfinite (eq.published().dynamicGainDb (bell)));
}

TEST (EqModule, ProcessLaneChunkTouchesOnlyItsStretch)
{
    EqDsp::BandParams p;
    p.gain = 12.0f;
    auto filter = EqDsp::makeBand (3, p, rate);
    const auto input = noise (2, 256, 9u);
    auto buffer = input;
    EqDsp::processLaneChunk (buffer, filter, 0, 64, 32, 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
        {
            const bool inside = i >= 64 && i < 96;
            EXPECT_EQ (buffer.getSample (c, i) != input.getSample (c, i), inside) << c << ", " << i;
        }
    EXPECT_FALSE (buffer.hasBeenCleared());
}
