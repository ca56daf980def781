// Makes the manual page from its template and the help tables, so that the
// page lists exactly what /help shows. Usage: mangen TEMPLATE VERSION PAGE
// A template line that is one of @COMMANDS@, @SET_VARIABLES@, @KEYS@ or
// @CONFIGURATION@ becomes that section's entries; @VERSION@ anywhere
// becomes the version.
#include <cstdio>
#include <cstring>
#include <string>
#include "commands/commands.h"
#include "config/config.h"

namespace {

FILE* out;

// Text as roff takes it: backslashes and hyphens escaped, and a line that
// would begin with a control character made plain.
std::string roff(const char* text) {
    std::string out;
    for (const char* p = text; *p; p++) {
        if (*p == '\\')
            out += "\\e";
        else if (*p == '-')
            out += "\\-";
        else
            out += *p;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

void commands() {
    for (const Thelp_cmd* c = help_cmds; c->name; c++) {
        fprintf(out, ".TP\n\\fB/%s\\fR", roff(c->name).c_str());
        if (c->args[0]) fprintf(out, " \\fI%s\\fR", roff(c->args).c_str());
        fprintf(out, "\n%s\n", roff(c->text).c_str());
        if (c->vars[0]) fprintf(out, ".br\nSET: %s\n", roff(c->vars).c_str());
        fprintf(out, ".br\nExample: \\fB%s\\fR\n", roff(c->example).c_str());
    }
}

void entry(const char* name, const char* form, const char* text) {
    fprintf(out, ".TP\n\\fB%s\\fR", roff(name).c_str());
    if (form[0]) fprintf(out, " \\fI%s\\fR", roff(form).c_str());
    fprintf(out, "\n%s\n", roff(text).c_str());
}

void rows(const Thelp_row* table) {
    for (const Thelp_row* r = table; r->name; r++) entry(r->name, r->form, r->text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: mangen TEMPLATE VERSION PAGE\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "r");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    out = fopen(argv[3], "w");
    if (!out) {
        perror(argv[3]);
        return 1;
    }
    const std::string version = argv[2];
    char line[1024];
    while (fgets(line, sizeof line, in)) {
        std::string s = line;
        if (s == "@COMMANDS@\n") {
            commands();
        } else if (s == "@SET_VARIABLES@\n") {
            rows(help_sets);
            fprintf(out, ".PP\n%s\n", roff(help_colours).c_str());
            fprintf(out, ".PP\n%s\n", roff(help_no_colour).c_str());
        } else if (s == "@KEYS@\n") {
            rows(help_keys);
        } else if (s == "@CONFIGURATION@\n") {
            for (const Tconfig_key* k = config_keys; k->name; k++) entry(k->name, k->form, k->text);
        } else {
            for (size_t at; (at = s.find("@VERSION@")) != std::string::npos;)
                s.replace(at, strlen("@VERSION@"), version);
            fputs(s.c_str(), out);
        }
    }
    fclose(in);
    bool failed = ferror(out) != 0;
    if (fclose(out) != 0) failed = true;
    if (failed) remove(argv[3]);
    return failed ? 1 : 0;
}
