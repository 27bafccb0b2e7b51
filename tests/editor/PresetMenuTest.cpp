#include "editor/BarsFixture.h"
#include "editor/EditorLayout.h"
#include "macros_presets/FactoryPresets.h"

using BarsTest::pump;

namespace
{
struct PresetMenuFixture : BarsTest::EditorWithProcessor
{
    juce::File folder() { return PresetManager::defaultFolder(); }
    juce::String current() { return editor->getPresetManager().currentName(); }
    juce::String tooltip() { return dynamic_cast<juce::TextButton&> (*editor->findChildWithID ("presets")).getTooltip(); }
    juce::AlertWindow* dialog() { return editor->getPresetMenu().frontDialog(); }

    // Types into the open name dialog and presses its button with `result`.
    void answer (int result, const juce::String* typed = nullptr)
    {
        auto* w = dialog();
        ASSERT_NE (w, nullptr);
        if (typed != nullptr)
            w->getTextEditor ("name")->setText (*typed);
        w->exitModalState (result);
        pump();
    }
    void type (const juce::String& text) { answer (PresetMenu::confirmed, &text); }

    // The items of a menu: text, ticked, separator, submenu.
    struct Item
    {
        juce::String text;
        bool ticked, separator;
        const juce::PopupMenu* sub;
        std::function<void()> action;
    };
    static std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            items.push_back ({ i.text, i.isTicked, i.isSeparator, i.subMenu.get(), i.action });
        }
        return items;
    }
    void runItem (const juce::String& text)
    {
        const auto menu = editor->getPresetMenu().build();
        for (const auto& item : itemsOf (menu))
            if (item.text == text && item.action)
                return item.action();
        FAIL() << "no item " << text;
    }
};
} // namespace

TEST_F (PresetMenuFixture, MenuWithoutAndWithUserPresets)
{
    open();
    const auto& factory = KelvoPresets::all();
    {
        const auto menu = editor->getPresetMenu().build();
        const auto items = itemsOf (menu);
        ASSERT_EQ (items.size(), factory.size() + 3);
        for (size_t k = 0; k < factory.size(); ++k)
        {
            EXPECT_EQ (items[k].text, factory[k].name);
            EXPECT_EQ (items[k].ticked, factory[k].name == "Init") << k;  // a fresh instance is "Init"
        }
        EXPECT_TRUE (items[factory.size()].separator);
        EXPECT_EQ (items[factory.size() + 1].text, "Save");
        EXPECT_EQ (items[factory.size() + 2].text, "Save As...");
    }

    // Two user presets, one of them current and named like a factory entry: both are ticked.
    ASSERT_TRUE (editor->getPresetManager().saveUser ("bass"));
    ASSERT_TRUE (editor->getPresetManager().saveUser (factory[1].name));
    const auto menu = editor->getPresetMenu().build();
    const auto items = itemsOf (menu);
    const size_t f = factory.size();
    ASSERT_EQ (items.size(), f + 7);
    EXPECT_TRUE (items[1].ticked);
    EXPECT_TRUE (items[f].separator);
    const juce::String users[2] = { "bass", factory[1].name };  // sorted ignoring case
    juce::StringArray expected (users, 2);
    expected.sort (true);
    EXPECT_EQ (items[f + 1].text, expected[0]);
    EXPECT_EQ (items[f + 2].text, expected[1]);
    EXPECT_EQ (items[f + 1].ticked, expected[0] == factory[1].name);
    EXPECT_TRUE (items[f + 3].separator);
    EXPECT_EQ (items[f + 4].text, "Save");
    EXPECT_EQ (items[f + 5].text, "Save As...");
    EXPECT_EQ (items[f + 6].text, "Manage");
    ASSERT_NE (items[f + 6].sub, nullptr);
    const auto manage = itemsOf (*items[f + 6].sub);
    ASSERT_EQ (manage.size(), 2u);
    for (size_t k = 0; k < 2; ++k)
    {
        EXPECT_EQ (manage[k].text, expected[(int) k]);
        ASSERT_NE (manage[k].sub, nullptr);
        const auto actions = itemsOf (*manage[k].sub);
        ASSERT_EQ (actions.size(), 2u);
        EXPECT_EQ (actions[0].text, "Rename...");
        EXPECT_EQ (actions[1].text, "Delete");
    }
}

TEST_F (PresetMenuFixture, SaveAndSaveAs)
{
    open();
    // "Init" is not a user preset: Save asks, with an empty field.
    editor->savePreset (false);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getName(), "Save Preset");
    EXPECT_EQ (dialog()->getTextEditorContents ("name"), "");
    type ("  Bass  ");
    EXPECT_TRUE (folder().getChildFile ("Bass.xml").existsAsFile()) << "saved trimmed";
    EXPECT_EQ (current(), "Bass");
    EXPECT_TRUE (tooltip().endsWith ("Currently: Bass"));

    // Now Save overwrites at once, without a dialog.
    harness->set ("util.gain", 7.0f);
    editor->savePreset (false);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_TRUE (folder().getChildFile ("Bass.xml").loadFileAsString().contains ("util.gain"));
    harness->set ("util.gain", 0.0f);
    ASSERT_TRUE (editor->getPresetManager().loadUser ("Bass"));
    EXPECT_NEAR (harness->get ("util.gain"), 7.0f, 1.0e-4f);

    // Save As offers the current user preset's name; confirming overwrites it.
    editor->savePreset (true);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTextEditorContents ("name"), "Bass");
    answer (PresetMenu::confirmed);
    EXPECT_EQ (editor->getPresetManager().userNames(), juce::StringArray ("Bass"));

    // Cancel and an empty name save nothing.
    editor->savePreset (true);
    type ("Other");
    EXPECT_EQ (current(), "Other");
    editor->savePreset (true);
    answer (PresetMenu::cancelled);
    editor->savePreset (true);
    type ("   ");
    EXPECT_EQ (editor->getPresetManager().userNames().size(), 2);
    EXPECT_EQ (dialog(), nullptr);
}

TEST_F (PresetMenuFixture, AFailedSaveSaysWhereAndKeepsTheTypedName)
{
    // The preset folder's place is taken by a file: nothing can be written there.
    folder().getParentDirectory().createDirectory();
    folder().replaceWithText ("not a folder");
    open();
    editor->savePreset (false);
    type ("My Take");
    auto* alert = dialog();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Preset Not Saved");
    EXPECT_TRUE (alert->getProperties()[PresetMenu::messageProperty].toString().contains (folder().getFullPathName()));
    EXPECT_EQ (current(), "Init");

    answer (PresetMenu::confirmed);  // OK
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getName(), "Save Preset");
    EXPECT_EQ (dialog()->getTextEditorContents ("name"), "My Take");
    answer (PresetMenu::cancelled);
    EXPECT_EQ (dialog(), nullptr);
}

TEST_F (PresetMenuFixture, RenameAndDelete)
{
    open();
    auto& presets = editor->getPresetManager();
    ASSERT_TRUE (presets.saveUser ("Alpha"));
    ASSERT_TRUE (presets.saveUser ("Beta"));
    const auto betaText = folder().getChildFile ("Beta.xml").loadFileAsString();

    // Onto an existing name: nothing changes, and the user is told.
    editor->renamePresetDialog ("Alpha");
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getName(), "Rename Preset");
    EXPECT_EQ (dialog()->getTextEditorContents ("name"), "Alpha");
    type ("Beta");
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getName(), "Preset Not Renamed");
    EXPECT_TRUE (dialog()->getProperties()[PresetMenu::messageProperty].toString().contains ("already exists"));
    answer (PresetMenu::confirmed);
    EXPECT_EQ (presets.userNames(), juce::StringArray ("Alpha", "Beta"));
    EXPECT_EQ (folder().getChildFile ("Beta.xml").loadFileAsString(), betaText);

    // The current preset renamed: the current name follows. Same name: nothing, no message.
    editor->renamePresetDialog ("Beta");
    type (" Gamma ");
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (presets.userNames(), juce::StringArray ("Alpha", "Gamma"));
    EXPECT_EQ (current(), "Gamma");
    EXPECT_TRUE (tooltip().endsWith ("Currently: Gamma"));
    editor->renamePresetDialog ("Alpha");
    type ("Alpha");
    EXPECT_EQ (dialog(), nullptr);

    // Delete: the question, then cancel keeps it.
    editor->deletePresetConfirm ("Gamma");
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getName(), "Delete Preset");
    EXPECT_EQ (dialog()->getProperties()[PresetMenu::messageProperty].toString(), "Delete \"Gamma\"? This cannot be undone.");
    answer (PresetMenu::cancelled);
    EXPECT_TRUE (folder().getChildFile ("Gamma.xml").existsAsFile());

    // Deleting the current one makes the name "Init" and takes its tick away.
    editor->deletePresetConfirm ("Gamma");
    answer (PresetMenu::confirmed);
    EXPECT_FALSE (folder().getChildFile ("Gamma.xml").exists());
    EXPECT_EQ (current(), "Init");
    EXPECT_TRUE (tooltip().endsWith ("Currently: Init"));
    for (const auto& item : itemsOf (editor->getPresetMenu().build()))
    {
        if (item.text == "Alpha")
        {
            EXPECT_FALSE (item.ticked);
        }
    }
}

TEST_F (PresetMenuFixture, LoadingAPresetRelaysOutOnTheNextTick)
{
    open();
    const auto* vocal = KelvoPresets::findByIndexOrName ("Vocal Chain");
    ASSERT_NE (vocal, nullptr);
    const EditorLayout::Route before = editor->getLaidOutRoute();
    ASSERT_NE (before, vocal->route);

    runItem ("Vocal Chain");
    EXPECT_EQ (current(), "Vocal Chain");
    EXPECT_TRUE (tooltip().endsWith ("Currently: Vocal Chain"));
    EXPECT_EQ (editor->getLaidOutRoute(), before) << "nothing moves until the tick";

    editor->refresh();
    EXPECT_EQ (editor->getLaidOutRoute(), vocal->route);
    // The first module of the route now holds the leftmost tile.
    EXPECT_EQ (editor->panel (vocal->route[0]).getX(), 36);
    EXPECT_EQ (editor->getRouteBar().order, vocal->route);

    // A user preset loads the same way, and a foreign file loads nothing but still refreshes.
    ASSERT_TRUE (editor->getPresetManager().saveUser ("Mine"));
    runItem ("Init");
    editor->refresh();
    runItem ("Mine");
    editor->refresh();
    EXPECT_EQ (editor->getLaidOutRoute(), vocal->route);
    EXPECT_EQ (current(), "Mine");
    folder().getChildFile ("Junk.xml").replaceWithText ("<NOT/>");
    runItem ("Junk");
    EXPECT_EQ (current(), "Mine");
}

TEST_F (PresetMenuFixture, ADialogConfirmedAfterTheEditorClosedDoesNothing)
{
    // Confirmed, and the editor closes before the confirmation is delivered.
    open();
    editor->savePreset (false);
    auto* w = dialog();
    ASSERT_NE (w, nullptr);
    w->getTextEditor ("name")->setText ("Late");
    w->exitModalState (PresetMenu::confirmed);
    editor.reset();
    pump();
    EXPECT_FALSE (folder().getChildFile ("Late.xml").exists());

    // Still open when the editor closes: the dialog goes with it.
    open();
    ASSERT_TRUE (editor->getPresetManager().saveUser ("Keep"));
    editor->deletePresetConfirm ("Keep");
    juce::Component::SafePointer<juce::AlertWindow> shown (dialog());
    ASSERT_NE (shown.getComponent(), nullptr);
    editor.reset();
    EXPECT_EQ (shown.getComponent(), nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    pump();
    EXPECT_TRUE (folder().getChildFile ("Keep.xml").existsAsFile());

    // And the processor may go right after.
    open();
    editor->renamePresetDialog ("Keep");
    editor.reset();
    harness.reset();
    pump (100);
}
