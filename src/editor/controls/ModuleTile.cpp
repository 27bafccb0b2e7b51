/*
 * Draws and lays out the shared face of a module panel. It binds a power button and an optional
 * output trim to parameters and tints both in the module's colour. Paint draws the face through a
 * cached layer, or through a second layer that also holds the window's backdrop, and lays the
 * header text out only when the header band is being repainted. layoutFor is the single source of
 * rectangles for both resized and paint, so the header text and the controls agree. Subclasses
 * receive the leftover content rectangle through layoutContent.
 */
#include "editor/controls/ModuleTile.h"

#include "editor/controls/Knob.h"
#include "editor/style/ColorMap.h"
#include "editor/style/PanelFinish.h"
#include "editor/style/Theme.h"
#include "editor/style/WindowBackdrop.h"

#include <cmath>

namespace
{
// Compared with Theme::rampStyle; that style gets the grained, bevelled, screwed face and tracked
// silkscreen lettering.
constexpr int vintage = 3;
const char* const nicknames[6] = { "HEAT", "SCULPT", "SWEEP", "PRESS", "RELAY", "SPACE" };
const char* const fullNames[6] = { "SATURATION", "EQ", "FILTER", "DYNAMICS", "DELAY", "REVERB" };
constexpr float nicknameHeight = 12.5f, fullNameHeight = 8.5f;

// Adds the tracking once per gap between letters: a five-letter word gets four gaps.
float textWidth (const juce::Font& font, const juce::String& text, bool tracked)
{
    float w = font.getStringWidthFloat (text);
    if (tracked && text.length() > 1)
        w += PanelFinish::trackingFor (font.getHeight()) * (float) (text.length() - 1);
    return w;
}
} // namespace

// Indices outside 0..5 are clamped, so 7 names the last module and -1 the first.
const char* ModuleTile::nicknameFor (int m) noexcept { return nicknames[juce::jlimit (0, 5, m)]; }
const char* ModuleTile::fullNameFor (int m) noexcept { return fullNames[juce::jlimit (0, 5, m)]; }

ModuleTile::ModuleTile (int index)
    : nickname (nicknameFor (index)), fullName (fullNameFor (index)), moduleIndex (index)
{
    powerButton.setLitColour (hue());
    powerButton.setTooltip (nickname + " (" + fullName.toLowerCase() + ") on/off");
    powerButton.setTitle (nickname + " on/off");
    // The module bar and the nickname show the on/off state too.
    powerButton.onClick = [this] { repaint (headerBand()); };
    addAndMakeVisible (powerButton);
    // Added hidden; it becomes visible only once attachTrim finds its parameter.
    addChildComponent (trim);
}

ModuleTile::~ModuleTile()
{
    // Drops both parameter bindings while the controls they drive still exist.
    powerAttachment.reset();
    trim.detach();
}

juce::Colour ModuleTile::hue() const { return ColorMap::moduleColour (juce::jlimit (0, 5, moduleIndex)); }

bool ModuleTile::isModuleOn() const
{
    // A null parameter reads as off; otherwise the normalised value must be above 0.5.
    return powerParameter != nullptr && powerParameter->getValue() > 0.5f;
}

void ModuleTile::attachPower (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // The old attachment goes first, so re-attaching never leaves two attachments driving one
    // button.
    powerAttachment.reset();
    powerParameter = state.getParameter (parameterId);
    if (powerParameter != nullptr)
        powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, parameterId,
                                                                                                 powerButton);
    // The header bar and nickname show the new on/off state.
    repaint();
}

void ModuleTile::attachTrim (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    trim.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    trim.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Remembered so retint can skip rewriting the colour when it has not changed.
    trimColour = hue();
    trim.setColour (juce::Slider::rotarySliderFillColourId, trimColour);
    trim.getProperties().set ("trim", true);
    trim.getProperties().set ("bipolar", true);
    trim.getProperties().set ("neutral", 0.5);
    trim.setDragDistances (400, 3200);
    trim.setPopupDisplayEnabled (true, true, this, 2000);
    trim.setTooltip (nickname + " output trim - gain-stage into the next module (\xc2\xb1" "12 dB)");
    trim.setTitle (nickname + " output trim");
    trim.setVisible (true);
    trim.attach (state, parameterId);
    // trimAttached decides whether layoutFor reserves the trim strip and whether the trim stays
    // visible; resized then places it.
    trimAttached = trim.getParameter() != nullptr;
    trim.setVisible (trimAttached);
    resized();
}

// Example: 200 x 150 with trim gives inner {10, 8, 180, 134} and a header row of 32. Power is
// {165, 11, 24, 26}, trim is {130, 8, 32, 32} and content is {16, 46, 174, 96}.
ModuleTile::Layout ModuleTile::layoutFor (int width, int height, bool withTrim)
{
    Layout l;
    const int W = juce::jmax (width, 0), H = juce::jmax (height, 0);
    l.inner = { 10, 8, juce::jmax (W - 20, 0), juce::jmax (H - 16, 0) };
    // The header is at most 32 px tall, and shorter when the tile is.
    l.headerRow = juce::jmin (l.inner.getHeight(), 32);
    auto row = l.inner.withHeight (l.headerRow);

    // Power takes the rightmost 26 px of the header row and the trim strip takes the next 36 px to
    // its left. Paint subtracts these same 62 (or 26) px from the name space.
    const auto powerStrip = row.removeFromRight (26);
    l.power = { powerStrip.getX() + (26 - 24) / 2, 8 + (l.headerRow - 26) / 2, 24, 26 };
    if (withTrim)
    {
        const auto trimStrip = row.removeFromRight (36);
        l.trim = { trimStrip.getX() + (36 - 32) / 2, 8 + (l.headerRow - 32) / 2, 32, 32 };
    }
    // The jmax guards keep the content size at zero or more for tiles smaller than the margins.
    l.content = { 16, 46, juce::jmax (W - 20, 6) - 6, juce::jmax (H - 16, 38) - 38 };
    return l;
}

void ModuleTile::resized()
{
    const auto l = layoutFor (getWidth(), getHeight(), trimAttached);
    powerButton.setBounds (l.power);
    if (trimAttached)
        trim.setBounds (l.trim);
    layoutContent (l.content);
}

void ModuleTile::layoutContent (juce::Rectangle<int>) {}

void ModuleTile::setOnWindowBackdrop (bool shouldStandOnBackdrop)
{
    onBackdrop = shouldStandOnBackdrop;
    setOpaque (shouldStandOnBackdrop);
    // The plate holds backdrop pixels, so its cached image is stale after the switch.
    plate.invalidate();
    repaint();
}

ModuleTile::NameFit ModuleTile::fitNickname (const juce::String& name, float space, bool tracked)
{
    NameFit fit;
    fit.width = textWidth (Theme::legendFont (nicknameHeight), name, tracked) + 6.0f;
    if (fit.width > space)
    {
        // A zero-width name keeps ratio 1; a negative space is treated as zero.
        const float ratio = fit.width > 0.0f ? juce::jmax (space, 0.0f) / fit.width : 1.0f;
        // Example: a 100 px nickname in 60 px of space scales 12.5 to 7.5, which is raised to 9.
        // The width is then measured again at 9 and may still exceed the space; paint limits the
        // drawn area to the space.
        fit.fontHeight = juce::jmax (nicknameHeight * ratio, 9.0f);
        fit.width = textWidth (Theme::legendFont (fit.fontHeight), name, tracked) + 6.0f;
    }
    return fit;
}

void ModuleTile::retint (std::initializer_list<Knob*> knobs, std::initializer_list<LitButton*> buttons)
{
    const auto c = hue();
    // Knobs are written on every call without a comparison; only buttons, the trim and the power
    // button are checked first.
    for (auto* k : knobs)
        if (k != nullptr)
            k->setKnobColour (c);
    for (auto* b : buttons)
        if (b != nullptr && b->getLitColour() != c)
        {
            b->setLitColour (c);
            b->repaint();
        }
    // Compared with the colour last set here: reading a component's colour back looks it up by a
    // name built from the id, every tick.
    if (trimAttached && trimColour != c)
    {
        trimColour = c;
        trim.setColour (juce::Slider::rotarySliderFillColourId, c);
    }
    if (powerButton.getLitColour() != c)
    {
        powerButton.setLitColour (c);
        // Only the header band is repainted, because the power lamp and the bar are the parts that
        // use the colour.
        repaint (headerBand());
    }
}

// The on state is ignored here, so the cached face does not need it in its key.
void ModuleTile::paintFace (juce::Graphics& g, bool /*on*/) const
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, W, H);
    if (Theme::rampStyle != vintage)
    {
        g.setGradientFill (juce::ColourGradient (Theme::background.brighter (0.045f), 0.0f, 0.0f,
                                                 Theme::background.darker (0.06f), 0.0f, H, false));
        g.fillRoundedRectangle (bounds, 8.0f);
        // A faint white sheen fades out over the top 28% of the face.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x06), 0.0f, 0.0f,
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f, 0.28f * H,
                                                 false));
        g.fillRoundedRectangle (bounds.withHeight (0.28f * H), 8.0f);
        g.setColour (Theme::panelEdge);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);
        return;
    }
    // Too small for the one-pixel bevel lines drawn below.
    if (W < 2.0f || H < 2.0f)
        return;
    {
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addRoundedRectangle (bounds, 8.0f);
        g.reduceClipRegion (clip);
        // The grain image is rounded up to whole pixels and clipped to the rounded outline.
        g.drawImageAt (PanelFinish::grainFor ((int) std::ceil (W), (int) std::ceil (H), Theme::background), 0, 0);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x0b), 0.0f, 0.0f,
                                                 juce::Colours::black.withAlpha ((juce::uint8) 0x16), 0.0f, H, false));
        g.fillRect (bounds);
    }
    auto line = [&g] (juce::Colour c, float x0, float y0, float x1, float y1)
    {
        g.setColour (c);
        g.drawLine (x0, y0, x1, y1, 1.0f);
    };
    // Bevel: lighter lines top and left, darker bottom and right, each stopping 4.5 px short of
    // the corners to clear the 8 px radius.
    line (juce::Colours::white.withAlpha ((juce::uint8) 0x29), 4.5f, 0.5f, W - 4.5f, 0.5f);
    line (juce::Colours::white.withAlpha ((juce::uint8) 0x12), 0.5f, 4.5f, 0.5f, H - 4.5f);
    line (juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 4.5f, H - 0.5f, W - 4.5f, H - 0.5f);
    line (juce::Colours::black.withAlpha ((juce::uint8) 0x2e), W - 0.5f, 4.5f, W - 0.5f, H - 4.5f);
    if (getWidth() > screwMinimum && getHeight() > screwMinimum)
    {
        // Example: a 200 px wide tile gets a screw radius of 3.2, limited to 2.6..4.2, set 8.32 px
        // in from each edge. Each screw has its own slot angle.
        const float rs = juce::jlimit (2.6f, 4.2f, 0.016f * W), inset = 2.6f * rs;
        PanelFinish::screw (g, { inset, inset }, rs, 0.35f);
        PanelFinish::screw (g, { W - inset, inset }, rs, 1.31f);
        PanelFinish::screw (g, { inset, H - inset }, rs, 2.62f);
        PanelFinish::screw (g, { W - inset, H - inset }, rs, 0.88f);
    }
}

void ModuleTile::paint (juce::Graphics& g)
{
    const bool on = isModuleOn();
    const bool isVintage = Theme::rampStyle == vintage;
    // The face is rendered again when the theme generation, ramp style, background or edge colour
    // changes.
    const auto faceKey = CachedLayer::keyOf ({ Theme::generation, Theme::rampStyle, (std::int64_t) Theme::background.getARGB(),
                                               (std::int64_t) Theme::panelEdge.getARGB() });
    auto drawFace = [&] (juce::Graphics& fg)
    { face.draw (fg, getLocalBounds(), faceKey, [this, on] (juce::Graphics& ffg) { paintFace (ffg, on); }); };
    const auto* window = getParentComponent();
    if (onBackdrop && window != nullptr)
    {
        const int ww = window->getWidth(), wh = window->getHeight();
        const auto at = getPosition();
        // Moving the tile or resizing the window changes this key, because the backdrop behind the
        // tile depends on both.
        const auto plateKey = CachedLayer::keyOf ({ (std::int64_t) faceKey, ww, wh, at.x, at.y });
        plate.draw (g, getLocalBounds(), plateKey, [&] (juce::Graphics& pg)
        {
            WindowBackdrop::draw (pg, ww, wh, at);
            drawFace (pg);
        });
    }
    else
        drawFace (g);

    // Most repaints inside a tile are a plot or a meter further down: the header's text need
    // not be laid out for them.
    if (! g.clipRegionIntersects (headerBand()))
        return;

    const float W = (float) getWidth();
    // The module-colour bar along the top is bright when on and faint when off.
    g.setColour (hue().withAlpha ((juce::uint8) (on ? 0xf2 : 0x38)));
    g.fillRoundedRectangle ({ 1.5f, 1.5f, juce::jmax (W - 3.0f, 0.0f), 3.0f }, 1.5f);

    const auto l = layoutFor (getWidth(), getHeight(), trimAttached);
    // The width left for the nickname and name once the trim and power strips are taken out.
    const float space = (float) l.inner.getWidth() - (trimAttached ? 62.0f : 26.0f);
    if (space <= 0.0f)
        return;
    const auto fit = fitNickname (nickname, space, isVintage);
    const auto nickFont = Theme::legendFont (fit.fontHeight);
    const juce::Rectangle<float> nickArea (10.0f, 8.0f, juce::jmin (fit.width, space), (float) l.headerRow);
    if (isVintage)
        PanelFinish::silkscreen (g, nickname, nickArea, juce::Justification::centredLeft, nickFont,
                                 juce::Colour (on ? 0xffeef1f3 : 0xff9aa2aa), PanelFinish::trackingFor (fit.fontHeight));
    else
    {
        g.setFont (nickFont);
        g.setColour (on ? Theme::text.brighter (0.55f) : Theme::textDim);
        g.drawText (nickname, nickArea, juce::Justification::centredLeft, false);
    }

    const auto nameFont = Theme::legendFont (fullNameHeight);
    // The full name goes after the nickname, in whatever width is left.
    const float left = space - nickArea.getWidth();
    // The full name is shown only when it fits whole; otherwise it is left out rather than shrunk.
    if (textWidth (nameFont, fullName, isVintage) <= left)
    {
        const juce::Rectangle<float> nameArea (nickArea.getRight(), 8.0f, left, (float) l.headerRow);
        const auto ink = (isVintage ? juce::Colour (0xff9aa2aa) : Theme::textDim).withAlpha ((juce::uint8) (on ? 0xe6 : 0x8c));
        if (isVintage)
            PanelFinish::silkscreen (g, fullName, nameArea, juce::Justification::centredLeft, nameFont, ink,
                                     PanelFinish::trackingFor (fullNameHeight));
        else
        {
            g.setFont (nameFont);
            g.setColour (ink);
            g.drawText (fullName, nameArea, juce::Justification::centredLeft, false);
        }
    }
}
