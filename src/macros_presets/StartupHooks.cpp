/*
 * Applies the environment-driven developer settings in a fixed order: the factory preset first, so
 * KV_PARAMS values override the preset's, then solo and delta, each only when parseMonitor
 * produced it.
 */
#include "macros_presets/StartupHooks.h"

#include "macros_presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "processor/params/DevHooks.h"

void applyStartupHooks (KelvoAudioProcessor& processor)
{
    if (const auto* preset = KelvoPresets::findByIndexOrName (DevHooks::environment ("KV_PRESET")))
        KelvoPresets::apply (processor, processor.apvts, *preset);
    DevHooks::applyParams (processor.apvts, DevHooks::environment ("KV_PARAMS"));
    const auto monitor = DevHooks::parseMonitor (DevHooks::environment ("KV_MONITOR"));
    if (monitor.solo)
        processor.setSoloIndex (*monitor.solo);
    if (monitor.delta)
        processor.setDelta (*monitor.delta);
}
