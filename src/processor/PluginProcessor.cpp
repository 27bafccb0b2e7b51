#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "macros_presets/FactoryPresets.h"
#include "macros_presets/MacroMap.h"
#include "processor/DevHooks.h"
#include "processor/KelvoState.h"
#include "processor/LatencyAndTail.h"
#include "processor/ParameterLayout.h"

#include <cmath>

KelvoAudioProcessor::KelvoAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KELVO", createParameterLayout())
{
    const auto& c = cache;
    ids.utilOn = c.indexOf ("util.on");
    ids.utilPrePost = c.indexOf ("util.prePost");
    ids.utilGain = c.indexOf ("util.gain");
    ids.utilBalance = c.indexOf ("util.balance");
    ids.utilWidth = c.indexOf ("util.width");
    ids.utilBassMono = c.indexOf ("util.bassMono");
    ids.utilBassFreq = c.indexOf ("util.bassFreq");
    ids.utilChannel = c.indexOf ("util.channel");
    ids.utilInvertL = c.indexOf ("util.invertL");
    ids.utilInvertR = c.indexOf ("util.invertR");
    ids.utilDcBlock = c.indexOf ("util.dcBlock");
    ids.utilMute = c.indexOf ("util.mute");
    ids.mainMix = c.indexOf ("main.mix");
    ids.mainBypass = c.indexOf ("main.bypass");
    ids.inGain = c.indexOf ("main.inGain");
    ids.outGain = c.indexOf ("main.outGain");
    ids.dynOn = c.indexOf ("dyn.on");
    ids.dynStage = c.indexOf ("dyn.stage");
    ids.dlyOn = c.indexOf ("dly.on");
    ids.revOn = c.indexOf ("rev.on");
    for (int i = 0; i < MacroEngine::numMacros; ++i)
        ids.macro[i] = c.indexOf ("macro." + juce::String (i + 1));

    // Developer hooks
    if (const auto* preset = KelvoPresets::findByIndexOrName (DevHooks::environment ("KV_PRESET")))
        KelvoPresets::apply (*this, apvts, *preset);
    DevHooks::applyParams (apvts, DevHooks::environment ("KV_PARAMS"));
    const auto monitor = DevHooks::parseMonitor (DevHooks::environment ("KV_MONITOR"));
    if (monitor.solo)
        setSoloIndex (*monitor.solo);
    if (monitor.delta)
        setDelta (*monitor.delta);

    installFactoryMacrosIfAbsent();
    rebuildMacroTable();

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (30);
}

KelvoAudioProcessor::~KelvoAudioProcessor()
{
    stopTimer();
}

juce::AudioProcessorValueTreeState::ParameterLayout KelvoAudioProcessor::createParameterLayout()
{
    return ParameterLayout::create();
}

juce::AudioProcessorEditor* KelvoAudioProcessor::createEditor()
{
    return new KelvoAudioProcessorEditor (*this);
}

juce::AudioProcessorParameter* KelvoAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter ("main.bypass");
}

bool KelvoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

float KelvoAudioProcessor::macroValue (int index) const
{
    const auto* p = cache.pointer (ids.macro[juce::jlimit (0, 3, index)]);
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
    safeRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 48000.0;
    const int channels = juce::jmax (1, getTotalNumOutputChannels());
    maxBlock = juce::jmax (1, samplesPerBlock);

    utility.prepare (safeRate, maxBlock);
    rack.prepare (safeRate, maxBlock, channels);
    dryRing.prepare (channels, safeRate, maxBlock);
    master.prepare (safeRate);
    inMeter.prepare (safeRate);
    outMeter.prepare (safeRate);
    slots.prepare (channels, maxBlock, soloIndex());

    const int latency = wantedLatencySamples();
    latencySamples.store (latency);
    latencyChanged.store (false);
    setLatencySamples (latency);
}

int KelvoAudioProcessor::wantedLatencySamples() const
{
    if (! ev.isOn (ids.dynOn) || (int) ev.get (ids.dynStage) != 0)
        return 0;
    return LatencyAndTail::limiterLatency (sampleRate > 0.0 ? sampleRate : safeRate);
}

void KelvoAudioProcessor::handleAsyncUpdate()
{
    if (latencyChanged.exchange (false))
        setLatencySamples (latencySamples.load());
}

void KelvoAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostBypass = true;
    processBlock (buffer, midi);
    hostBypass = false;
}

void KelvoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    for (int c = getTotalNumInputChannels(); c < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, n);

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
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (maxBlock, n - start));
        processChunk (piece);
    }
}

void KelvoAudioProcessor::applyGainDb (juce::AudioBuffer<float>& buffer, float dB) const noexcept
{
    if (dB == 0.0f || buffer.hasBeenCleared())
        return;
    buffer.applyGain (juce::Decibels::decibelsToGain (dB));
}

UtilityDsp::Params KelvoAudioProcessor::readUtilityParams() const noexcept
{
    UtilityDsp::Params p;
    p.gain = ev.getOr (ids.utilGain, p.gain);
    p.balance = ev.getOr (ids.utilBalance, p.balance);
    p.width = ev.getOr (ids.utilWidth, p.width * 100.0f) / 100.0f;
    p.bassFreq = ev.getOr (ids.utilBassFreq, p.bassFreq);
    p.channelMode = (int) ev.getOr (ids.utilChannel, 0.0f);
    p.bassMono = ev.isOn (ids.utilBassMono);
    p.invertLeft = ev.isOn (ids.utilInvertL);
    p.invertRight = ev.isOn (ids.utilInvertR);
    p.dcBlock = ev.isOn (ids.utilDcBlock);
    p.mute = ev.isOn (ids.utilMute);
    return p;
}

void KelvoAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    float snapshot[MacroEngine::numMacros];
    for (int i = 0; i < MacroEngine::numMacros; ++i)
    {
        const auto* p = cache.pointer (ids.macro[i]);
        snapshot[i] = p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
    }
    ev.beginBlock (macros.acquire(), snapshot);

    dryRing.capture (buffer);

    // Nothing that is not a number may reach a filter or feedback memory. The dry ring above
    // keeps the input as it came, so a 0 % mix still returns it untouched.
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < numChannels; ++c)
        {
            float* x = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (x[i]))
                    x[i] = 0.0f;
        }

    applyGainDb (buffer, ev.get (ids.inGain));
    inMeter.process (numChannels > 0 ? buffer.getReadPointer (0) : nullptr,
                     numChannels > 1 ? buffer.getReadPointer (1) : nullptr, n);

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm))
                    lastTempo = *bpm;
    publishedTempo.store (lastTempo, std::memory_order_relaxed);

    const auto delayRecord = delayBinding.read (ev);
    const auto reverbRecord = reverbBinding.read (ev, lastTempo);

    const bool utilityOn = ev.isOn (ids.utilOn);
    const bool utilityPre = ev.get (ids.utilPrePost) < 0.5f;
    if (utilityOn && utilityPre)
        utility.process (buffer, readUtilityParams());

    ModuleSlots::Context context;
    context.delayParams = &delayRecord;
    context.reverbParams = &reverbRecord;
    context.bpm = lastTempo;
    context.soloIndex = soloIndex();
    context.fadeStep = 1.0f / (float) juce::jmax (safeRate * 0.012, 1.0);
    context.peakDecay = (float) std::exp ((double) n / (safeRate * -0.8));

    const int word = routeWord();
    for (int k = 0; k < 6; ++k)
        slots.processSlot (moduleAt (word, k), buffer, rack, ev, context);

    if (utilityOn && ! utilityPre)
        utility.process (buffer, readUtilityParams());

    const int wanted = wantedLatencySamples();
    if (wanted != latencySamples.load (std::memory_order_relaxed))
    {
        latencySamples.store (wanted, std::memory_order_relaxed);
        latencyChanged.store (true, std::memory_order_release);
    }

    const double delayTail = ev.isOn (ids.dlyOn) ? LatencyAndTail::delayTailSeconds (delayRecord, lastTempo) : 0.0;
    const double reverbTail = ev.isOn (ids.revOn) ? LatencyAndTail::reverbTailSeconds (reverbRecord) : 0.0;
    tailSeconds.store (juce::jmax (delayTail, reverbTail), std::memory_order_relaxed);

    applyGainDb (buffer, ev.get (ids.outGain));

    float wetTarget = 0.0f;
    if (! hostBypass && ! ev.isOn (ids.mainBypass))
        wetTarget = juce::jlimit (0.0f, 1.0f, ev.get (ids.mainMix));
    const bool deltaOn = deltaEnabled();
    master.process (buffer, dryRing, wetTarget, deltaOn ? 1.0f : 0.0f, deltaOn, latencySamples.load (std::memory_order_relaxed));

    outMeter.process (numChannels > 0 ? buffer.getReadPointer (0) : nullptr,
                      numChannels > 1 ? buffer.getReadPointer (1) : nullptr, n);
}

//==============================================================================
int KelvoAudioProcessor::moduleAt (int word, int position) noexcept
{
    int m = (word >> (3 * position)) & 7;
    return m >= 6 ? m - 6 : m;
}

void KelvoAudioProcessor::setRoute (const int (&modules)[6]) noexcept
{
    int word = 0;
    for (int k = 0; k < 6; ++k)
        word |= (modules[k] & 7) << (3 * k);
    setRouteWord (word);
}

juce::String KelvoAudioProcessor::routeText() const
{
    juce::String text;
    const int word = routeWord();
    for (int k = 0; k < 6; ++k)
        text << moduleAt (word, k);
    return text;
}

void KelvoAudioProcessor::restoreRouteFromState()
{
    const juce::String text = apvts.state.getProperty ("moduleRoute", "541203").toString();
    bool valid = text.length() == 6;
    int word = 0, seen = 0;
    for (int k = 0; valid && k < 6; ++k)
    {
        const juce::juce_wchar ch = text[k];
        const int d = (int) (ch - '0');
        if (ch < '0' || ch > '5' || (seen & (1 << d)) != 0)
            valid = false;
        else
        {
            seen |= 1 << d;
            word |= d << (3 * k);
        }
    }
    setRouteWord (valid ? word : defaultRoute);
}

void KelvoAudioProcessor::clickSolo (int module) noexcept
{
    const int current = soloIndex();
    if (module == current || module < 0)
        setSoloIndex (-1);
    else
        setSoloIndex (juce::jmin (module, 5));
}

void KelvoAudioProcessor::readScope (int module, float* left, float* right, int numFrames) const noexcept
{
    slots.ring (juce::jlimit (0, 5, module)).readLatest (left, right, numFrames);
}

juce::String KelvoAudioProcessor::parameterValueText (const juce::String& id, float value) const
{
    if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (apvts.getParameter (id)))
        return param->getText (param->convertTo0to1 (value), 16);
    return juce::String (value, 2);
}

//==============================================================================
juce::ValueTree KelvoAudioProcessor::stampedState() const
{
    auto state = const_cast<juce::AudioProcessorValueTreeState&> (apvts).copyState();
    state.setProperty ("uiW", editorWidth(), nullptr);
    state.setProperty ("uiH", editorHeight(), nullptr);
    state.setProperty ("moduleRoute", routeText(), nullptr);
    state.setProperty ("dlyDivV", 2, nullptr);
    state.setProperty ("stateSchema", 2, nullptr);
    return state;
}

void KelvoAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto state = stampedState();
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
    KelvoState::migrate (tree);
    KelvoState::keepMissingParameters (tree, apvts);
    apvts.replaceState (tree);

    setEditorSize (KelvoState::editorWidthFrom (apvts.state), KelvoState::editorHeightFrom (apvts.state));
    restoreRouteFromState();
    installFactoryMacrosIfAbsent();
    rebuildMacroTable();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KelvoAudioProcessor();
}
