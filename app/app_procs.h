// Start-up and shut-down of the editor.
//
// app_start runs once, as the continuation of the installation check: it
// brings every subsystem up in the fixed order (app_init), opens the files
// named on the command line, starts batch mode and may show the tip of the
// day. app_exit / app_exit_finish are the only ways to quit: app_exit asks
// "Really Quit?" when an interface shows unsaved images (unless forced);
// app_exit_finish is the final shut-down, which runs at most once per
// process whoever calls it, writes the personal files and leaves the main
// loop when one runs.
#pragma once

#include <glib.h>

void app_init();
// argv entries that are nullptr (consumed options) are skipped.
void app_start(int argc, char** argv);

void app_exit(gboolean force);
void app_exit_finish();
// TRUE once app_exit_finish has begun.
gboolean app_exit_finish_done();

// TRUE from the first step of the final shut-down (the session records each
// window's visibility as its open-on-exit mark then).
extern gboolean app_exiting;

// The quit question and its buttons.
void really_quit_dialog_show();
