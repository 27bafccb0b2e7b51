#include "modules/eq/EqDsp.h"

void EqDsp::prepare (double) {}
void EqDsp::process (juce::AudioBuffer<float>&, const std::array<BandParams, numBands>&) noexcept {}
