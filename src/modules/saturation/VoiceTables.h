#pragma once

#include <array>

// Per-voice constants of the saturation module: how fast each voice's heat follower reacts, how
// far quiet material relaxes the drive, the Tape/Transformer level gain, and the two voicing
// filters that colour each voice more as it is driven harder.
namespace Heat
{
enum Voice
{
    tape = 0,
    tube,
    driveVoice,
    fuzz,
    air,
    console,
    transformer,
    soft,
    hard,
    numVoices
};

struct VoiceTraits
{
    float attackSeconds;
    float releaseSeconds;
    float sagDepth;          // how much a quiet signal lowers the drive (0 = not at all)
    float levelRatio;        // 1 = no level gain
    float levelThresholdDb;
};

inline constexpr std::array<VoiceTraits, numVoices> voiceTraits { {
    { 0.015f, 0.22f, 0.40f, 1.8f, -24.0f },  // Tape
    { 0.008f, 0.13f, 0.40f, 1.0f, -24.0f },  // Tube
    { 0.003f, 0.06f, 0.45f, 1.0f, -24.0f },  // Drive
    { 0.001f, 0.04f, 0.60f, 1.0f, -24.0f },  // Fuzz
    { 0.005f, 0.09f, 0.35f, 1.0f, -24.0f },  // Air
    { 0.02f, 0.26f, 0.30f, 1.0f, -24.0f },   // Console
    { 0.02f, 0.26f, 0.35f, 1.6f, -20.0f },   // Transformer
    { 0.01f, 0.15f, 0.35f, 1.0f, -24.0f },   // Soft
    { 0.001f, 0.03f, 0.45f, 1.0f, -24.0f },  // Hard
} };

// Filter type codes of the voicing filters.
enum FilterType
{
    noFilter = 0,
    bell = 1,
    lowShelf = 2,
    highShelf = 3
};

struct VoicingBand
{
    int type;
    double freqHz;
    double gainDbAtFullDrive;
    double q;  // bells only
};

struct Voicing
{
    VoicingBand body;  // a low bell giving the voice its weight
    VoicingBand top;   // the voice's treble character
};

inline constexpr std::array<Voicing, numVoices> voicings { {
    { { bell, 60.0, 2.2, 2.0 }, { highShelf, 9000.0, -4.0, 0.0 } },     // Tape
    { { noFilter, 0.0, 0.0, 0.0 }, { highShelf, 11000.0, -2.0, 0.0 } },  // Tube
    { { noFilter, 0.0, 0.0, 0.0 }, { noFilter, 0.0, 0.0, 0.0 } },        // Drive
    { { bell, 120.0, -3.0, 0.7 }, { bell, 1200.0, 2.0, 0.8 } },          // Fuzz
    { { noFilter, 0.0, 0.0, 0.0 }, { noFilter, 0.0, 0.0, 0.0 } },        // Air
    { { noFilter, 0.0, 0.0, 0.0 }, { highShelf, 14000.0, -0.8, 0.0 } },  // Console
    { { bell, 80.0, 1.6, 1.0 }, { highShelf, 10000.0, -2.5, 0.0 } },     // Transformer
    { { noFilter, 0.0, 0.0, 0.0 }, { noFilter, 0.0, 0.0, 0.0 } },        // Soft
    { { noFilter, 0.0, 0.0, 0.0 }, { noFilter, 0.0, 0.0, 0.0 } },        // Hard
} };

// Clamps a voice value from a parameter to a valid index (truncating, NaN reads as Tape).
inline int voiceIndexFrom (float value) noexcept
{
    if (! (value > 0.0f))
        return 0;
    if (value >= (float) (numVoices - 1))
        return numVoices - 1;
    return (int) value;
}
} // namespace Heat
