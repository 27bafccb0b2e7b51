#include "modules/filter/FilterDsp.h"

void FilterDsp::prepare (const juce::dsp::ProcessSpec&) {}
void FilterDsp::process (juce::AudioBuffer<float>&, const Settings&) noexcept {}
