// Serial link: the only way out to the line.
//
// tx_buf(report, text, -1) sends the text and a line feed (callers' texts
// end in CR, so such lines go out CR LF); tx_buf(report, buf, n) sends
// exactly n bytes; send_line sends the text and a lone CR; send_msg frames
// a PRIVMSG or NOTICE. Every line is handed to the transmit ring whole or
// not at all.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/async.h"

// A line that tx_printf or line_printf builds, with its NUL; the other
// senders' callers keep to it for their own lines.
constexpr size_t TX_LINE_SIZE = 500;

// Whether the user is told of a line that is not sent (the transmit ring
// refused it, or it was too long to build): a line that typing, a key
// command, the commands and scripts they run, a connect script or the
// registration produce is reported (TX_REPORT); the automatic replies to
// received lines and the client's timed lines are not (TX_QUIET).
enum Treport : uint8_t { TX_QUIET, TX_REPORT };

int16_t tx_buf(Treport report, char* bytes, int length);
int16_t send_line(Treport report, char* text);
int16_t send_msg(Treport report, const char* target, const char* text, int kind);
// The transmit ring's size: no line longer than this can ever be queued.
constexpr unsigned TX_RING_SIZE = 2048;
// Both rings in one block of at most RING_BLOCK_MAX bytes, so that every
// ring figure fits a signed 16-bit count; a larger block is refused, and the
// open then reports the missing buffer.
constexpr unsigned long RING_BLOCK_MAX = 32767;
int AllocRingBuffer(Tport* port, unsigned rx_size, unsigned tx_size);
// The line: its device, its rings and its state. Start-up sets it up from
// the configuration (core/startup.cpp), the link opens and reopens it
// through the platform's calls (core/session.cpp), which alone change its
// service state; a file transfer turns its CR LF off while it runs. The
// rest reads it and sends through it.
extern Tport line_port;
// Closes the port if it is open and frees its rings.
void port_release(Tport* port);
// A BREAK on the line (telnet's IAC BRK when the line speaks telnet).
void send_break();

// ---- telnet (key "telnet") ----
// A state machine fed the received bytes in chunks: IAC commands are taken
// out and answered (DO -> WONT, WILL -> DONT, but for the far end's echo
// and suppress-go-ahead, which a line terminal wants, and our terminal type
// and window size, which a host's programs want), IAC IAC is a 0xFF byte;
// an option already in the state asked for is not answered again. The Data
// Mark of a Synch goes like any two-byte command. Sent data has each 0xFF
// doubled.
enum : uint8_t {
    TN_SE = 240,
    TN_DM = 242,
    TN_BRK = 243,
    TN_SB = 250,
    TN_WILL = 251,
    TN_WONT = 252,
    TN_DO = 253,
    TN_DONT = 254,
    TN_IAC_BYTE = 255,
    TELOPT_ECHO = 1,
    TELOPT_SGA = 3,
    TELOPT_TTYPE = 24,
    TELOPT_NAWS = 31,
    TELQUAL_IS = 0,
    TELQUAL_SEND = 1,
};
struct Ttelnet {
    uint8_t state = 0, cmd = 0;
    uint8_t remote[32] = {}, local[32] = {};  // options in force, a bit each
    uint8_t sb_opt = 0, sb_first = 0, sb_len = 0;  // the subnegotiation being read
    // Replies that the line sends after the filter: the terminal type was
    // asked for (SB TTYPE SEND); the window size is due (NAWS agreed).
    uint8_t ttype_asked = 0, naws_due = 0;
};
void telnet_reset(Ttelnet* t);
// Filters buf in place and returns how many bytes are left; the answers
// (at most n + 3 bytes: a negotiation begun in an earlier read may end
// in this one) go to answers.
int telnet_filter(Ttelnet* t, char* buf, int n, char* answers, int* answers_len);
// in with every 0xFF doubled, into out; -1 when it does not fit.
int telnet_escape(const char* in, int n, char* out, int size);
// The line's own: a new connection negotiates afresh.
void line_telnet_reset();
// The far end echoes what it receives (it said WILL ECHO on a telnet line).
int line_far_echo();
// The message window has a new size: a telnet far end that asked for it
// (NAWS) is told.
void line_window_changed();
// Received bytes as the client sees them: with telnet on, filtered and
// answered. Returns the count left in buf.
int line_rx(char* buf, int n);
// ---- the send queue ----
// Non-zero while the user's own lines are handled (typed, pasted, aliases,
// scripts, /quote): in IRC mode tx_buf then sends them paced, up to 5 at
// once and then one every 2 s, and queues the rest (as many as the
// transmit ring's size holds; a line beyond is refused as a full ring's
// is). The client's own lines (registration, CAP and SASL, PONG, replies)
// never wait. The status line shows the count waiting.
extern int tx_paced;
// Sends what the pacing allows now; once a pass.
void tx_queue_pump();
// Drops the waiting lines; returns how many there were.
int tx_queue_drop();
int tx_queue_lines();
// The idle wait, shortened to when the next waiting line may go.
int tx_queue_due_ms(int ms);
void tx_queue_reset();
// The pacing on, as the program has it, or off: every line at once, as the
// tests of single commands want them (the queue has tests of its own).
void tx_pacing(int on);
// ---- text longer than a line ----
// Sends text to target as PRIVMSG (an ACTION with action set), in as many
// messages as it takes: each fits 512 bytes with the prefix the server will
// put before it and the line end, cut at a blank within the last 40 bytes
// where there is one (the blank goes), never inside a UTF-8 character or a
// colour code. Returns the last tx result (TX_TOO_LONG, -1: not sent).
int16_t send_text(Treport report, const char* target, const char* text, int action);
// Where a text of len bytes is cut for room bytes: len when it fits.
size_t split_point(const char* text, size_t len, size_t room);
// Reports a line that the transmit ring refused, as a TX_REPORT line is.
void tx_refused();
// Build a line of at most TX_LINE_SIZE bytes and send it, with tx_buf(line,
// -1) (tx_printf) or with send_line (line_printf); the line is wiped after.
// A line that would not fit together with the byte the sender adds is not sent at all; the result is then
// TX_TOO_LONG, and a TX_REPORT line tells the user "** Line too long, not
// sent".
constexpr int16_t TX_TOO_LONG = -2;
int16_t tx_printf(Treport report, const char* format, ...) __attribute__((format(printf, 2, 3)));
int16_t line_printf(Treport report, const char* format, ...) __attribute__((format(printf, 2, 3)));
// How a tls: device stands, for the banner and /set: the session once it
// is up ("TLSv1.3, <cipher>, certificate verified"), else the checks the
// next connection will make.
void tls_describe(const Tport* port, char* out, size_t size);
