// The whole editor, walked end to end: every control explains itself in a tooltip, every
// parameter of the processor can be reached from some control, and a screen reader walking the
// accessibility tree finds every control with a name and a value.

#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "editor/panels/PlotView.h"
#include "editor/style/Theme.h"
#include "macros_presets/FactoryPresets.h"
#include "processor/params/ParamIds.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using EditorTest::ScopedEnv;

namespace
{
//==============================================================================
// Tooltips: a name, a hyphen between blanks, then what the control does. A few tooltips keep a
// wording of their own that names the control without the hyphen; they are listed here as they
// stand, so that nothing else can slip through without one.
bool namesThenSays (const juce::String& tip)
{
    const int dash = tip.indexOf (" - ");
    return dash > 0 && tip.substring (0, dash).trim().isNotEmpty() && tip.substring (dash + 3).trim().isNotEmpty();
}

const std::set<juce::String>& ownWordings()
{
    static const std::set<juce::String> texts = [] {
        std::set<juce::String> t {
            "Settings",
            "Input trim into the whole chain",
            "Output trim out of the whole chain",
            "Utility section on/off",
            "Where the utility section sits: before the whole chain, or after it",
            "Channel routing: stereo, mono (mid), side only, left, right, swap",
            "Silences the whole plug-in's output, click-free",
            "Nine voices: tape, tube, drive (TS), fuzz, air (top band only), console, transformer (lows only), soft and "
            "hard clip",
            "What catches the peaks. One of them is always in the path",
            "How steeply this cut rolls off, in dB/octave",
            "Level this band has to see before its dynamic range engages",
            "Level that starts gain reduction",
            "Output gain to give back what compression took away",
            "The LA-2A's own output GAIN knob",
            "How fast gain reduction kicks in once threshold is crossed, in ms",
            "How fast gain reduction lets go once level drops back under threshold, in ms",
            "How fast the limiter's gain reduction recovers after a peak, in ms",
            "MULTI's low/mid crossover frequency, in Hz",
            "MULTI's mid/high crossover frequency, in Hz",
            "Compensates output level automatically as threshold and ratio change",
            "Delay time as a note division, locked to the host tempo",
            "Ducks the repeats under the dry signal, so they get out of the way of what's playing",
            "Smears the repeats into a soft blur instead of distinct echoes",
            "Locks delay time to the host tempo as a note division, instead of free milliseconds",
            "Repeats alternate left and right instead of both sides together",
            "How long the tail takes to die away",
            "Pre-delay as a note division, locked to the host tempo",
            "Blends an octave-up shimmer into the tail",
            "Holds the current tail forever, for an infinite sustained pad",
            "Locks pre-delay to the host tempo as a note division, instead of free milliseconds",
            "How far full macro travel moves this control (signed)",
        };
        for (int m = 0; m < 6; ++m)
            t.insert (juce::String (ModuleTile::nicknameFor (m)) + " ("
                      + juce::String (ModuleTile::fullNameFor (m)).toLowerCase() + ") on/off");
        return t;
    }();
    return texts;
}

bool wellFormedTooltip (const juce::String& tip)
{
    const auto base = tip.upToLastOccurrenceOf (" - mapped to macro ", false, false);  // a mapped knob's suffix
    return tip.isNotEmpty() && (namesThenSays (tip) || ownWordings().count (base) > 0);
}

//==============================================================================
// What the walk meets. Controls are what a user operates; parts are pieces of one (the frame of
// a Knob around its dial, the face of a PillSelector); everything else only shows something.
// A component of any other kind fails the walk until it is placed in one of the three.
enum class Kind
{
    control,
    part,
    passive,
    unknown
};

template <typename... T>
bool isA (juce::Component& c)
{
    return ((dynamic_cast<T*> (&c) != nullptr) || ...);
}

Kind kindOf (juce::Component& c)
{
    if (isA<juce::Button, juce::Slider, juce::ComboBox, juce::TextEditor, PillSelector, HeatModeGrid, SweepModePills,
            RouteBar, EdgeMeter, PressBandStrip> (c))
        return Kind::control;
    if (isA<Knob, SegmentControl> (c))
        return Kind::part;
    if (isA<juce::AudioProcessorEditor, ModuleTile, PlotView, UtilityBar, MacroBar, MacroBar::MapPanel, PressScope, ReverbVisual,
            juce::Label, juce::TooltipWindow, juce::ResizableCornerComponent, juce::CallOutBox> (c))
        return Kind::passive;
    return Kind::unknown;
}

// The parameter a control edits, through the accessors the controls themselves offer.
juce::RangedAudioParameter* parameterOf (juce::Component& c)
{
    if (auto* s = dynamic_cast<FineDragSlider*> (&c))
        return s->getParameter();
    if (auto* s = dynamic_cast<LitSwitch*> (&c))
        return s->getParameter();
    if (auto* p = dynamic_cast<PillSelector*> (&c))
        return p->getParameter();
    if (auto* g = dynamic_cast<HeatModeGrid*> (&c))
        return g->getParameter();
    if (auto* m = dynamic_cast<SweepModePills*> (&c))
        return m->getParameter();
    if (auto* tile = dynamic_cast<ModuleTile*> (c.getParentComponent()); tile != nullptr && &tile->getPowerButton() == &c)
        return tile->getPowerParameter();
    if (auto* bar = dynamic_cast<UtilityBar*> (c.getParentComponent()); bar != nullptr && &bar->getPowerButton() == &c)
        return bar->getPowerParameter();
    return nullptr;
}

juce::String describe (juce::Component& c)
{
    juce::StringArray path;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        auto name = p->getComponentID();
        if (name.isEmpty())
            name = p->getTitle();
        if (name.isEmpty())
            name = p->getName();
        if (name.isEmpty())
            name = typeid (*p).name();
        path.insert (0, name);
    }
    return path.joinIntoString (" / ");
}

bool onScreen (juce::Component& c, juce::Component& root)
{
    if (! c.isShowing() || c.getWidth() <= 0 || c.getHeight() <= 0)
        return false;
    for (auto* p = &c; p != &root && p->getParentComponent() != nullptr; p = p->getParentComponent())
        if (! p->getBoundsInParent().intersects (p->getParentComponent()->getLocalBounds()))
            return false;
    return true;
}

// What is on screen under c; the insides of a control (a selector's face, an editor's caret)
// belong to it and are not visited.
void collectShowing (juce::Component& root, juce::Component& c, std::vector<juce::Component*>& out)
{
    for (auto* child : c.getChildren())
        if (onScreen (*child, root))
        {
            out.push_back (child);
            if (kindOf (*child) != Kind::control)
                collectShowing (root, *child, out);
        }
}

// The tooltip a user gets with the pointer at p (root coordinates): the component there answers
// for itself, as the framework's tooltip window asks it.
juce::String tooltipAt (juce::Component& root, juce::Point<int> p, juce::Component*& under)
{
    under = root.getComponentAt (p);
    if (under == nullptr)
        return {};
    if (auto* eq = dynamic_cast<EqPanel*> (under))
        return eq->tooltipAt (eq->getLocalPoint (&root, p));
    if (auto* client = dynamic_cast<juce::TooltipClient*> (under))
        return client->getTooltip();
    return {};
}

// Every handler a screen reader reaches from `root`'s, going down through the children.
void walkAccessibility (juce::AccessibilityHandler& h, std::map<juce::Component*, juce::AccessibilityHandler*>& found)
{
    for (auto* child : h.getChildren())
        if (child != nullptr && found.emplace (&child->getComponent(), child).second)
            walkAccessibility (*child, found);
}

// A value a screen reader can read: the control's value text, or the text of a text field. A
// text field or a list box may be empty (nothing typed or picked yet); nothing else may.
bool hasAccessibleValue (juce::Component& c, juce::AccessibilityHandler& h)
{
    const bool mayBeEmpty = isA<juce::TextEditor, juce::ComboBox> (c);
    if (auto* v = h.getValueInterface())
        return mayBeEmpty || v->getCurrentValueAsString().trim().isNotEmpty();
    if (auto* t = h.getTextInterface())
        return mayBeEmpty || t->getText ({ 0, t->getTotalNumCharacters() }).trim().isNotEmpty();
    return false;
}

// One look at everything on screen under `root`, as it stands.
struct Audit
{
    std::vector<juce::String> tooltipFaults, accessibilityFaults, unknownComponents;
    std::set<juce::String> reached;  // IDs of parameters a visible, accessible control edits
    int controls = 0;

    void run (juce::Component& root)
    {
        std::vector<juce::Component*> showing;
        collectShowing (root, root, showing);

        std::map<juce::Component*, juce::AccessibilityHandler*> accessible;
        if (auto* handler = root.getAccessibilityHandler())
            walkAccessibility (*handler, accessible);
        else
            accessibilityFaults.push_back ("no accessibility handler on " + describe (root));

        for (auto* c : showing)
        {
            const auto kind = kindOf (*c);
            if (kind == Kind::unknown)
                unknownComponents.push_back (describe (*c));
            if (kind == Kind::part)
                if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (c))
                    if (! wellFormedTooltip (client->getTooltip()))
                        tooltipFaults.push_back (describe (*c) + ": \"" + client->getTooltip() + "\"");
            if (kind != Kind::control)
                continue;
            ++controls;

            juce::Component* under = nullptr;
            const auto centre = root.getLocalArea (c, c->getLocalBounds()).getCentre();
            const auto tip = tooltipAt (root, centre, under);
            if (under != c && ! c->isParentOf (under))
                tooltipFaults.push_back (describe (*c) + ": covered by " + (under != nullptr ? describe (*under) : "nothing"));
            else if (! wellFormedTooltip (tip))
                tooltipFaults.push_back (describe (*c) + ": \"" + tip + "\"");

            const auto it = accessible.find (c);
            if (it == accessible.end())
            {
                accessibilityFaults.push_back (describe (*c) + ": not in the accessibility tree");
                continue;
            }
            auto* h = it->second;
            if (h->getTitle().trim().isEmpty())
                accessibilityFaults.push_back (describe (*c) + ": no accessible title");
            if (! hasAccessibleValue (*c, *h))
                accessibilityFaults.push_back (describe (*c) + " (" + h->getTitle() + "): no accessible value");
            if (auto* p = parameterOf (*c))
                reached.insert (p->getParameterID());
        }
    }
};

//==============================================================================
// Parameters no control edits, on purpose.
std::map<juce::String, juce::String> unreachableByDesign()
{
    std::map<juce::String, juce::String> table;
    for (const auto& band : ParamIds::eqBand)
        table[band.active] = "kept in the layout for saved sessions only: neither the EQ nor its panel reads it, the "
                             "schema migration does, and macros may not map it";
    return table;
}

struct ScratchHome
{
    ScratchHome() : dir (juce::File::createTempFile ("kv-walk")), home ("HOME", dir.getFullPathName().toRawUTF8())
    {
        dir.createDirectory();
        Theme::setPreset (0);
    }
    ~ScratchHome()
    {
        Theme::setPreset (0);
        dir.deleteRecursively();
    }
    juce::File dir;
    ScopedEnv home, theme { "KV_THEME", nullptr }, size { "FENNICK_UI_SIZE", nullptr },
        scale { "FENNICK_UI_SCALE", nullptr }, advanced { "KV_ADVANCED", nullptr }, macroMap { "KV_MACROMAP", nullptr };
};

struct EditorWalk : ::testing::Test
{
    ScratchHome scratch;
    ProcessorHarness harness;
    KelvoAudioProcessor& processor = harness.processor;
    std::unique_ptr<KelvoAudioProcessorEditor> editor;

    void SetUp() override
    {
        editor = std::make_unique<KelvoAudioProcessorEditor> (processor);
        // Accessibility handlers exist only for components in a window.
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        tick();
    }
    void TearDown() override
    {
        editor->removeFromDesktop();
        editor.reset();
    }

    void tick()
    {
        for (int i = 0; i < 3; ++i)
            editor->refresh();
    }

    template <typename Panel>
    Panel& panel (int m)
    {
        return dynamic_cast<Panel&> (editor->panel (m));
    }

    // Every view of the editor that shows a different set of controls, reached through the
    // panels' own controls: each EQ band, each dynamics character with each stage, auto release
    // and band, delay time free and synced, both reverb pages with pre-delay free and synced.
    void forEveryView (const std::function<void (const juce::String&)>& visit)
    {
        tick();
        visit ("as opened");

        auto& eq = panel<EqPanel> (1);
        for (int b = 0; b < EqPanel::numBands; ++b)
        {
            eq.selectBand (b);
            tick();
            visit ("EQ band " + juce::String (b));
        }

        auto& modes = panel<FilterPanel> (2).getModes();
        for (int m = 0; ! modes.segmentBounds (m).isEmpty(); ++m)
        {
            const auto at = modes.segmentBounds (m).getCentre().toFloat();
            modes.mouseDown (EditorTest::mouseAt (modes, at.x, at.y, juce::ModifierKeys::leftButtonModifier, at));
            tick();
            visit ("filter mode " + juce::String (m));
        }

        auto& dyn = panel<DynamicsPanel> (3);
        const int characters = dyn.characterSelector().getSegments().getLabels().size();
        const int stages = dyn.stageSelector().getSegments().getLabels().size();
        for (int c = 0; c < characters; ++c)
            for (int s = 0; s < stages; ++s)
                for (bool autoRelease : { false, true })
                    for (int band = 0; band < 3; ++band)
                    {
                        dyn.characterSelector().select (c);
                        dyn.stageSelector().select (s);
                        dyn.autoReleaseSwitch().setToggleState (autoRelease, juce::sendNotificationSync);
                        tick();
                        dyn.getBandStrip().selectBand (band);
                        tick();
                        visit ("dynamics " + juce::String (c) + "/" + juce::String (s) + "/"
                               + juce::String ((int) autoRelease) + "/" + juce::String (band));
                    }

        auto& dly = panel<DelayPanel> (4);
        for (bool sync : { true, false })
        {
            dly.syncSwitch().setToggleState (sync, juce::sendNotificationSync);
            tick();
            visit (sync ? "delay synced" : "delay free");
        }

        auto& rev = panel<ReverbPanel> (5);
        for (int pageClicks = 0; pageClicks < 2; ++pageClicks)
        {
            for (bool sync : { true, false })
            {
                rev.preSyncSwitch().setToggleState (sync, juce::sendNotificationSync);
                tick();
                visit (juce::String (rev.isAdvanced() ? "reverb advanced" : "reverb main") + (sync ? " synced" : " free"));
            }
            rev.pageButton().onClick();  // what a click on ADVANCED / BACK does
            tick();
        }
    }

    // Runs the audit over every view and gathers what it finds.
    Audit walkAll()
    {
        Audit all;
        forEveryView ([&] (const juce::String& view)
        {
            Audit a;
            a.run (*editor);
            for (auto& f : a.tooltipFaults)
                all.tooltipFaults.push_back (view + ": " + f);
            for (auto& f : a.accessibilityFaults)
                all.accessibilityFaults.push_back (view + ": " + f);
            for (auto& f : a.unknownComponents)
                all.unknownComponents.push_back (view + ": " + f);
            all.reached.insert (a.reached.begin(), a.reached.end());
            all.controls = juce::jmax (all.controls, a.controls);
        });
        return all;
    }
};

juce::String listOf (const std::vector<juce::String>& items)
{
    juce::StringArray a;
    for (const auto& i : items)
        a.add (i);
    return a.joinIntoString ("\n");
}
} // namespace

TEST_F (EditorWalk, EveryControlInEveryViewHasATooltipAndIsFoundByTheAccessibilityWalk)
{
    const auto all = walkAll();
    EXPECT_TRUE (all.tooltipFaults.empty()) << listOf (all.tooltipFaults);
    EXPECT_TRUE (all.accessibilityFaults.empty()) << listOf (all.accessibilityFaults);
    EXPECT_TRUE (all.unknownComponents.empty()) << "neither control nor display:\n" << listOf (all.unknownComponents);
    EXPECT_GT (all.controls, 60);  // the walk saw the editor, not an empty window

    // The EQ plot is operated directly (drag, double-click, wheel): it explains itself under the
    // pointer, and only there.
    auto& eq = panel<EqPanel> (1);
    juce::Component* under = nullptr;
    const auto plotCentre = editor->getLocalArea (&eq, eq.getPlotArea()).getCentre();
    EXPECT_TRUE (namesThenSays (tooltipAt (*editor, plotCentre, under)));
    EXPECT_EQ (under, &eq);
    EXPECT_TRUE (tooltipAt (*editor, editor->getLocalArea (&eq, juce::Rectangle<int> (12, 20, 1, 1)).getPosition(), under)
                     .isEmpty());
}

TEST_F (EditorWalk, EveryParameterIsReachableFromSomeControlExceptTheListedOnes)
{
    const auto all = walkAll();
    const auto table = unreachableByDesign();
    std::vector<juce::String> missing, listedButReached;
    for (const char* id : ParamIds::all)
    {
        const bool reached = all.reached.count (id) > 0;
        const bool listed = table.count (id) > 0;
        if (! reached && ! listed)
            missing.push_back (id);
        if (reached && listed)
            listedButReached.push_back (id);
    }
    EXPECT_TRUE (missing.empty()) << "no control edits:\n" << listOf (missing);
    EXPECT_TRUE (listedButReached.empty()) << "listed as unreachable, yet a control edits:\n" << listOf (listedButReached);
    for (const auto& [id, why] : table)
        EXPECT_NE (processor.apvts.getParameter (id), nullptr) << id << " is listed but is no parameter";
}

// The audits themselves must see a fault when there is one.
TEST_F (EditorWalk, TheAuditsReportAControlWithoutTooltipAParameterNoControlEditsAndAControlHiddenFromScreenReaders)
{
    auto& bar = editor->getUtilityBar();
    bar.getSwitch (1).setTooltip ({});  // DC block
    Audit a;
    a.run (*editor);
    ASSERT_EQ (a.tooltipFaults.size(), 1u) << listOf (a.tooltipFaults);
    EXPECT_TRUE (a.tooltipFaults[0].contains (ParamIds::utilDcBlock));

    bar.getSwitch (1).setTooltip ("Switch - does something");
    bar.getSwitch (1).setAccessible (false);
    Audit b;
    b.run (*editor);
    EXPECT_TRUE (b.tooltipFaults.empty()) << listOf (b.tooltipFaults);
    ASSERT_EQ (b.accessibilityFaults.size(), 1u) << listOf (b.accessibilityFaults);
    EXPECT_TRUE (b.accessibilityFaults[0].contains ("not in the accessibility tree"));
    EXPECT_EQ (b.reached.count (ParamIds::utilDcBlock), 0u);
    bar.getSwitch (1).setAccessible (true);

    // A knob hidden for good takes its parameter out of reach in every view.
    panel<DelayPanel> (4).gridKnobs()[1]->setVisible (false);  // Fdbk
    const auto all = walkAll();
    EXPECT_EQ (all.reached.count (ParamIds::dlyFeedback), 0u);
    EXPECT_EQ (all.reached.count (ParamIds::dlyDuck), 1u);

    // A control that paints over another takes the pointer, and with it the tooltip.
    juce::TextButton cover ("cover");
    editor->addAndMakeVisible (cover);
    cover.setBounds (editor->getMacroBar().getBoundsInParent().withSize (400, 40));
    Audit c;
    c.run (*editor);
    bool covered = false;
    for (const auto& f : c.tooltipFaults)
        covered = covered || f.contains ("covered by");
    EXPECT_TRUE (covered) << listOf (c.tooltipFaults);
}

TEST_F (EditorWalk, ControlsReadTheirStateAloud)
{
    auto accessibleValue = [] (juce::Component& c)
    {
        auto* h = c.getAccessibilityHandler();
        return h != nullptr && h->getValueInterface() != nullptr ? h->getValueInterface()->getCurrentValueAsString()
                                                                 : juce::String ("<none>");
    };
    auto titleOf = [] (juce::Component& c)
    {
        auto* h = c.getAccessibilityHandler();
        return h != nullptr ? h->getTitle() : juce::String ("<none>");
    };

    // Knobs say what the panel prints under them and the parameter's own text.
    auto& dyn = panel<DynamicsPanel> (3);
    auto& thresh = dyn.knob (ParamIds::dynThreshold);
    EXPECT_EQ (titleOf (thresh.getSlider()), "Thresh");
    EXPECT_EQ (accessibleValue (thresh.getSlider()), thresh.getParameter()->getCurrentValueAsText());
    dyn.characterSelector().select (2);  // Vocal renames it
    tick();
    EXPECT_EQ (titleOf (thresh.getSlider()), "Peak red");

    // Selectors and grids read their choice; the band strip its band.
    EXPECT_EQ (titleOf (dyn.characterSelector()), "Compressor character");
    EXPECT_EQ (accessibleValue (dyn.characterSelector()), "VOX");
    EXPECT_EQ (titleOf (dyn.stageSelector()), "What catches the peaks");
    auto& grid = panel<SaturationPanel> (0).getGrid();
    grid.getAccessibilityHandler()->getValueInterface()->setValueAsString ("FUZZ");
    EXPECT_EQ (grid.getSelectedIndex(), 3);
    EXPECT_EQ (accessibleValue (grid), "FUZZ");
    auto& modes = panel<FilterPanel> (2).getModes();
    modes.getAccessibilityHandler()->getValueInterface()->setValue (6.0);
    EXPECT_EQ (accessibleValue (modes), "COMB");
    dyn.characterSelector().select (3);
    tick();
    auto& strip = dyn.getBandStrip();
    strip.getAccessibilityHandler()->getValueInterface()->setValueAsString ("HI");
    EXPECT_EQ (strip.getSelectedBand(), 2);
    EXPECT_EQ (accessibleValue (strip), "HI");

    // Switches are on or off under their printed label; power buttons name their module.
    auto& sync = panel<DelayPanel> (4).syncSwitch();
    EXPECT_EQ (titleOf (sync), "Sync");
    sync.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (accessibleValue (sync), "Off");
    sync.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (accessibleValue (sync), "On");
    EXPECT_EQ (titleOf (editor->panel (5).getPowerButton()), "SPACE on/off");

    // Push buttons read the state they act on.
    EXPECT_EQ (accessibleValue (*editor->findChildWithID ("presets")), editor->getPresetManager().currentName());
    EXPECT_EQ (accessibleValue (*editor->findChildWithID ("copy")), "A to B");
    EXPECT_EQ (accessibleValue (*editor->findChildWithID ("settings")), "Theme RGB");
    EXPECT_TRUE (accessibleValue (editor->getMacroBar().getMapButton (0)).endsWith ("controls")
                 || accessibleValue (editor->getMacroBar().getMapButton (0)).endsWith ("control"));

    // The route bar reads the chain in order; the meters their peaks.
    EXPECT_EQ (accessibleValue (editor->getRouteBar()), "SPACE > RELAY > SCULPT > SWEEP > HEAT > PRESS");
    EXPECT_TRUE (accessibleValue (editor->getInMeter()).startsWith ("L "));
}

TEST_F (EditorWalk, TheMacroMapPanelPassesTheSameWalk)
{
    // A macro with a leg, so the panel has a row.
    ASSERT_TRUE (processor.addMacroMapping (1, ParamIds::satDrive));
    auto& bar = editor->getMacroBar();
    bar.showMapPanel (1);
    auto* box = bar.getCallOut();
    ASSERT_NE (box, nullptr);
    ASSERT_GT (bar.getMapPanel()->getNumRows(), 0);
    box->addToDesktop (juce::ComponentPeer::windowIsTemporary);

    Audit a;
    a.run (*box);
    EXPECT_TRUE (a.tooltipFaults.empty()) << listOf (a.tooltipFaults);
    EXPECT_TRUE (a.accessibilityFaults.empty()) << listOf (a.accessibilityFaults);
    EXPECT_TRUE (a.unknownComponents.empty()) << listOf (a.unknownComponents);
    EXPECT_GE (a.controls, 4);
    bar.closeMapPanel();
}
