/*
 * Passes whenever the test program builds, links and starts running.
 */
#include <gtest/gtest.h>
#include "tests/support/fixture.h"

TEST(Build, Links) { SUCCEED(); }
