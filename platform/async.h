// Serial port service: the line's two rings over the device that carries it.
//
// Principles of operation
// - Two rings live in one block that AllocRingBuffer provides: the transmit
//   ring first, the receive ring after it. The service fills the receive ring
//   from the device and empties the transmit ring into it: async_service()
//   does that work, and every call of the service runs it first, so the
//   rings move whenever the client looks.
// - Transmission is all or nothing: a block larger than the transmit ring's
//   free space is refused whole.
// - The device is a path (serial device, pseudo-terminal), tcp:HOST:PORT or
//   tls:HOST:PORT, named in the record before async_open. The Linux backend
//   keeps it non-blocking in raw mode and puts its settings back at close.
// - tls: is TCP with TLS on top: the handshake runs inside the service
//   calls, the rings carry only the plain text, and the record tells the
//   client how the session stands (tls_status) for its messages.
// - With crlf on, each CR leaves the transmit ring as CR LF and an LF right
//   after a CR is not doubled; the rings and the free space count the bytes
//   the caller passed. crlf -1 at open means on for tcp: and off for paths.
// - A device that hangs up, reaches its end or fails marks the link lost
//   (lost, with the reason in error); nothing moves until async_reopen. The
//   service never prints: telling the user is the client's business.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    ASYNC_BAD_SPEED = 2,
    ASYNC_BAD_PARITY = 4,
    ASYNC_BAD_DATA = 8,
    ASYNC_BAD_STOP = 16,
    ASYNC_NO_BUFFER = 1,
    ASYNC_NO_DEVICE = 32,  // device cannot be opened, connected or locked; reason in error
    // A tcp: or tls: device whose server cannot be reached (refused,
    // unreachable): the port is open with its link lost, the reason in
    // error, and async_reopen tries again.
    ASYNC_LINK_DOWN = 64,
};

// A tls: device's checks, set by the client before async_open. With pins,
// a certificate is taken when its SHA-256 matches one of them, and nothing
// else is looked at.
constexpr int TLS_MAX_PINS = 8;
struct Ttls_settings {
    int verify = 1;  // 0: any certificate is taken (and said so)
    char ca[256] = {};  // CA file trusted instead of the system store
    char cert[256] = {};  // PEM with the client certificate and its key
    uint8_t pins[TLS_MAX_PINS][32] = {};
    int pin_count = 0;
};

// A tls: device's session as the backend last left it, for the client's
// messages: sessions counts the handshakes finished, so that each is told
// once; refused marks a lost link that is a certificate not trusted.
struct Ttls_status {
    unsigned sessions = 0;
    char info[160] = {};  // "TLSv1.3, <cipher>, certificate verified"
    char unverified[160] = {};  // why the certificate was taken unverified
    int refused = 0;
    // The refused certificate: tls_cert_summary's text, empty when none came.
    char cert[600] = {};
};

struct Tport {
    // Filled by AllocRingBuffer.
    uint16_t rx_size = 0, tx_size = 0;
    uint8_t* ring = nullptr;  // transmit ring, then receive ring
    // Read by the client.
    uint16_t rx_free = 0;  // receive ring's free count; == rx_size when empty
    char settings[16] = {};  // line settings text: 9 characters, more for a speed above 115200
    // Set by the client before async_open.
    char device[256] = {};
    int crlf = -1;  // CR goes out as CR LF: 1 on, 0 off, -1 by device kind
    int watch_dcd = 0;  // the DCD line is looked at (async_carrier)
    int soft_flow = 0;  // XON/XOFF software flow control on the line
    // Reason of the last failure, for messages.
    char error[256] = {};
    // Service state.
    uint16_t rx_head = 0, rx_tail = 0;
    uint16_t tx_head = 0, tx_tail = 0, tx_count = 0;
    int cts_flow = 0;
    int open = 0;
    void* dev = nullptr;  // backend's device state
    // Link state: set when the device hung up, reached its end or failed;
    // the reason is in error. The rings keep working; async_reopen brings
    // the device back.
    int lost = 0;
    // Line settings in force (from the settings text or the device).
    uint16_t divisor = 0;  // 115200 / real speed
    uint32_t speed = 0;  // a speed above 115200, set exactly (divisor 1); 0 for the others
    char parity = 'N';  // N, E or O
    uint8_t data_bits = 8, stop_bits = 1;
    // Outgoing CR LF rule across service calls: the last byte that left was
    // a CR; a CR has left whose added LF has not.
    uint8_t tx_last_cr = 0, tx_owe_lf = 0;
    Ttls_settings tls;
    Ttls_status tls_status;
    // Modem lines: DCD as last seen (1 up, 0 down, -1 not watched or not
    // known); while hanging up, when DTR goes up again (clk_ms), else 0.
    int carrier = -1;
    uint64_t dtr_raise_at = 0;
};

// tcp: and tls: devices are TCP connections, whatever runs over them.
bool is_tls(const Tport* port);
bool is_network(const Tport* port);

// Before the program runs (its set-up): whether a tcp: or tls: device's host
// resolves (0, else -1 with the reason in why); for tls:, with a first
// connection, the SHA-256 fingerprint of the certificate shown, as
// tls_fingerprint takes it, and whether the system store trusts it for that
// host (1 or 0; -2 and the reason when no connection was made).
int net_resolves(const char* device, char* why, size_t size);
int tls_first_look(const char* device, char* fingerprint, size_t fsize, char* why, size_t wsize);

constexpr int HANGUP_MS = 1000;  // DTR low this long hangs a modem up

int async_open(Tport* port, const char* settings);
int async_rxblk(Tport* port, char* buf, int max);
int async_txblk(Tport* port, const char* buf, int n);
void async_msrflow(Tport* port, int mask);
void async_close(Tport* port);
// The rings' traffic: device -> receive ring, transmit ring -> device.
void async_service(Tport* port);
// A BREAK on the line (the device's own length, a quarter of a second or
// so); nothing on a device without one (tcp:).
void async_break(Tport* port);
// Hangs up: DTR drops for HANGUP_MS and the service raises it again; a tcp:
// connection is closed instead, which loses the link ("hung up").
void async_hangup(Tport* port);
// The DCD line now, into carrier: 1 up, 0 down, -1 when not watched or the
// device cannot tell (a pseudo-terminal, a socket).
int async_carrier(Tport* port);
// Milliseconds until the service has timed work (DTR to raise), -1 when none.
int async_due_ms(const Tport* port);
// Bytes waiting in the transmit ring.
int async_tx_pending(const Tport* port);
// Non-zero while the device is open but not yet usable: a tcp: connect that
// has not been answered (and whatever handshake a device kind adds before
// its first byte may pass). Such a link is not up yet.
int async_connecting(Tport* port);
// Opens the device of an open port again after its link was lost, with the
// settings in force; pending output is dropped (it was meant for the link
// that went away). Returns 0, or an error code with the reason in error.
int async_reopen(Tport* port);
// Parses a line settings text into the record's divisor, parity, data and
// stop bits; returns 0 or the error code of the first field that is wrong.
int async_parse_settings(Tport* port, const char* settings);

// ---- backend: the device under the rings ----
// Opens port->device; fills the record's line settings with the device's
// present ones. Returns 0 or ASYNC_NO_DEVICE with the reason in error.
int dev_open(Tport* port);
// Puts the record's line settings on the device; 0 or an error code.
int dev_apply(Tport* port);
// Moves bytes: counts taken or given (0 when none), -1 when the link is lost
// (the reason in error).
int dev_read(Tport* port, uint8_t* buf, int max);
int dev_write(Tport* port, const uint8_t* buf, int n);
void dev_cts_flow(Tport* port, int on);
void dev_break(Tport* port);
void dev_dtr(Tport* port, int on);
// DCD: 1, 0, or -1 when the device has no such line.
int dev_carrier(Tport* port);
void dev_close(Tport* port);
// Non-zero while the device is still being connected (see async_connecting).
int dev_connecting(Tport* port);
