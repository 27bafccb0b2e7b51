#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "modules/common/PublishedValue.h"
#include "modules/eq/BellPipeline.h"
#include "modules/eq/DynamicBell.h"
#include "modules/eq/StereoCascade.h"

#include <array>
#include <atomic>

// Eight-band equaliser: low cut, low shelf, four bells (each may also follow its own band's level),
// high shelf, high cut. Every band works on a lane of its own (stereo, mid, side, left or right).
// Neutral bands cost nothing; settings take effect at block boundaries by swapping coefficients
// under the running filter state, so moving a knob does not restart the filter.
class EqDsp
{
public:
    static constexpr int numBands = 8;
    static constexpr int maxSections = 4;
    static constexpr int firstBell = 2;
    static constexpr int numBells = 4;
    static constexpr int dynamicChunk = 32;  // samples between two gain updates of a dynamic bell

    enum Band { lowCut = 0, lowShelf = 1, highShelf = 6, highCut = 7 };

    // Values of one band for one block. A band without a given parameter keeps the neutral default.
    struct BandParams
    {
        float freq = 1000.0f;
        float gain = 0.0f;
        float q = 1.0f;
        int slope = 3;       // cut slope choice: 6, 12, 18, 24, 36, 48 dB/oct
        int chan = 0;        // lane: 0 Stereo, 1 Mid, 2 Side, 3 Left, 4 Right
        float dynThr = -30.0f;
        float dynRange = 0.0f;
    };

    // One second-order section (a first-order one has b2 = a2 = 0). The double coefficients serve
    // the drawn response; the float ones and the two lane slots' state serve the audio.
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        double b0d = 1.0, b1d = 0.0, b2d = 0.0, a1d = 0.0, a2d = 0.0;
        float s1[2] {}, s2[2] {};
    };

    struct BandFilter
    {
        std::array<Section, maxSections> sections {};
        int numSections = 1;

        void clearState() noexcept;
        // Takes over another filter's design while keeping this filter's running state.
        void copyCoefficientsFrom (const BandFilter& other) noexcept;
    };

    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer, const std::array<BandParams, numBands>& bands) noexcept;

    // Designs band `band` from `p` at `sampleRate` (48000 when not positive), with zeroed state.
    // Pure; the editor draws its curve with it.
    static BandFilter makeBand (int band, const BandParams& p, double sampleRate) noexcept;

    // Runs `filter` over samples [start, start + count) of `buffer` on `lane`; `channels` is the
    // buffer's channel count (only the first two are ever touched).
    static void processLaneChunk (juce::AudioBuffer<float>& buffer, BandFilter& filter, int lane, int start,
                                  int count, int channels) noexcept;

    // A neutral band changes nothing and is skipped: a cut parked at the edge of the range, any
    // other band at 0 dB.
    static bool isNeutral (int band, const BandParams& p) noexcept;
    static bool isBell (int band) noexcept { return band >= firstBell && band < firstBell + numBells; }
    static bool isDynamic (int band, const BandParams& p) noexcept;
    static int sectionCountFor (int band, const BandParams& p) noexcept;

    // Written by the audio thread once per block, polled by the editor.
    class Published
    {
    public:
        // Gain (dB) bell `bell` (0..3) added by its dynamics in the latest block; 0 for a bell that
        // is not dynamic and for another index.
        float dynamicGainDb (int bell) const noexcept
        {
            return bell >= 0 && bell < numBells ? gainDb[(size_t) bell].get() : 0.0f;
        }

    private:
        friend class EqDsp;
        std::array<PublishedValue<float>, numBells> gainDb;
    };
    const Published& published() const noexcept { return publishedValues; }

    double getSampleRate() const noexcept { return fs; }

private:
    void designBands (const std::array<BandParams, numBands>& bands) noexcept;
    void processDynamicBell (juce::AudioBuffer<float>& buffer, int band, const BandParams& p, int channels) noexcept;
    void processBandByBand (juce::AudioBuffer<float>& buffer, const std::array<BandParams, numBands>& bands,
                            int channels) noexcept;

    double fs = 48000.0;
    std::array<BandFilter, numBands> live {};
    std::array<BandParams, numBands> designedFrom {};
    bool designedOnce = false;

    std::array<Sculpt::DynamicBell, numBells> dynamics {};
    Sculpt::StereoCascade<Section> stereoCascade;
    Sculpt::BellPipeline<Section> bellPipeline;
    float attack = 0.0f, release = 0.0f;
    Published publishedValues;
};
