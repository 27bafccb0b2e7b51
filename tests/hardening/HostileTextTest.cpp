#include "macros_presets/PresetManager.h"
#include "processor/Utf8Text.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const uint32_t n = (uint32_t) xml.size();
    const unsigned char len[4] = { (unsigned char) n, (unsigned char) (n >> 8), (unsigned char) (n >> 16), (unsigned char) (n >> 24) };
    blob.append (len, 4);
    blob.append (xml.data(), xml.size());
    blob.append ("", 1);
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
    KelvoAudioProcessor p;
    unsetenv ("KV_PARAMS");
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("sat.drive")->load(), 0.0f);
}
