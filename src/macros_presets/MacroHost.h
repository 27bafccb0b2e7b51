#pragma once

#include "macros_presets/MacroEngine.h"

// The editor's view of the macros.
class MacroHost
{
public:
    virtual ~MacroHost() = default;
    virtual MacroEngine& macroEngine() const = 0;
    virtual float macroValue (int index) const = 0;
};
