// Where the configuration is, and the set-up dialogue that makes one. Both
// run before the terminal is taken over, on plain standard input and output.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "channels/channels.h"
#include "config/config.h"
#include "core/client.h"
#include "platform/async.h"
#include "platform/files.h"

namespace {

constexpr char CFG_NAME[] = "DARVI.CFG";
constexpr char JOIN_NAME[] = "join.irc";
constexpr int MAX_DEVICES = 16;
constexpr int ANSWER_SIZE = 256;
// Kilobytes that hold 2000 lines of 80 columns (lines = KB * 1024 / 81).
constexpr int SETUP_CAPTURE_KB = (2000 * 81 + 1023) / 1024;

// One answer line without its line end; false at the end of the input.
bool ask(const char* prompt, char* answer, size_t size) {
    fputs(prompt, stdout);
    fflush(stdout);
    if (!fgets(answer, static_cast<int>(size), stdin)) return false;
    if (!strchr(answer, '\n')) {
        // The rest of an over-long line is not the next answer.
        int c;
        while ((c = getchar()) != '\n' && c != EOF) {}
    }
    answer[strcspn(answer, "\r\n")] = 0;
    // Blanks around an answer are not part of it.
    char* start = answer;
    while (*start == ' ' || *start == '\t') start++;
    size_t n = strlen(start);
    while (n && (start[n - 1] == ' ' || start[n - 1] == '\t')) n--;
    memmove(answer, start, n);
    answer[n] = 0;
    return true;
}

// An empty answer takes the default; otherwise yes is an answer that begins with y.
bool ask_yes(const char* prompt, bool yes_default) {
    char answer[ANSWER_SIZE];
    if (!ask(prompt, answer, sizeof answer)) return false;
    if (!answer[0]) return yes_default;
    return answer[0] == 'y' || answer[0] == 'Y';
}

bool printable(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (*p < 0x20 || *p == 0x7f) return false;
    return true;
}

// A nick as servers take it: letters, digits and []\`_^{|}-, not first a
// digit or "-", no longer than the nick key keeps.
bool good_nick(const char* nick) {
    size_t n = strlen(nick);
    if (n == 0 || n > static_cast<size_t>(CFG_NICK_LEN)) return false;
    if (isdigit(static_cast<unsigned char>(nick[0])) || nick[0] == '-') return false;
    for (size_t i = 0; i < n; i++)
        if (!isalnum(static_cast<unsigned char>(nick[i])) && !strchr("[]\\`_^{|}-", nick[i])) return false;
    return true;
}

// tcp:HOST:PORT or tls:HOST:PORT with a port from 1 to 65535.
bool good_tcp(const char* device) {
    if (strncmp(device, "tcp:", 4) != 0 && strncmp(device, "tls:", 4) != 0) return false;
    const char* colon = strrchr(device + 4, ':');
    if (!colon || colon == device + 4 || strchr(device + 4, ' ')) return false;
    char* end = nullptr;
    long port = strtol(colon + 1, &end, 10);
    return colon[1] && *end == 0 && port >= 1 && port <= 65535;
}

bool ask_nick(char* nick, size_t size) {
    const char* login = getenv("USER");
    char suggested[NICK_SIZE] = "";
    if (login && good_nick(login)) copy_cut(suggested, login, sizeof suggested);
    char prompt[64];
    snprintf(prompt, sizeof prompt, suggested[0] ? "Nick [%s]: " : "Nick: ", suggested);
    for (;;) {
        if (!ask(prompt, nick, size)) return false;
        if (!nick[0] && suggested[0]) copy_cut(nick, suggested, size);
        if (good_nick(nick)) return true;
        puts("A nick: up to 19 letters, digits or []\\`_^{|}-, not starting with a digit or -.");
    }
}

bool ask_name(char* name, size_t size) {
    for (;;) {
        if (!ask("Real name (shown to others): ", name, size)) return false;
        if (name[0] && printable(name)) return true;
        puts("Some text is needed.");
    }
}

bool ask_device(char* device, size_t size) {
    static char found[MAX_DEVICES][DEVICE_NAME_SIZE];
    int n = file_serial_devices(found, MAX_DEVICES);
    if (n) {
        puts("Serial devices that open here:");
        for (int i = 0; i < n; i++) printf("  %d) %s\n", i + 1, found[i]);
    } else {
        puts("No serial device opens here (a USB adapter may need the dialout group).");
    }
    puts("The line: a number above, a device path, or tcp:HOST:PORT or tls:HOST:PORT.");
    for (;;) {
        if (!ask(n ? "Device [1]: " : "Device: ", device, size)) return false;
        if (!device[0] && n) copy_cut(device, found[0], size);
        char* end = nullptr;
        long pick = strtol(device, &end, 10);
        char why[200];
        if (device[0] && *end == 0) {
            if (pick >= 1 && pick <= n) {
                copy_cut(device, found[pick - 1], size);
                return true;
            }
        } else if (good_tcp(device)) {
            // A host that is down may be up later: only a name that does not
            // resolve is asked again.
            if (net_resolves(device, why, sizeof why) == 0) return true;
            printf("%s does not resolve: %s.\n", device, why);
            continue;
        } else if ((device[0] == '/' || strncmp(device, "~/", 2) == 0) && !strchr(device, ' ')) {
            char path[PATH_MAX];
            if (!file_home_name(path, device, sizeof path)) copy_cut(path, device, sizeof path);
            if (file_device_opens(path, why, sizeof why)) return true;
            printf("%s does not open: %s.\n", device, why);
            continue;
        }
        puts("A number from the list, a path such as /dev/ttyUSB0, or tcp:irc.example.net:6667.");
    }
}

// For a tls: device: the certificate the server shows on a first connection,
// pinned by its fingerprint, or the system store trusted. The key line goes
// to pin; empty for the store.
bool ask_trust(const char* device, char* pin, size_t size) {
    pin[0] = 0;
    char fingerprint[100] = "", why[200] = "";
    printf("Connecting to %s to see its certificate...\n", device + 4);
    fflush(stdout);
    int trusted = tls_first_look(device, fingerprint, sizeof fingerprint, why, sizeof why);
    if (trusted == -2) {
        printf("No certificate seen (%s): the system store will be trusted.\n", why);
        return true;
    }
    printf("Its certificate's SHA-256 fingerprint:\n  %s\n", fingerprint);
    if (trusted)
        puts("The system store trusts it for this host.");
    else
        printf("The system store does not trust it: %s.\n", why);
    // A certificate the store refuses is only of use pinned.
    if (!ask_yes(trusted ? "Pin this certificate (else trust the system store)? [y/N] "
                         : "Pin this certificate (else trust the system store)? [Y/n] ",
                 !trusted))
        return true;
    snprintf(pin, size, "tls_fingerprint %s\n", fingerprint);
    return true;
}

bool write_file(const char* dir, const char* name, const char* text) {
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = file_create_private(path);
    if (!f) {
        fprintf(stderr, "darvi: cannot write %s: %s\n", path, strerror(errno));
        return false;
    }
    fputs(text, f);
    bool ok = ferror(f) == 0;
    if (fclose(f) != 0) ok = false;
    if (!ok) fprintf(stderr, "darvi: cannot write %s\n", path);
    return ok;
}

// The dialogue: asks, writes DARVI.CFG (and join.irc when there is none) in
// dir. False when the answers ran out or a file could not be written.
bool run_setup(const char* dir) {
    char shown[PATH_MAX];
    file_tilde_name(shown, dir, sizeof shown);
    printf("Darvi set-up: DARVI.CFG and join.irc go to %s.\n", shown);
    if (file_exists_ci(dir, CFG_NAME) &&
        !ask_yes("A DARVI.CFG is there already. Replace it? [y/N] ", false)) {
        puts("Kept as it is.");
        return true;
    }
    char nick[NICK_SIZE], name[ANSWER_SIZE], device[ANSWER_SIZE], pin[160] = "";
    if (!ask_nick(nick, sizeof nick) || !ask_name(name, sizeof name) || !ask_device(device, sizeof device) ||
        (strncmp(device, "tls:", 4) == 0 && !ask_trust(device, pin, sizeof pin))) {
        fputs("\ndarvi: set-up ended before it was complete; nothing was written.\n", stderr);
        return false;
    }
    if (!file_make_dirs(dir)) {
        fprintf(stderr, "darvi: cannot make %s: %s\n", dir, strerror(errno));
        return false;
    }
    char text[1024];
    snprintf(text, sizeof text,
             "nick %s\nid %s\ninfo %s\ndevice %s\n%s"
             "# Scroll-back in kilobytes: 2000 lines of an 80-column screen.\n"
             "capture %d\n"
             "# Remarks need no mark: a line with an unknown key is ignored.\n"
             "# modem 115200N81 would set the speed, parity, data and stop bits;\n"
             "# without it the device keeps its settings. See darvi(1).\n",
             nick, nick, name, device, pin, SETUP_CAPTURE_KB);
    if (!write_file(dir, CFG_NAME, text)) return false;
    // An existing auto-op list is the user's: only a missing one is made.
    if (!file_exists_ci(dir, JOIN_NAME) && !write_file(dir, JOIN_NAME, "#end\n")) return false;
    printf("Wrote %s/%s; darvi starts.\n", shown, CFG_NAME);
    return true;
}

bool enter(const char* dir) {
    if (file_set_dir(dir)) return true;
    fprintf(stderr, "darvi: cannot use %s: %s\n", dir, strerror(errno));
    return false;
}

}  // namespace

int locate_config(const char* dir, bool setup) {
    char home_dir[PATH_MAX] = "";
    bool have_home = file_config_home(home_dir, sizeof home_dir);
    char target[PATH_MAX];
    char where[2 * PATH_MAX];
    if (dir) {
        // -c: that directory alone.
        if (!file_home_name(target, dir, sizeof target)) {
            fprintf(stderr, "darvi: cannot use %s\n", dir);
            return 1;
        }
        if (!setup && file_exists_ci(target, CFG_NAME)) return enter(target) ? -1 : 1;
        copy_cut(where, dir, sizeof where);
    } else {
        if (!setup && file_exists_ci(".", CFG_NAME)) {
            // join.irc may still live in the configuration directory.
            if (have_home) file_search_also(home_dir);
            return -1;
        }
        if (!setup && have_home && file_exists_ci(home_dir, CFG_NAME)) return enter(home_dir) ? -1 : 1;
        if (!have_home) {
            fprintf(stderr, "darvi: no DARVI.CFG here, and no $HOME for ~/.config/darvi\n");
            return 1;
        }
        copy_cut(target, home_dir, sizeof target);
        char shown[PATH_MAX];
        file_tilde_name(shown, home_dir, sizeof shown);
        snprintf(where, sizeof where, ". or %s", shown);
    }
    if (!setup) {
        bool asked = false;
        if (file_stdin_is_terminal()) {
            printf("No DARVI.CFG in %s.\n", where);
            asked = ask_yes("Make one now? [Y/n] ", true);
        }
        if (!asked) {
            fprintf(stderr, "No DARVI.CFG in %s; run darvi --setup, or see darvi(1)\n", where);
            return 1;
        }
    }
    if (!run_setup(target)) return 1;
    return enter(target) ? -1 : 1;
}
