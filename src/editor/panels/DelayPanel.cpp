/*
 * Builds the delay tile from ten knobs and two switches, with power and trim hooked up through
 * ModuleTile. Time and Div share one grid cell, and applySync shows one of them according to the
 * stored Sync value. Each refresh tick re-checks that value. layoutContent fills the area from the
 * bottom up: Mix first, then the two switches, then a 2×4 knob grid in whatever height is left.
 */
#include "editor/panels/DelayPanel.h"
#include "processor/params/ParamIds.h"

namespace
{
constexpr auto tier = KnobSize::medium;
} // namespace

DelayPanel::DelayPanel (juce::AudioProcessorValueTreeState& apvts)
    : ModuleTile (4),
      time (apvts, ParamIds::dlyTime, "Time", hue(), false, tier, "Delay time in milliseconds - free-running, unsynced"),
      division (apvts, ParamIds::dlyDivision, "Div", hue(), false, tier,
                "Delay time as a note division, locked to the host tempo"),
      feedback (apvts, ParamIds::dlyFeedback, "Fdbk", hue(), false, tier,
                "How much of each repeat feeds back into the next - higher means more repeats"),
      duck (apvts, ParamIds::dlyDuck, "Duck", hue(), false, tier,
            "Ducks the repeats under the dry signal, so they get out of the way of what's playing"),
      width (apvts, ParamIds::dlyWidth, "Width", hue(), false, tier,
             "Stereo width of the repeats - 0% is mono, 100% is the input's own width"),
      offset (apvts, ParamIds::dlyOffset, "Offset", hue(), true, tier,
              "Left/right timing offset between repeats, in ms - bipolar, 0 is centred"),
      diffuse (apvts, ParamIds::dlyDiffusion, "Diffuse", hue(), false, tier,
               "Smears the repeats into a soft blur instead of distinct echoes"),
      lowCut (apvts, ParamIds::dlyLowCut, "Lo cut", hue(), false, tier,
              "High-pass on the repeats only - keeps the dry signal's low end clean"),
      highCut (apvts, ParamIds::dlyHighCut, "Hi cut", hue(), false, tier,
               "Low-pass on the repeats only - the classic dark-tape-echo roll-off"),
      mix (apvts, ParamIds::dlyMix, "Mix", hue(), false, KnobSize::large, "How much delay you hear - 0% is bit-exact dry"),
      sync (apvts, ParamIds::dlySync, "Sync",
            "Locks delay time to the host tempo as a note division, instead of free milliseconds"),
      pingPong (apvts, ParamIds::dlyPingPong, "Ping-pong", "Repeats alternate left and right instead of both sides together")
{
    // Power and trim are handed to ModuleTile by parameter ID.
    attachPower (apvts, ParamIds::dlyOn);
    attachTrim (apvts, ParamIds::dlyTrim);

    for (auto* k : { &time, &division, &feedback, &duck, &width, &offset, &diffuse, &lowCut, &highCut, &mix })
        addAndMakeVisible (k);
    addAndMakeVisible (sync);
    addAndMakeVisible (pingPong);

    // A missing Sync parameter leaves this null, and applySync then treats the delay as unsynced.
    syncParameter = apvts.getParameter (ParamIds::dlySync);
    // shownSync starts at -1, so this first call always sets the Time/Div visibility.
    applySync();
}

std::array<Knob*, 8> DelayPanel::gridKnobs() noexcept
{
    return { &time, &feedback, &duck, &width, &offset, &diffuse, &lowCut, &highCut };
}

void DelayPanel::applySync()
{
    // The stored switch decides which of the two shares the cell; both stay editable.
    const int synced = syncParameter != nullptr && syncParameter->getValue() > 0.5f ? 1 : 0;
    if (synced == shownSync)
        return;
    shownSync = synced;
    time.setVisible (synced == 0);
    division.setVisible (synced == 1);
}

int DelayPanel::mixHeightFor (int h) noexcept
{
    // Examples: h = 400 gives 114; h = 500 gives min(125, 130) = 125; h = 600 gives 130. The
    // result never exceeds h, so h = 80 gives 80 and a negative h gives 0.
    return juce::jmin (h >= 456 ? juce::jmin (h / 4, 130) : 114, juce::jmax (h, 0));
}

void DelayPanel::layoutContent (juce::Rectangle<int> area)
{
    const int X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();

    const int M = mixHeightFor (H);
    mix.setBounds (X, Y + H - M, W, M);
    int R = H - M;
    // A gap of up to 4 px above Mix, less when nothing is left.
    R -= juce::jmin (4, R);

    const int S = juce::jmin (44, R);
    const int switchTop = Y + R - S;
    const int first = juce::jmin (22, S);
    sync.setBounds (X, switchTop, W, first);
    // Two 22 px rows; when less than 44 px is left, the second row shrinks first. For example, S =
    // 30 gives Sync 22 px and Ping-pong 8 px.
    pingPong.setBounds (X, switchTop + first, W, juce::jmin (22, S - first));

    const int gap = juce::jmin (4, R - S);
    const int G = R - S - gap;
    if (W > 0 && G > 0)
    {
        // Rows are capped at 100 px, and the spare height L is split into five equal gaps around
        // the four rows. For example, G = 500 gives h = 100 and L = 100, so the rows are pushed
        // down by 20, 40, 60 and 80 px.
        const int h = juce::jmin (G / 4, 100);
        const int L = juce::jmax (G - 4 * h, 0);
        const auto knobs = gridKnobs();
        for (int k = 0; k < 8; ++k)
        {
            const int r = k / 2, c = k % 2;
            // The right column takes the odd pixel (W = 101 gives 50 and 51). Each cell is inset 2
            // px on both sides.
            const int w = c == 0 ? juce::jmax (W / 2, 4) - 4 : juce::jmax (W - W / 2, 4) - 4;
            knobs[(size_t) k]->setBounds (X + 2 + c * (W / 2), Y + 2 + r * h + (r + 1) * L / 5, w,
                                          juce::jmax (h, 4) - 4);
        }
    }
    else
        for (auto* k : gridKnobs())
            k->setBounds (X, Y, juce::jmax (W, 0), 0);  // no room: the grid gives way before the switches
    // Div takes Time's cell here, after the grid is laid out, so flipping Sync only swaps
    // visibility and needs no relayout.
    division.setBounds (time.getBounds());
}

void DelayPanel::refresh()
{
    applySync();
    // Both Time and Div are included, so the hidden one is already tinted when Sync flips.
    retint ({ &time, &division, &feedback, &duck, &width, &offset, &diffuse, &lowCut, &highCut, &mix },
            { &sync, &pingPong });
}
