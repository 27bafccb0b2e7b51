#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Bus tool strip: DC block, polarity, channel routing, width with bass mono, balance, gain and
// mute, all click-free. With every control neutral it leaves the audio bit-identical.
class UtilityDsp
{
public:
    enum ChannelMode { stereo = 0, mono, side, leftOnly, rightOnly, swap };

    struct Params
    {
        float gain = 0.0f;       // dB
        float balance = 0.0f;    // -1..1
        float width = 1.0f;      // factor
        float bassFreq = 120.0f; // Hz
        int channelMode = stereo;
        bool bassMono = false;
        bool invertLeft = false;
        bool invertRight = false;
        bool dcBlock = false;
        bool mute = false;
    };

    UtilityDsp()
    {
        for (auto* r : { &gainRamp, &balanceLeft, &balanceRight, &widthRamp, &muteRamp })
            r->setCurrentAndTargetValue (1.0f);
    }

    void prepare (double sampleRate, int maxBlock);
    void process (juce::AudioBuffer<float>& buffer, const Params& params) noexcept;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static void setTarget (Ramp& ramp, float target) noexcept;
    void designCrossover (float frequency) noexcept;
    float highPassSide (float x) noexcept;

    double sampleRate = 48000.0;
    float dcR = 0.999f;
    float dcPrevIn[2] {}, dcPrevOut[2] {};
    float lastBassFreq = 120.0f;
    float g = 0.0f, r2 = 1.41421356f, h = 1.0f;
    float s1[2] {}, s2[2] {};  // two cascaded sections on the side signal
    Ramp gainRamp, balanceLeft, balanceRight, widthRamp, muteRamp;
};
