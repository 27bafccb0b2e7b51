/*
 * Builds and drives the reverb tile. The constructor binds each knob, switch and selector to its
 * parameter, shows the main-page controls, adds the advanced ones hidden, and wires the page
 * button. applyPage sets visibility from the page flag and the pre-delay sync parameter, and
 * caches that state in shownPageKey so repeated calls cost nothing. layoutContent stacks the
 * diagram, type selector and page button, then grids the current page's controls below them.
 * refresh runs once per editor tick: it re-applies the page, recolours the controls, and feeds the
 * diagram the settings in force.
 */
#include "editor/panels/ReverbPanel.h"
#include "processor/params/ParamIds.h"

#include "processor/bindings/ReverbBinding.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Every knob on the tile shares this size tier.
constexpr auto tier = KnobSize::medium;
} // namespace

// values reads the effective value of each parameter that settingsInForce and refresh need; the
// advanced-page parameters are not among them.
ReverbPanel::ReverbPanel (juce::AudioProcessorValueTreeState& state, std::function<double()> tempo)
    : ModuleTile (5), apvts (state), tempoQuery (std::move (tempo)), visual (hue()),
      type (state, ParamIds::revType, { "PLATE", "ROOM", "HALL" }, "Reverb character - the diagram above changes with it"),
      size (state, ParamIds::revSize, "Size", hue(), false, tier, "How large the space sounds - from a closet to a hall"),
      decay (state, ParamIds::revDecay, "Decay", hue(), false, tier, "How long the tail takes to die away"),
      preDelay (state, ParamIds::revPreDelay, "Pre +", hue(), false, tier,
                "Silence before the reverb starts, in ms - added on top of this type's own natural pre-delay"),
      preDelaySynced (state, ParamIds::revPdDiv, "Pre +", hue(), false, tier,
                      "Pre-delay as a note division, locked to the host tempo"),
      damping (state, ParamIds::revDamping, "Damp", hue(), false, tier,
               "How much high end the tail loses as it decays - more damping, darker tail"),
      lowCut (state, ParamIds::revLowCut, "Lo cut", hue(), false, tier,
              "High-pass on the wet signal only - keeps the reverb off the bottom end"),
      highCut (state, ParamIds::revHighCut, "Hi cut", hue(), false, tier, "Low-pass on the wet signal only - tames a bright tail"),
      width (state, ParamIds::revWidth, "Width", hue(), false, tier,
             "Stereo width of the wet signal - 0% is mono, 100% is the full stereo field"),
      mix (state, ParamIds::revMix, "Mix", hue(), false, tier, "How much reverb you hear - 0% is bit-exact dry"),
      mod (state, ParamIds::revMod, "Mod", hue(), false, tier,
           "Movement in the tail's pitch - keeps a long decay from ringing, as a % of the normal amount"),
      density (state, ParamIds::revDensity, "Density", hue(), false, tier,
               "How many reflections build the tail, as a % of the normal amount - thin and grainy to thick and smooth"),
      shimmer (state, ParamIds::revShimmer, "Shimmer", hue(), false, tier, "Blends an octave-up shimmer into the tail"),
      colour (state, ParamIds::revColor, "Color", hue(), true, tier,
              "Tone of the tail - left is a dark verb, right is a bright airy one. Not the same as Damp: Damp changes "
              "how fast the highs die away, Color changes the tail's tone"),
      diffuse (state, ParamIds::revDiffuse, "Diffuse", hue(), false, tier,
               "How smeared each reflection is, as a % of the normal amount - distinct echoes to a smooth wash. "
               "Density is how MANY reflections there are; this is how blurred each one is"),
      freeze (state, ParamIds::revFreeze, "Freeze", "Holds the current tail forever, for an infinite sustained pad"),
      preSync (state, ParamIds::revPdSync, "Pre sync",
               "Locks pre-delay to the host tempo as a note division, instead of free milliseconds"),
      values { { state, ParamIds::revType },    { state, ParamIds::revSize },    { state, ParamIds::revDecay },   { state, ParamIds::revPreDelay },
               { state, ParamIds::revPdSync },  { state, ParamIds::revPdDiv },   { state, ParamIds::revDamping }, { state, ParamIds::revLowCut },
               { state, ParamIds::revHighCut }, { state, ParamIds::revWidth },   { state, ParamIds::revMix },     { state, ParamIds::revOn } }
{
    // Power and trim go through the tile's own attachments rather than through knobs.
    attachPower (state, ParamIds::revOn);
    attachTrim (state, ParamIds::revTrim);

    addAndMakeVisible (visual);
    addAndMakeVisible (type);
    // The main knobs start visible. The advanced knobs, the synced pre-delay knob and both
    // switches start hidden, and the applyPage call at the end sets the real visibility.
    for (auto* k : mainKnobs())
        addAndMakeVisible (k);
    for (auto* c : std::initializer_list<juce::Component*> { &preDelaySynced, &mod, &density, &shimmer, &colour,
                                                             &diffuse, &freeze, &preSync })
        addChildComponent (c);

    page.setComponentID ("rev.page");
    page.accessibleValue = [this] { return juce::String (advanced ? "Advanced page" : "Main page"); };
    // Flipping the page swaps visibility and then re-runs the layout, because the two pages place
    // their controls differently.
    page.onClick = [this]
    {
        advanced = ! advanced;
        applyPage();
        resized();
    };
    addAndMakeVisible (page);

    // Looked up once so applyPage can read the sync switch every tick. If the lookup returns null,
    // sync is treated as off.
    syncParameter = state.getParameter (ParamIds::revPdSync);

    // Developer hook: open on the advanced page.
    if (const char* hook = std::getenv ("KV_ADVANCED"))
        advanced = std::strcmp (hook, "1") == 0;

    // shownPageKey starts at -1, so this first call always applies visibility.
    applyPage();
}

// Listed in layout order: two columns, filled row by row.
std::array<Knob*, 8> ReverbPanel::mainKnobs() noexcept
{
    return { &size, &decay, &preDelay, &damping, &lowCut, &highCut, &width, &mix };
}

std::array<Knob*, 5> ReverbPanel::advancedKnobs() noexcept { return { &mod, &density, &shimmer, &colour, &diffuse }; }

std::array<Knob*, 14> ReverbPanel::allKnobs() noexcept
{
    return { &size, &decay, &preDelay, &preDelaySynced, &damping, &lowCut, &highCut, &width, &mix,
             &mod,  &density, &shimmer, &colour, &diffuse };
}

// Searches all fourteen knobs by parameter id. An unknown id asserts in debug builds and falls
// back to the Size knob.
Knob& ReverbPanel::knob (const juce::String& parameterId)
{
    for (auto* k : allKnobs())
        if (k->getParameter() != nullptr && k->getParameter()->getParameterID() == parameterId)
            return *k;
    jassertfalse;
    return size;
}

void ReverbPanel::applyPage()
{
    // A normalised value above 0.5 counts as on.
    const bool synced = syncParameter != nullptr && syncParameter->getValue() > 0.5f;
    // Packs the two flags into 0..3; for example, advanced and synced gives 3. When the key
    // matches the last one, the call returns at once, which keeps per-tick calls cheap.
    const int key = (synced ? 1 : 0) + 2 * (advanced ? 1 : 0);
    if (key == shownPageKey)
        return;
    shownPageKey = key;

    for (auto* k : mainKnobs())
        k->setVisible (! advanced);
    // On the main page only one of the two pre-delay knobs shows, chosen by the sync switch. Both
    // occupy the same slot in the layout.
    preDelay.setVisible (! advanced && ! synced);
    preDelaySynced.setVisible (! advanced && synced);
    for (auto* k : advancedKnobs())
        k->setVisible (advanced);
    freeze.setVisible (advanced);
    preSync.setVisible (advanced);

    const juce::String text (advanced ? "BACK" : "ADVANCED");
    // The text is set only on a change, so a key change that leaves the text alone does not cause
    // a repaint.
    if (page.getButtonText() != text)
        page.setButtonText (text);  // repaints
    page.setTooltip (advanced ? "BACK - returns to the main knobs (size, decay, pre-delay, damping, cuts, width, mix)"
                              : "ADVANCED - flips between the main knobs and the advanced ones (modulation, density, "
                                "shimmer, colour, diffusion, freeze, pre-delay sync)");
}

int ReverbPanel::visualHeightFor (int h) noexcept
{
    // Heights of 290 px or more get a fifth of the height, capped at 92. Smaller ones get 58, but
    // never more than h and never below 0. For example, 400 gives 80, 600 gives 92, 200 gives 58
    // and 40 gives 40.
    return juce::jmin (h >= 290 ? juce::jmin (h / 5, 92) : 58, juce::jmax (h, 0));
}

void ReverbPanel::layoutContent (juce::Rectangle<int> area)
{
    const int X = area.getX(), W = area.getWidth();
    int top = area.getY(), rem = area.getHeight();
    // take cuts the next strip off the top, clamped to what remains, so in a short area later
    // strips shrink to zero height instead of overflowing.
    auto take = [&] (int want) {
        const int h = juce::jmin (want, rem);
        const int at = top;
        top += h;
        rem -= h;
        return juce::Rectangle<int> (X, at, W, h);
    };

    // The diagram's height is taken from the full remaining height before any other strip is cut.
    visual.setBounds (take (visualHeightFor (rem)));
    take (6);
    type.setBounds (take (20));
    take (4);
    page.setBounds (take (16));
    take (6);
    const int T = top, R = rem;

    if (advanced)
    {
        // The two switches take up to 44 px at the bottom (22 px each), with a gap of up to 6 px
        // above them.
        const int S = juce::jmin (44, R);
        const int switchTop = T + R - S;
        const int first = juce::jmin (22, S);
        freeze.setBounds (X, switchTop, W, first);
        preSync.setBounds (X, switchTop + first, W, juce::jmin (22, S - first));
        const int G = R - S - juce::jmin (6, R - S);
        if (W > 0 && G > 0)
        {
            // Five knobs go in three columns over two rows, each row up to 100 px tall. Leftover
            // height L is split into three equal gaps. For example, G = 250 gives h = 100 and L =
            // 50, so the rows start at T + 18 and T + 135.
            const int h = juce::jmin (G / 2, 100);
            const int L = juce::jmax (G - 2 * h, 0);
            const auto knobs = advancedKnobs();
            for (int i = 0; i < (int) knobs.size(); ++i)
            {
                const int r = i / 3, c = i % 3;
                const int left = X + c * W / 3, right = X + (c + 1) * W / 3;
                // Column edges come from c * W / 3, so the columns meet exactly and the last one
                // ends at the right edge. Each cell is inset 2 px on every side, with a 4 px floor
                // taken before the inset.
                knobs[(size_t) i]->setBounds (left + 2, T + 2 + r * h + (r + 1) * L / 3,
                                              juce::jmax (right - left, 4) - 4, juce::jmax (h, 4) - 4);
            }
        }
        return;
    }

    if (W > 0 && R > 0)
    {
        // Eight knobs go in two columns over four rows, each row up to 100 px tall, with the
        // leftover height spread over five gaps. For example, R = 500 gives h = 100 and L = 100,
        // so row r starts at T + 2 + 100r + 20(r + 1).
        const int h = juce::jmin (R / 4, 100);
        const int L = juce::jmax (R - 4 * h, 0);
        const auto knobs = mainKnobs();
        for (int k = 0; k < 8; ++k)
        {
            const int r = k / 2, c = k % 2;
            // The right column takes W - W / 2, so an odd width's extra pixel is not lost.
            const int w = c == 0 ? juce::jmax (W / 2, 4) - 4 : juce::jmax (W - W / 2, 4) - 4;
            knobs[(size_t) k]->setBounds (X + 2 + c * (W / 2), T + 2 + r * h + (r + 1) * L / 5, w,
                                          juce::jmax (h, 4) - 4);
        }
    }
    // The synced pre-delay knob takes the free knob's bounds, so whichever of the two is visible
    // sits in the same place. This step only runs on the main page.
    preDelaySynced.setBounds (preDelay.getBounds());
}

ReverbDsp::Params ReverbPanel::settingsInForce() const
{
    // Only the fields the diagram draws are set; the rest keep the defaults of Params.
    ReverbDsp::Params p;
    p.type = (int) values.type.effective();
    p.size = values.size.effective();
    p.decay = values.decay.effective();
    // A non-finite tempo is passed on as 0, just as a missing tempo source is.
    const double bpm = tempoQuery ? tempoQuery() : 0.0;
    p.preDelayMs = ReverbBinding::preDelayInForce (values.preDelay.effective(), values.pdSync.isOn(), values.pdDiv.effective(),
                                                   std::isfinite (bpm) ? bpm : 0.0);
    p.damping = values.damping.effective();
    p.lowCut = values.lowCut.effective();
    p.highCut = values.highCut.effective();
    p.width = values.width.effective();
    p.mix = values.mix.effective();
    return p;
}

void ReverbPanel::refresh()
{
    // applyPage runs every tick, so a change to the sync parameter from anywhere reaches the
    // visible page within one tick.
    type.tick();
    applyPage();
    retint ({ &size, &decay, &preDelay, &preDelaySynced, &damping, &lowCut, &highCut, &width, &mix, &mod, &density,
              &shimmer, &colour, &diffuse },
            { &freeze, &preSync });

    // The diagram's colour follows the tile's hue and is repainted only when that hue changes.
    if (visual.getColour() != hue())
    {
        visual.setColour (hue());
        visual.repaint();
    }

    // stepMorph is the left operand, so the type crossfade advances on every tick whether or not
    // update found a change.
    const bool changed = visual.update (settingsInForce(), values.on.isOn (false));
    if (visual.stepMorph() || changed)
        visual.repaint();
}
