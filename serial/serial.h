// Serial link: the only way out to the line.
//
// tx_buf(text, -1) sends the text and a line feed (callers' texts end in CR,
// so such lines go out CR LF); tx_buf(buf, n) sends exactly n bytes;
// send_line sends the text and a lone CR; send_msg frames a PRIVMSG or
// NOTICE. Every line is handed to the transmit ring whole or not at all.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/async.h"

// The shared line buffer: the transmit formatting below and the command
// handlers build their lines in it, the server handlers their replies.
extern char buffer[500];

int16_t tx_buf(char* buffer, int length);
int16_t send_line(char* text);
int16_t send_msg(const char* target, const char* text, int kind);
// The transmit ring's size: no line longer than this can ever be queued.
constexpr unsigned TX_RING_SIZE = 2048;
int AllocRingBuffer(Tport* port, unsigned rx_size, unsigned tx_size, int far_mem);
// Closes the port if it is open and frees its rings.
void port_release(Tport* port);
// Reports a line that the transmit ring refused; used for lines the user's
// typing produced.
void tx_refused();
// Non-zero while a typed line, a key command or the commands and scripts
// they run are being handled: tx_buf then reports a refused line with
// tx_refused. Automatic replies to received lines are not reported.
extern int tx_report;
// Build a line in buffer and send it, with tx_buf(buffer, -1) (tx_printf) or
// with send_line (line_printf). A line that would not fit buffer together
// with the byte the sender adds is not sent at all; the result is then -1.
int16_t tx_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int16_t line_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// How a tls: device stands, for the banner and /set: the session once it
// is up ("TLSv1.3, <cipher>, certificate verified"), else the checks the
// next connection will make.
void tls_describe(const Tport* port, char* out, size_t size);
