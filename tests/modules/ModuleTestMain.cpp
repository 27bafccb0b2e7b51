#include <gtest/gtest.h>

// The module tests need no framework start-up: the modules use nothing but audio buffers, DSP
// helpers and plain memory.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
