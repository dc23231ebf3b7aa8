// The error console: one window whose read-only text collects the messages
// routed to it (the shell's error_console_add creates it with the first one
// and appends each), and from whose popup menu (mouse button 3 on the text)
// all of the text, or the selected part, is appended to a file.
//
// The console is made once and lives until the program ends: Close and the
// window manager's close only hide it, so its text accumulates for the whole
// run. To stay responsive over a long run the text keeps its last
// ERROR_CONSOLE_MAX_CHARS characters or so: older lines are dropped whole
// from the top.
#pragma once

#include <gtk/gtk.h>

// The window and its text view: nullptr until error_console_create_window.
extern GtkWidget* error_console;
extern GtkWidget* error_console_text;

enum { ERROR_CONSOLE_MAX_CHARS = 1 << 20 };

// Builds and shows the window titled "KESP Error console" (class
// "error_console", "Kesp"). The shell places it from the session and
// registers it.
void error_console_create_window();
// The "Close" button: hides the window.
void error_console_close_callback(GtkWidget* widget, gpointer data);
// Appends the text and a line feed at the end (message text, any encoding:
// shown as valid UTF-8), then drops the oldest lines if the text grew past
// the cap.
void error_console_append(const char* message);
// The popup's two entries: all the text (selection_only FALSE) or the
// selection. Without a selection the second reports "Can't save, nothing
// selected!"; otherwise a file selection "Save error log to file..." opens,
// and its OK appends to the chosen file, staying open with "Error opening
// file %s: %s" when that fails.
void error_console_menu_callback(GtkWidget* widget, gpointer selection_only);
// Appends the console's text (or the selection, in text order whichever way
// it was made) to the file, created with mode 0600 when missing. TRUE when
// every byte was written and the file closed without error; errno says why
// otherwise. An empty text writes nothing and succeeds.
gboolean error_console_write_file(const char* filename, gboolean selection_only);
// The file selection of the last save, while it is open (for tests).
GtkWidget* error_console_file_dialog();
