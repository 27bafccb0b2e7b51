/*
 * Processes an audio buffer in place through DC blocking, polarity inversion, channel routing,
 * mid/side width with an optional high-passed side, balance, gain and mute. prepare sets the ramp
 * lengths and filter coefficients for the sample rate and clears the filter state, so it must run
 * before process. process retargets the ramps each block and returns early when every control is
 * neutral and every ramp has settled at unity. Otherwise it runs the stages in a fixed order. All
 * five ramps are advanced once per sample on both the stereo and the mono path, so they stay in
 * step.
 */
#include "processor/stages/UtilityDsp.h"

#include <cmath>

void UtilityDsp::prepare (double rate, int)
{
    // A non-positive rate falls back to 48 kHz so the coefficients below stay finite.
    sampleRate = rate > 0.0 ? rate : 48000.0;
    // Ramp lengths in samples: at 48 kHz, 960 for the 20 ms ramps and 480 for the 10 ms mute ramp.
    const int ramp20 = (int) std::floor (0.02 * sampleRate);
    const int ramp10 = (int) std::floor (0.01 * sampleRate);
    for (auto* r : { &gainRamp, &balanceLeft, &balanceRight, &widthRamp })
    {
        r->reset (ramp20);
        // Jumping to the target ends any ramp in progress, so no ramp runs on with the old length.
        r->setCurrentAndTargetValue (r->getTargetValue());
    }
    muteRamp.reset (ramp10);
    muteRamp.setCurrentAndTargetValue (muteRamp.getTargetValue());

    // Pole of the one-pole DC blocker, for a corner of about 10 Hz: at 48 kHz, exp(-2π·10/48000) ≈
    // 0.99869.
    dcR = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / sampleRate);
    for (int c = 0; c < 2; ++c)
        dcPrevIn[c] = dcPrevOut[c] = s1[c] = s2[c] = 0.0f;
    // The crossover is redesigned for the new rate at the last bass frequency used.
    designCrossover (lastBassFreq);
}

void UtilityDsp::setTarget (Ramp& ramp, float target) noexcept
{
    // An approximately equal target leaves a running ramp untouched. A different one starts a
    // full-length ramp from the current value.
    if (! juce::approximatelyEqual (ramp.getTargetValue(), target))
        ramp.setTargetValue (target);
}

void UtilityDsp::designCrossover (float frequency) noexcept
{
    const double fc = juce::jlimit (20.0, 1000.0, (double) frequency);
    // Prewarped trapezoidal state-variable coefficients: at 120 Hz and 48 kHz, g ≈ 0.00785. r2 =
    // √2 gives Butterworth damping, and two such sections make the fourth-order response. h
    // normalises the high-pass solve.
    g = (float) std::tan (juce::MathConstants<double>::pi * fc / sampleRate);
    r2 = 1.41421356f;
    h = 1.0f / (g * g + r2 * g + 1.0f);
}

float UtilityDsp::highPassSide (float x) noexcept
{
    // Two identical second-order high-pass sections: a fourth-order Linkwitz-Riley high-pass.
    for (int k = 0; k < 2; ++k)
    {
        // The high-pass output is solved from the input and the two integrator states, and both
        // states are then advanced.
        const float hp = (x - (r2 + g) * s1[k] - s2[k]) * h;
        const float bp = g * hp + s1[k];
        s1[k] = g * hp + bp;
        const float lp = s2[k] + g * bp;
        s2[k] = g * bp + lp;
        x = hp;
    }
    return x;
}

void UtilityDsp::process (juce::AudioBuffer<float>& buffer, const Params& p) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    // An empty buffer returns before any ramp advances.
    if (numChannels == 0 || n == 0)
        return;

    // Gain at or below -60 dB maps to silence. For example, -6 dB gives 10^(-0.3) ≈ 0.501.
    setTarget (gainRamp, p.gain > -60.0f ? std::pow (10.0f, p.gain / 20.0f) : 0.0f);
    setTarget (widthRamp, p.width);
    setTarget (muteRamp, p.mute ? 0.0f : 1.0f);

    // The bypass also needs every ramp settled at unity, so a control returning to neutral
    // finishes its ramp before the output becomes bit-identical.
    const bool rampsIdle = ! gainRamp.isSmoothing() && ! balanceLeft.isSmoothing() && ! balanceRight.isSmoothing()
                           && ! widthRamp.isSmoothing() && ! muteRamp.isSmoothing()
                           && gainRamp.getCurrentValue() == 1.0f && balanceLeft.getCurrentValue() == 1.0f
                           && balanceRight.getCurrentValue() == 1.0f && widthRamp.getCurrentValue() == 1.0f
                           && muteRamp.getCurrentValue() == 1.0f;
    if (! p.bassMono && ! p.invertLeft && ! p.invertRight && ! p.dcBlock && ! p.mute && p.channelMode == stereo
        && p.gain == 0.0f && p.balance == 0.0f && p.width == 1.0f && rampsIdle)
        return;

    // Balance only attenuates the opposite side. At 0.3 the left gain is 0.7 and the right 1.0; at
    // -0.3 the left is 1.0 and the right 0.7.
    setTarget (balanceLeft, p.balance > 0.0f ? 1.0f - p.balance : 1.0f);
    setTarget (balanceRight, p.balance < 0.0f ? 1.0f + p.balance : 1.0f);

    // The crossover is redesigned only while bass mono is on and the frequency has changed. The
    // filter states carry on.
    if (p.bassMono && p.bassFreq != lastBassFreq)
    {
        lastBassFreq = p.bassFreq;
        designCrossover (p.bassFreq);
    }

    const bool isStereo = numChannels >= 2;
    float* L = buffer.getWritePointer (0);
    float* R = isStereo ? buffer.getWritePointer (1) : nullptr;

    // Computes y[n] = dcR·y[n-1] + x[n] - x[n-1], with each channel's state carried across blocks.
    if (p.dcBlock)
    {
        for (int c = 0; c < (isStereo ? 2 : 1); ++c)
        {
            float* x = c == 0 ? L : R;
            float xp = dcPrevIn[c], yp = dcPrevOut[c];
            for (int i = 0; i < n; ++i)
            {
                const float y = dcR * yp + (x[i] - xp);
                xp = x[i];
                yp = y;
                x[i] = y;
            }
            dcPrevIn[c] = xp;
            dcPrevOut[c] = yp;
        }
    }

    if (p.invertLeft)
        juce::FloatVectorOperations::negate (L, L, n);
    if (p.invertRight && isStereo)
        juce::FloatVectorOperations::negate (R, R, n);

    if (isStereo)
    {
        switch (p.channelMode)
        {
            case mono:
                for (int i = 0; i < n; ++i)
                    L[i] = R[i] = (L[i] + R[i]) * 0.5f;
                break;
            // Side mode writes S to the left and -S to the right, so the mid computed below comes
            // out zero.
            case side:
                for (int i = 0; i < n; ++i)
                {
                    const float s = (L[i] - R[i]) * 0.5f;
                    L[i] = s;
                    R[i] = -s;
                }
                break;
            // Copies the left channel into the right.
            case leftOnly: juce::FloatVectorOperations::copy (R, L, n); break;
            case rightOnly: juce::FloatVectorOperations::copy (L, R, n); break;
            case swap:
                for (int i = 0; i < n; ++i)
                    std::swap (L[i], R[i]);
                break;
            default: break;
        }

        // Width scales the side signal, so w = 0 gives mono. With bass mono on, the side is
        // high-passed so low frequencies remain in the mid only.
        for (int i = 0; i < n; ++i)
        {
            const float a = gainRamp.getNextValue();
            const float u = muteRamp.getNextValue();
            const float w = widthRamp.getNextValue();
            const float bl = balanceLeft.getNextValue();
            const float br = balanceRight.getNextValue();
            const float m = (L[i] + R[i]) * 0.5f;
            float s = (L[i] - R[i]) * 0.5f * w;
            if (p.bassMono)
                s = highPassSide (s);
            L[i] = bl * (m + s) * a * u;
            R[i] = br * (m - s) * a * u;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float a = gainRamp.getNextValue();
            const float u = muteRamp.getNextValue();
            // These ramps are unused for one channel but still advanced, so they stay aligned with
            // the stereo path.
            widthRamp.getNextValue();
            balanceLeft.getNextValue();
            balanceRight.getNextValue();
            L[i] = L[i] * a * u;
        }
    }
}
