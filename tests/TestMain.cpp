/*
 * Runs all GoogleTest tests within the lifetime of one PrivateHomes object.
 */
#include "support/PrivateHomes.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const qw::test::PrivateHomes homes;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
