// Makes the manual page from its template and the help tables, so that the
// page lists exactly what /help shows. Usage: mangen TEMPLATE VERSION PAGE
// A template line that is one of @COMMANDS@, @SET_VARIABLES@, @KEYS@ or
// @CONFIGURATION@ becomes that section's entries; @VERSION@ anywhere
// becomes the version.
//
// The README's tables of the same come from the same rows:
//   mangen --readme README.md        writes them in place
//   mangen --check-readme README.md  fails, naming the table, where they differ
// A table stands between a line "<!-- help: NAME -->" (commands, keys,
// configuration, set) and the next "<!-- end help -->".
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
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

// Text as a cell of a Markdown table takes it.
std::string cell(const char* text) {
    std::string out;
    for (const char* p = text; *p; p++) {
        if (*p == '|') out += '\\';
        out += *p;
    }
    return out;
}

std::string md_rows(const Thelp_row* table) {
    std::string t = "| key | what it does |\n|---|---|\n";
    for (const Thelp_row* r = table; r->name; r++) t += "| " + cell(r->name) + " | " + cell(r->text) + " |\n";
    return t;
}

// The Markdown table a README block holds, or "" for a name there is none of.
std::string md_table(const std::string& name) {
    std::string t;
    if (name == "commands") {
        t = "| command | what it does |\n|---|---|\n";
        for (const Thelp_cmd* c = help_cmds; c->name; c++) {
            t += "| `/" + cell(c->name) + (c->args[0] ? " " + cell(c->args) : "") + "` | " + cell(c->text);
            if (c->vars[0]) t += " SET: " + cell(c->vars) + ".";
            t += " |\n";
        }
    } else if (name == "keys") {
        t = md_rows(help_keys);
    } else if (name == "configuration") {
        t = "| key | value | what it does | default |\n|---|---|---|---|\n";
        for (const Tconfig_key* k = config_keys; k->name; k++)
            t += "| `" + cell(k->name) + "` | " + cell(k->form) + " | " + cell(k->text) + " | " +
                 cell(k->start_text) + " |\n";
    } else if (name == "set") {
        t = "| variable | value | what it does |\n|---|---|---|\n";
        for (const Thelp_row* r = help_sets; r->name; r++)
            t += "| " + cell(r->name) + " | " + cell(r->form) + " | " + cell(r->text) + " |\n";
    }
    return t;
}

// Writes or checks the README's generated tables; 0 when all is well.
int readme(const char* path, bool write) {
    std::ifstream in(path);
    if (!in) {
        perror(path);
        return 1;
    }
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const std::string open = "<!-- help: ", end = "<!-- end help -->\n";
    std::string made;
    size_t at = 0, from;
    int blocks = 0, stale = 0;
    while ((from = text.find(open, at)) != std::string::npos) {
        size_t name_end = text.find(" -->\n", from);
        size_t close = name_end == std::string::npos ? name_end : text.find(end, name_end);
        if (close == std::string::npos) {
            fprintf(stderr, "%s: a table is not closed by %s", path, end.c_str());
            return 1;
        }
        const std::string name = text.substr(from + open.size(), name_end - from - open.size());
        const std::string table = md_table(name);
        if (table.empty()) {
            fprintf(stderr, "%s: no help table '%s'\n", path, name.c_str());
            return 1;
        }
        const size_t body = name_end + 5;
        if (!write && text.compare(body, close - body, table) != 0) {
            fprintf(stderr, "%s: the table '%s' is not the help's (mangen --readme %s writes it)\n", path,
                    name.c_str(), path);
            stale++;
        }
        made += text.substr(at, body - at) + table;
        at = close;
        blocks++;
    }
    made += text.substr(at);
    if (blocks == 0) {
        fprintf(stderr, "%s: no help tables\n", path);
        return 1;
    }
    if (!write) return stale ? 1 : 0;
    std::ofstream out_file(path);
    out_file << made;
    return out_file.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (!strcmp(argv[1], "--readme") || !strcmp(argv[1], "--check-readme")))
        return readme(argv[2], !strcmp(argv[1], "--readme"));
    if (argc != 4) {
        fprintf(stderr, "usage: mangen TEMPLATE VERSION PAGE | --readme FILE | --check-readme FILE\n");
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
            for (const Tconfig_key* k = config_keys; k->name; k++) {
                entry(k->name, k->form, k->text);
                fprintf(out, ".br\nDefault: %s.\n", roff(k->start_text).c_str());
            }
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
