#include "macros_presets/PresetManager.h"
#include "processor/state/Utf8Text.h"
#include "processor/state/XmlGate.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A host state blob around any text: magic, little-endian length, the text, a zero byte.
juce::MemoryBlock hostBlob (const std::string& xml)
{
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const uint32_t n = (uint32_t) xml.size();
    const unsigned char len[4] = { (unsigned char) n, (unsigned char) (n >> 8), (unsigned char) (n >> 16), (unsigned char) (n >> 24) };
    blob.append (len, 4);
    blob.append (xml.data(), xml.size());
    blob.append ("", 1);
    return blob;
}
} // namespace

// Bytes from outside (state blobs, preset files, environment) that are not well-formed UTF-8 are
// refused before the framework's text code walks them; the fuzzers found such inputs reading past
// the end of their buffers.
TEST (HostileText, Utf8ValidationTable)
{
    const struct { std::string bytes; bool valid; } cases[] = {
        { "plain ascii", true },           { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", true },
        { "\xbb", false },                 { "ab\xc3", false },                     { "\xe2\x82", false },
        { "\xc0\xaf", false },             { "\xed\xa0\x80", false },               { "\xf4\x90\x80\x80", false },
        { "\xff", false },                 { "", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Utf8Text::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
    EXPECT_TRUE (Utf8Text::toString ("\xbb", 1).isEmpty());
}

TEST (HostileText, MalformedTextInBlobsFilesAndHooksChangesNothing)
{
    ProcessorHarness h;
    h.set ("sat.drive", 0.25f);
    juce::MemoryBlock before;
    h.processor.getStateInformation (before);

    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KELVO><PARAM id=\"sat.drive\" value=\"0.9\"/>"
                            "<PARAM id=\"\xbb\xbb\" value=\"1\"/></KELVO>";
    const auto blob = hostBlob (xml);
    h.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    juce::MemoryBlock after;
    h.processor.getStateInformation (after);
    EXPECT_EQ (before, after);

    const auto file = juce::File::createTempFile (".xml");
    file.replaceWithData (xml.data(), xml.size());
    EXPECT_FALSE (PresetManager::loadFile (h.processor, file));
    file.deleteFile();
    h.processor.getStateInformation (after);
    EXPECT_EQ (before, after);

    setenv ("KV_PARAMS", "sat.drive=0.7;\xbb", 1);
    const auto p = createPlugin();
    unsetenv ("KV_PARAMS");
    EXPECT_FLOAT_EQ (p->apvts.getRawParameterValue ("sat.drive")->load(), 0.0f);
}

// Found by fuzzing: a repeated attribute, or a value outside its parameter's range, loaded one
// sound but saved another, so a state did not survive being saved and loaded again.
TEST (HostileText, OddStatesSaveWhatTheyLoaded)
{
    const char* bodies[] = {
        "<PARAM id=\"sat.drive\" value=\"0.2\" value=\"13\"/>",
        "<PARAM id=\"sat.drive\" value=\"13\"/><PARAM id=\"dly.division\" value=\"7.6\"/>",
        "<PARAM id=\"util.width\" value=\"-50\"/>",
    };
    for (const auto* body : bodies)
    {
        SCOPED_TRACE (body);
        const std::string xml = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KELVO>") + body + "</KELVO>";
        const auto blob = hostBlob (xml);

        KelvoAudioProcessor a;
        a.setStateInformation (blob.getData(), (int) blob.getSize());
        juce::MemoryBlock first;
        a.getStateInformation (first);
        KelvoAudioProcessor b;
        b.setStateInformation (first.getData(), (int) first.getSize());
        juce::MemoryBlock second;
        b.getStateInformation (second);
        EXPECT_EQ (first, second);
    }
}

// Found by fuzzing: a 292-byte malformed preset file kept the framework's XML parser looping
// for ever. Documents are checked first; everything this plug-in writes must still pass.
TEST (HostileText, XmlGateAcceptsOurDocumentsAndRefusesMalformedOnes)
{
    KelvoAudioProcessor p;
    const auto state = p.stampedState();
    const auto written = state.createXml()->toString();                                        // preset file form
    const auto oneLine = state.createXml()->toString (juce::XmlElement::TextFormat().singleLine()); // host blob form
    EXPECT_TRUE (XmlGate::isPlainDocument (written.toRawUTF8(), written.getNumBytesAsUTF8()));
    EXPECT_TRUE (XmlGate::isPlainDocument (oneLine.toRawUTF8(), oneLine.getNumBytesAsUTF8()));

    const struct { std::string text; bool accepted; } cases[] = {
        { "<KELVO a=\"1 &amp; 2 &#13; &lt;\"/>", true },
        { "<?xml version=\"1.0\"?>\n<!-- note -->\n<A><B x='1'/><!-- c --><C></C></A>\n", true },
        { "<KELVO><?xml version=\"1.0\"?></KELVO>", false },
        { "<A><B></A></B>", false },
        { "<A></A><B/>", false },
        { "<A x=1/>", false },
        { "<A x=\"1\"y=\"2\"/>", false },
        { "<A x=\"<\"/>", false },
        { "<A>&bogus</A>", false },
        { "<A><![CDATA[x]]></A>", false },
        { "<!DOCTYPE A><A/>", false },
        { "<A>", false },
        { "text<A/>", false },
        { std::string (40, '<').replace (0, 0, ""), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (XmlGate::isPlainDocument (c.text.data(), c.text.size()), c.accepted) << c.text;

    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "<A>";
    for (int i = 0; i < 40; ++i)
        deep += "</A>";
    EXPECT_FALSE (XmlGate::isPlainDocument (deep.data(), deep.size()));

    juce::MemoryBlock hang;
    juce::File (KV_SOURCE_DIR "/tests/fuzz/corpus/PresetFileFuzzer/found-parser-hang.xml").loadFileAsData (hang);
    ASSERT_GT (hang.getSize(), 0u);
    EXPECT_FALSE (XmlGate::isPlainDocument (static_cast<const char*> (hang.getData()), hang.getSize()));
}
