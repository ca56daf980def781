// The gtest fixture: every test starts from a client as after start-up.
#pragma once
#include <gtest/gtest.h>
#include "tests/support/client_state.h"

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override { client_reset(); }
};
