// The command line of the editor: option reading, usage and version texts.
#pragma once

#include <glib.h>

struct KespCommandLine {
  gboolean show_version = FALSE;
  gboolean show_usage = FALSE;
};

// Reads argv[1..argc-1] into the start-up flags (app/flags.h). Every argument
// an option consumes is set to nullptr; the others stay as file names.
// batch_commands becomes a new list (kept for the whole run) whose entries
// point into argv. "--no-xshm" is accepted and ignored: the toolkit no longer
// takes it out of the vector.
KespCommandLine kesp_parse_options(int argc, char** argv);

// Standard output, through g_print: the usage text (with argv0) and the
// version line.
void kesp_print_usage(const char* argv0);
void kesp_print_version();
