#include "editor/style/Theme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runTool (const juce::StringArray& args)
{
    juce::StringArray command { KV_SNAPSHOT_TOOL };
    command.addArray (args);
    juce::ChildProcess process;
    Run run;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    return run;
}
} // namespace

TEST (SnapshotTool, ListsWhatItCanRender)
{
    const auto run = runTool ({ "--list-components" });
    EXPECT_EQ (run.exitCode, 0);
    // The whole window is the default; the control tile is listed after it.
    EXPECT_TRUE (run.output.startsWith ("Editor\t1280x864\t")) << run.output;
    EXPECT_TRUE (run.output.contains ("\ncontrols\t")) << run.output;
}

TEST (SnapshotTool, RejectsBadArguments)
{
    juce::TemporaryFile out (".png");
    const juce::StringArray bad[] = {
        {},
        { "--theme", "4", out.getFile().getFullPathName() },
        { "--theme", "-1", out.getFile().getFullPathName() },
        { "--size", "0x10", out.getFile().getFullPathName() },
        { "--size", "99999999999x10", out.getFile().getFullPathName() },
        { "--component", "nothing", out.getFile().getFullPathName() },
        { "--preset", "No Such Preset", out.getFile().getFullPathName() },
        { "--seconds", "-2", out.getFile().getFullPathName() },
        { "--frobnicate", out.getFile().getFullPathName() },
    };
    for (const auto& args : bad)
    {
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_FALSE (out.getFile().existsAsFile() && out.getFile().getSize() > 0) << args.joinIntoString (" ");
    }
}

TEST (SnapshotTool, RendersTheControlTileInEveryTheme)
{
    const int saved = Theme::rampStyle;
    for (int theme = 0; theme < 4; ++theme)
    {
        SCOPED_TRACE (theme);
        juce::TemporaryFile out (".png");
        const auto run = runTool ({ "--component", "controls", "--theme", juce::String (theme), "--size", "700x360", "--params", "macro.1=0.6;sat.drive=0.3",
                                    "--seconds", "0.2", out.getFile().getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto image = juce::ImageFileFormat::loadFrom (out.getFile());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 700);
        EXPECT_EQ (image.getHeight(), 360);

        Theme::setPreset (theme);
        const auto corner = image.getPixelAt (3, 3);
        if (theme == 3)
        {
            // Brushed grain over the darkened background: close to it, but not one flat colour.
            const auto base = Theme::background.darker (0.12f);
            EXPECT_NEAR (corner.getRed(), base.getRed(), 12);
            int differing = 0;  // over the 12 px margin above the panel face
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    differing += image.getPixelAt (x, y) != corner ? 1 : 0;
            EXPECT_GT (differing, image.getWidth());
        }
        else
            EXPECT_EQ (corner.getARGB(), Theme::background.getARGB());

        // The panel face sits inside a 12 px margin.
        const auto face = image.getPixelAt (350, 345);
        EXPECT_NEAR (face.getGreen(), Theme::panel.getGreen(), theme == 3 ? 14 : 0);

        // Something of the accent colour is drawn (selector thumbs, lit switches, arcs).
        int accentish = 0;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
            {
                const auto p = image.getPixelAt (x, y);
                accentish += std::abs (p.getRed() - Theme::accent.getRed()) < 8 && std::abs (p.getGreen() - Theme::accent.getGreen()) < 8
                                     && std::abs (p.getBlue() - Theme::accent.getBlue()) < 8
                                 ? 1
                                 : 0;
            }
        EXPECT_GT (accentish, 50);
    }
    Theme::setPreset (saved);
}

// The whole window after a preset: the preset's route lays the tiles out (Vocal Chain puts the
// saturation tile first, where the default route has the reverb), in the window's own size.
TEST (SnapshotTool, RendersTheWholeWindowAfterAPreset)
{
    const int saved = Theme::rampStyle;
    Theme::setPreset (0);
    // The module bar along the top of the first tile (x from 36, the module row from y = 120).
    auto firstTileBar = [] (const juce::StringArray& extra)
    {
        juce::TemporaryFile out (".png");
        juce::StringArray args { "--component", "Editor", "--theme", "0", "--seconds", "0.5" };
        args.addArray (extra);
        args.add (out.getFile().getFullPathName());
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        const auto image = juce::ImageFileFormat::loadFrom (out.getFile());
        EXPECT_EQ (image.getWidth(), 1280);
        EXPECT_EQ (image.getHeight(), 864);
        return image.isValid() ? image.getPixelAt (100, 123) : juce::Colour();
    };
    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue())
               < 40;
    };
    const auto saturation = juce::Colour (0xffc63e30), reverb = juce::Colour (0xff9c4acc);
    const auto plain = firstTileBar ({});
    EXPECT_TRUE (near (plain, reverb)) << plain.toDisplayString (false);
    const auto chain = firstTileBar ({ "--preset", "Vocal Chain" });
    EXPECT_TRUE (near (chain, saturation)) << chain.toDisplayString (false);
    Theme::setPreset (saved);
}
