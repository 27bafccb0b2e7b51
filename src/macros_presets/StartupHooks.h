#pragma once

class KelvoAudioProcessor;

// The developer hooks read when the plug-in is created: KV_PRESET (a factory preset by index or
// name), then KV_PARAMS (parameters) and KV_MONITOR (solo and delta). Anything not understood is
// ignored. They live with the presets because a preset is what the first of them applies.
void applyStartupHooks (KelvoAudioProcessor& processor);
