/*
 * Opens the full editor after each factory preset at two window sizes and in two themes, then
 * checks every visible control against its parent and its siblings. Each knob's upper-case legend
 * and current value text are measured with the theme fonts and must fit the knob's width. The
 * three helpers gather the component tree, decide what is on screen and print readable failure
 * paths. A second test checks that value text shrinks only when it overflows, and down to a fixed
 * minimum.
 */
#include "editor/BarsFixture.h"
#include "editor/controls/Knob.h"
#include "editor/style/PanelFinish.h"
#include "macros_presets/FactoryPresets.h"

#include <vector>

// The whole window after each factory preset, at the default and at the smallest size, in a flat
// theme and in the tracked-legend Vintage theme: every visible control lies inside its parent,
// no two visible siblings overlap, and every knob's legend and value text fit its width as
// measured with this platform's fonts.
namespace
{
using BarsEditor = BarsTest::EditorWithProcessor;

// Walks up from c and is true only if every component up to and including root is visible; a chain
// that never meets root counts as hidden.
bool visibleUpTo (const juce::Component& c, const juce::Component& root)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (! p->isVisible())
            return false;
        if (p == &root)
            return true;
    }
    return false;
}

// Depth-first and parent-first, so the list holds every descendant of c, not only its direct
// children.
void collect (juce::Component& c, std::vector<juce::Component*>& into)
{
    for (auto* child : c.getChildren())
    {
        into.push_back (child);
        collect (*child, into);
    }
}

// Builds the path root first, e.g. "Editor / Panel / Knob Thresh"; unnamed components fall back to
// the implementation-defined type name.
juce::String nameOf (const juce::Component& c)
{
    juce::String path;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        auto n = p->getName().isNotEmpty() ? p->getName() : juce::String (typeid (*p).name());
        if (auto* knob = dynamic_cast<const Knob*> (p))
            n = "Knob " + knob->getLabel();
        path = n + (path.isEmpty() ? "" : " / " + path);
    }
    return path;
}
} // namespace

TEST_F (BarsEditor, EveryPresetLaysOutWithoutOverlapsAndItsKnobTextFits)
{
    struct Size
    {
        int w, h;
    };
    for (const auto& entry : KelvoPresets::all())
        for (const auto size : { Size { 1280, 864 }, Size { 1000, 744 } })
            for (int theme : { 0, 3 })
            {
                SCOPED_TRACE (entry.name + " " + juce::String (size.w) + "x" + juce::String (size.h) + " theme "
                              + juce::String (theme));
                // Each combination starts from the preset's own parameters and a fresh editor, so
                // no state carries over from the previous pass.
                KelvoPresets::apply (processor(), processor().apvts, entry);
                Theme::setPreset (theme);
                open();
                editor->setSize (size.w, size.h);
                // Several ticks let the panels pick up the preset's parameters before anything is
                // measured.
                for (int i = 0; i < 4; ++i)
                    editor->refresh();

                std::vector<juce::Component*> all;
                collect (*editor, all);
                std::vector<juce::Component*> shown;
                for (auto* c : all)
                    if (visibleUpTo (*c, *editor) && c->getWidth() > 0 && c->getHeight() > 0
                        && dynamic_cast<juce::ResizableCornerComponent*> (c) == nullptr)
                        shown.push_back (c);

                // A lower bound on shown controls keeps the test from passing because almost
                // nothing was laid out.
                ASSERT_GT (shown.size(), 100u);
                for (auto* c : shown)
                {
                    const auto* parent = c->getParentComponent();
                    EXPECT_TRUE (parent->getLocalBounds().contains (c->getBounds()))
                        << nameOf (*c) << " " << c->getBounds().toString() << " outside "
                        << parent->getLocalBounds().toString();
                    // Comparing pointers with c < d checks each sibling pair once instead of
                    // twice.
                    for (auto* d : shown)
                        if (d != c && d->getParentComponent() == parent && c < d)
                            EXPECT_FALSE (c->getBounds().intersects (d->getBounds()))
                                << nameOf (*c) << " " << c->getBounds().toString() << " overlaps " << nameOf (*d) << " "
                                << d->getBounds().toString();

                    if (auto* knob = dynamic_cast<Knob*> (c))
                    {
                        const float w = (float) knob->getWidth();
                        const auto legend = knob->getLabel().toUpperCase();
                        const int tier = (int) knob->getTier();
                        // Legend height starts at 11 minus the knob's tier, and the theme 3 flag
                        // selects the tracked legend measurement.
                        const float legendHeight = Knob::labelLegendHeight (legend, 11.0f - (float) tier, w, theme == 3);
                        const auto legendFont = Theme::legendFont (legendHeight);
                        EXPECT_LE (legendFont.getStringWidthFloat (legend), w) << nameOf (*knob);
                        if (auto* p = knob->getParameter())
                        {
                            // A modulated knob shows its effective value, so that value is
                            // converted to 0 to 1 before asking the parameter for its text.
                            const auto text = knob->isModulated()
                                                  ? p->getText (p->convertTo0to1 (knob->getEffectiveValue()), 16)
                                                  : p->getText (p->getValue(), 16);
                            const float height = Knob::valueTextHeight (text, knob->getTier(), w);
                            EXPECT_LE (Theme::plainFont (height).getStringWidthFloat (text), w + 0.01f)
                                << nameOf (*knob) << " \"" << text << "\"";
                        }
                    }
                }
                // Destroys the editor before the next preset and theme are applied.
                editor.reset();
            }
}

// A value too wide for its knob shrinks until it fits instead of losing its unit to an ellipsis;
// one that fits keeps the tier's size.
TEST (KnobText, ValueShrinksOnlyWhenItDoesNotFit)
{
    const struct
    {
        const char* text;
        KnobSize::Tier tier;
        float width, fullHeight;
    } cases[] = {
        { "+12.0 ms", KnobSize::medium, 46.0f, 11.5f },
        { "20.0 kHz", KnobSize::small, 34.0f, 10.0f },
        { "-0.3 dB", KnobSize::large, 34.0f, 12.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const float natural = Theme::plainFont (c.fullHeight).getStringWidthFloat (c.text);
        // Each case must really overflow at full height on this platform, or the shrink check
        // below would prove nothing.
        ASSERT_GT (natural, c.width);  // the case is a real overflow on this platform's font
        const float h = Knob::valueTextHeight (c.text, c.tier, c.width);
        EXPECT_LT (h, c.fullHeight);
        EXPECT_LE (Theme::plainFont (h).getStringWidthFloat (c.text), c.width + 0.01f);
        // One pixel more than the natural width already keeps the tier's full height.
        EXPECT_FLOAT_EQ (Knob::valueTextHeight (c.text, c.tier, natural + 1.0f), c.fullHeight);
    }
    // A 3 px width cannot fit the text at any size, so the height stops at the minimum.
    EXPECT_FLOAT_EQ (Knob::valueTextHeight ("+12.0 ms", KnobSize::medium, 3.0f), Knob::minimumValueHeight);
}
