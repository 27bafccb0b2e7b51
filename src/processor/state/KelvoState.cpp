#include "processor/state/KelvoState.h"

#include "processor/params/ParamIds.h"
#include "processor/state/Utf8Text.h"
#include "processor/state/XmlGate.h"

#include <algorithm>

#include <cmath>
#include <limits>
#include <set>

namespace KelvoState
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier schemaProperty { "stateSchema" };

const int oldToNew[9] = { 1, 4, 7, 9, 10, 12, 13, 15, 16 };

namespace
{
const juce::Identifier divisionVersionProperty { "dlyDivV" };
const juce::Identifier macrosType { "MACROS" };
const juce::Identifier mapType { "MAP" };
const juce::Identifier macroProperty { "macro" };
const juce::Identifier amountProperty { "amount" };

juce::ValueTree paramChild (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
            return child;
    return {};
}
} // namespace

namespace
{
// Text is parsed as a double so a huge number is seen as huge, not wrapped round by an
// integer conversion.
bool readDouble (const juce::var& v, double& out)
{
    if (v.isVoid() || v.isUndefined())
        return false;
    const double d = v.isString() ? v.toString().getDoubleValue() : (double) v;
    if (! std::isfinite (d))
        return false;
    out = d;
    return true;
}
} // namespace

bool readNumber (const juce::var& v, double& out)
{
    double d = 0.0;
    if (! readDouble (v, d) || ! std::isfinite ((float) d))
        return false;
    out = d;
    return true;
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& property, int fallback)
{
    double d = 0.0;
    if (! tree.hasProperty (property) || ! readDouble (tree.getProperty (property), d))
        return fallback;
    constexpr double lo = (double) std::numeric_limits<int>::min();
    constexpr double hi = (double) std::numeric_limits<int>::max();
    return (int) juce::jlimit (lo, hi, std::trunc (d));
}

float readParam (const juce::ValueTree& tree, const juce::String& id, float fallback)
{
    const auto child = paramChild (tree, id);
    double d = 0.0;
    if (! child.isValid() || ! child.hasProperty (valueProperty) || ! readNumber (child.getProperty (valueProperty), d))
        return fallback;
    return (float) d;
}

void writeParam (juce::ValueTree& tree, const juce::String& id, float value)
{
    auto child = paramChild (tree, id);
    if (! child.isValid())
    {
        child = juce::ValueTree (paramType);
        child.setProperty (idProperty, id, nullptr);
        tree.appendChild (child, nullptr);
    }
    child.setProperty (valueProperty, value, nullptr);
}

const std::vector<Step>& ladder()
{
    static const std::vector<Step> steps { { 1, &migrate1to2 } };
    return steps;
}

void sanitise (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (child.hasType (paramType))
        {
            double d = 0.0;
            if (child.hasProperty (valueProperty) && ! readNumber (child.getProperty (valueProperty), d))
                child.removeProperty (valueProperty, nullptr);
        }
        else if (child.hasType (macrosType))
        {
            for (auto leg : child)
                if (leg.hasType (mapType) && leg.hasProperty (macroProperty))
                {
                    const int clamped = juce::jlimit (0, 3, readInt (leg, macroProperty, 0));
                    if (leg.getProperty (macroProperty).toString() != juce::String (clamped))
                        leg.setProperty (macroProperty, clamped, nullptr);
                }
        }
    }
}

void migrateLegacyDelayDivision (juce::ValueTree& tree)
{
    if (readInt (tree, divisionVersionProperty, 1) > 1 || ! paramChild (tree, ParamIds::dlyDivision).isValid())
        return;
    const double v = std::round ((double) readParam (tree, ParamIds::dlyDivision, 10.0f));
    const int mapped = (v >= 0.0 && v <= 8.0) ? oldToNew[(int) v] : 10;
    writeParam (tree, ParamIds::dlyDivision, (float) mapped);
}

void migrate1to2 (juce::ValueTree& tree)
{
    for (int b = 0; b < ParamIds::numEqBands; ++b)
    {
        const auto& band = ParamIds::eqBand[b];
        if (readParam (tree, band.active, 0.0f) < 0.5f)
        {
            // Old sessions kept switched-off bands; now every band is on, so a band that was
            // off must become inaudible instead.
            if (b >= 1 && b <= 6)
                writeParam (tree, band.gain, 0.0f);
            if (b >= 2 && b <= 5)
                writeParam (tree, band.dynRange, 0.0f);
            if (b == 0)
                writeParam (tree, band.freq, 20.0f);
            if (b == 7)
                writeParam (tree, band.freq, 20000.0f);
            writeParam (tree, band.active, 1.0f);
        }
        else if (b == 0 || b == 7)
        {
            // A cut that was on at the very edge must stay audible rather than read as "off".
            const float edge = b == 0 ? 20.0f : 20000.0f;
            if (paramChild (tree, band.freq).isValid() && std::abs (readParam (tree, band.freq, edge) - edge) < 0.5f)
                writeParam (tree, band.freq, b == 0 ? 21.0f : 19999.0f);
        }
    }
}

void migrate (juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;
    sanitise (tree);
    migrateLegacyDelayDivision (tree);
    int version = readInt (tree, schemaProperty, 1);
    for (const auto& step : ladder())
        if (version <= step.version)
        {
            step.run (tree);
            version = step.version + 1;
        }
    tree.setProperty (schemaProperty, currentSchema, nullptr);
}

void keepMissingParameters (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& apvts)
{
    if (! tree.isValid())
        return;
    std::set<juce::String> present;  // one pass, however many children a hand-made tree holds
    for (auto child : tree)
        if (child.hasType (paramType))
        {
            const auto id = child.getProperty (idProperty).toString();
            present.insert (id);
            // A stored value outside the parameter's range (or between its steps) loads as the
            // nearest legal value; writing that back keeps the tree and the parameter in step,
            // so the state saves the same bytes however often it is reloaded.
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (apvts.getParameter (id)))
                if (child.hasProperty (valueProperty))
                {
                    const float stored = (float) (double) child.getProperty (valueProperty);
                    const float legal = ranged->convertFrom0to1 (ranged->convertTo0to1 (stored));
                    if (legal != stored)
                        child.setProperty (valueProperty, legal, nullptr);
                }
        }
    for (const auto* p : apvts.processor.getParameters())
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (p))
            if (present.count (withId->paramID) == 0)
                if (const auto* value = apvts.getRawParameterValue (withId->paramID))
                    writeParam (tree, withId->paramID, value->load());
}

namespace
{
// XML with a repeated attribute gives a tree node holding two properties of one name; readers
// see the first and writers the last, so such a state would not save what it loaded. Keep the
// first of each name, everywhere in the tree.
void keepFirstOfRepeatedProperties (juce::ValueTree tree)
{
    bool repeated = false;
    for (int i = 1; i < tree.getNumProperties() && ! repeated; ++i)
        for (int j = 0; j < i; ++j)
            if (tree.getPropertyName (i) == tree.getPropertyName (j))
                repeated = true;
    if (repeated)
    {
        juce::NamedValueSet unique;
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            if (! unique.contains (name))
                unique.set (name, tree.getProperty (name));
        }
        tree.removeAllProperties (nullptr);
        for (const auto& property : unique)
            tree.setProperty (property.name, property.value, nullptr);
    }
    for (auto child : tree)
        keepFirstOfRepeatedProperties (child);
}
} // namespace

juce::ValueTree treeFromXml (const juce::XmlElement* xml, const juce::Identifier& rootType)
{
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootType.toString()))
        return {};
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return {};
    keepFirstOfRepeatedProperties (tree);
    if (tree.getType() == rootType)
        return tree;
    // A root spelt in other letter case: keep the content under the live type, so the next
    // save writes the usual root again.
    juce::ValueTree renamed (rootType);
    renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
    return renamed;
}

juce::ValueTree treeFromBlob (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    // The text part must be well-formed UTF-8 before the framework parses it.
    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto stored = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    const auto textLength = std::min ((size_t) stored, (size_t) sizeInBytes - 8);
    const auto* text = bytes + 8;
    const auto terminator = std::find (text, text + textLength, (unsigned char) 0);  // the text ends at a zero byte
    if (! Utf8Text::isValid (text, (size_t) (terminator - text))
        || ! XmlGate::isPlainDocument (reinterpret_cast<const char*> (text), (size_t) (terminator - text)))
        return {};
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    return treeFromXml (xml.get(), rootType);
}

juce::MemoryBlock blobFromTree (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    if (tree.isValid())
        if (const auto xml = tree.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

namespace
{
int clampedSize (const juce::ValueTree& tree, const char* property, int fallback, int lo, int hi)
{
    return juce::jlimit (lo, hi, readInt (tree, property, fallback));
}
} // namespace

int editorWidthFrom (const juce::ValueTree& tree)
{
    return clampedSize (tree, "uiW", defaultEditorWidth, 1000, 3200);
}

int editorHeightFrom (const juce::ValueTree& tree)
{
    return clampedSize (tree, "uiH", defaultEditorHeight, 744, 2000);
}
} // namespace KelvoState
