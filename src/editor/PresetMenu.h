#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KelvoAudioProcessor;
class PresetManager;

// The PRESETS menu and its dialogs: the factory list, the user's presets with the current one
// ticked, Save, Save As and Manage (rename, delete). The menu is rebuilt on every click. Every
// dialog is a parentless alert window; its completion runs only while this object exists, and
// the destructor closes every dialog still open, so nothing reaches a closed editor.
class PresetMenu
{
public:
    // `target` is the button the menu drops from; `nameChanged` runs after every operation that
    // can change the current preset name.
    PresetMenu (KelvoAudioProcessor& processor, PresetManager& presets, juce::Component& target,
                std::function<void()> nameChanged);
    ~PresetMenu();

    juce::PopupMenu build();
    void show();

    void save (bool saveAs);
    void renameDialog (const juce::String& oldName);
    void deleteConfirm (const juce::String& name);

    // The most recently opened dialog that is still open, or null.
    juce::AlertWindow* frontDialog() const;

    static constexpr int confirmed = 1, cancelled = 0;
    // The property of each dialog that holds its message.
    static constexpr const char* messageProperty = "message";

private:
    void openNameDialog (const juce::String& title, const juce::String& message, const juce::String& text,
                         const juce::String& confirmText, std::function<void (const juce::String&)> onConfirm);
    void openAlert (const juce::String& title, const juce::String& message, std::function<void()> afterwards);
    juce::AlertWindow* makeWindow (const juce::String& title, const juce::String& message,
                                   juce::MessageBoxIconType icon);
    void launch (juce::AlertWindow* window, std::function<void (int, juce::AlertWindow&)> onResult);
    void saveTyped (const juce::String& typed);
    void done() const;

    KelvoAudioProcessor& processor;
    PresetManager& presets;
    juce::Component& target;
    std::function<void()> nameChanged;
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> dialogs;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetMenu)
    JUCE_DECLARE_NON_COPYABLE (PresetMenu)
};
