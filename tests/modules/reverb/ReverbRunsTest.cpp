#include "ReverbTestSupport.h"
#include "modules/common/SimdDispatch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace ReverbTest;

namespace
{
// Restores the instruction-set choice when a test that pins it ends.
struct PinnedPath
{
    explicit PinnedPath (bool wide) { SimdDispatch::forceBaseline (! wide); }
    ~PinnedPath() { SimdDispatch::forceBaseline (false); }
};
} // namespace

// The shifter in runs against the shifter sample by sample, fed the same noise: the same samples
// bit for bit, through many grain restarts (new lengths and offsets) and runs cut short where a
// grain's read point comes within the run.
TEST (ReverbRuns, ShimmerRunsMatchSampleBySample)
{
    for (const double fs : { 48000.0, 44100.0, 96000.0, 22050.0 })
    {
        SCOPED_TRACE (fs);
        Space::ShimmerShifter one, runs;
        one.prepare (fs);
        runs.prepare (fs);
        one.setDampingCorner (9000.0f);
        runs.setDampingCorner (9000.0f);

        std::mt19937 rng (11);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        const int total = (int) (3.0 * fs);
        std::vector<float> inL ((size_t) total), inR ((size_t) total);
        for (int i = 0; i < total; ++i)
        {
            inL[(size_t) i] = noise (rng);
            inR[(size_t) i] = noise (rng);
        }

        std::vector<float> l1 ((size_t) total), r1 ((size_t) total), l2 ((size_t) total), r2 ((size_t) total);
        for (int i = 0; i < total; ++i)
        {
            one.process (l1[(size_t) i], r1[(size_t) i]);
            one.push (inL[(size_t) i], inR[(size_t) i]);
        }

        int cutShort = 0, request = 1;
        for (int done = 0; done < total;)
        {
            const int asked = std::min ({ request, total - done, runs.longestRun() });
            const int made = runs.processBlock (l2.data() + done, r2.data() + done, asked);
            ASSERT_GE (made, 1);
            ASSERT_LE (made, asked);
            cutShort += made < asked ? 1 : 0;
            runs.pushBlock (inL.data() + done, inR.data() + done, made);
            done += made;
            request = request % Space::ShimmerShifter::maxRun + 1;  // every run length in turn
        }

        for (int i = 0; i < total; ++i)
        {
            ASSERT_EQ (l1[(size_t) i], l2[(size_t) i]) << "sample " << i;
            ASSERT_EQ (r1[(size_t) i], r2[(size_t) i]) << "sample " << i;
        }
        for (int g = 0; g < Space::ShimmerShifter::numGrains; ++g)
        {
            EXPECT_EQ (one.grain (g).phase, runs.grain (g).phase);
            EXPECT_EQ (one.grain (g).length, runs.grain (g).length);
            EXPECT_EQ (one.grain (g).offset, runs.grain (g).offset);
        }
        EXPECT_GT (cutShort, 0) << "no run was ever ended early by a grain";
    }
}

// The whole module in blocks of one sample (every run is then a single sample, the sample-by-sample
// arithmetic) and in long and odd blocks: the same output bit for bit, for every type with the
// shimmer, modulation, a pre-delay glide and a freeze that comes and goes, on both instruction sets.
TEST (ReverbRuns, OutputDoesNotDependOnBlockSize)
{
    for (const bool wide : { false, true })
    {
        if (wide && ! SimdDispatch::wideAvailable())
            continue;
        PinnedPath path (wide);
        for (const int type : { (int) ReverbDsp::Plate, (int) ReverbDsp::Room, (int) ReverbDsp::Hall })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << (wide ? " wide" : " baseline"));
            constexpr int total = 48000;
            constexpr int segment = 4096;  // the settings change at the same samples in every run
            std::mt19937 rng ((unsigned) type + 3);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            std::vector<float> inL (total), inR (total);
            for (int i = 0; i < total; ++i)
            {
                inL[(size_t) i] = i < total / 2 ? noise (rng) : 0.0f;
                inR[(size_t) i] = i < total / 2 ? noise (rng) : 0.0f;
            }
            auto paramsAt = [type] (int start)
            {
                auto p = wetParams (type, 0.6f, 0.3f);
                p.mix = 0.7f;
                p.shimmer = start >= segment ? 0.8f : 0.0f;        // the shimmer switches on
                p.modulation = 2.0f;
                p.preDelayMs = start < 3 * segment ? 5.0f : 40.0f; // a pre-delay glide
                p.freeze = start >= 6 * segment && start < 9 * segment;
                p.size = start < 2 * segment ? 0.2f : 0.8f;        // a length glide
                p.colour = 0.4f;
                return p;
            };
            auto render = [&] (int blockSize)
            {
                ReverbDsp dsp;
                dsp.prepare (rate);
                std::vector<float> outL, outR;
                juce::AudioBuffer<float> b (2, blockSize);
                for (int done = 0; done < total;)
                {
                    const int n = std::min ({ blockSize, total - done, segment - done % segment });
                    b.setSize (2, n, false, false, true);
                    for (int i = 0; i < n; ++i)
                    {
                        b.setSample (0, i, inL[(size_t) (done + i)]);
                        b.setSample (1, i, inR[(size_t) (done + i)]);
                    }
                    dsp.process (b, paramsAt (done - done % segment));
                    outL.insert (outL.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
                    outR.insert (outR.end(), b.getReadPointer (1), b.getReadPointer (1) + n);
                    done += n;
                }
                return std::make_pair (outL, outR);
            };
            const auto single = render (1);
            for (const int blockSize : { 512, 37 })
            {
                const auto blocks = render (blockSize);
                for (int i = 0; i < total; ++i)
                {
                    ASSERT_EQ (single.first[(size_t) i], blocks.first[(size_t) i]) << "block " << blockSize << " sample " << i;
                    ASSERT_EQ (single.second[(size_t) i], blocks.second[(size_t) i]) << "block " << blockSize << " sample " << i;
                }
            }
        }
    }
}

// The AVX2 forms (tank reads by gather, reflection taps in eight lanes) and the baseline forms do
// the same arithmetic: the whole module gives the same samples on both, for every type, with the
// reflections at their densest and a length glide under way.
TEST (ReverbRuns, BothInstructionSetsGiveTheSameSamples)
{
    if (! SimdDispatch::wideAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";
    for (const int type : { (int) ReverbDsp::Plate, (int) ReverbDsp::Room, (int) ReverbDsp::Hall })
    {
        SCOPED_TRACE (type);
        auto render = [type] (bool wide)
        {
            PinnedPath path (wide);
            ReverbDsp dsp;
            dsp.prepare (44100.0);
            auto p = wetParams (type, 0.9f, 0.4f);
            p.mix = 1.0f;
            p.density = 2.0f;
            p.modulation = 2.0f;
            p.colour = -0.5f;
            std::mt19937 rng (5);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            std::vector<float> out;
            juce::AudioBuffer<float> b (2, 300);
            for (int block = 0; block < 60; ++block)
            {
                p.size = block < 20 ? 0.1f : 0.9f;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < b.getNumSamples(); ++i)
                        b.setSample (c, i, block < 30 ? noise (rng) : 0.0f);
                dsp.process (b, p);
                for (int c = 0; c < 2; ++c)
                    out.insert (out.end(), b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples());
            }
            return out;
        };
        const auto baseline = render (false), wide = render (true);
        ASSERT_EQ (baseline.size(), wide.size());
        for (size_t i = 0; i < baseline.size(); ++i)
            ASSERT_EQ (baseline[i], wide[i]) << "sample " << i;
    }
}
