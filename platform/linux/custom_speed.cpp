// Speeds without a termios constant go through termios2, which cannot share a
// translation unit with the C library's termios.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

int set_custom_speed(int fd, unsigned speed) {
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) < 0) return -1;
    t.c_cflag &= ~CBAUD;
    t.c_cflag |= BOTHER;
    t.c_ispeed = t.c_ospeed = speed;
    if (ioctl(fd, TCSETS2, &t) < 0) return -1;
    // Some drivers round to what their clock can do; a speed far off is no speed.
    if (ioctl(fd, TCGETS2, &t) < 0) return -1;
    unsigned got = t.c_ospeed;
    if (got < speed - speed / 50 || got > speed + speed / 50) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}
