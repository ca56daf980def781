// What the Linux backend's files share among themselves: the terminal's
// input side for the one poll() of idle_wait, and the serial device's fd.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/async.h"
#include "platform/keyboard.h"

// ---- keyboard (keyboard.cpp) ----
// Starts reading keys from the terminal on fd (the terminal's input).
void kb_attach(int fd);
// The terminal fd while keys can arrive on it, else -1 (not attached, or its
// end was reached).
int kb_fd();
// Reads what the terminal has sent and decodes it into keys.
void kb_pump();
// Milliseconds until a pending partial sequence (a lone ESC, say) is given
// up, or -1 when none is pending.
int kb_pending_ms();

// Decoder, for the backend and its tests: decodes the keys at the start of
// bytes. Returns the count of bytes used: the key is in *key (KEY_NONE when the
// bytes were dropped: an unknown sequence, a lone ESC) with its flags in
// *shift; 0 when the bytes are the start of a sequence that may still be
// completed and final is false.
// A UTF-8 character is KEY_CHAR with the character in *ch, when the keys are
// UTF-8 (kb_set_utf8); else it is dropped.
int kb_decode(const uint8_t* bytes, int len, bool final, Key* key, uint8_t* shift, char32_t* ch = nullptr);
// Whether the terminal sends UTF-8 (its locale's character set is).
void kb_set_utf8(bool on);
// Adds a terminal's sequence for a key (terminfo's); later ones are looked
// at after the earlier ones, all before the usual sequences.
void kb_add_sequence(const char* seq, Key key, uint8_t shift);
void kb_clear_sequences();
// The sequences of the cursor and editing keys (Shift-Up and Shift-Down
// among them) as the terminal's entry names them; setupterm has run.
void kb_load_terminfo_keys();

// ---- terminal (presenter.cpp) ----
// The terminal given back to the shell's modes and screen, from a handler
// of a signal that ends the program: it writes bytes made before and sets
// the modes saved before, and nothing else.
void term_fatal_signal();
// Milliseconds until a change of the terminal's size has settled and is
// to be taken, or -1 when none is waiting.
int term_pending_ms();

// ---- serial device (serial_dev.cpp) ----
// The fd to wait on and the events wanted, or -1 when there is none; with
// rx false, incoming bytes are not among them (a connect or a TLS
// handshake in progress still waits for what it needs).
int dev_poll_fd(Tport* port, short* events, bool rx = true);

// Milliseconds until the device needs a service call that poll() cannot
// announce: 0 for bytes it holds already (a TLS record decrypted but not
// yet read), the time left to a handshake's deadline; -1 for none.
int dev_due_ms(Tport* port);

// ---- TLS over a connected socket (tls_dev.cpp) ----
struct Ttls;
// Prepares TLS on fd, a TCP socket (connected or still connecting), for
// host; nullptr with the reason in port->error. The handshake starts at
// the first read or write.
Ttls* tls_start(Tport* port, int fd, const char* host);
// As dev_read and dev_write, over TLS; while the handshake is under way
// they move it on and return 0.
int tls_read(Tport* port, Ttls* t, uint8_t* buf, int max);
int tls_write(Tport* port, Ttls* t, const uint8_t* buf, int n);
// The poll() events to wait for, given those the rings want; none once the
// session is up and the rings want nothing.
short tls_events(const Ttls* t, short wanted);
// As dev_due_ms: 0 with decrypted bytes waiting, the handshake's time left.
int tls_due_ms(const Ttls* t);
// The handshake has passed and the certificate was taken.
bool tls_established(const Ttls* t);
// Sends close_notify if it can and frees everything; the fd stays open.
void tls_end(Ttls* t);
// A SHA-256 fingerprint in the form the key tls_fingerprint takes
// ("AB:CD:..." in capitals), into out (96 bytes hold it).
void tls_fingerprint_text(const uint8_t md[32], char* out, size_t size);
// A handshake on the connected socket fd, waited for: the fingerprint of
// the certificate the far end shows, and whether the system store trusts it
// for host (1 or 0); -2 with the reason when there is no handshake.
int tls_look(int fd, const char* host, char* fingerprint, size_t fsize, char* why, size_t wsize);
// A certificate as a user checks it before pinning it: "<fingerprint>;
// subject <name>; issued by <name>; valid <date> to <date>".
typedef struct x509_st X509;
void tls_cert_summary(X509* cert, char* out, size_t size);

// ---- UUCP lock files (uucp_lock.cpp) ----
// Takes the lock of a serial device before it is opened: 0 with its path
// in path, -1 when a live process holds it (its id in holder), 1 when no
// lock directory can be written (the device's flock is then the only lock).
int uucp_lock(const char* device, char* path, size_t size, long* holder);
// Removes a lock taken by uucp_lock, if it is still ours.
void uucp_unlock(const char* path);

// ---- custom line speed (custom_speed.cpp) ----
// Sets a speed that has no termios constant; 0, or -1 with errno set when
// the device does not take it.
int set_custom_speed(int fd, unsigned speed);

// ---- shared (system.cpp) ----
// A request to end, as the signal handlers make it.
void note_quit();
// Signals that concern the terminal, noted since the last call (the held
// ones are let in first), as TSIG_ bits; taking them clears them.
enum { TSIG_WINCH = 1, TSIG_TSTP = 2, TSIG_CONT = 4 };
int take_term_signals();
// Stops the program as job control would (the terminal given back first);
// returns once it is continued.
void stop_self();
// poll() that lets the held signals in while it waits.
struct pollfd;
int wait_poll(pollfd* fds, int n, int timeout_ms);

// ---- the transfer program (child.cpp) ----
// Its pipes to wait on, into fds (at most max); the count.
int child_poll_fds(pollfd* fds, int max);
// Milliseconds until its end is to be looked for, -1 for no need.
int child_ended_ms();
