#pragma once

#include "macros_presets/MacroHost.h"

#include <atomic>

// What the macros make of one parameter right now, computed on the message thread with the same
// rule the audio thread applies: raw value plus amount x macro value over every leg that targets
// it, clamped to the last matching leg's range, rounded half up when a matching leg is discrete.
struct MacroReading
{
    bool mapped = false;
    float effective = 0.0f;
    int macroIndex = -1;  // the macro of the first leg slot that targets the parameter

    static MacroReading read (const MacroHost* host, const std::atomic<float>* raw);
};
