#pragma once

// Level follower of one dynamic bell: a band-pass detector centred on the bell, an envelope with
// fast attack and slow release, and the gain offset the bell currently adds to its static gain.
namespace Sculpt
{
class DynamicBell
{
public:
    // Forgets everything: the next band the detector follows forces a fresh design.
    void clear() noexcept;

    // Ends a dynamic stretch: the bell's own gain no longer moves.
    void release() noexcept;

    // Redesigns the detector (and restarts it) only when the bell's frequency or Q moved.
    void followBand (float freq, float q, double rate) noexcept;

    // Feeds one stretch of the band's input, taken from the band's lane, through the detector.
    // `r` is null for a mono buffer.
    void detect (const float* l, const float* r, int lane, int count, float attack, float release) noexcept;

    // Detected level in dB, floored at -90 dB.
    float levelDb() const noexcept;

    // Gain offset for a detected level: none at or below the threshold, the full range 12 dB above it.
    static float gainFor (float levelDb, float thresholdDb, float rangeDb) noexcept;

    float gainDb = 0.0f;
    bool wasDynamic = false;
    float envelope = 0.0f;

    // The band-pass the detector runs (b1 is 0) and its running state.
    struct Detector
    {
        float b0 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };
    // For a loop that runs several detectors side by side: it must leave the state exactly as
    // detect() would.
    Detector& detectorState() noexcept { return det; }

private:
    Detector det;
    float designFreq = -1.0f, designQ = -1.0f;
};
} // namespace Sculpt
