#include "modules/filter/LadderEngine.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using Ladder = juce::dsp::LadderFilter<float>;

// The framework's ladder pair with the engine's compensation ramp: the reference the engine's own
// vectorised ladders must reproduce sample for sample.
struct ReferencePair
{
    Ladder lp, hp;
    float previous = 0.0f;
    bool started = false;

    void prepare (double fs, int block, int channels)
    {
        for (auto* l : { &lp, &hp })
            l->prepare ({ fs, (juce::uint32) block, (juce::uint32) channels });
        lp.setMode (Ladder::Mode::LPF24);
        hp.setMode (Ladder::Mode::HPF24);
    }

    void set (float lpCut, float hpCut, float reso, float drive)
    {
        lp.setCutoffFrequencyHz (juce::jlimit (20.0f, 20000.0f, lpCut));
        hp.setCutoffFrequencyHz (juce::jlimit (20.0f, 20000.0f, hpCut));
        for (auto* l : { &lp, &hp })
        {
            l->setResonance (juce::jlimit (0.0f, 0.94f, 0.94f * reso));
            l->setDrive (1.0f + 5.0f * drive);
        }
    }

    void reset()
    {
        lp.reset();
        hp.reset();
        started = false;
    }

    void process (juce::AudioBuffer<float>& b, int n, float drive)
    {
        juce::dsp::AudioBlock<float> blk (b.getArrayOfWritePointers(), (size_t) b.getNumChannels(), (size_t) n);
        juce::dsp::ProcessContextReplacing<float> ctx (blk);
        lp.process (ctx);
        hp.process (ctx);
        const float c = Sweep::LadderEngine::compensation (drive);
        const float prev = started ? previous : c;
        started = true;
        previous = c;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                b.getWritePointer (ch)[i] *= c == prev ? c : prev + (float) i * (c - prev) / (float) n;
    }
};

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

// Both ladders of every channel run side by side in one vector, the high-pass a sample behind the
// low-pass. The result must be the framework's two ladders run one after the other, bit for bit,
// while cutoffs, resonance and drive move every block (so both glides are live), across block
// lengths of 1, odd and full size, for mono, stereo and three channels, and across a restart.
TEST (LadderEngine, MatchesTheFrameworkLaddersBitForBitWhileSweeping)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (const int channels : { 1, 2, 3 })
        {
            const int maxBlock = 512;
            Sweep::LadderEngine engine;
            engine.prepare ({ fs, (juce::uint32) maxBlock, (juce::uint32) channels });
            ReferencePair ref;
            ref.prepare (fs, maxBlock, channels);

            juce::AudioBuffer<float> dry (channels, maxBlock), work (channels, maxBlock), expected (channels, maxBlock);
            const int lengths[] = { 512, 17, 1, 300, 64, 512, 5, 512 };
            unsigned seed = 11;
            long mismatches = 0;
            for (int blockIndex = 0; blockIndex < 120; ++blockIndex)
            {
                const int n = lengths[blockIndex % 8];
                const float phase = (float) blockIndex / 120.0f;
                const float lpCut = 20000.0f * std::pow (0.0015f, std::abs (std::sin (6.0f * phase)));
                const float hpCut = 12.0f * std::pow (1100.0f, phase * phase);
                const float reso = blockIndex < 60 ? 0.3f + 0.7f * phase : 1.0f - phase;
                const float drive = (blockIndex / 10) % 3 == 0 ? 0.0f : 0.5f * (float) ((blockIndex / 10) % 3);

                Signals::fillNoise (dry, seed++, blockIndex % 7 == 3 ? 2.5f : 0.6f);
                expected.makeCopyOf (dry, true);

                if (blockIndex == 70)
                {
                    // A restart: controls first, then cleared, so the ladders begin at the cutoff.
                    engine.setControls (lpCut, hpCut, reso, drive);
                    engine.reset();
                    ref.set (lpCut, hpCut, reso, drive);
                    ref.reset();
                }
                engine.process (dry, work, channels, n, lpCut, hpCut, reso, drive);
                ref.set (lpCut, hpCut, reso, drive);
                ref.process (expected, n, drive);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        if (! sameBits (work.getSample (ch, i), expected.getSample (ch, i)))
                        {
                            if (mismatches++ < 3)
                                ADD_FAILURE() << "fs " << fs << " channels " << channels << " block " << blockIndex
                                              << " ch " << ch << " i " << i << ": " << work.getSample (ch, i)
                                              << " vs " << expected.getSample (ch, i);
                        }
            }
            EXPECT_EQ (mismatches, 0);
        }
}
