#pragma once

namespace Sweep
{
// The seven filter characters, in the order of the mode menu.
enum Mode : int { clean = 0, dj, ladder, svf, ms20, sem, comb, numModes };

// Per-character constants: how far each character's low-pass closes and its high-pass opens,
// how much resonance the knob can reach, and the slope the panel draws.
struct ModeConstants
{
    float lpFloorHz;
    float hpCeilingHz;
    float qSpan;
    float extraResonance;   // resonance added towards the ends of travel (DJ's built-in bump)
    float qExponent;
    float publishedOrder;   // pole pairs drawn on the panel; Clean draws its live slope instead
};

inline constexpr ModeConstants modeTable[numModes] = {
    { 20.0f, 20000.0f,  3.293f, 0.0f,  1.0f, 0.0f },  // Clean
    { 25.0f, 16000.0f, 11.293f, 0.45f, 1.0f, 1.0f },  // DJ
    { 30.0f, 14000.0f,  0.293f, 0.0f,  1.0f, 2.0f },  // Ladder
    { 20.0f, 18000.0f, 15.293f, 0.0f,  1.0f, 1.0f },  // SVF
    { 25.0f, 15000.0f,  3.293f, 0.0f,  1.0f, 1.0f },  // MS-20
    { 20.0f, 18000.0f,  2.493f, 0.0f,  1.6f, 1.0f },  // SEM
    { 20.0f, 20000.0f,  0.293f, 0.0f,  1.0f, 1.0f },  // Comb
};

// A mode control value (possibly moved by a macro) to a mode: truncated and kept in range.
int modeIndex (float modeValue) noexcept;

// Everything one block's knob, resonance and drive ask of the filter: where each side sits,
// and the target of every smoothed control.
struct Targets
{
    int mode = clean;
    float lp = 0.0f, hp = 0.0f, amount = 0.0f;  // how far the knob is into each side, 0..1
    float reso = 0.0f, drive = 0.0f;            // clamped to 0..1

    float lpCut = 20000.0f, hpCut = 12.0f;
    float qLP = 0.707f, qHP = 0.707f;
    float cleanFade = 1.0f;
    float djAmount = 0.0f;
    float lpBlend = 0.0f, hpBlend = 0.0f;
    float engage = 0.0f;
    float ms20Feedback = 0.586f, ms20Drive = 0.02f;
    float combFreq = 800.0f, combAmount = 0.0f, combFeedback = 0.0f, notchQ = 1.2f;
};

// Pure: the knob law shared by the audio thread and anything that wants to predict it.
Targets targetsFor (float modeValue, float knob, float reso, float drive) noexcept;
} // namespace Sweep
