// Batch mode: commands from the command line ("--batch") or from standard
// input are handed one by one to the scripting extension's procedure
// "extension_quill_eval" (run mode INT32, command STRING) through the
// procedure database. Each run waits for the extension, then prints its
// status line on standard output.
//
// "(kesp-quit 0)" in any case quits without force, with or without the
// extension, and ends the process with status 0 once the shut-down has run
// (with an interface and unsaved images the question decides). "-" reads
// further commands from standard input, one command per line whatever the
// read boundaries, after every command of the command line has run (and
// while no other command runs); the end of input runs any unterminated last
// line and then quits, once. "(extension-perl-server A B C)" starts "extension_perl_server"
// with the three numbers (the first such command only).
#pragma once

#include <glib.h>

// Processes batch_commands (app/flags.h); called once at the end of start-up.
void batch_start();

// Runs one command and prints its status line.
void batch_execute(const char* command);

// Input watch on standard input (descriptor 0).
gboolean batch_stdin_input(GIOChannel* channel, GIOCondition condition, gpointer data);

// Feeds bytes read from standard input; a length of 0 is the end of input.
// Complete lines run at once, the rest waits for more input.
void batch_input_bytes(const char* bytes, gsize length);

// Runs "extension_perl_server" with three integers.
void batch_start_perl_server(int a, int b, int c);

// TRUE when the command is the perl-server form; stores its three numbers
// (decimal, octal with a leading 0, hexadecimal with 0x).
gboolean batch_parse_perl_server(const char* command, int* a, int* b, int* c);

// Forgets all batch state (the stdin watch, the pending text, the
// first-occurrence marks). For tests.
void batch_reset();
