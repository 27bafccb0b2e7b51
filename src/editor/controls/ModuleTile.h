#pragma once

#include "editor/controls/FineDragSlider.h"
#include "editor/controls/LitButton.h"
#include "editor/style/CachedLayer.h"

#include <initializer_list>
#include <memory>

class Knob;

// The face every module panel stands on: the module's nickname and name, its power button and
// output trim, all in the module's colour. Panels place their own controls in layoutContent.
class ModuleTile : public juce::Component
{
public:
    explicit ModuleTile (int moduleIndex);
    ~ModuleTile() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    virtual void layoutContent (juce::Rectangle<int> content);

    void attachPower (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);
    void attachTrim (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

    juce::Colour hue() const;

    // Pushes the module colour into the given controls (null entries skipped), writing and
    // repainting only where it differs.
    void retint (std::initializer_list<Knob*> knobs, std::initializer_list<LitButton*> buttons);

    int getModuleIndex() const noexcept { return moduleIndex; }
    const juce::String& getNickname() const noexcept { return nickname; }
    const juce::String& getFullName() const noexcept { return fullName; }
    bool isModuleOn() const;
    bool hasTrim() const noexcept { return trimAttached; }

    LitButton& getPowerButton() noexcept { return powerButton; }
    juce::RangedAudioParameter* getPowerParameter() const noexcept { return powerParameter; }
    FineDragSlider& getTrim() noexcept { return trim; }
    // How often the face under the controls has been drawn afresh.
    int faceRenderCount() const noexcept { return face.renderCount(); }

    // A tile standing in the window paints the window's surface behind its rounded corners
    // itself (from the parent's size and its own place in it), so it is opaque and the window
    // never paints under it.
    void setOnWindowBackdrop (bool shouldStandOnBackdrop);
    bool isOnWindowBackdrop() const noexcept { return onBackdrop; }

    // The tile's own rectangles for a tile of w x h.
    struct Layout
    {
        juce::Rectangle<int> inner, power, trim, content;
        int headerRow = 0;
    };
    static Layout layoutFor (int width, int height, bool withTrim);

    // The nickname's font height and width (with its 6 px of air) for the space it is given:
    // shrunk to fit, never below 9.
    struct NameFit
    {
        float fontHeight = 12.5f;
        float width = 0.0f;
    };
    static NameFit fitNickname (const juce::String& nickname, float space, bool vintage);

    // Screws are fitted to tiles larger than this in both directions.
    static constexpr int screwMinimum = 90;

    static const char* nicknameFor (int moduleIndex) noexcept;
    static const char* fullNameFor (int moduleIndex) noexcept;

private:
    // The module bar, nickname and name: what the on/off state and the colour change.
    juce::Rectangle<int> headerBand() const { return getLocalBounds().withHeight (46); }
    void paintFace (juce::Graphics& g, bool on) const;

    // The face under everything is redrawn by every repaint inside the tile (a meter, a plot, a
    // knob): it comes from an image, rendered again only for a new size or theme.
    CachedLayer face;
    // The face over the window's surface, for a tile on the window backdrop.
    CachedLayer plate { juce::Image::RGB };
    bool onBackdrop = false;

    juce::String nickname, fullName;
    int moduleIndex;
    LitButton powerButton { {}, LitButton::power };
    FineDragSlider trim { 400, 3200 };
    juce::RangedAudioParameter* powerParameter = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    bool trimAttached = false;
    juce::Colour trimColour;  // the trim's fill colour as last set

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleTile)
};
