/*
 * Builds and shows the right-click menu for a parameter and carries out its chosen item.
 * Everything shown goes through the replaceable presenter, and results come back asynchronously.
 * Each result is guarded by a SafePointer to the target control before perform runs it. Every
 * change to the parameter goes through setAsOneGesture, so it reaches the host as a single
 * begin/end gesture.
 */
#include "editor/controls/ParameterMenu.h"

#include "editor/controls/ParameterText.h"
#include "editor/style/KelvoLookAndFeel.h"

namespace
{
void showPopup (juce::Component& target, const juce::PopupMenu& menu, std::function<void (int)> onResult)
{
    // The look-and-feel is set on a copy, so the caller's menu stays unchanged.
    auto copy = menu;
    copy.setLookAndFeel (&KelvoLookAndFeel::forTransientWindows());
    copy.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withMousePosition(), std::move (onResult));
}
} // namespace

ParameterMenu::Presenter& ParameterMenu::presenter()
{
    // Built on first use; tests assign a different presenter through the returned reference.
    static Presenter p = showPopup;
    return p;
}

juce::PopupMenu ParameterMenu::build (juce::Component& target, juce::RangedAudioParameter& parameter)
{
    juce::PopupMenu menu;
    menu.addItem (enterValueId, "Enter value...");
    menu.addItem (resetId, "Reset to default");

    // Host items are added only when an editor above the target has a host context that offers a
    // menu with at least one item.
    if (auto* editor = target.findParentComponentOfClass<juce::AudioProcessorEditor>())
        if (auto* host = editor->getHostContext())
            if (auto hostMenu = host->getContextMenuForParameter (&parameter))
            {
                const auto items = hostMenu->getEquivalentPopupMenu();
                if (items.getNumItems() > 0)
                {
                    menu.addSeparator();
                    for (juce::PopupMenu::MenuItemIterator it (items); it.next();)
                        menu.addItem (it.getItem());  // host items carry their own actions
                }
            }
    return menu;
}

void ParameterMenu::show (juce::Component& target, juce::RangedAudioParameter& parameter)
{
    auto menu = build (target, parameter);
    juce::Component::SafePointer<juce::Component> safe (&target);
    auto* p = &parameter;  // owned by the processor, which outlives every control
    presenter() (target, menu, [safe, p] (int result)
    {
        // The target may have been deleted while the menu was open; if so, the chosen item is
        // dropped.
        if (auto* t = safe.getComponent())
            perform (result, *t, *p);
    });
}

void ParameterMenu::perform (int itemId, juce::Component& target, juce::RangedAudioParameter& parameter)
{
    // Any other id, such as a dismissed menu or a host item, does nothing here.
    if (itemId == enterValueId)
        showValueEntry (target, parameter);
    else if (itemId == resetId)
        resetToDefault (parameter);
}

void ParameterMenu::showValueEntry (juce::Component& target, juce::RangedAudioParameter& parameter)
{
    // Created with new; the final true passed to enterModalState makes the window delete itself
    // when it is dismissed.
    auto* window = new juce::AlertWindow ("Enter value", parameter.getName (64), juce::MessageBoxIconType::NoIcon);
    window->setLookAndFeel (&KelvoLookAndFeel::forTransientWindows());
    window->addTextEditor ("value", ParameterText::currentText (parameter));
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    if (auto* editor = window->getTextEditor ("value"))
        editor->selectAll();

    juce::Component::SafePointer<juce::Component> safeTarget (&target);
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    auto* p = &parameter;
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeTarget, safeWindow, p] (int result)
    {
        // The control (and with it the editor and the processor's parameter) may be gone by now.
        if (result != 1 || safeTarget == nullptr || safeWindow == nullptr)
            return;
        applyText (*p, safeWindow->getTextEditorContents ("value"));
    }), true);
}

bool ParameterMenu::applyText (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto value = ParameterText::valueForText (parameter, text);
    if (! value)
        return false;
    setAsOneGesture (parameter, *value);
    return true;
}

void ParameterMenu::setAsOneGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    // Values from text or a default are clamped into the normalised 0..1 range before they reach
    // the host.
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    parameter.endChangeGesture();
}

void ParameterMenu::resetToDefault (juce::RangedAudioParameter& parameter)
{
    setAsOneGesture (parameter, parameter.getDefaultValue());
}
