// Serial port service: our stand-in for the interrupt-driven UART library.
//
// Principles of operation
// - Two rings live in one block that AllocRingBuffer provides: the transmit
//   ring first, the receive ring after it. The service fills the receive ring
//   from the device and empties the transmit ring into it; where the PC had
//   an interrupt handler, async_service() does that work, and every call of
//   the service runs it first, so the rings move whenever the client looks.
// - Transmission is all or nothing: a block larger than the transmit ring's
//   free space is refused whole.
// - The device is a path (serial device, pseudo-terminal) or tcp:HOST:PORT,
//   named in the record before async_open. The Linux backend keeps it
//   non-blocking in raw mode and puts its settings back at close.
#pragma once
#include <cstdint>

enum {
    ASYNC_BAD_SPEED = 2,
    ASYNC_BAD_PARITY = 4,
    ASYNC_BAD_DATA = 8,
    ASYNC_BAD_STOP = 16,
    ASYNC_NO_BUFFER = 1,
    ASYNC_NO_DEVICE = 32,  // device cannot be opened, connected or locked; reason in error
};

struct Tport {
    // Filled by AllocRingBuffer.
    uint16_t rx_size = 0, tx_size = 0;
    uint8_t* ring = nullptr;    // transmit ring, then receive ring
    // Read by the client.
    uint16_t rx_free = 0;       // receive ring's free count; == rx_size when empty
    char settings[10] = {};     // line settings text, at most 9 characters
    // Set by the client before async_open.
    char device[256] = {};
    int crlf = -1;              // CR goes out as CR LF: 1 on, 0 off, -1 by device kind
    // Reason of the last failure, for messages.
    char error[256] = {};
    // Service state.
    uint16_t rx_head = 0, rx_tail = 0;
    uint16_t tx_head = 0, tx_tail = 0, tx_count = 0;
    int cts_flow = 0;
    int open = 0;
    void* dev = nullptr;        // backend's device state
};

int async_open(Tport* port, unsigned base, unsigned mask, unsigned vector, const char* settings);
int async_rxblk(Tport* port, char* buf, int max);
int async_txblk(Tport* port, const char* buf, int n);
void async_msrflow(Tport* port, int mask);
void async_close(Tport* port);
// The interrupt handler's work: device -> receive ring, transmit ring -> device.
void async_service(Tport* port);
// Bytes waiting in the transmit ring.
int async_tx_pending(const Tport* port);
