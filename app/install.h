// First-run installation. The program counts as installed when the personal
// directory exists (any file-system object of that name). Otherwise, with an
// interface, a dialog explains what will be created and offers Install,
// Ignore and Quit; Install opens a log window that runs the installation
// script "user_install" of the data directory as
//   /bin/sh <script> <data directory> <personal directory>
// (an argument vector, never a command string) and shows its output line by
// line. The installation succeeded only when the script exits with status 0
// and the personal directory exists afterwards; when it failed, a personal
// directory the script made is removed again with everything in it, so the
// next start does not take a half-made one as installed. The shipped script
// builds the directory in a temporary one beside it (named in the form of
// base/file_write.h) and renames it into place when complete; what a killed
// script left there is removed before each run and after it. Without an
// interface three lines explain that the installation was skipped.
//
// Each path runs the continuation exactly once (Quit ends the process with
// status 0 instead).
#pragma once

#include <gtk/gtk.h>

using InstallContinuation = void (*)();

void install_verify(InstallContinuation continuation);
void installation_dialog_show(InstallContinuation continuation);
void installation_log_run(InstallContinuation continuation);

// The windows while they exist, for inspection: the dialog and the log
// window with their buttons (nullptr otherwise).
struct InstallWindows {
  GtkWidget* dialog;
  GtkWidget* install_button;
  GtkWidget* ignore_button;
  GtkWidget* dialog_quit_button;
  GtkWidget* log;
  GtkWidget* continue_button;
  GtkWidget* log_quit_button;
};
InstallWindows install_windows();

// The log window's text so far, newly allocated; nullptr without a log.
char* installation_log_text();
// TRUE once the log's installation has ended, and whether it succeeded.
gboolean installation_log_finished(gboolean* succeeded);

// The script's path (newly allocated).
char* install_script_path();
