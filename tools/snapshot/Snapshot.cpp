#include "Snapshot.h"

#include "ControlGallery.h"
#include "editor/style/KelvoLookAndFeel.h"
#include "editor/style/Theme.h"
#include "editor/style/ThemeStore.h"
#include "macros_presets/FactoryPresets.h"
#include "processor/params/DevHooks.h"
#include "processor/PluginProcessor.h"

#include <iostream>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

int usage (const char* message)
{
    if (message != nullptr)
        std::cerr << "kelvane-snapshot: " << message << "\n";
    std::cerr << "usage: kelvane-snapshot [--theme 0..3] [--size WxH] [--params \"id=v;...\"] [--preset NAME]\n"
                 "                        [--seconds S] [--component NAME] [--list-components] OUT.png\n";
    return 2;
}

// A few seconds of programme-like material: a chord with a slow swell over soft noise, so meters,
// scopes and dynamics have something to show.
void runAudio (KelvoAudioProcessor& processor, double seconds)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (7);
    const auto total = (juce::int64) (juce::jlimit (0.0, 600.0, seconds) * rate);
    for (juce::int64 start = 0; start < total; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = (double) (start + i) / rate;
            const double swell = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.25 * t);
            const double tone = 0.25 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                                + 0.15 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * 1.2599 * t)
                                + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * 1.4983 * t);
            const float noise = 0.05f * (random.nextFloat() * 2.0f - 1.0f);
            buffer.setSample (0, i, (float) (tone * swell) + noise);
            buffer.setSample (1, i, (float) (tone * (1.0 - 0.3 * swell)) - noise);
        }
        processor.processBlock (buffer, midi);
    }
}

bool parseSize (const juce::String& text, int& w, int& h)
{
    const auto parts = juce::StringArray::fromTokens (text.toLowerCase(), "x", {});
    if (parts.size() != 2 || ! parts[0].containsOnly ("0123456789") || ! parts[1].containsOnly ("0123456789")
        || parts[0].length() > 5 || parts[1].length() > 5)
        return false;
    w = parts[0].getIntValue();
    h = parts[1].getIntValue();
    return w >= 1 && h >= 1 && w <= 8192 && h <= 8192;
}
} // namespace

const std::vector<SnapshotComponent>& snapshotComponents()
{
    static const std::vector<SnapshotComponent> list {
        { "controls", "test tile holding one of every shared control", ControlGallery::defaultWidth,
          ControlGallery::defaultHeight,
          [] (KelvoAudioProcessor& p) -> std::unique_ptr<juce::Component> { return std::make_unique<ControlGallery> (p.apvts); } },
    };
    return list;
}

int snapshotMain (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI gui;

    std::optional<int> theme;
    juce::String params, preset, componentName, out;
    double seconds = 0.0;
    int width = 0, height = 0;
    bool list = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        auto value = [&] (juce::String& into) {
            if (i + 1 >= argc)
                return false;
            into = juce::String (juce::CharPointer_UTF8 (argv[++i]));
            return true;
        };
        juce::String v;
        if (arg == "--list-components")
            list = true;
        else if (arg == "--theme")
        {
            if (! value (v) || ! v.containsOnly ("0123456789") || v.isEmpty() || v.length() > 2 || v.getIntValue() > 3)
                return usage ("--theme takes 0, 1, 2 or 3");
            theme = v.getIntValue();
        }
        else if (arg == "--size")
        {
            if (! value (v) || ! parseSize (v, width, height))
                return usage ("--size takes WxH");
        }
        else if (arg == "--params")
        {
            if (! value (params))
                return usage ("--params takes \"id=v;...\"");
        }
        else if (arg == "--preset")
        {
            if (! value (preset))
                return usage ("--preset takes a name or an index");
        }
        else if (arg == "--seconds")
        {
            const auto number = value (v) ? DevHooks::leadingNumber (v) : std::nullopt;
            if (! number || *number < 0.0 || *number > 600.0)
                return usage ("--seconds takes 0 to 600");
            seconds = *number;
        }
        else if (arg == "--component")
        {
            if (! value (componentName))
                return usage ("--component takes a name (see --list-components)");
        }
        else if (arg.startsWith ("--"))
            return usage (("unknown option " + arg).toRawUTF8());
        else if (out.isEmpty())
            out = arg;
        else
            return usage ("more than one output file");
    }

    if (list)
    {
        for (const auto& c : snapshotComponents())
            std::cout << c.name << "\t" << c.width << "x" << c.height << "\t" << c.description << "\n";
        return 0;
    }
    if (out.isEmpty())
        return usage ("no output file");

    const SnapshotComponent* chosen = &snapshotComponents().front();
    if (componentName.isNotEmpty())
    {
        chosen = nullptr;
        for (const auto& c : snapshotComponents())
            if (c.name == componentName)
                chosen = &c;
        if (chosen == nullptr)
            return usage (("unknown component " + componentName).toRawUTF8());
    }

    Theme::setPreset (theme.value_or (0));

    auto processor = std::make_unique<KelvoAudioProcessor>();
    if (preset.isNotEmpty())
    {
        const auto* entry = KelvoPresets::findByIndexOrName (preset);
        if (entry == nullptr)
            return usage (("unknown preset " + preset).toRawUTF8());
        KelvoPresets::apply (*processor, processor->apvts, *entry);
    }
    if (params.isNotEmpty())
        DevHooks::applyParams (processor->apvts, params);
    // Let parameter changes reach the macro table and the attachments before anything is drawn.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    if (seconds > 0.0)
        runAudio (*processor, seconds);

    KelvoLookAndFeel lookAndFeel;
    KelvoLookAndFeel::installForTransientWindows();
    {
        auto component = chosen->create (*processor);
        component->setLookAndFeel (&lookAndFeel);
        component->setSize (width > 0 ? width : chosen->width, height > 0 ? height : chosen->height);
        // Timers run as in a live window: knobs pick up macros, selectors glide to rest.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);

        const auto image = component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f);
        component->setLookAndFeel (nullptr);
        component.reset();

        juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (out);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::cerr << "kelvane-snapshot: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
