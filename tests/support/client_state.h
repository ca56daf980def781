// A client as it stands after start-up, on the test backend: 80 x 25 (or
// another size), IRC mode, nick joe, id j, info "Joe Tester", the start-up
// colours, an empty channel table, empty lists, the capture ring allocated.
// Shared by the unit tests, the fuzz targets and the benchmarks.
#pragma once
#include <string>
#include <vector>
#include "tests/support/backend.h"

void client_reset(int h = 25, int w = 80);
// Main loop passes until every queued key is taken (one a pass), then n more.
void run_passes(int n = 3);
// Runs process_line on a copy of text in a receive-sized buffer.
void feed_line(const std::string& text);
// Runs process_input / process_cmd on a copy in a command-line-sized buffer.
void type_input(const std::string& text);
void run_cmd(const std::string& text);
// Message window rows 1..H-3 that hold text, top to bottom.
std::vector<std::string> window_rows();
// How many message window rows hold exactly text.
int window_count(const std::string& text);
// The last non-empty row of the message window.
std::string last_row();
// That row's screen row (0 when the window is empty), the attribute of its
// first cell (0 then) and that attribute's foreground colour.
int last_row_y();
uint8_t last_row_attr();
int last_row_colour();
// The attribute set_colour gives a SET colour value, over the background in force.
uint8_t attr_of(int colour);
// Joins a channel as the server would confirm it (row 0, no modes).
void join_channel(const std::string& name, bool op = false);
