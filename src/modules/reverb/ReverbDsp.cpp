#include "modules/reverb/ReverbDsp.h"

void ReverbDsp::prepare (double) { reset(); }
void ReverbDsp::reset() noexcept {}
void ReverbDsp::process (juce::AudioBuffer<float>&, const Params&) noexcept { resetDone = false; }
