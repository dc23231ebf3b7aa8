// The session file "sessionrc": where the main windows were and which were
// open, from one run to the next.
//
// Ten windows take part, each with a static record below that the window
// applies when it is created (session_set_window_geometry) and updates when
// it is hidden or freed (session_get_window_geometry). The records to write
// are kept in the session list, in the order in which they were first
// recorded or read.
//
// session_init reads the file at start-up (with an interface); a record
// statement naming no known window, or holding anything but "position",
// "size" and "open-on-exit", ends the reading there, the statements before
// it keep their effect. session_save writes the file whole through a
// temporary file, and only when this run read it to its end or found none:
// a file start-up could not read (or a start that never got as far) is left
// as it was.
#pragma once

#include <gtk/gtk.h>

#include "base/rc_tokenizer.h"

struct SessionInfo {
  char name[16];
  void (*open_callback)();  // opens the window when restoring, or none
  gint32 x, y;
  gint32 width, height;  // 0: no size recorded
  gboolean open;          // visible when the program ended
};

extern SessionInfo toolbox_session_info;
extern SessionInfo lc_dialog_session_info;
extern SessionInfo info_dialog_session_info;
extern SessionInfo tool_options_session_info;
extern SessionInfo palette_session_info;
extern SessionInfo brush_select_session_info;
extern SessionInfo pattern_select_session_info;
extern SessionInfo gradient_editor_session_info;
extern SessionInfo device_status_session_info;
extern SessionInfo error_console_session_info;

// Records the window's root position and size (with "save-session-info";
// nothing for a window without a window-system window). During the
// shut-down (app_exiting) also whether it is visible, as the open mark.
void session_get_window_geometry(GtkWidget* window, SessionInfo* info);
// Moves the window to the record's position; with set_size and a recorded
// size, gives it that default size.
void session_set_window_geometry(GtkWidget* window, SessionInfo* info, gboolean set_size);

void session_init();
// With restoring on ("--restore-session", "always-restore-session") opens the
// windows marked open, in list order; then clears every mark.
void session_restore();
void session_save();

// The handler of the rc statement "session-info" (installed by session_init).
RcParseStatus parse_session_info();

// The records in list order (for the preferences, which may empty it).
GSList* session_list();
void session_list_clear();
// Restores the built-in records, empties the list and forgets the file's
// state, as at program start. For test fixtures.
void session_reset();
