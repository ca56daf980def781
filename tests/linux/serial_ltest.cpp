// The serial device on Linux against real pseudo-terminals and sockets:
// raw mode and its undoing, bytes unchanged both ways, the lock, TCP, and a
// far end that goes away.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/async.h"
#include "platform/clock.h"
#include "platform/idle.h"

namespace {

uint8_t block[6144];

Tport make_port(const std::string& device) {
    Tport p{};
    p.tx_size = 2048;
    p.rx_size = 4096;
    p.ring = block;
    std::snprintf(p.device, sizeof p.device, "%s", device.c_str());
    return p;
}

// A pseudo-terminal pair left in the kernel's cooked defaults; the port
// opens the slave by name, the test plays the far end on the master.
struct Pty {
    int master = -1, slave = -1;
    std::string name;
    Pty() {
        char buf[128];
        EXPECT_EQ(openpty(&master, &slave, buf, nullptr, nullptr), 0);
        name = buf;
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    termios line() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
};

// Everything the far end receives within a short while.
std::string drain(int fd, Tport* p, size_t want) {
    std::string got;
    for (int i = 0; i < 200 && got.size() < want; i++) {
        if (p) async_service(p);
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 10) > 0) {
            char buf[256];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
        }
    }
    return got;
}

std::string receive(Tport* p, size_t want) {
    std::string got;
    char buf[199];
    for (int i = 0; i < 200 && got.size() < want && !p->lost; i++) {
        int n = async_rxblk(p, buf, sizeof buf);
        if (n > 0)
            got.append(buf, static_cast<size_t>(n));
        else
            idle_wait(p, 10);
    }
    return got;
}

int listener(int* port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(s, 1), 0);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return s;
}

}  // namespace

TEST(LinuxSerial, RawModeAppliedAndRestored) {
    Pty pty;
    termios before = pty.line();
    ASSERT_TRUE(before.c_lflag & ICANON);  // a fresh pty is cooked: the open has work to do
    Tport p = make_port(pty.name);
    ASSERT_EQ(async_open(&p, "9600N82"), 0) << p.error;
    termios t = pty.line();
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));  // a pty keeps CS8 whatever it is told
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    async_msrflow(&p, 0x10);
    EXPECT_TRUE(pty.line().c_cflag & CRTSCTS);
    async_close(&p);
    termios after = pty.line();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST(LinuxSerial, PresentSettingsWithoutText) {
    Pty pty;
    termios t = pty.line();
    cfsetospeed(&t, B19200);
    cfsetispeed(&t, B19200);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8 | CSTOPB;
    tcsetattr(pty.slave, TCSANOW, &t);
    Tport p = make_port(pty.name);
    ASSERT_EQ(async_open(&p, nullptr), 0) << p.error;
    EXPECT_STREQ(p.settings, "19200N82");
    async_close(&p);
}

TEST(LinuxSerial, BytesPassUnchangedBothWays) {
    Pty pty;
    Tport p = make_port(pty.name);
    ASSERT_EQ(async_open(&p, "115200N81"), 0) << p.error;
    EXPECT_EQ(p.crlf, 0);
    const std::string in = "A\r\nB\n\rC\x03\x11\x13\x7f\xff";
    ASSERT_EQ(write(pty.master, in.data(), in.size()), static_cast<ssize_t>(in.size()));
    EXPECT_EQ(receive(&p, in.size()), in);
    const std::string out = "X\r\nY\nZ\r\x11\x13\xff";
    ASSERT_GE(async_txblk(&p, out.data(), static_cast<int>(out.size())), 0);
    EXPECT_EQ(drain(pty.master, &p, out.size()), out);
    async_close(&p);
}

TEST(LinuxSerial, KeepsWhatTheDeviceDoesNotTake) {
    Pty pty;
    Tport p = make_port(pty.name);
    ASSERT_EQ(async_open(&p, "115200N81"), 0) << p.error;
    // Far more than a pseudo-terminal buffers while nobody reads the far end.
    std::string big;
    for (int i = 0; big.size() < 200000; i++) big += std::to_string(i) + ",";
    size_t queued = 0;
    std::string got;
    for (int round = 0; round < 20000 && got.size() < big.size(); round++) {
        if (queued < big.size()) {
            int n = static_cast<int>(std::min<size_t>(512, big.size() - queued));
            if (async_txblk(&p, big.data() + queued, n) >= 0) queued += static_cast<size_t>(n);
        }
        if (round % 8 == 0) got += drain(pty.master, nullptr, 1);
        async_service(&p);
    }
    got += drain(pty.master, &p, big.size() - got.size());
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
    async_close(&p);
}

TEST(LinuxSerial, LockedDeviceIsRefused) {
    Pty pty;
    int other = open(pty.name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    Tport p = make_port(pty.name);
    EXPECT_EQ(async_open(&p, "2400N81"), ASYNC_NO_DEVICE);
    EXPECT_NE(std::strstr(p.error, "in use"), nullptr) << p.error;
    close(other);
    EXPECT_EQ(async_open(&p, "2400N81"), 0) << p.error;
    async_close(&p);
}

// The UUCP lock, as minicom and the other serial programs keep it: a live
// holder refuses the open, a stale one is taken over, and the lock holds
// our process id while the line is open and is gone after it.
TEST(LinuxSerial, UucpLockFiles) {
    if (access("/run/lock", W_OK) != 0) GTEST_SKIP() << "no writable /run/lock";
    Pty pty;
    const std::string lock = "/run/lock/LCK.." + pty.name.substr(pty.name.rfind('/') + 1);
    auto write_lock = [&](long pid) {
        FILE* f = std::fopen(lock.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "%10ld\n", pid);
        std::fclose(f);
    };
    auto read_lock = [&]() {
        std::string text;
        if (FILE* f = std::fopen(lock.c_str(), "r")) {
            char buf[32] = {};
            text = std::fgets(buf, sizeof buf, f) ? buf : "";
            std::fclose(f);
        }
        return text;
    };
    // A live holder: process 1 is always there.
    write_lock(1);
    Tport p = make_port(pty.name);
    EXPECT_EQ(async_open(&p, "2400N81"), ASYNC_NO_DEVICE);
    EXPECT_STREQ(p.error, "in use by process 1");
    EXPECT_EQ(read_lock(), "         1\n") << "another's lock is left alone";
    // A stale one: its process has ended.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    write_lock(gone);
    ASSERT_EQ(async_open(&p, "2400N81"), 0) << p.error;
    char own[16];
    std::snprintf(own, sizeof own, "%10ld\n", static_cast<long>(getpid()));
    EXPECT_EQ(read_lock(), own);
    async_close(&p);
    EXPECT_NE(access(lock.c_str(), F_OK), 0) << "the lock goes with the line";
}

// Speeds with a termios constant are set with it, so that other tools read
// them back.
TEST(LinuxSerial, StandardSpeedsUseTheirConstants) {
    const struct {
        const char* settings;
        speed_t code;
    } cases[] = {
        {"230400N81", B230400},   {"460800N81", B460800},   {"921600N81", B921600},
        {"1500000N81", B1500000}, {"4000000N81", B4000000}, {"115200N81", B115200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Pty pty;
        Tport p = make_port(pty.name);
        ASSERT_EQ(async_open(&p, c.settings), 0) << p.error;
        const termios t = pty.line();
        EXPECT_EQ(cfgetospeed(&t), c.code);
        async_close(&p);
    }
}

TEST(LinuxSerial, OpenFailures) {
    struct Case {
        const char* device;
        const char* settings;
        int rc;
        const char* reason;
    } cases[] = {
        {"/nonexistent/tty", "2400N81", ASYNC_NO_DEVICE, "No such file"},
        {"tcp:nohost", "2400N81", ASYNC_NO_DEVICE, "tcp:HOST:PORT"},
        {"/nonexistent/tty", "2400X81", ASYNC_BAD_PARITY, ""},  // settings before the device
    };
    for (const Case& c : cases) {
        Tport p = make_port(c.device);
        EXPECT_EQ(async_open(&p, c.settings), c.rc) << c.device;
        EXPECT_NE(std::strstr(p.error, c.reason), nullptr) << p.error;
    }
}

TEST(LinuxSerial, SpeedWithoutConstant) {
    // 115200 / 5 = 23040 has no termios constant; a pseudo-terminal may take
    // it as a custom speed, else the open says the speed is bad. Either way
    // the open must not pretend.
    Pty pty;
    Tport p = make_port(pty.name);
    int rc = async_open(&p, "23040N81");
    EXPECT_TRUE(rc == 0 || rc == ASYNC_BAD_SPEED) << rc << " " << p.error;
    if (rc == 0) async_close(&p);
    EXPECT_TRUE(pty.line().c_lflag & ICANON);  // refused or closed: the line is back as it was
}

TEST(LinuxSerial, TcpConnection) {
    int port_no;
    int ls = listener(&port_no);
    Tport p = make_port("tcp:127.0.0.1:" + std::to_string(port_no));
    ASSERT_EQ(async_open(&p, nullptr), 0) << p.error;
    EXPECT_EQ(p.crlf, 1);
    int far = accept(ls, nullptr, nullptr);
    ASSERT_GE(far, 0);
    const char line[] = "NICK joe\rUSER j\r\n";
    ASSERT_GE(async_txblk(&p, line, static_cast<int>(sizeof line - 1)), 0);
    EXPECT_EQ(drain(far, &p, 18), "NICK joe\r\nUSER j\r\n");
    const std::string in = ":srv 001 joe :hi\r\n";
    ASSERT_EQ(write(far, in.data(), in.size()), static_cast<ssize_t>(in.size()));
    EXPECT_EQ(receive(&p, in.size()), in);
    // The far end goes away: the link is lost, and waiting does not spin.
    close(far);
    receive(&p, 1);
    EXPECT_EQ(p.lost, 1);
    EXPECT_NE(p.error[0], 0);
    uint64_t t0 = clk_ms();
    idle_wait(&p, 100);
    EXPECT_GE(clk_ms() - t0, 90u);
    // The far end is back: the reopen connects again in the background.
    ASSERT_EQ(async_reopen(&p), 0) << p.error;
    far = accept(ls, nullptr, nullptr);
    ASSERT_GE(far, 0);
    ASSERT_GE(async_txblk(&p, "PING\r", 5), 0);
    EXPECT_EQ(drain(far, &p, 6), "PING\r\n");
    close(far);
    async_close(&p);
    close(ls);
}

TEST(LinuxSerial, TcpRefused) {
    int port_no;
    int ls = listener(&port_no);
    close(ls);  // nothing listens there now
    Tport p = make_port("tcp:127.0.0.1:" + std::to_string(port_no));
    // Not a fault: the link is down, and a reopen tries again.
    EXPECT_EQ(async_open(&p, "2400N81"), ASYNC_LINK_DOWN);
    EXPECT_NE(std::strstr(p.error, "refused"), nullptr) << p.error;
    EXPECT_EQ(p.open, 1);
    EXPECT_EQ(p.lost, 1);
    async_close(&p);
}

TEST(LinuxSerial, PtyHangUpWithoutSpinning) {
    Pty pty;
    Tport p = make_port(pty.name);
    ASSERT_EQ(async_open(&p, "2400N81"), 0) << p.error;
    ASSERT_EQ(write(pty.master, "bye\n", 4), 4);
    EXPECT_EQ(receive(&p, 4), "bye\n");
    close(pty.master);
    pty.master = -1;
    uint64_t t0 = clk_ms();
    for (int i = 0; i < 3 && !p.lost; i++) {
        idle_wait(&p, 50);
        char buf[16];
        async_rxblk(&p, buf, sizeof buf);
    }
    EXPECT_EQ(p.lost, 1);
    EXPECT_NE(p.error[0], 0);
    // Once lost, the device is not waited on: a wait takes its whole time.
    t0 = clk_ms();
    idle_wait(&p, 100);
    idle_wait(&p, 100);
    EXPECT_GE(clk_ms() - t0, 180u);
    async_close(&p);
}
