/*
 * Message-thread wrappers that read what the processor publishes for the panels. Each call
 * forwards to the processor, with some clamping or a fallback. feedAnalyser chains the others: it
 * takes the ring's write index once, asks the analyser how many frames arrived since it last
 * looked, reads that many ending at the same index, and hands them to the analyser.
 */
#include "editor/panels/PanelFeeds.h"

#include "editor/panels/ScopeSpectrum.h"

#include "processor/ModuleRack.h"
#include "processor/PluginProcessor.h"

namespace PanelFeeds
{
std::uint32_t scopeWriteIndex (const KelvoAudioProcessor& processor, int module) noexcept
{
    return processor.scopeWriteIndex (module);
}

void readScopeEndingAt (const KelvoAudioProcessor& processor, int module, std::uint32_t end, float* left, float* right,
                        int numFrames) noexcept
{
    // The count is clamped to 0..scopeFrames because the caller's left/right buffers hold
    // scopeFrames each; for example, a request for 5000 reads 2048.
    processor.readScopeEndingAt (module, end, left, right, juce::jlimit (0, scopeFrames, numFrames));
}

FreshFrames feedAnalyser (const KelvoAudioProcessor& processor, int module, ScopeSpectrum& analyser, float* left,
                          float* right) noexcept
{
    FreshFrames fresh;
    // The index is read once and used both for the count and for the read, so the frames counted
    // are the frames copied even if the audio thread writes more in between.
    fresh.end = scopeWriteIndex (processor, module);
    fresh.count = analyser.takeNewFrames (fresh.end);
    if (fresh.count > 0)
    {
        readScopeEndingAt (processor, module, fresh.end, left, right, fresh.count);
        analyser.noteNewFrames (left, right, fresh.count);
    }
    return fresh;
}

double sampleRate (const KelvoAudioProcessor& processor) noexcept
{
    const double rate = processor.preparedSampleRate();
    // A rate of zero or below means the processor was not prepared yet.
    return rate > 0.0 ? rate : 48000.0;
}

float eqDynamicGainDb (const KelvoAudioProcessor& processor, int bell) noexcept
{
    return processor.modules().eq.published().dynamicGainDb (bell);
}

FilterDisplay filterDisplay (const KelvoAudioProcessor& processor) noexcept
{
    // Only the response, the display frequency and the low-pass flag are copied, so the panel
    // holds a snapshot.
    const auto& published = processor.modules().filter.published();
    FilterDisplay d;
    d.response = published.response();
    d.frequency = published.displayFrequency();
    d.lowPassSide = published.isLowPassSide();
    return d;
}
} // namespace PanelFeeds
