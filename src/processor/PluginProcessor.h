#pragma once

#include "macros_presets/MacroHost.h"
#include "processor/RouteCodec.h"
#include "processor/params/ParamCache.h"
#include "processor/stages/LevelMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

class ModuleRack;  // processor/ModuleRack.h: the six modules, for the editor's module views

// The plug-in: owns the parameters and every processing object and runs one block end to end.
// The processing objects live behind one pointer, so including this header does not pull in
// any module's DSP.
class KelvoAudioProcessor : public juce::AudioProcessor, public MacroHost, private juce::Timer
{
public:
    static constexpr int defaultRoute = RouteCodec::defaultWord;  // reverb, delay, EQ, filter, saturation, dynamics

    KelvoAudioProcessor();
    ~KelvoAudioProcessor() override;

    // Host-facing answers
    const juce::String getName() const override { return "Kelvane"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    double getTailLengthSeconds() const override { return tailSeconds.load (std::memory_order_relaxed); }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // MacroHost
    MacroEngine& macroEngine() const override { return macros; }
    float macroValue (int index) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The latency the current settings call for (the dynamics limiter's look-ahead, as the
    // dynamics module states it).
    int wantedLatencySamples() const;
    int reportedLatency() const noexcept { return latencySamples.load (std::memory_order_relaxed); }

    // A parameter's own text for a value in its units; two decimals for an unknown ID.
    juce::String parameterValueText (const juce::String& id, float value) const;

    // Route: six 3-bit fields, field k holding the module run at position k.
    int routeWord() const noexcept { return route.load (std::memory_order_relaxed); }
    void setRouteWord (int word) noexcept { route.store (word, std::memory_order_relaxed); }
    void setRoute (const int (&modules)[6]) noexcept;
    static int moduleAt (int word, int position) noexcept;
    juce::String routeText() const;
    void restoreRouteFromState();

    // Listening aids (never saved).
    int soloIndex() const noexcept { return solo.load (std::memory_order_relaxed); }
    void setSoloIndex (int index) noexcept { solo.store (juce::jlimit (-1, 5, index), std::memory_order_relaxed); }
    void clickSolo (int module) noexcept;  // a second click on the soloed module clears the solo
    bool deltaEnabled() const noexcept { return delta.load (std::memory_order_relaxed); }
    void setDelta (bool on) noexcept { delta.store (on, std::memory_order_relaxed); }

    // What the editor polls.
    static constexpr int scopeFrames = 2048;  // the frames an analyser reads at a time
    float modulePeak (int module) const noexcept;
    // Copies the newest numFrames frames of a module's output (oldest first) into left and right;
    // silence before the first prepareToPlay. Compare scopeWriteIndex with the last value seen
    // to tell whether new frames arrived.
    void readScope (int module, float* left, float* right, int numFrames) const noexcept;
    // The same, for the numFrames frames that end at running index `end` (a scopeWriteIndex read
    // earlier): a block written since then does not shift what is copied.
    void readScopeEndingAt (int module, std::uint32_t end, float* left, float* right, int numFrames) const noexcept;
    // Running count of frames written into a module's scope ring; it wraps around at 2^32.
    std::uint32_t scopeWriteIndex (int module) const noexcept;
    // The last host tempo the audio thread saw (0 before any); what a synced time is reckoned from.
    double hostTempo() const noexcept { return publishedTempo.load (std::memory_order_relaxed); }
    const LevelMeter& inputMeter() const noexcept { return inMeter; }
    const LevelMeter& outputMeter() const noexcept { return outMeter; }
    // The six modules, for their published values and pure drawing functions (include
    // processor/ModuleRack.h to use them).
    const ModuleRack& modules() const noexcept;
    ModuleRack& modules() noexcept;

    // Whether every parameter the audio thread reads was found (a missing one would read as 0).
    bool everyParameterResolved() const noexcept;

    int editorWidth() const noexcept { return uiWidth.load (std::memory_order_relaxed); }
    int editorHeight() const noexcept { return uiHeight.load (std::memory_order_relaxed); }
    void setEditorSize (int w, int h) noexcept
    {
        uiWidth.store (w, std::memory_order_relaxed);
        uiHeight.store (h, std::memory_order_relaxed);
    }

    double preparedSampleRate() const noexcept { return sampleRate; }

    juce::AudioProcessorValueTreeState apvts;

    // Message thread: hands a latency change found on the audio thread to the host. Runs from a
    // short timer, so the audio thread never posts messages or takes the message queue's lock.
    void handleAsyncUpdate();

    juce::ValueTree stampedState() const;

    // Macros: the MACROS child of the live state and the edits the map panel makes to it.
    juce::ValueTree macroTree();
    void installFactoryMacrosIfAbsent();
    void rebuildMacroTable();
    juce::String macroName (int index) const;
    std::pair<juce::String, float> getMacroMapping (int macroIndex, int n) const;
    bool addMacroMapping (int macroIndex, const juce::String& parameterId);  // false at 24 legs
    void removeMacroMapping (int macroIndex, int n);
    void setMacroMappingAmount (int macroIndex, int n, float amount);
    void renameMacro (int macroIndex, const juce::String& text);
    juce::StringArray mappableParameterIds() const;

    // Whole-state replacement shared by the A/B slots and user presets; A/B comparison slots.
    void applySnapshot (const juce::ValueTree& tree);
    void abSelect (int slot);
    void copyToOtherSlot();
    int activeSlot() const noexcept { return abActive; }

private:
    struct Engine;

    void timerCallback() override { handleAsyncUpdate(); }
    void processChunk (juce::AudioBuffer<float>& buffer) noexcept;
    void applyGainDb (juce::AudioBuffer<float>& buffer, float dB) const noexcept;

    std::atomic<int> uiWidth { 1280 }, uiHeight { 864 };
    juce::ValueTree abSlots[2];  // stamped states; invalid until first visited
    int abActive = 0;

    ParamCache cache { apvts };  // before everything that resolves parameter indices
    mutable MacroEngine macros;
    std::unique_ptr<Engine> engine;  // effective values, utility, modules, slots, dry path, master stage
    LevelMeter inMeter, outMeter;

    bool hostBypass = false;
    double sampleRate = 0.0;
    double safeRate = 48000.0;  // the rate used wherever a positive one is required
    int maxBlock = 0;
    std::atomic<int> latencySamples { 0 };
    std::atomic<bool> latencyChanged { false };
    std::atomic<double> tailSeconds { 0.0 };
    double lastTempo = 0.0;
    std::atomic<double> publishedTempo { 0.0 };

    std::atomic<int> solo { -1 };
    std::atomic<bool> delta { false };
    std::atomic<int> route { defaultRoute };

    // The frame's own parameters (master trims, mix and bypass) and the macro positions.
    enum : size_t { inGain, outGain, mainMix, mainBypass, numFrameIds };
    ParamIndices<numFrameIds> frameIds;
    ParamIndices<(size_t) MacroEngine::numMacros> macroIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelvoAudioProcessor)
};
