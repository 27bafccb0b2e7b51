/*
 * Runs the plug-in from host calls down to samples. The constructor registers parameters, builds
 * the audio Engine on top of the parameter cache and resolves the frame and macro indices.
 * prepareToPlay sizes every stage, and processBlock cuts oversized host blocks into pieces that
 * processChunk takes through input gain, the utility, the six module slots in route order, output
 * gain and the master dry/wet stage. Latency changes found on the audio thread are kept in atomics
 * and passed to the host by a 30 ms timer. Saving adds editor size and route to the parameter
 * tree, and loading migrates the tree and rebuilds route and macros.
 */
#include "processor/PluginProcessor.h"

#include "macros_presets/MacroMap.h"
#include "modules/common/Finite.h"
#include "processor/ModuleRack.h"
#include "processor/ModuleSlots.h"
#include "processor/RouteCodec.h"
#include "processor/params/EffectiveValues.h"
#include "processor/params/ParamIds.h"
#include "processor/params/ParameterLayout.h"
#include "processor/stages/DryRing.h"
#include "processor/stages/MasterStage.h"
#include "processor/stages/UtilityDsp.h"
#include "processor/state/KelvoState.h"

#include <cmath>

// Everything the audio thread works with, sized in prepareToPlay.
struct KelvoAudioProcessor::Engine
{
    // Members are built in declaration order, so ev exists before rack receives it.
    explicit Engine (const ParamCache& cache) : ev (cache), rack (cache, ev), slots (cache) {}

    EffectiveValues ev;
    UtilityDsp utility;
    ModuleRack rack;
    ModuleSlots slots;
    DryRing dryRing;
    MasterStage master;
};

// apvts is declared before cache, and cache before engine, frameIds and macroIds, so each one is
// built after what it reads.
KelvoAudioProcessor::KelvoAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KELVO", createParameterLayout()),
      engine (std::make_unique<Engine> (cache)),
      frameIds (cache, { ParamIds::mainInGain, ParamIds::mainOutGain, ParamIds::mainMix, ParamIds::mainBypass }),
      macroIds (cache, { ParamIds::macro1, ParamIds::macro2, ParamIds::macro3, ParamIds::macro4 })
{
    // Factory macros must be in the state before the table is built from it.
    installFactoryMacrosIfAbsent();
    rebuildMacroTable();

    // The timer only starts when a message manager already exists. Without it, latency reaches the
    // host only through prepareToPlay.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (30);
}

KelvoAudioProcessor::~KelvoAudioProcessor()
{
    // Stopping the timer first means no callback runs while members are being destroyed.
    stopTimer();
}

juce::AudioProcessorValueTreeState::ParameterLayout KelvoAudioProcessor::createParameterLayout()
{
    return ParameterLayout::create();
}

juce::AudioProcessorParameter* KelvoAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter (ParamIds::mainBypass);
}

bool KelvoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    // Only mono or stereo is accepted, and the input must match the output, so 1 in and 2 out is
    // refused.
    return layouts.getMainInputChannelSet() == out;
}

float KelvoAudioProcessor::macroValue (int index) const
{
    // The index is clamped to a valid macro slot, and an unresolved parameter reads as 0.
    const auto* p = cache.pointer (macroIds[(size_t) juce::jlimit (0, MacroEngine::numMacros - 1, index)]);
    return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
}

void KelvoAudioProcessor::rebuildMacroTable()
{
    macros.publish (MacroMap::buildTable (apvts.state, apvts));
}

//==============================================================================
void KelvoAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    // A zero, negative, NaN or infinite rate falls back to 48000.
    safeRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 48000.0;
    const int channels = juce::jmax (1, getTotalNumOutputChannels());
    // Blocks larger than this are cut into pieces by processBlock.
    maxBlock = juce::jmax (1, samplesPerBlock);

    auto& e = *engine;
    e.utility.prepare (safeRate, maxBlock);
    e.rack.prepare (safeRate, maxBlock, channels);
    e.dryRing.prepare (channels, safeRate, maxBlock);
    e.master.prepare (safeRate);
    inMeter.prepare (safeRate);
    outMeter.prepare (safeRate);
    e.slots.prepare (channels, maxBlock, soloIndex());

    const int latency = wantedLatencySamples();
    // The latency is reported directly here, so any pending flag from the audio thread is cleared.
    latencySamples.store (latency);
    latencyChanged.store (false);
    setLatencySamples (latency);
}

int KelvoAudioProcessor::wantedLatencySamples() const
{
    return engine->rack.latencySamples (sampleRate > 0.0 ? sampleRate : safeRate);
}

void KelvoAudioProcessor::handleAsyncUpdate()
{
    // exchange reads and clears the flag in one step, so a change is reported only once.
    if (latencyChanged.exchange (false))
        setLatencySamples (latencySamples.load());
}

void KelvoAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // processChunk reads this flag and sets a wet target of 0, while the modules still process the
    // block.
    hostBypass = true;
    processBlock (buffer, midi);
    hostBypass = false;
}

void KelvoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    // Output channels with no matching input are cleared before they are used.
    for (int c = getTotalNumInputChannels(); c < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, n);

    // Returns early before the first prepare, when maxBlock is still 0, and for empty blocks.
    if (maxBlock <= 0 || n <= 0)
        return;

    if (n <= maxBlock)
    {
        processChunk (buffer);
        return;
    }

    // A host that sends more than it prepared us for gets the block in prepared-size pieces,
    // so no ring or scratch buffer is ever overrun.
    for (int start = 0; start < n; start += maxBlock)
    {
        // The piece points into the host's own channel data starting at start, so processing it
        // changes the buffer in place. For example, n = 1000 with maxBlock = 512 gives pieces of
        // 512 and 488 samples.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (maxBlock, n - start));
        processChunk (piece);
    }
}

void KelvoAudioProcessor::applyGainDb (juce::AudioBuffer<float>& buffer, float dB) const noexcept
{
    // Skipped at 0 dB and for buffers marked as cleared.
    if (dB == 0.0f || buffer.hasBeenCleared())
        return;
    buffer.applyGain (juce::Decibels::decibelsToGain (dB));
}

void KelvoAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    auto& e = *engine;
    auto& ev = e.ev;
    // Macro positions are read once per chunk, so every module sees the same values for the whole
    // block.
    float snapshot[MacroEngine::numMacros];
    for (int i = 0; i < MacroEngine::numMacros; ++i)
        snapshot[i] = macroValue (i);
    ev.beginBlock (macros.acquire(), snapshot);

    e.dryRing.capture (buffer);

    // Nothing that is not a number may reach a filter or feedback memory. The dry ring above
    // keeps the input as it came, so a 0 % mix still returns it untouched.
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < numChannels; ++c)
            Dsp::zeroNonFinite (buffer.getWritePointer (c), n);

    // The input meter reads the signal after the input trim.
    applyGainDb (buffer, ev.get (frameIds[inGain]));
    inMeter.process (numChannels > 0 ? buffer.getReadPointer (0) : nullptr,
                     numChannels > 1 ? buffer.getReadPointer (1) : nullptr, n);

    // lastTempo only changes on a finite host tempo, so it stays 0 until one arrives and keeps the
    // last good value after that.
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm))
                    lastTempo = *bpm;
    publishedTempo.store (lastTempo, std::memory_order_relaxed);

    auto& rack = e.rack;
    rack.readBlock (lastTempo);

    const bool utilityOn = rack.utilityOn();
    const bool utilityPre = rack.utilityFirst();
    if (utilityOn && utilityPre)
        e.utility.process (buffer, rack.utilitySettings());

    ModuleSlots::Context context;
    context.soloIndex = soloIndex();
    // Solo fades take 12 ms; at 48 kHz that is 576 samples, so each sample moves the fade by
    // 1/576.
    context.fadeStep = 1.0f / (float) juce::jmax (safeRate * 0.012, 1.0);
    // A per-block peak decay with a time constant of 0.8 s. For 512 samples at 48 kHz it is
    // exp(-512/38400) ≈ 0.987.
    context.peakDecay = (float) std::exp ((double) n / (safeRate * -0.8));

    const int word = routeWord();
    // Position k runs the module stored in field k of the route word.
    for (int k = 0; k < 6; ++k)
        e.slots.processSlot (moduleAt (word, k), buffer, rack, ev, context);

    if (utilityOn && ! utilityPre)
        e.utility.process (buffer, rack.utilitySettings());

    const int wanted = wantedLatencySamples();
    if (wanted != latencySamples.load (std::memory_order_relaxed))
    {
        latencySamples.store (wanted, std::memory_order_relaxed);
        // The release store publishes the new latency; the timer's exchange then passes it to the
        // host.
        latencyChanged.store (true, std::memory_order_release);
    }

    tailSeconds.store (rack.tailSeconds(), std::memory_order_relaxed);

    applyGainDb (buffer, ev.get (frameIds[outGain]));

    float wetTarget = 0.0f;
    // Host bypass and the bypass parameter both force a wet target of 0; otherwise the master mix
    // is used, clamped to 0..1.
    if (! hostBypass && ! ev.isOn (frameIds[mainBypass]))
        wetTarget = juce::jlimit (0.0f, 1.0f, ev.get (frameIds[mainMix]));
    const bool deltaOn = deltaEnabled();
    // The reported latency is passed with the dry ring so the master stage can line up the dry
    // signal with the processed one.
    e.master.process (buffer, e.dryRing, wetTarget, deltaOn ? 1.0f : 0.0f, deltaOn, latencySamples.load (std::memory_order_relaxed));

    outMeter.process (numChannels > 0 ? buffer.getReadPointer (0) : nullptr,
                      numChannels > 1 ? buffer.getReadPointer (1) : nullptr, n);
}

//==============================================================================
int KelvoAudioProcessor::moduleAt (int word, int position) noexcept
{
    return RouteCodec::moduleAt (word, position);
}

void KelvoAudioProcessor::setRoute (const int (&modules)[6]) noexcept
{
    setRouteWord (RouteCodec::encode (modules));
}

juce::String KelvoAudioProcessor::routeText() const
{
    return RouteCodec::toText (routeWord());
}

void KelvoAudioProcessor::restoreRouteFromState()
{
    // A missing property falls back to the default text, and text that does not parse falls back
    // to defaultRoute.
    const auto text = apvts.state.getProperty ("moduleRoute", RouteCodec::defaultText).toString();
    setRouteWord (RouteCodec::fromText (text).value_or (defaultRoute));
}

void KelvoAudioProcessor::clickSolo (int module) noexcept
{
    const int current = soloIndex();
    // Clicking the soloed module or passing a negative index clears the solo. Any other module
    // becomes the solo, capped at 5.
    if (module == current || module < 0)
        setSoloIndex (-1);
    else
        setSoloIndex (juce::jmin (module, 5));
}

float KelvoAudioProcessor::modulePeak (int module) const noexcept
{
    return engine->slots.peak (module);
}

void KelvoAudioProcessor::readScope (int module, float* left, float* right, int numFrames) const noexcept
{
    // The module index is clamped to 0..5 before the ring is chosen.
    engine->slots.ring (juce::jlimit (0, 5, module)).readLatest (left, right, numFrames);
}

void KelvoAudioProcessor::readScopeEndingAt (int module, std::uint32_t end, float* left, float* right,
                                             int numFrames) const noexcept
{
    engine->slots.ring (juce::jlimit (0, 5, module)).readEndingAt (end, left, right, numFrames);
}

std::uint32_t KelvoAudioProcessor::scopeWriteIndex (int module) const noexcept
{
    return engine->slots.ring (juce::jlimit (0, 5, module)).getWriteIndex();
}

const ModuleRack& KelvoAudioProcessor::modules() const noexcept
{
    return engine->rack;
}

ModuleRack& KelvoAudioProcessor::modules() noexcept
{
    return engine->rack;
}

bool KelvoAudioProcessor::everyParameterResolved() const noexcept
{
    // True only when the rack bindings, slot switches, frame IDs and macro IDs have all been
    // found.
    return engine->rack.bindingsResolved() && engine->slots.switchesResolved() && frameIds.allResolved()
           && macroIds.allResolved();
}

juce::String KelvoAudioProcessor::parameterValueText (const juce::String& id, float value) const
{
    // The value is converted to 0..1 first because getText expects a normalised value; 16 is the
    // maximum text length.
    if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (apvts.getParameter (id)))
        return param->getText (param->convertTo0to1 (value), 16);
    return juce::String (value, 2);
}

//==============================================================================
juce::ValueTree KelvoAudioProcessor::stampedState() const
{
    // copyState is not const, so the const_cast lets this const method call it.
    auto state = const_cast<juce::AudioProcessorValueTreeState&> (apvts).copyState();
    state.setProperty ("uiW", editorWidth(), nullptr);
    state.setProperty ("uiH", editorHeight(), nullptr);
    state.setProperty ("moduleRoute", routeText(), nullptr);
    // Both properties are written with the fixed value 2 on every save.
    state.setProperty ("dlyDivV", 2, nullptr);
    state.setProperty ("stateSchema", 2, nullptr);
    return state;
}

void KelvoAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto state = stampedState();
    // An invalid state leaves destination unchanged.
    if (! state.isValid())
        return;
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void KelvoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = KelvoState::treeFromBlob (data, sizeInBytes, apvts.state.getType());
    if (! tree.isValid())
        return;
    // Migration runs before missing parameters are filled in, and both run before replaceState, so
    // the live tree only ever receives the finished result.
    KelvoState::migrate (tree);
    KelvoState::keepMissingParameters (tree, apvts);
    apvts.replaceState (tree);

    // Editor size, route and macros are read from the new live state, so they come after
    // replaceState.
    setEditorSize (KelvoState::editorWidthFrom (apvts.state), KelvoState::editorHeightFrom (apvts.state));
    restoreRouteFromState();
    installFactoryMacrosIfAbsent();
    rebuildMacroTable();
}
