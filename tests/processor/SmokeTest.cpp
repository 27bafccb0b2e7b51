/*
 * Constructs the processor and checks it exposes exactly 138 parameters.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Smoke, ProcessorConstructs)
{
    KelvoAudioProcessor p;
    EXPECT_EQ (p.getParameters().size(), 138);
}
