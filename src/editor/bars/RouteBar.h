#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

// The signal-flow strip in the header: one chip per module in processing order. Dragging a
// chip lifts it out and inserts it where the pointer is, re-routing the audio at every slot
// boundary crossed; the S box (or alt-click) solos a module; a red dot marks a module whose
// output runs hot. The bar knows nothing of the processor: the editor wires the callbacks and
// feeds it the solo index and heat from its refresh tick.
class RouteBar : public juce::Component, public juce::SettableTooltipClient
{
public:
    using Order = std::array<int, 6>;

    RouteBar();

    void paint (juce::Graphics& g) override;
    // Standing straight on the editor's window, the bar draws the window's surface under itself
    // and is opaque: a heat dot's repaint then costs the window nothing.
    void setOnWindowBackdrop (bool shouldStandOnBackdrop);
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Read by screen readers: the chain in order, and the solo.
    juce::String describeOrder() const;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::function<void (const Order&)> onReorder;
    std::function<void (int)> onSolo;
    std::function<int()> soloQuery;
    std::function<float (int)> heatQuery;

    Order order { 5, 4, 1, 2, 0, 3 };
    int dragSlot = -1;
    float dragX = 0.0f;
    int shownSolo = -1;
    uint32_t heatBits = 0;

    // Geometry for a bar of the given size.
    struct Geometry
    {
        float width = 0, height = 0, pitch = 0, chipWidth = 0, chipHeight = 0;
        explicit Geometry (float w, float h);
        int slotAt (float x) const noexcept;
        juce::Rectangle<float> home (int slot) const noexcept;
        juce::Rectangle<float> soloBox (int slot) const noexcept;
        bool inSoloBox (int slot, juce::Point<float> p) const noexcept;
    };

    // Moves the entry at `from` to `to`, shifting the ones between towards `from`.
    static Order liftAndInsert (Order order, int from, int to) noexcept;

    static int heatOf (uint32_t bits, int module) noexcept { return (int) ((bits >> (4 * module)) & 15u); }

    // Shows new heat steps, repainting only the dots that changed (the whole bar while a chip
    // is dragged, as the chips are not where they rest).
    void setHeat (uint32_t bits);
    // Where module m's heat dot is painted while the chips rest, with a pixel of air.
    juce::Rectangle<int> heatDotArea (int module) const;

private:
    bool onBackdrop = false;

    Geometry geometry() const { return Geometry ((float) getWidth(), (float) getHeight()); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RouteBar)
};
