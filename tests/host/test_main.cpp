#include <gtest/gtest.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    // Standard output block-buffered, as a pipe is on Windows, whatever it
    // is connected to here: only then does a missing flush show.
    setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
