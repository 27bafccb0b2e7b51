/*
 * Keeps macro settings in a MACROS child of the state tree. Properties name0 to name3 hold the
 * shown names, and each MAP child is one leg with macro, param and amount properties. The editing
 * functions create, find and change those children; a leg's n counts only the legs of its own
 * macro, in child order. buildTable turns the tree into a MacroEngine::Table, resolving each id to
 * its parameter's raw value and range.
 */
#include "macros_presets/MacroMap.h"

#include "processor/params/ParamIds.h"
#include "processor/state/KelvoState.h"

#include <array>
#include <cmath>

namespace MacroMap
{
// Stored states are read back by these exact strings, so changing one would leave existing trees
// unread.
const juce::Identifier macrosType { "MACROS" };
const juce::Identifier mapType { "MAP" };
const juce::Identifier macroProperty { "macro" };
const juce::Identifier paramProperty { "param" };
const juce::Identifier amountProperty { "amount" };

namespace
{
struct FactoryLeg
{
    const char* param;
    float amount;
};

// Macro 1 of a new state: one knob that pushes the whole strip harder.
const FactoryLeg energyLegs[] = {
    { ParamIds::dynThreshold, -18.0f }, { ParamIds::dynMakeup, 6.0f }, { ParamIds::dynStageInput, 6.0f },
    { ParamIds::satDrive, 0.45f },      { ParamIds::satColor, 0.35f }, { ParamIds::mainOutGain, -1.2f },
};

// Shown names count from 1: index 0 gives "MACRO 1".
juce::String defaultName (int macroIndex)
{
    return "MACRO " + juce::String (macroIndex + 1);
}

const juce::Identifier& nameProperty (int macroIndex)
{
    // Made once: the editor asks for the names on every refresh tick.
    static const std::array<juce::Identifier, MacroEngine::numMacros> names = []
    {
        std::array<juce::Identifier, MacroEngine::numMacros> n;
        for (int i = 0; i < MacroEngine::numMacros; ++i)
            n[(size_t) i] = juce::Identifier ("name" + juce::String (i));
        return n;
    }();
    // Out-of-range indices are clamped, so -1 reads name0 and 9 reads name3.
    return names[(size_t) juce::jlimit (0, MacroEngine::numMacros - 1, macroIndex)];
}

// Only choice and bool parameters count as discrete; an int parameter is treated as continuous.
bool isDiscrete (const juce::RangedAudioParameter& p)
{
    return dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr
           || dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr;
}

// Amount of a leg (0 when absent), or nothing when it is not a finite number.
bool readAmount (const juce::ValueTree& leg, float& out)
{
    double d = 0.0;
    // An absent amount reads as 0 and succeeds; only a present but unreadable one fails.
    if (leg.hasProperty (amountProperty) && ! KelvoState::readNumber (leg.getProperty (amountProperty), d))
        return false;
    out = (float) d;
    return true;
}
} // namespace

juce::ValueTree macroTree (juce::ValueTree& state)
{
    auto macros = state.getChildWithName (macrosType);
    // Creates the MACROS child on first use. On an invalid state the invalid child is returned
    // instead, so callers must check it.
    if (! macros.isValid() && state.isValid())
    {
        macros = juce::ValueTree (macrosType);
        state.appendChild (macros, nullptr);
    }
    return macros;
}

void installFactoryMacrosIfAbsent (juce::ValueTree& state)
{
    // Only a state with no MACROS child at all gets the factory set; an existing but empty one
    // stays empty.
    if (! state.isValid() || state.getChildWithName (macrosType).isValid())
        return;
    auto macros = macroTree (state);
    // Matches the name macroNameIn reports for macro 0 when the tree is missing.
    macros.setProperty (nameProperty (0), "ENERGY", nullptr);
    for (const auto& leg : energyLegs)
    {
        juce::ValueTree map (mapType);
        map.setProperty (macroProperty, 0, nullptr);
        map.setProperty (paramProperty, leg.param, nullptr);
        map.setProperty (amountProperty, leg.amount, nullptr);
        macros.appendChild (map, nullptr);
    }
}

MacroEngine::Table buildTable (const juce::ValueTree& state, const juce::AudioProcessorValueTreeState& apvts)
{
    MacroEngine::Table table;
    const auto macros = state.getChildWithName (macrosType);
    if (! macros.isValid())
        return table;

    for (const auto& child : macros)
    {
        // Legs beyond maxLegs are dropped; skipped legs take no slot, so the table stays packed
        // from the front.
        if (table.count >= MacroEngine::maxLegs)
            break;
        if (! child.hasType (mapType))
            continue;
        // Legs with unknown or unmappable ids, or unreadable amounts, are skipped here but stay in
        // the tree, so the editor still lists them.
        const auto id = child.getProperty (paramProperty).toString();
        auto* parameter = apvts.getParameter (id);
        auto* raw = apvts.getRawParameterValue (id);
        float amount = 0.0f;
        // A leg with an amount that is not a number would turn its target into noise.
        if (parameter == nullptr || raw == nullptr || ! macroMappable (id) || ! readAmount (child, amount))
            continue;

        const auto& range = parameter->getNormalisableRange();
        auto& leg = table.legs[(size_t) table.count++];
        leg.target = raw;
        leg.amount = amount;
        // Ordered with min and max, so lo never exceeds hi even for a range stored end-first.
        leg.lo = juce::jmin (range.start, range.end);
        leg.hi = juce::jmax (range.start, range.end);
        // Clamped to 0..3, so a stored macro of 7 drives index 3.
        leg.macro = macroIndexOf (child);
        leg.discrete = isDiscrete (*parameter);
    }
    return table;
}

int macroIndexOf (const juce::ValueTree& leg)
{
    return juce::jlimit (0, MacroEngine::numMacros - 1, KelvoState::readInt (leg, macroProperty, 0));
}

// n is zero-based and counts only the legs of that macro: with legs for macros 0, 1, 0, n = 1 for
// macro 0 returns the third child. The stored number must equal macroIndex exactly; it is not
// clamped here.
juce::ValueTree nthMappingFor (const juce::ValueTree& macrosTree, int macroIndex, int n)
{
    if (n < 0)
        return {};
    for (const auto& child : macrosTree)
        if (child.hasType (mapType) && KelvoState::readInt (child, macroProperty, 0) == macroIndex)
            if (n-- == 0)
                return child;
    return {};
}

bool macroMappable (const juce::String& id)
{
    // Excluded are the macro parameters themselves, main bypass, any id containing "theme", and
    // the EQ band active switches: "eq.band3.active" is refused while "eq.band3.gain" is allowed.
    if (id.startsWith ("macro.") || id == ParamIds::mainBypass || id.containsIgnoreCase ("theme"))
        return false;
    return ! (id.startsWith ("eq.band") && id.endsWith (".active"));
}

bool macroMappable (const juce::AudioProcessorParameter& parameter)
{
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter);
    return withId != nullptr && macroMappable (withId->paramID);
}

juce::StringArray mappableParameterIds (const juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (const auto* p : processor.getParameters())
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (p))
            if (macroMappable (withId->paramID))
                ids.add (withId->paramID);
    return ids;
}

juce::String macroName (const juce::ValueTree& state, int macroIndex)
{
    return macroNameIn (state.getChildWithName (macrosType), macroIndex);
}

juce::String macroNameIn (const juce::ValueTree& macros, int macroIndex)
{
    const int i = juce::jlimit (0, MacroEngine::numMacros - 1, macroIndex);
    // With no MACROS tree, macro 0 reports ENERGY, the name installFactoryMacrosIfAbsent would
    // give it, and the others report their default names.
    if (! macros.isValid())
        return i == 0 ? juce::String ("ENERGY") : defaultName (i);
    if (const auto* name = macros.getPropertyPointer (nameProperty (i)))
        return name->toString();
    return defaultName (i);
}

std::pair<juce::String, float> getMacroMapping (const juce::ValueTree& state, int macroIndex, int n)
{
    const auto leg = nthMappingFor (state.getChildWithName (macrosType), macroIndex, n);
    if (! leg.isValid())
        return { {}, 0.0f };
    float amount = 0.0f;
    // An unreadable amount is shown as 0, while buildTable leaves that leg out entirely.
    if (! readAmount (leg, amount))
        amount = 0.0f;
    return { leg.getProperty (paramProperty).toString(), amount };
}

int legCount (const juce::ValueTree& macrosTree)
{
    // Counts the legs of all macros together; addLeg and FactoryPresets' apply cap this total at
    // maxLegs.
    int count = 0;
    for (const auto& child : macrosTree)
        if (child.hasType (mapType))
            ++count;
    return count;
}

float defaultAmount (const juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    const auto* parameter = apvts.getParameter (id);
    const auto* raw = apvts.getRawParameterValue (id);
    if (parameter == nullptr || raw == nullptr)
        return 0.0f;
    const auto& range = parameter->getNormalisableRange();
    // Continuous parameters get a quarter of the full range, e.g. 15 for a range of -60 to 0.
    if (! isDiscrete (*parameter))
        return (range.end - range.start) * 0.25f;
    // Full travel of the macro takes a switch or choice all the way across.
    const float current = raw->load();
    // Points towards the farther end: a bool at 0 gets +1 and at 1 gets -1, and a choice ranging 0
    // to 4 that sits at 3 gets -3. A tie goes towards the end of the range.
    return (current - range.start) <= (range.end - current) ? range.end - current : range.start - current;
}

bool addLeg (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& apvts, int macroIndex,
             const juce::String& parameterId)
{
    auto macros = macroTree (state);
    // The cap counts legs of every macro, matching the table's capacity; the id itself is not
    // checked for mappability here.
    if (! macros.isValid() || legCount (macros) >= MacroEngine::maxLegs)
        return false;
    juce::ValueTree map (mapType);
    map.setProperty (macroProperty, juce::jlimit (0, MacroEngine::numMacros - 1, macroIndex), nullptr);
    map.setProperty (paramProperty, parameterId, nullptr);
    map.setProperty (amountProperty, defaultAmount (apvts, parameterId), nullptr);
    macros.appendChild (map, nullptr);
    return true;
}

bool removeLeg (juce::ValueTree& state, int macroIndex, int n)
{
    auto macros = state.getChildWithName (macrosType);
    auto leg = nthMappingFor (macros, macroIndex, n);
    if (! leg.isValid())
        return false;
    macros.removeChild (leg, nullptr);
    return true;
}

bool setAmount (juce::ValueTree& state, int macroIndex, int n, float amount)
{
    auto leg = nthMappingFor (state.getChildWithName (macrosType), macroIndex, n);
    // Non-finite amounts are refused, the same rule readAmount applies when reading.
    if (! leg.isValid() || ! std::isfinite (amount))
        return false;
    leg.setProperty (amountProperty, amount, nullptr);
    return true;
}

void rename (juce::ValueTree& state, int macroIndex, const juce::String& text)
{
    auto macros = macroTree (state);
    if (! macros.isValid())
        return;
    const int i = juce::jlimit (0, MacroEngine::numMacros - 1, macroIndex);
    // Trimmed and upper-cased, and blank text restores the default: "  bass " becomes "BASS", and
    // "   " on index 1 becomes "MACRO 2".
    const auto name = text.trim().toUpperCase();
    macros.setProperty (nameProperty (i), name.isEmpty() ? defaultName (i) : name, nullptr);
}
} // namespace MacroMap
