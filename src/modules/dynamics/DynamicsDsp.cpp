#include "modules/dynamics/DynamicsDsp.h"

void DynamicsDsp::prepare (double) { reset(); }
void DynamicsDsp::reset() noexcept {}
void DynamicsDsp::process (juce::AudioBuffer<float>&, const Params&) noexcept { resetDone = false; }
