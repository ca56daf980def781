/*
 * Passes the command line to darvi_main, whose result becomes the exit status.
 */
#include "core/client.h"

int main(int argc, char** argv) { return darvi_main(argc, argv); }
