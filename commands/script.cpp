// Command scripts: files of command lines run through the dispatcher.
#include "commands/commands.h"

#include <cstring>

#include "commands/settings.h"
#include "config/config.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "screen/screen.h"

namespace {

// Scripts that load scripts each hold a line buffer and an open file; a
// script that loads itself would otherwise nest until one of them runs out,
// and one that loads itself twice would run an exponential number of times.
int script_depth;
Tfile_id running[MAX_SCRIPT_DEPTH];

// Set by Alt-X waiting between two lines: every running script stops, and
// the main loop then reads the key and ends.
bool stopping;

bool already_running(const Tfile_id& id) {
    for (int i = 0; i < script_depth; i++)
        if (running[i].dev == id.dev && running[i].ino == id.ino) return true;
    return false;
}

// A script that read the log would read what its own commands had the
// log write, line after line, for ever: the open log is never run, and a
// script whose file becomes the log (SET LOG_FILE on itself) ends there.
bool is_the_log(const Tfile_id& id) {
    if (!log_is_file(id)) return false;
    set_colour(my_settings.error_col);
    mprintf(MSG_ERRORS, "** Not loading the open log file\r\n");
    return true;
}

}  // namespace

int16_t load_script(const char* path) {
    if (script_depth >= MAX_SCRIPT_DEPTH) {
        set_colour(my_settings.error_col);
        mprintf(MSG_ERRORS, "* Error: scripts nested too deep, '%s' not loaded\r\n", path);
        return 0;
    }
    if (file_regular(path) == 0) {
        set_colour(my_settings.error_col);
        mprintf(MSG_ERRORS, "*** %s is not a regular file\r\n", path);
        return 0;
    }
    FILE* f = file_open(path, "r");
    if (!f) return 0;
    Tfile_id id{};
    const bool known = file_id(f, &id) != 0;
    if (known && is_the_log(id)) {
        std::fclose(f);
        return 0;
    }
    if (known && already_running(id)) {
        std::fclose(f);
        set_colour(my_settings.error_col);
        mprintf(MSG_ERRORS, "* Error: script '%s' is already running, not loaded again\r\n", path);
        return 0;
    }

    running[script_depth] = id;
    script_depth++;
    char line[CMD_LINE_SIZE];
    // A line longer than the buffer arrives in pieces, each run as a line;
    // a line that begins with a NUL ends the script like the end of file.
    while (file_gets(line, sizeof line, f) && line[0]) {
        size_t len = std::strlen(line);
        if (line[len - 1] == '\n') line[len - 1] = 0;
        if (line[0] != '#') process_cmd(line);
        // Between lines: a long script still leaves with Alt-X.
        if (stopping || kb_waiting(KEY_ALT_X)) {
            stopping = true;
            break;
        }
        if (known && is_the_log(id)) break;
    }
    std::fclose(f);
    script_depth--;
    if (script_depth == 0) stopping = false;
    return 1;
}
