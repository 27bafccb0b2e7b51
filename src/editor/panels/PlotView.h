#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

// The picture of a module plot with a live spectrum, as an opaque child of its panel that covers
// the plot rectangle. Three layers make it: what lies under the spectrum (the tile's face and the
// plot's face), the spectrum (a filled outline and, optionally, a second outline drawn as a thin
// line), and what lies over it (grid, curves, nodes, edge). The panel paints the two outer layers
// in its own coordinates; they are kept as images and painted again only when their keys change.
// The spectrum is written straight into the picture, column by column: when it moves, only the
// rows of each column between its old and its new outline are composed again, from the same
// layers and by the same arithmetic as a picture composed from scratch, so a kept picture always
// equals a fresh one. The window gets only the rectangles that changed, each copied on its own.
class PlotView : public juce::Component
{
public:
    static constexpr int maxPoints = 256;

    // The key of the under-spectrum layer both plots paint (their tile's face and the plot's
    // face): the theme's colours and style and the owner's size.
    static std::uint64_t tileUnderKey (const juce::Component& owner);
    // The plot's own face, which both plots fill under their spectrum and draw their ink against.
    static juce::Colour face();
    static void paintFace (juce::Graphics& g, juce::Rectangle<int> plot);

    struct Painter
    {
        virtual ~Painter() = default;
        // Everything under the spectrum, in the owner's coordinates, opaque over the whole plot;
        // and a key of everything it depends on besides the plot's size.
        virtual void paintPlotUnder (juce::Graphics& g) = 0;
        virtual std::uint64_t plotUnderKey() const = 0;
        // Everything over the spectrum, in the owner's coordinates, and its key.
        virtual void paintPlotOver (juce::Graphics& g) = 0;
        virtual std::uint64_t plotOverKey() const = 0;
        // The colours of the spectrum's fill and of its line (read at every paint).
        virtual juce::Colour spectrumFillColour() const = 0;
        virtual juce::Colour spectrumLineColour() const = 0;
    };

    explicit PlotView (Painter& painter);

    // The spectrum: the heights (owner's y) of `points` points spread evenly across the plot, the
    // first on its left edge and the last on its right. The area from `fill` down to the plot's
    // bottom is filled; the outline through `line` (or none, for null) is drawn 1 px wide, closed
    // along the plot's bottom. Repaints only the parts of the plot where either moved.
    void setSpectrum (const float* fill, const float* line, int points);
    void clearSpectrum();
    bool hasSpectrum() const noexcept { return current.points > 0; }

    // Marks the layer over the spectrum out of date (its key is checked at every paint anyway)
    // and repaints where it changed (the whole plot when `area`, in the owner's coordinates, is
    // empty).
    void overChanged (juce::Rectangle<int> area = {});

    void paint (juce::Graphics& g) override;

    // For tests: the picture as kept, and one composed from scratch from the same state, at the
    // given pixel scale (both brought up to date first).
    juce::Image keptPicture (float scale = 1.0f);
    juce::Image freshPicture (float scale = 1.0f);
    const juce::Image& underLayer() const noexcept { return under; }
    int fullComposeCount() const noexcept { return fullComposes; }
    int partComposeCount() const noexcept { return partComposes; }

private:
    struct Spectrum
    {
        std::array<float, maxPoints> fill {}, line {};
        int points = 0;
        bool hasLine = false;
        juce::Colour fillColour, lineColour;
    };

    // Brings the layers and the picture up to date for this pixel scale.
    void update (float scale);
    void renderLayer (juce::Image& image, bool overLayer);
    void renderLine();
    void composeColumns (int firstColumn, int endColumn, bool wholeColumns);
    // Rows of column c (physical pixels) a spectrum may colour differently from the layers below.
    juce::Range<int> inkRows (const Spectrum& s, int column) const noexcept;
    static bool sameShape (const Spectrum& a, const Spectrum& b) noexcept;

    Painter& painter;
    juce::Image under, over, lineImage, picture;
    float scale = 0.0f;
    std::uint64_t underKey = 0, overKey = 0;
    bool underRendered = false, overStale = true, composeAll = true;
    juce::Rectangle<int> shownBounds;

    Spectrum current, composed;  // what the panel gave last, and what the picture shows
    bool lineRendered = false;
    std::array<float, maxPoints> lineRenderedFor {};
    juce::RectangleList<int> pending;  // asked to repaint since the last paint, own coordinates

    int fullComposes = 0, partComposes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotView)
};
