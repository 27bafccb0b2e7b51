#pragma once

#include "modules/filter/FilterDsp.h"

#include <cstdint>

class KelvoAudioProcessor;
class ScopeSpectrum;

// What the module panels poll from the processor on their refresh tick: the values the modules
// publish at the end of each block, the scope rings and the running sample rate. Message thread;
// every read is of single words the audio thread writes, so a torn read disturbs one frame.
namespace PanelFeeds
{
constexpr int scopeFrames = 2048;

std::uint32_t scopeWriteIndex (const KelvoAudioProcessor& processor, int module) noexcept;
// numFrames frames (at most scopeFrames) of a module's ring, the newest at running index `end`.
void readScopeEndingAt (const KelvoAudioProcessor& processor, int module, std::uint32_t end, float* left, float* right,
                        int numFrames) noexcept;

// The frames that reached a module's ring since its analyser last looked: read into left/right
// (scopeFrames each) and handed to the analyser's quiet count. `end` is the write index they end
// at, for reading the whole window from the same point.
struct FreshFrames
{
    std::uint32_t end = 0;
    int count = 0;
};
FreshFrames feedAnalyser (const KelvoAudioProcessor& processor, int module, ScopeSpectrum& analyser, float* left,
                          float* right) noexcept;

// The rate the module rings run at; 48000 before the processor was prepared.
double sampleRate (const KelvoAudioProcessor& processor) noexcept;

// The gain (dB) bell 0..3 of the EQ added through its dynamics in the latest block.
float eqDynamicGainDb (const KelvoAudioProcessor& processor, int bell) noexcept;

struct FilterDisplay
{
    FilterDsp::Response response;
    float frequency = 20000.0f;
    bool lowPassSide = true;
};
FilterDisplay filterDisplay (const KelvoAudioProcessor& processor) noexcept;
} // namespace PanelFeeds
