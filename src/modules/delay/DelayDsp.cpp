#include "modules/delay/DelayDsp.h"

void DelayDsp::prepare (const juce::dsp::ProcessSpec&) {}
void DelayDsp::reset() noexcept {}
void DelayDsp::process (juce::AudioBuffer<float>&, const Params&, double) noexcept { resetDone = false; }
