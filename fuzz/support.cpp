// The fuzz targets' common ground: the private directory with its guard on
// opened files, and the client's state before every input.
#include "fuzz/support.h"
#include "commands/settings.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "commands/commands.h"
#include "config/config.h"
#include "core/client.h"
#include "lists/alias.h"
#include "lists/notify.h"
#include "screen/screen.h"
#include "serial/serial.h"
#include "server/server.h"
#include "session/session.h"
#include "tests/support/backend.h"

namespace {

constexpr int SCREEN_H = 25, SCREEN_W = 80;
constexpr int CAPTURE_LINES = 50;  // small, so that every longer input wraps the ring
constexpr unsigned SWEEP_EVERY = 4096;

std::string box;  // the private directory, absolute
int box_fd = -1, home_fd = -1;
bool guarded = false;  // the client is running: its files must lie in the box
unsigned resets = 0;

using fopen_fn = FILE* (*)(const char*, const char*);

fopen_fn real_fopen() {
    static fopen_fn f = reinterpret_cast<fopen_fn>(dlsym(RTLD_NEXT, "fopen"));
    return f;
}

bool has_dotdot(const char* p) {
    for (const char* s = p; (s = strstr(s, "..")); s += 2) {
        bool starts = s == p || s[-1] == '/';
        bool ends = s[2] == 0 || s[2] == '/';
        if (starts && ends) return true;
    }
    return false;
}

// A plain name in the box, given relative to it or in full.
bool in_box(const char* path) {
    if (!path || !path[0] || has_dotdot(path)) return false;
    const char* name = path;
    if (path[0] == '/') {
        if (strncmp(path, box.c_str(), box.size()) != 0 || path[box.size()] != '/') return false;
        name = path + box.size() + 1;
    }
    return name[0] && !strchr(name, '/');
}

void remove_files(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    for (const auto& n : names) unlink((dir + "/" + n).c_str());
}

void remove_box_files() {
    if (!box.empty()) remove_files(box);
}

void remove_box() {
    remove_box_files();
    if (!box.empty()) rmdir(box.c_str());
}

// The boxes of fuzzers that ended without their exit handlers (a crash, a
// signal) are named by their process, which is gone.
void remove_stale_boxes(const std::string& base) {
    DIR* d = opendir(base.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        int pid = 0, n = 0;
        if (sscanf(e->d_name, "darvi-fuzz-%d-%*6c%n", &pid, &n) == 1 && n > 0 && !e->d_name[n] && pid > 0 &&
            kill(pid, 0) != 0 && errno == ESRCH)
            stale.push_back(base + "/" + e->d_name);
    }
    closedir(d);
    for (const auto& dir : stale) {
        remove_files(dir);
        rmdir(dir.c_str());
    }
}

void add_join(const char* nick, const char* user, const char* host) {
    Tjoin_list* e = static_cast<Tjoin_list*>(calloc(1, sizeof(Tjoin_list)));
    e->nick = static_cast<char*>(malloc(NICK_SIZE));
    e->user = static_cast<char*>(malloc(USER_SIZE));
    e->host = static_cast<char*>(malloc(HOST_SIZE));
    copy_cut(e->nick, nick, NICK_SIZE);
    copy_cut(e->user, user, USER_SIZE);
    copy_cut(e->host, host, HOST_SIZE);
    Tjoin_list** tail = &join_base;
    while (*tail) tail = &(*tail)->next;
    *tail = e;
}

// The file the log was written to goes with the log.
void drop_log() {
    std::string name = text_or_empty(my_log.file);
    log_close();
    if (!in_box(name.c_str())) return;
    unlink(name[0] == '/' ? name.c_str() : (box + "/" + name).c_str());
}

void release() {
    drop_log();
    client_release();
    srand(1);
    if (++resets % SWEEP_EVERY == 0) remove_box_files();
}

void define_alias(const char* name, const char* text) {
    char n[20];
    copy_cut(n, name, sizeof n);
    add_alias(alias_list, n, text);
}

}  // namespace

// The client opens its files with fopen: while it runs, a text-mode open
// (the client never asks for a binary one; the fuzzer's own files always
// are) of anything but a plain name in the box is refused.
extern "C" FILE* fopen(const char* path, const char* mode) {
    if (guarded && mode && !strchr(mode, 'b') && !in_box(path)) {
        errno = EACCES;
        return nullptr;
    }
    return real_fopen()(path, mode);
}

void fuzz_setup(int* argc, char*** argv) {
    const char* tmp = getenv("TMPDIR");
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp && tmp[0] ? tmp : "/tmp");
    remove_stale_boxes(base);
    std::string templ = base + "/darvi-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        perror("fuzz: mkdtemp");
        exit(1);
    }
    box = buf.data();
    box_fd = open(box.c_str(), O_RDONLY | O_DIRECTORY);
    home_fd = open(".", O_RDONLY | O_DIRECTORY);
    if (box_fd < 0 || home_fd < 0) {
        perror("fuzz: open");
        exit(1);
    }
    atexit(remove_box);

    // Findings go where the fuzzer was started, not into the box, which
    // goes away with the process.
    bool named = false;
    for (int i = 1; i < *argc; i++)
        if (strncmp((*argv)[i], "-artifact_prefix=", 17) == 0 ||
            strncmp((*argv)[i], "-exact_artifact_path=", 21) == 0)
            named = true;
    if (!named) {
        static std::vector<char*> args;
        static std::string prefix;
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) {
            prefix = std::string("-artifact_prefix=") + cwd + "/";
            args.assign(*argv, *argv + *argc);
            args.push_back(prefix.data());
            args.push_back(nullptr);
            *argc = static_cast<int>(args.size()) - 1;
            *argv = args.data();
        }
    }
    // read_config and read_joins talk to standard output; the fuzzer's own
    // reports are on standard error.
    if (!freopen("/dev/null", "w", stdout)) perror("fuzz: stdout");
    real_fopen();
}

void fuzz_begin() {
    if (fchdir(box_fd) != 0) abort();
    guarded = true;
}

void fuzz_end() {
    // What the input built goes now, so that an input allocates no more
    // than it frees unless the client itself loses memory: the leak check
    // then runs only for a real leak.
    release();
    guarded = false;
    if (fchdir(home_fd) != 0) abort();
}

void fuzz_write_file(const char* name, const uint8_t* data, size_t size) {
    std::string path = box + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void fuzz_release() { release(); }

Tfuzz_state fuzz_state_of(uint8_t flags) {
    Tfuzz_state s;
    s.irc_mode = flags & 1;
    s.ban_mode = (flags >> 1) & 3;
    s.unban_masks = (flags >> 3) & 3;
    s.pending_query = (flags & 0x20) ? QUERY_OWN_HOST : (flags & 0x40) ? QUERY_JOIN_MODE : QUERY_NONE;
    s.vax_flag = flags >> 7;
    return s;
}

void fuzz_reset(const Tfuzz_state& s) {
    release();
    tb_reset(SCREEN_H, SCREEN_W);

    cfg_screen_h = SCREEN_H;
    cfg_screen_w = SCREEN_W;
    config_defaults();
    session_set_nick("joe");
    config_edit().id = strdup("j");
    config_edit().info = strdup("Joe Tester");
    settings_edit().highlight = strdup("joe");
    set_own_address("j", "pc.x.y");
    settings_edit().ctcp_finger_reply = strdup("Joe at the keyboard");
    settings_edit().ctcp_userinfo_reply = strdup("modem user");
    config_edit().capture_lines = CAPTURE_LINES;
    set_irc_mode(static_cast<int16_t>(s.irc_mode));
    set_ban_mode(static_cast<int16_t>(s.ban_mode));
    set_pending_query(static_cast<int16_t>(s.pending_query));
    settings_edit().vax_flag = static_cast<int16_t>(s.vax_flag);
    session_set_away(static_cast<int16_t>(s.away));

    copy_cut(line_port.device, "test", sizeof line_port.device);
    AllocRingBuffer(&line_port, 4096, TX_RING_SIZE);
    async_open(&line_port, nullptr);
    con_textinfo(&ti);
    alloc_capture(CAPTURE_LINES, SCREEN_W);
    capture_ptr = 0;
    // The screen is blank from tb_reset; the status line is all that
    // set_mode would add, and the handlers redraw it as they need.
    draw_status();
    // The set-up's own confirmations ("* Alias added") are not shown.
    settings_edit().ignore_msgs = MSG_ALL;

    notify_list = init_notify();
    notify_curr = init_notify();
    for (const char* n : {"bob", "amy", "Joe", "wiz"}) add_notify(notify_list, n);
    add_notify(notify_curr, "bob");
    add_notify(notify_curr, "wiz");
    // Welcomed, so that a 001 or the minute's poll sends an ISON.
    notify_welcome();

    alias_list = init_alias();
    define_alias("j", "join $*");
    define_alias("hi", "msg $C hello from $N, $$5");
    define_alias("w", "whois $*");
    define_alias("b", "ban $*");
    define_alias("all", "msg $C $* $* $* $* $* $* $* $*");
    define_alias("self", "self $*");
    define_alias("d", "$");

    add_join("bob", "", "");
    add_join("", "", "b.z");
    add_join("amy", "a", "h.c");

    add_channel("&local");
    add_channel("#dos");
    copy_cut(channels[0].modes, "+tnlk", sizeof channels[0].modes);
    copy_cut(channels[0].limit, "10", sizeof channels[0].limit);
    copy_cut(channels[0].key, "sekrit", sizeof channels[0].key);
    add_channel("#c");
    copy_cut(channels[0].modes, "@+nt", sizeof channels[0].modes);
    session_set_invite("#inv");

    if (s.ban_mode == BAN_UNBAN) unban("bob!~b@h.b.z", 1);
    static const char* const masks[] = {"*!*@*.b.z", "bob!*@*", "*!~b@h.b.z"};
    for (int i = 0; i < s.unban_masks && i < 3; i++) unban_collect(masks[i]);

    if (s.log_open) {
        std::string path = box + "/fuzz.log";
        unlink(path.c_str());
        log_open(path.c_str());
    }

    settings_edit().ignore_msgs = 0;
    con_window(1, 1, SCREEN_W, SCREEN_H);
    set_colour(my_settings.text_col);
    tb_sent_clear();
}
