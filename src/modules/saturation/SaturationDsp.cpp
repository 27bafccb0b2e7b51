#include "modules/saturation/SaturationDsp.h"

void SaturationDsp::prepare (double) {}
void SaturationDsp::process (juce::AudioBuffer<float>&, const Settings&) noexcept {}
