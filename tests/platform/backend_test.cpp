// The test backend's clock and keys, which every other test leans on.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "tests/support/backend.h"

TEST(TestBackend, ClockStartsOnMonday23May1994) {
    tb_reset();
    // 769705972 is 8908 whole days and 54772 seconds, so 15:12:52 below holds only with no time
    // zone offset.
    EXPECT_EQ(clk_time(), 769705972);
    dosdate_t d;
    dostime_t t;
    clk_getdate(&d);
    clk_gettime(&t);
    EXPECT_EQ(d.year, 1994);
    EXPECT_EQ(d.month, 5);
    EXPECT_EQ(d.day, 23);
    EXPECT_EQ(d.dayofweek, 1);
    EXPECT_EQ(t.hour, 15);
    EXPECT_EQ(t.minute, 12);
    EXPECT_EQ(t.second, 52);
    uint64_t ms = clk_ms();
    // 61 seconds carry 15:12:52 to 15:13:53, and the millisecond clock must move by the same step.
    tb_advance(61);
    clk_gettime(&t);
    EXPECT_EQ(t.minute, 13);
    EXPECT_EQ(t.second, 53);
    EXPECT_EQ(clk_ms() - ms, 61000u);
    tb_set_time(1999, 12, 31, 23, 59, 59);
    tb_advance(1);
    clk_getdate(&d);
    // Weekdays count from Sunday as 0, so Saturday, 1 January 2000 gives 6.
    EXPECT_EQ(d.year, 2000);
    EXPECT_EQ(d.dayofweek, 6);
}

TEST(TestBackend, TypedKeysCarryShift) {
    tb_reset();
    tb_type("aZ8?");
    struct {
        Key key;
        uint8_t shift;
    } want[] = {{char_key('a'), 0}, {char_key('Z'), KB_SHIFT}, {char_key('8'), 0}, {char_key('?'), KB_SHIFT}};
    for (auto w : want) {
        EXPECT_EQ(kb_read(), w.key);
        // The shift state goes with the key just read, so it is checked after kb_read.
        EXPECT_EQ(kb_shift_state(), w.shift);
    }
    EXPECT_EQ(kb_read(), KEY_NONE);
}
