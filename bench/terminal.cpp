// The terminal type the presenter benchmark draws for: tmux's own, as the
// whole-program run has it, else a common one. Apart from the rest because
// terminfo's header defines macros with everyday names (lines, columns).
#include <term.h>

const char* bench_terminal_type(int fd) {
    static const char* const candidates[] = {"tmux-256color", "xterm-256color", nullptr};
    for (int i = 0; candidates[i]; i++) {
        int err = 0;
        if (setupterm(candidates[i], fd, &err) == 0) {  // 0 is terminfo's OK
            del_curterm(cur_term);
            return candidates[i];
        }
    }
    return "xterm";
}
