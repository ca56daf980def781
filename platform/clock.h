// Clock and calendar: time of day, date, calendar time and the monotonic
// milliseconds the waits are measured in.
#pragma once
#include <cstdint>
#include <ctime>

struct dostime_t {
    uint8_t hour, minute, second, hsecond;
};

struct dosdate_t {
    uint8_t day, month;  // 1-31, 1-12
    uint16_t year;
    uint8_t dayofweek;  // 0 Sunday
};

void clk_gettime(dostime_t* t);
void clk_getdate(dosdate_t* d);
int32_t clk_time();  // calendar time, seconds since 1970
void clk_localtime(int64_t t, struct tm* out);  // broken-down local time of a calendar time
uint64_t clk_ms();  // monotonic milliseconds, for waits and rate limits
