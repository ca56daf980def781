// The serial device under the rings: a termios device or pseudo-terminal,
// or a TCP connection (plain, or with TLS over it) standing in for a modem
// that is already connected.
// Everything is non-blocking; a device that goes away is the link lost.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/linux/linux.h"

namespace {

struct Tdev {
    int fd = -1;
    bool tcp = false;  // tcp: or tls:
    Ttls* tls = nullptr;  // tls: only
    bool connecting = false;  // a non-blocking connect not yet finished
    bool tty = false;
    termios saved{};  // as the device was before the open
    char lock[320] = {};  // the UUCP lock file taken for it, or empty
};

Tdev* dev_of(Tport* p) { return static_cast<Tdev*>(p->dev); }

void set_reason(Tport* p, const char* what, int err) {
    if (what && err)
        std::snprintf(p->error, sizeof p->error, "%s: %s", what, std::strerror(err));
    else if (err)
        std::snprintf(p->error, sizeof p->error, "%s", std::strerror(err));
    else
        std::snprintf(p->error, sizeof p->error, "%s", what ? what : "");
}

struct Tspeed {
    unsigned bps;
    speed_t code;
};

// Every speed with a termios constant is set with it, so that other tools
// (stty -F) read it back; only the others go through termios2.
constexpr Tspeed speeds[] = {
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {500000, B500000},
    {576000, B576000},
    {921600, B921600},
    {1000000, B1000000},
    {1152000, B1152000},
    {1500000, B1500000},
    {2000000, B2000000},
    {2500000, B2500000},
    {3000000, B3000000},
    {3500000, B3500000},
    {4000000, B4000000},
    {0, B0},
};

unsigned bps_of(speed_t code) {
    for (const Tspeed* s = speeds; s->bps; s++)
        if (s->code == code) return s->bps;
    return 0;
}

bool code_of(unsigned bps, speed_t* code) {
    for (const Tspeed* s = speeds; s->bps; s++)
        if (s->bps == bps) {
            *code = s->code;
            return true;
        }
    return false;
}

// The device's present line, in the record's terms.
void read_line(Tport* p, const termios& t) {
    unsigned bps = bps_of(cfgetospeed(&t));
    p->divisor = static_cast<uint16_t>(bps > 115200 ? 1 : bps ? 115200 / bps : 0);
    p->speed = bps > 115200 ? bps : 0;
    p->parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
    p->data_bits = (t.c_cflag & CSIZE) == CS7 ? 7 : 8;
    p->stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
}

// "tcp:HOST:PORT" or "tls:HOST:PORT"; the port is after the last colon, so
// that a bracketed IPv6 address can stand before it.
bool split_tcp(const char* device, char* host, size_t hsize, char* port, size_t psize) {
    const char* rest = device + 4;
    const char* colon = std::strrchr(rest, ':');
    if (!colon || colon == rest || !colon[1]) return false;
    size_t hlen = static_cast<size_t>(colon - rest);
    if (rest[0] == '[' && hlen >= 2 && rest[hlen - 1] == ']') {
        rest++;
        hlen -= 2;
    }
    if (hlen + 1 > hsize || std::strlen(colon + 1) + 1 > psize) return false;
    std::memcpy(host, rest, hlen);
    host[hlen] = 0;
    std::snprintf(port, psize, "%s", colon + 1);
    return true;
}

constexpr int CONNECT_WAIT_MS = 10000;  // the first open gives up on a silent host after this

// A connect that has not finished yet: 1 done, 0 still under way, -1 failed.
// While it waits the ending signals come in, so that the user can give up.
int finish_connect(Tport* p, Tdev* d, int wait_ms) {
    pollfd pf{d->fd, POLLOUT, 0};
    const uint64_t until = clk_ms() + static_cast<uint64_t>(wait_ms);
    int r;
    for (;;) {
        const uint64_t now = clk_ms();
        r = wait_poll(&pf, 1, now < until ? static_cast<int>(until - now) : 0);
        if (wait_ms > 0 && quit_requested()) {
            set_reason(p, "interrupted", 0);
            return -1;
        }
        if (r >= 0 || errno != EINTR) break;
    }
    if (r == 0) return 0;
    int err = 0;
    socklen_t len = sizeof err;
    if (r < 0 || getsockopt(d->fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
    if (err) {
        set_reason(p, nullptr, err);
        return -1;
    }
    d->connecting = false;
    return 1;
}

// The first open waits for the connection, so that a refusal is an open
// failure; a reopen after a lost link must not hold up the keyboard, so its
// connect finishes in the background and a failure shows as the link lost.
int open_tcp(Tport* p, Tdev* d, bool wait) {
    char host[200], port[32];
    if (!split_tcp(p->device, host, sizeof host, port, sizeof port)) {
        set_reason(p, is_tls(p) ? "the device should be tls:HOST:PORT" : "the device should be tcp:HOST:PORT",
                   0);
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int g = getaddrinfo(host, port, &hints, &list);
    if (g) {
        std::snprintf(p->error, sizeof p->error, "%s: %s", host, gai_strerror(g));
        return -1;
    }
    int rc = -1;
    for (addrinfo* a = list; a; a = a->ai_next) {
        d->fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (d->fd < 0) {
            set_reason(p, nullptr, errno);
            continue;
        }
        if (connect(d->fd, a->ai_addr, a->ai_addrlen) == 0) {
            rc = 0;
            break;
        }
        if (errno == EINPROGRESS) {
            d->connecting = true;
            if (!wait) {
                rc = 0;
                break;
            }
            int c = finish_connect(p, d, CONNECT_WAIT_MS);
            if (c == 1) {
                rc = 0;
                break;
            }
            if (c == 0) set_reason(p, "no answer in 10 s", 0);
            if (quit_requested()) {
                close(d->fd);
                d->fd = -1;
                d->connecting = false;
                break;
            }
        } else {
            set_reason(p, nullptr, errno);
        }
        close(d->fd);
        d->fd = -1;
        d->connecting = false;
    }
    freeaddrinfo(list);
    if (rc == 0) {
        int one = 1;
        setsockopt(d->fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        // Urgent data (a telnet Synch's Data Mark) stays in the stream,
        // where the telnet filter takes it out, instead of leaving a lone
        // IAC to eat the byte after it.
        setsockopt(d->fd, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
    }
    if (rc == 0 && is_tls(p) && !(d->tls = tls_start(p, d->fd, host))) {
        close(d->fd);
        d->fd = -1;
        rc = -1;
    }
    return rc;
}

int open_path(Tport* p, Tdev* d) {
    // Other serial programs look for the UUCP lock before they open a line.
    long holder = 0;
    if (uucp_lock(p->device, d->lock, sizeof d->lock, &holder) < 0) {
        std::snprintf(p->error, sizeof p->error, "in use by process %ld", holder);
        return -1;
    }
    d->fd = open(p->device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (d->fd < 0) {
        set_reason(p, nullptr, errno);
        uucp_unlock(d->lock);
        return -1;
    }
    // Another program on the same line would take half of every byte.
    if (flock(d->fd, LOCK_EX | LOCK_NB) < 0) {
        int err = errno;
        if (err == EWOULDBLOCK)
            set_reason(p, "in use by another program (locked)", 0);
        else
            set_reason(p, "cannot lock", err);
        close(d->fd);
        d->fd = -1;
        uucp_unlock(d->lock);
        return -1;
    }
    d->tty = tcgetattr(d->fd, &d->saved) == 0;
    if (d->tty) read_line(p, d->saved);
    return 0;
}

}  // namespace

int dev_open(Tport* port) {
    Tdev* d = new Tdev;
    d->tcp = is_network(port);
    // Present settings of a device that has none of its own (a socket).
    port->divisor = 0;
    port->parity = 'N';
    port->data_bits = 8;
    port->stop_bits = 1;
    if (!port->device[0]) {
        set_reason(port, "no device named", 0);
        delete d;
        return ASYNC_NO_DEVICE;
    }
    int rc = d->tcp ? open_tcp(port, d, !port->open) : open_path(port, d);
    if (rc < 0) {
        delete d;
        return ASYNC_NO_DEVICE;
    }
    port->dev = d;
    return 0;
}

int dev_apply(Tport* port) {
    Tdev* d = dev_of(port);
    if (!d || !d->tty) return 0;
    termios t = d->saved;
    // Raw whatever the last program left: no line editing, no echo, no CR/LF
    // translation either way, no software flow control, modem lines ignored.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                        IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
    // Software flow control when asked (xon_xoff_flowctrl): the driver
    // stops and starts on XOFF and XON either way.
    if (port->soft_flow) t.c_iflag |= IXON | IXOFF;
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | (port->data_bits == 7 ? CS7 : CS8);
    if (port->parity != 'N') t.c_cflag |= PARENB;
    if (port->parity == 'O') t.c_cflag |= PARODD;
    if (port->stop_bits == 2) t.c_cflag |= CSTOPB;
    if (port->cts_flow) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 1;  // with O_NONBLOCK: EAGAIN when nothing waits, 0 only at the end
    t.c_cc[VTIME] = 0;
    const unsigned by_divisor = port->divisor ? 115200u / port->divisor : 2400u;
    unsigned bps = port->speed ? port->speed : by_divisor;
    speed_t code;
    bool standard = code_of(bps, &code);
    if (standard) {
        cfsetispeed(&t, code);
        cfsetospeed(&t, code);
    }
    if (tcsetattr(d->fd, TCSANOW, &t) < 0) {
        set_reason(port, "cannot set the line", errno);
        return ASYNC_NO_DEVICE;
    }
    if (!standard && set_custom_speed(d->fd, bps) < 0) {
        const int err = errno;
        // A speed below 115200 that its divisor cannot give exactly runs at
        // the divisor's where the device takes no other; the record says so.
        if (port->speed && port->speed < 115200 &&
            (code_of(by_divisor, &code) ? cfsetispeed(&t, code) == 0 && cfsetospeed(&t, code) == 0 &&
                                              tcsetattr(d->fd, TCSANOW, &t) == 0
                                        : set_custom_speed(d->fd, by_divisor) == 0)) {
            port->speed = 0;
        } else {
            std::snprintf(port->error, sizeof port->error, "speed %u: %s", bps, std::strerror(err));
            return ASYNC_BAD_SPEED;
        }
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(d->fd, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines: not an error
    return 0;
}

int dev_read(Tport* port, uint8_t* buf, int max) {
    Tdev* d = dev_of(port);
    if (!d || max <= 0) return 0;
    if (d->connecting) {
        int c = finish_connect(port, d, 0);
        if (c <= 0) return c;
    }
    if (d->tls) return tls_read(port, d->tls, buf, max);
    ssize_t n = read(d->fd, buf, static_cast<size_t>(max));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) {
        set_reason(port, d->tcp ? "connection closed by the far end" : "end of file", 0);
        return -1;
    }
    if (errno == EAGAIN || errno == EINTR) return 0;
    set_reason(port, nullptr, errno);
    return -1;
}

int dev_write(Tport* port, const uint8_t* buf, int n) {
    Tdev* d = dev_of(port);
    if (!d || n <= 0) return 0;
    if (d->connecting) {
        int c = finish_connect(port, d, 0);
        if (c <= 0) return c;
    }
    if (d->tls) return tls_write(port, d->tls, buf, n);
    ssize_t w = d->tcp ? send(d->fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL)
                       : write(d->fd, buf, static_cast<size_t>(n));
    if (w >= 0) return static_cast<int>(w);
    if (errno == EAGAIN || errno == EINTR) return 0;
    set_reason(port, nullptr, errno);
    return -1;
}

void dev_cts_flow(Tport* port, int) { dev_apply(port); }

void dev_break(Tport* port) {
    Tdev* d = dev_of(port);
    if (d && d->tty) tcsendbreak(d->fd, 0);
}

// The modem lines; a pseudo-terminal has none, which is no error.
void dev_dtr(Tport* port, int on) {
    Tdev* d = dev_of(port);
    if (!d || !d->tty) return;
    int line = TIOCM_DTR;
    ioctl(d->fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

int dev_carrier(Tport* port) {
    Tdev* d = dev_of(port);
    int lines = 0;
    if (!d || !d->tty || ioctl(d->fd, TIOCMGET, &lines) < 0) return -1;
    return (lines & TIOCM_CAR) ? 1 : 0;
}

void dev_close(Tport* port) {
    Tdev* d = dev_of(port);
    if (!d) return;
    if (d->tty) tcsetattr(d->fd, TCSANOW, &d->saved);
    tls_end(d->tls);
    if (d->fd >= 0) close(d->fd);
    uucp_unlock(d->lock);
    delete d;
    port->dev = nullptr;
}

int dev_connecting(Tport* port) {
    Tdev* d = dev_of(port);
    return d && (d->connecting || (d->tls && !tls_established(d->tls))) ? 1 : 0;
}

int dev_poll_fd(Tport* port, short* events, bool rx) {
    Tdev* d = port ? dev_of(port) : nullptr;
    if (!d || !port->open || port->lost || d->fd < 0) return -1;
    *events = 0;
    if (d->connecting) {
        *events = POLLOUT;
    } else {
        if (rx && port->rx_free > 0) *events |= POLLIN;
        if (async_tx_pending(port) > 0) *events |= POLLOUT;
        if (d->tls) *events = tls_events(d->tls, *events);
    }
    return d->fd;
}

int dev_due_ms(Tport* port) {
    Tdev* d = port ? dev_of(port) : nullptr;
    if (!d || !d->tls || !port->open || port->lost || d->connecting) return -1;
    return tls_due_ms(d->tls);
}

// The addresses of a tcp: or tls: device's host, with the host's name; null
// and the reason in why when there are none.
static addrinfo* resolve(const char* device, char* host, size_t hsize, char* why, size_t wsize) {
    char port[32];
    if (!split_tcp(device, host, hsize, port, sizeof port)) {
        std::snprintf(why, wsize, "not HOST:PORT");
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (int g = getaddrinfo(host, port, &hints, &list)) {
        std::snprintf(why, wsize, "%s", gai_strerror(g));
        return nullptr;
    }
    return list;
}

int net_resolves(const char* device, char* why, size_t size) {
    char host[200];
    addrinfo* list = resolve(device, host, sizeof host, why, size);
    if (!list) return -1;
    freeaddrinfo(list);
    return 0;
}

int tls_first_look(const char* device, char* fingerprint, size_t fsize, char* why, size_t wsize) {
    char host[200];
    addrinfo* list = resolve(device, host, sizeof host, why, wsize);
    if (!list) return -2;
    int rc = -2;
    std::snprintf(why, wsize, "no address");
    for (addrinfo* a = list; a && rc == -2; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // Not waited for longer than the program's own first open waits.
        int err = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (err == EINPROGRESS) {
            pollfd pfd{fd, POLLOUT, 0};
            socklen_t len = sizeof err;
            err = poll(&pfd, 1, CONNECT_WAIT_MS) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0
                      ? err
                      : ETIMEDOUT;
        }
        if (err)
            std::snprintf(why, wsize, "%s", std::strerror(err));
        else
            rc = tls_look(fd, host, fingerprint, fsize, why, wsize);
        close(fd);
    }
    freeaddrinfo(list);
    return rc;
}
