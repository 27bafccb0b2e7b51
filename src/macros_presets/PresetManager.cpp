/*
 * Stores user presets as XML files in one folder and loads them back into the processor. Saving
 * takes the processor's stamped state, renders it with presetText and writes it through
 * writeReplacing. Loading goes through loadNamed, which checks the raw bytes before parsing and
 * applies the snapshot only once every check has passed. The current preset name is a property on
 * the apvts state tree. Every lookup from a name to a file goes through fileFor, which refuses
 * names that carry a path.
 */
#include "macros_presets/PresetManager.h"

#include "processor/state/Utf8Text.h"
#include "processor/state/XmlGate.h"

#include <cstring>

#include "processor/state/KelvoState.h"

#include <cstdio>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
// Property on the live state tree that holds the current preset name; currentName reads it and
// falls back to "Init" when it is absent.
const juce::Identifier presetNameProperty { "presetName" };

// Writes a file so that a crash or a full disk mid-write never leaves a truncated file under
// the target's name: the text goes to a hidden temporary file beside it (which never matches
// "*.xml"), is pushed to the disk, and only then replaces the target in one rename.
bool writeReplacing (const juce::File& target, const juce::String& text)
{
    // The random 64-bit hex suffix makes it unlikely that two writes of the same target share a
    // temporary file. The leading dot and the ".part" ending keep the file out of userNames.
    const auto temp = target.getSiblingFile ("." + target.getFileName() + "."
                                             + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                             + ".part");
    {
        // The inner scope closes the stream before the file is synced and renamed.
        juce::FileOutputStream out (temp);
        if (! out.openedOk())
            return false;
        // Writes UTF-8 with no byte-order mark and leaves the line endings as presetText produced
        // them.
        const bool written = out.writeText (text, false, false, nullptr);
        out.flush();
        if (! written || out.getStatus().failed())
        {
            temp.deleteFile();
            return false;
        }
    }
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // The finished temporary file is reopened only so fsync can push its data to the disk before
    // the rename makes it visible under the target's name.
    const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_RDONLY);
    const bool synced = fd >= 0 && ::fsync (fd) == 0;
    if (fd >= 0)
        ::close (fd);
    // rename() replaces an existing target atomically: readers see the old file or the new one.
    if (! synced || std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temp.deleteFile();
        return false;
    }
    return true;
#else
    // Other platforms have no sync step here; moveFileTo alone puts the temporary file in place of
    // the target.
    if (! temp.moveFileTo (target))
    {
        temp.deleteFile();
        return false;
    }
    return true;
#endif
}

// Any check that fails returns before applySnapshot, so a rejected file leaves the live state and
// the current name unchanged.
bool loadNamed (KelvoAudioProcessor& processor, const juce::File& file, const juce::String& name)
{
    if (! file.existsAsFile())
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    // Our files are UTF-8 (a byte-order mark is tolerated); anything else is not a preset.
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t size = bytes.getSize();
    // Skips a UTF-8 byte-order mark so that the checks and the parser see only the text after it.
    if (size >= 3 && (unsigned char) data[0] == 0xef && (unsigned char) data[1] == 0xbb && (unsigned char) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }
    // Rejects empty content, any NUL byte, invalid UTF-8, and anything XmlGate::isPlainDocument
    // refuses.
    if (size == 0 || std::memchr (data, 0, size) != nullptr || ! Utf8Text::isValid (data, size)
        || ! XmlGate::isPlainDocument (data, size))
        return false;
    const auto xml = juce::parseXML (Utf8Text::toString (data, size));
    // The tree is built against the live state's type, and an invalid result means the file is not
    // a preset for this processor.
    const auto tree = KelvoState::treeFromXml (xml.get(), processor.apvts.state.getType());
    if (! tree.isValid())
        return false;
    processor.applySnapshot (tree);
    // The name is set after applySnapshot, so the recorded name is the one passed in, whatever the
    // snapshot held.
    processor.apvts.state.setProperty (presetNameProperty, name, nullptr);
    return true;
}
} // namespace

juce::File PresetManager::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Fennick")
        .getChildFile ("Kelvo")
        .getChildFile ("Presets");
}

PresetManager::PresetManager (KelvoAudioProcessor& p, juce::File folder)
    : processor (p), apvts (p.apvts), presetFolder (std::move (folder))
{
}

bool PresetManager::createFolder() const
{
    // A successful wasOk is not taken alone; isDirectory confirms that a directory now stands at
    // the path.
    return presetFolder.createDirectory().wasOk() && presetFolder.isDirectory();
}

juce::String PresetManager::currentName() const
{
    return apvts.state.getProperty (presetNameProperty, "Init").toString();
}

void PresetManager::setCurrentName (const juce::String& name)
{
    apvts.state.setProperty (presetNameProperty, name, nullptr);
}

juce::StringArray PresetManager::userNames() const
{
    juce::StringArray names;
    // Only plain files directly inside the folder are searched, not subfolders.
    for (const auto& f : presetFolder.findChildFiles (juce::File::findFiles, false, "*.xml"))
        names.add (f.getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

juce::File PresetManager::fileFor (const juce::String& name) const
{
    // Preset names never hold a path: a name that does cannot reach (or delete) a file
    // outside the folder.
    if (name.containsAnyOf ("/\\") || name == ".." || name == ".")
        return {};
    // A refused name yields an invalid File, so the existsAsFile checks in the callers then fail.
    return presetFolder.getChildFile (name + ".xml");
}

juce::String PresetManager::presetText (const juce::ValueTree& state)
{
    // createXml gives nothing for an invalid tree; the resulting empty text makes saveUser refuse.
    if (const auto xml = state.createXml())
        return xml->toString();  // declaration, indented, wrapped at 60 columns, CR LF
    return {};
}

bool PresetManager::saveUser (const juce::String& name)
{
    // The legal, trimmed name is what gets saved and made current, so it can differ from what was
    // typed.
    const auto legal = juce::File::createLegalFileName (name.trim());
    if (legal.isEmpty())
        return false;
    const auto state = processor.stampedState();
    if (! state.isValid())
        return false;
    const auto text = presetText (state);
    if (text.isEmpty() || ! createFolder() || ! writeReplacing (fileFor (legal), text))
        return false;
    // The current name changes only after the write has succeeded.
    setCurrentName (legal);
    return true;
}

bool PresetManager::loadUser (const juce::String& name)
{
    return loadNamed (processor, fileFor (name), name);
}

bool PresetManager::loadFile (KelvoAudioProcessor& processor, const juce::File& file)
{
    return loadNamed (processor, file, file.getFileNameWithoutExtension());
}

bool PresetManager::renameUser (const juce::String& oldName, const juce::String& typedName)
{
    const auto trimmed = typedName.trim();
    const auto legal = juce::File::createLegalFileName (trimmed);
    // A new name equal to the old one counts as no change and returns false.
    if (trimmed.isEmpty() || legal.isEmpty() || legal == oldName)
        return false;
    const auto src = fileFor (oldName), dst = fileFor (legal);
    // dst.exists() refuses any existing entry, file or folder, so a rename never overwrites
    // anything.
    if (! src.existsAsFile() || dst.exists() || ! src.moveFileTo (dst))
        return false;
    if (currentName() == oldName)
        setCurrentName (legal);
    return true;
}

bool PresetManager::deleteUser (const juce::String& name)
{
    const auto f = fileFor (name);
    if (! f.existsAsFile() || ! f.deleteFile())
        return false;
    // Deleting the current preset resets the name to "Init"; the live sound itself is not touched.
    if (currentName() == name)
        setCurrentName ("Init");
    return true;
}
