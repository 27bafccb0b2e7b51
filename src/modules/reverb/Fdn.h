#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Space
{
// The reverb tank: eight modulated delay lines mixed by a normalised Hadamard matrix, with two
// all-passes and a two-band damping filter inside every loop. The line lengths glide towards their
// targets, so size and type changes bend the pitch of the tail instead of clicking.
class Fdn
{
public:
    static constexpr int numLines = 8;

    // Line lengths and in-loop all-pass lengths at 48 kHz; mutually prime-ish so the echoes never line up.
    static constexpr int baseDelay[numLines] = { 1237, 1381, 1607, 1811, 2003, 2213, 2411, 2647 };
    static constexpr int loopAp[numLines][2] = { { 67, 191 },  { 83, 227 },  { 103, 251 }, { 127, 281 },
                                                 { 149, 313 }, { 173, 347 }, { 197, 379 }, { 211, 409 } };

    // The modulation the reverb may ask for, at most (in samples).
    static constexpr float maxModulationDepth = 56.0f;

    // What the reverb sets once per block.
    struct Settings
    {
        std::array<float, numLines> targetLength {};  // samples
        std::array<float, numLines> midGain {};       // per pass, above the 400 Hz split
        std::array<float, numLines> lowGain {};       // per pass, below it
        float dampingCoeff = 1.0f;                    // one-pole coefficient of the in-loop low-pass
        float splitCoeff = 0.0f;                      // one-pole coefficient of the 400 Hz split
        float allPassGain = 0.7f;
        float modulationDepth = 0.0f;                 // samples
        bool snap = false;                            // lengths land on whole samples (freeze)
    };

    Fdn() = default;
    Fdn (const Fdn&) = delete;             // holds pointers into its own storage
    Fdn& operator= (const Fdn&) = delete;

    void prepare (double sampleRate);
    void reset() noexcept;
    void setSettings (const Settings& s) noexcept;

    void process (float a, float b, float& outL, float& outR) noexcept;

    // A run of samples at once, the same arithmetic as process() sample after sample. Every
    // line is longer than the run and every in-loop all-pass at least as long, so nothing a
    // sample reads was written by the run itself: the reads, the mix and the all-passes then work
    // across the whole run. n must not exceed blockLimit().
    static constexpr int maxBlock = 32;
    int blockLimit() const noexcept;
    void processBlock (const float* a, const float* b, float* outL, float* outR, int n) noexcept;

    // Where the glide stands, for tests and displays.
    float currentLength (int lineIndex) const noexcept { return current[(std::size_t) lineIndex]; }

private:
    // All lines and in-loop all-passes advance together, so they share one write position; each
    // has its own power-of-two ring inside one block of storage (masked, so the count may wrap).
    std::vector<float> storage;
    std::array<float*, numLines> line {};
    std::array<std::uint32_t, numLines> lineMask {};
    std::array<std::array<float*, 2>, numLines> allPass {};
    std::array<std::array<std::uint32_t, 2>, numLines> allPassMask {}, allPassDelay {};
    std::uint32_t writePos = 0;
    float allPassGain = 0.7f;
    std::array<float, numLines> dampState {}, splitState {};
    std::array<float, numLines> midGain {}, lowGain {};
    std::array<float, numLines> current {}, target {};
    std::array<float, numLines> phase {}, phaseIncrement {};
    std::array<float, numLines> maxRead {};
    float dampingCoeff = 1.0f, splitCoeff = 0.0f;
    float depth = 0.0f;
    float k = 1.0f;
    bool snap = false;
    double fsx = 48000.0;
    bool wide = false;                 // AVX2/FMA form of processBlock (chosen in prepare)
    int shortestAllPass = 2;           // samples

    template <bool Wide>
    void runBlock (const float* a, const float* b, float* outL, float* outR, int n) noexcept;
    void runBlockBaseline (const float* a, const float* b, float* outL, float* outR, int n) noexcept;
    void runBlockWide (const float* a, const float* b, float* outL, float* outR, int n) noexcept;
};
} // namespace Space
