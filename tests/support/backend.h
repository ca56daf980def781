// Test backend: the platform services in memory, with the hooks tests need.
// Tests link this in place of the Linux backend and drive the real client.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyboard.h"

// Puts every platform service back to its start state with an h x w screen:
// blank grid, no keys, an empty serial line, the clock at 1994-05-23
// 15:12:52 (a Monday, calendar time 769705972 in UTC).
void tb_reset(int h = 25, int w = 80);

// ---- screen ----
// Text of screen row y (1-based), UTF-8, trailing blanks removed; the right
// half of a wide character adds nothing, a combining mark follows its character.
std::string tb_row(int y);
// The character and attribute of one cell (1-based screen coordinates).
char32_t tb_char(int x, int y);
uint8_t tb_attr(int x, int y);
void tb_cursor(int* x, int* y);
unsigned tb_bells();
// Repaints asked of the presenter (con_forget) since tb_reset.
unsigned tb_repaints();
// Whether the screen shows colours (con_has_colour); it does after tb_reset.
void tb_colour(bool on);
// The terminal as the loop will find it at its next look: resized to h x w,
// or continued after a stop.
void tb_resize(int h, int w);
void tb_resume();

// ---- keyboard ----
// Queues a key with the modifier flags of platform/keyboard.h.
void tb_key(Key key, uint8_t shift = 0);
// Queues printable characters as a US keyboard gives them (shift for
// capitals and upper symbols), and each UTF-8 character beyond
// ASCII as a UTF-8 terminal's KEY_CHAR; nothing else is added.
void tb_type(const std::string& text);
size_t tb_keys_waiting();

// ---- serial line ----
// Bytes arriving from the far end: they enter the receive ring at the next
// service of the port (every async_ call).
void tb_feed(const std::string& bytes);
// Everything sent to the line since the last tb_sent_clear (or tb_reset).
std::string tb_sent();
void tb_sent_clear();
// While held, sent bytes stay in the transmit ring (the line does not drain).
void tb_hold_tx(bool hold);
// The line takes at most n bytes per write of the service (0: no limit), as
// a slow device does.
void tb_tx_chunk(int n);
// Makes the next async_open fail with ASYNC_NO_DEVICE and this reason.
void tb_fail_open(const std::string& reason);
// The far end hangs up / comes back. After a hang-up the next service of the
// port marks the link lost with the reason given, and opening the device
// again fails with "no carrier" until the far end comes back.
void tb_hangup(const std::string& reason = "hang-up");
void tb_reconnect();
// Whether the port's CTS flow control was turned on at the device.
bool tb_cts_flow();
// The device is open (between a successful open and the close).
bool tb_device_open();
// While pending, an open device is still connecting (a tcp: call not yet
// answered): it moves no bytes and async_connecting reports it.
void tb_connect_pending(bool pending);
// BREAKs sent on the line.
int tb_breaks();
// The DTR line now, and each change of it since tb_reset with its time (clk_ms).
bool tb_dtr();
std::vector<std::pair<uint64_t, bool>> tb_dtr_changes();
// The far end's DCD line (up after tb_reset).
void tb_dcd(bool up);

// ---- clock ----
void tb_set_time(int year, int month, int day, int hour, int minute, int second);
void tb_set_epoch(int32_t t);  // calendar time; the local time follows it (UTC)
void tb_advance(int seconds);
// The millisecond clock alone (the calendar time stays).
void tb_advance_ms(int ms);

// ---- waiting ----
// Each idle_wait since tb_reset: its timeout and the time it held the line off.
struct Twait {
    int timeout_ms, hold_ms;
};
std::vector<Twait> tb_waits();
void tb_reset_waits();
// Bytes from the far end, or a key, that arrive when the millisecond clock
// reaches ms. They arrive only in timed waits: with tb_timed_waits on, an
// idle wait moves the clock on to the moment the real one would end (its
// timeout, a key, bytes for the line once its hold is over) and lets in
// what is due by then. Off after tb_reset: a wait returns at once.
void tb_feed_at(uint64_t ms, const std::string& bytes);
void tb_key_at(uint64_t ms, Key key, uint8_t shift = 0);
void tb_timed_waits(bool on);

// ---- the transfer program (a child process) ----
// Started with these arguments, in this directory (the last start).
std::vector<std::string> tb_child_argv();
std::string tb_child_dir();
// The next start fails with this reason.
void tb_child_fail(const std::string& reason);
// What it prints on its standard output and standard error; read in order.
void tb_child_output(const std::string& bytes);
void tb_child_errput(const std::string& bytes);
// Everything it was given on its standard input.
std::string tb_child_input();
// Its input takes at most n more bytes (a pipe that fills); -1 no limit.
void tb_child_room(long n);
// It ends with this status once its output has been read.
void tb_child_exit(int status);
// How often it was asked to end.
int tb_child_stops();

// ---- the rest ----
// A request to end, as a signal would make it (quit_requested()).
void tb_quit(bool requested = true);
// Whether the client asked for its secrets to be kept in (keep_secrets_in).
bool tb_secrets_kept();
