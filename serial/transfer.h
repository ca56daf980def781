// Files over the line: ZMODEM, YMODEM and XMODEM through the lrzsz
// programs (sz, rz, rb, rx), run as a child process whose standard input
// and output the client relays to and from the link. So the link's own
// layers keep working under a transfer: telnet (a 0xFF doubled going out,
// IAC IAC taken as one coming in) and tls:; the CR LF rule is off while
// it runs, the bytes being binary.
//
// - In TTY mode a host that starts a ZMODEM send (its ZRQINIT header,
//   "**" ZDLE "B00") starts a receive at once: the header and what follows
//   go to rz, what came before it to the screen. Split reads are the
//   normal case: the header is matched across them.
// - Received files are written by the receiving program, in its restricted
//   mode, into a private directory inside download_dir, and moved out of it
//   once it has ended well (platform/download.h: plain names, never over
//   a file that is there). The name in a ZMODEM file header is made a plain
//   name on its way to rz already, so that a "../" name is received into
//   download_dir instead of being refused.
// - While a transfer runs, every received byte is the transfer's, the
//   status line shows its progress, and Esc cancels it: eight CAN bytes to
//   both programs, the local one stopped if it does not end by itself.
// - It ends with "*** Received NAME (N bytes)", "*** Sent NAME (N bytes)"
//   or "*** Transfer failed: <reason>".
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/async.h"

enum Txfer_kind : uint8_t {
    XFER_NONE = 0,
    XFER_ZMODEM_RECEIVE,
    XFER_ZMODEM_SEND,
    XFER_YMODEM_RECEIVE,
    XFER_XMODEM_RECEIVE,
};

// ---- the ZRQINIT header, matched across reads ----
constexpr char ZRQINIT_HEAD[] =
    "**\x18"
    "B00";
constexpr int ZRQINIT_LEN = 6;
struct Tzrq_scan {
    uint8_t matched = 0;
};
// Returns the offset just past the header's last byte in buf (which may
// have begun in an earlier read), or -1 when it is not complete there.
int zrq_scan(Tzrq_scan* s, const char* buf, int n);

// ---- the names in ZMODEM file headers (sender -> rz) ----
// A state machine over the sender's bytes: a ZFILE header's data subpacket
// is held until it is whole, its file name made a plain name and its CRC
// made again; every other byte passes as it came. A subpacket that does not
// check (or is too long to be a file header's) passes as it came, for rz
// to judge.
constexpr int ZFILE_MAX = 2048;  // raw bytes of a file header's subpacket
struct Tzfile_filter {
    uint8_t state = 0;
    uint8_t crc32 = 0;  // the header and its subpacket use CRC-32
    uint8_t escape = 0;  // a ZDLE came: the next byte is escaped
    uint8_t type = 0;
    uint8_t frame_end = 0;
    int count = 0;  // header bytes, or CRC bytes, decoded so far
    int raw_len = 0, data_len = 0;
    uint8_t crc[4] = {};
    char raw[ZFILE_MAX];
    uint8_t data[ZFILE_MAX];
};
// Filters n bytes of in into out (room for n + 2 * ZFILE_MAX + 16 bytes);
// returns the count written.
int zfile_filter(Tzfile_filter* f, const char* in, int n, char* out);
// The CRCs ZMODEM uses: CRC-16/XMODEM and the CRC-32 of zlib.
uint16_t zm_crc16(const uint8_t* p, int n, uint16_t crc = 0);
uint32_t zm_crc32(const uint8_t* p, int n, uint32_t crc = 0xFFFFFFFFu);

// ---- the transfer ----
int transfer_active();
// Starts one. file: the file to send (ZMODEM), or the name to receive an
// XMODEM file as. Returns 0, or -1 having told the user why.
int transfer_start(Txfer_kind kind, const char* file);
// Received bytes (after telnet). Without a transfer, in TTY mode, looks for
// a ZMODEM start; returns how many bytes at the start of buf are for the
// screen (all of them but what a transfer took).
int transfer_rx(const char* buf, int n);
// How many more received bytes the transfer takes now (max without one):
// while the program is slow to read them, the line waits.
int transfer_rx_room(int max);
// Once a pass: bytes on to the program and from it to the line, the
// progress, the end.
void transfer_pump(Tport* port);
// The idle wait shortened to the transfer's next timed step (its progress,
// the end of a cancel's grace).
int transfer_idle_timeout(int ms);
// Esc: the transfer is cancelled.
void transfer_cancel();
// The directory files are received into: download_dir, or the current
// directory (DARVI.CFG's) when it is not set; absolute.
int download_dir_path(char* out, size_t size);
void transfer_reset();
