/*
 * Builds the PRESETS pop-up menu and runs the save, rename and delete dialogs behind it, writing
 * through the shared PresetManager and reporting back through the nameChanged callback. The menu
 * is built fresh on each show, and every item action and dialog completion holds a weak reference
 * to this object, so it does nothing once the object is gone. makeWindow creates each dialog, and
 * launch records it in `dialogs` and shows it modally with delete-on-dismiss. A failed save,
 * rename or delete opens a warning alert, and a failed save then reopens the name dialog with the
 * typed text.
 */
#include "editor/PresetMenu.h"

#include "editor/style/KelvoLookAndFeel.h"
#include "macros_presets/FactoryPresets.h"
#include "macros_presets/PresetManager.h"
#include "processor/PluginProcessor.h"

PresetMenu::PresetMenu (KelvoAudioProcessor& p, PresetManager& m, juce::Component& t, std::function<void()> changed)
    : processor (p), presets (m), target (t), nameChanged (std::move (changed))
{
}

PresetMenu::~PresetMenu()
{
    // Deleting a modal window ends its modal state with "cancel"; its completion then finds
    // this object gone and does nothing.
    for (auto& d : dialogs)
        if (auto* w = d.getComponent())
            delete w;
}

// Runs after each operation that may have changed the current name, whether or not it succeeded;
// an empty callback is skipped.
void PresetMenu::done() const
{
    if (nameChanged)
        nameChanged();
}

juce::PopupMenu PresetMenu::build()
{
    juce::WeakReference<PresetMenu> weak (this);
    const auto current = presets.currentName();
    juce::PopupMenu menu;
    int itemId = 0;  // ids only make items selectable; each item runs its own action

    for (size_t index = 0; index < KelvoPresets::all().size(); ++index)
    {
        const auto& entry = KelvoPresets::all()[index];
        juce::PopupMenu::Item item (entry.name);
        item.setID (++itemId);
        // The tick compares against the name read once at build time, not when the menu is
        // clicked.
        item.setTicked (entry.name == current);
        // The action captures the index rather than the entry, so it holds no reference into the
        // list, and it checks the index against the list size again before use.
        item.setAction ([weak, index]
        {
            auto* self = weak.get();
            if (self == nullptr || index >= KelvoPresets::all().size())
                return;
            const auto& e = KelvoPresets::all()[index];
            KelvoPresets::apply (self->processor, self->processor.apvts, e);
            // The name is set after the parameters are applied, so the nameChanged callback that
            // done() runs sees the new name.
            self->presets.setCurrentName (e.name);
            self->done();
        });
        menu.addItem (std::move (item));
    }

    // The user names are read once; the same list feeds the user items and the Manage submenu, and
    // the separator and submenu appear only when it is not empty.
    const auto users = presets.userNames();
    if (! users.isEmpty())
    {
        menu.addSeparator();
        for (const auto& name : users)
        {
            juce::PopupMenu::Item item (name);
            item.setID (++itemId);
            item.setTicked (name == current);
            item.setAction ([weak, name]
            {
                if (auto* self = weak.get())
                {
                    self->presets.loadUser (name);  // an unreadable file loads nothing
                    self->done();
                }
            });
            menu.addItem (std::move (item));
        }
    }

    // addAction shares the running itemId counter, so ids stay unique across the top menu and
    // every submenu. For example, 3 factory and 2 user presets take ids 1..5, Save gets 6, Save As
    // gets 7, and the two Rename/Delete pairs get 8..11.
    auto addAction = [&itemId] (juce::PopupMenu& m, const juce::String& text, std::function<void()> action)
    {
        juce::PopupMenu::Item item (text);
        item.setID (++itemId);
        item.setAction (std::move (action));
        m.addItem (std::move (item));
    };

    menu.addSeparator();
    addAction (menu, "Save", [weak] { if (auto* self = weak.get()) self->save (false); });
    addAction (menu, "Save As...", [weak] { if (auto* self = weak.get()) self->save (true); });

    if (! users.isEmpty())
    {
        juce::PopupMenu manage;
        for (const auto& name : users)
        {
            juce::PopupMenu one;
            addAction (one, "Rename...", [weak, name] { if (auto* self = weak.get()) self->renameDialog (name); });
            addAction (one, "Delete", [weak, name] { if (auto* self = weak.get()) self->deleteConfirm (name); });
            manage.addSubMenu (name, one);
        }
        menu.addSubMenu ("Manage", manage);
    }
    return menu;
}

void PresetMenu::show()
{
    // showMenuAsync returns at once and the chosen action runs later, which is why every action
    // goes through the weak reference.
    build().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));
}

//==============================================================================
juce::AlertWindow* PresetMenu::makeWindow (const juce::String& title, const juce::String& message,
                                           juce::MessageBoxIconType icon)
{
    auto* w = new juce::AlertWindow (title, message, icon);
    w->getProperties().set (messageProperty, message);  // the window keeps no readable copy
    // Dialogs have no parent component, so their look-and-feel is set here explicitly.
    w->setLookAndFeel (&KelvoLookAndFeel::forTransientWindows());
    return w;
}

void PresetMenu::launch (juce::AlertWindow* window, std::function<void (int, juce::AlertWindow&)> onResult)
{
    juce::WeakReference<PresetMenu> weak (this);
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    // Entries whose windows are already deleted are pruned before the new one is added, so the
    // list does not grow with every dialog ever opened.
    dialogs.removeIf ([] (const auto& d) { return d.getComponent() == nullptr; });
    dialogs.add (safeWindow);
    // The completion runs before the window is deleted, so it can still read the typed text.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([weak, safeWindow, onResult] (int result)
    {
        auto* self = weak.get();
        auto* w = safeWindow.getComponent();
        // The completion does nothing if this object is gone or if the window was deleted some
        // other way.
        if (self == nullptr || w == nullptr)
            return;
        onResult (result, *w);
    }), true);
}

juce::AlertWindow* PresetMenu::frontDialog() const
{
    for (int i = dialogs.size(); --i >= 0;)
        if (auto* w = dialogs.getReference (i).getComponent())
            if (w->isCurrentlyModal (false))
                return w;
    return nullptr;
}

void PresetMenu::openNameDialog (const juce::String& title, const juce::String& message, const juce::String& text,
                                 const juce::String& confirmText, std::function<void (const juce::String&)> onConfirm)
{
    auto* w = makeWindow (title, message, juce::MessageBoxIconType::NoIcon);
    w->addTextEditor ("name", text);
    // The buttons return confirmed or cancelled, and Return and Escape press them.
    w->addButton (confirmText, confirmed, juce::KeyPress (juce::KeyPress::returnKey));
    w->addButton ("Cancel", cancelled, juce::KeyPress (juce::KeyPress::escapeKey));
    launch (w, [onConfirm] (int result, juce::AlertWindow& window)
    {
        // Only the confirm button passes the typed text on; Cancel, Escape, or closing from the
        // destructor drop it.
        if (result == confirmed)
            onConfirm (window.getTextEditorContents ("name"));
    });
}

void PresetMenu::openAlert (const juce::String& title, const juce::String& message, std::function<void()> afterwards)
{
    auto* w = makeWindow (title, message, juce::MessageBoxIconType::WarningIcon);
    // The single OK button answers both Return and Escape, and `afterwards` runs however the alert
    // closes.
    w->addButton ("OK", confirmed, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    launch (w, [afterwards] (int, juce::AlertWindow&)
    {
        if (afterwards)
            afterwards();
    });
}

//==============================================================================
void PresetMenu::save (bool saveAs)
{
    // A plain Save while a user preset is current overwrites it directly. Save As, or Save while a
    // factory or unknown name is current, asks for a name and is prefilled only for a user preset.
    // The name match is case-sensitive.
    const auto current = presets.currentName();
    const bool isUser = presets.userNames().contains (current, false);
    if (! saveAs && isUser)
    {
        saveTyped (current);  // overwrites the stored preset without a question
        return;
    }
    juce::WeakReference<PresetMenu> weak (this);
    openNameDialog ("Save Preset", "Preset name:", isUser ? current : juce::String(), "Save",
                    [weak] (const juce::String& typed) { if (auto* self = weak.get()) self->saveTyped (typed); });
}

void PresetMenu::saveTyped (const juce::String& typed)
{
    // An empty or all-whitespace name is dropped silently, with no alert and no done() call.
    const auto name = typed.trim();
    if (name.isEmpty())
        return;
    if (presets.saveUser (name))
    {
        done();
        return;
    }
    // A save the user asked for must not look like it worked: say where it failed, then give
    // the dialog back with what they typed.
    juce::WeakReference<PresetMenu> weak (this);
    // Dismissing the alert reopens the name dialog with the text exactly as typed, untrimmed, so
    // the user can edit it and retry.
    openAlert ("Preset Not Saved",
               "The preset \"" + name + "\" could not be written to the folder\n"
                   + presets.folder().getFullPathName()
                   + "\n\nCheck that the folder exists and that you may write to it, or try another name.",
               [weak, typed]
               {
                   if (auto* self = weak.get())
                       self->openNameDialog ("Save Preset", "Preset name:", typed, "Save", [weak] (const juce::String& t)
                       {
                           if (auto* s = weak.get())
                               s->saveTyped (t);
                       });
               });
    // done() runs as soon as the alert opens, because openAlert does not wait for it to be
    // dismissed.
    done();
}

void PresetMenu::renameDialog (const juce::String& oldName)
{
    juce::WeakReference<PresetMenu> weak (this);
    openNameDialog ("Rename Preset", "New name:", oldName, "Rename", [weak, oldName] (const juce::String& typed)
    {
        auto* self = weak.get();
        if (self == nullptr)
            return;
        const auto trimmed = typed.trim();
        // The comparison uses the legal file name, so a name that trims or sanitizes to the old
        // one counts as no change. For example, typing "Warm " for "Warm" does nothing.
        const auto legal = juce::File::createLegalFileName (trimmed);
        if (trimmed.isEmpty() || legal.isEmpty() || legal == oldName)
            return;  // nothing asked for
        // The clash is checked before renaming, both in the user list and on disk, so the alert
        // can tell a taken name from a write failure.
        const bool taken = self->presets.userNames().contains (legal, false)
                           || self->presets.folder().getChildFile (legal + ".xml").exists();
        if (! self->presets.renameUser (oldName, typed))
        {
            self->openAlert ("Preset Not Renamed",
                             taken ? "A preset named \"" + legal + "\" already exists. Nothing was changed."
                                   : "\"" + oldName + "\" could not be renamed to \"" + legal + "\" in the folder\n"
                                         + self->presets.folder().getFullPathName(),
                             {});
        }
        // done() runs whether the rename succeeded or failed.
        self->done();
    });
}

void PresetMenu::deleteConfirm (const juce::String& name)
{
    auto* w = makeWindow ("Delete Preset", "Delete \"" + name + "\"? This cannot be undone.",
                          juce::MessageBoxIconType::WarningIcon);
    w->addButton ("Delete", confirmed, juce::KeyPress (juce::KeyPress::returnKey));
    w->addButton ("Cancel", cancelled, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::WeakReference<PresetMenu> weak (this);
    launch (w, [weak, name] (int result, juce::AlertWindow&)
    {
        auto* self = weak.get();
        if (self == nullptr || result != confirmed)
            return;
        // A failed deleteUser is reported only if the file still exists, so a preset already
        // missing from disk counts as deleted.
        if (! self->presets.deleteUser (name) && self->presets.folder().getChildFile (name + ".xml").existsAsFile())
            self->openAlert ("Preset Not Deleted",
                             "\"" + name + "\" could not be deleted from the folder\n"
                                 + self->presets.folder().getFullPathName(),
                             {});
        self->done();
    });
}
