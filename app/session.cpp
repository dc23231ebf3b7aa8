/*
 * Carries window positions, sizes and open flags from one run to the next through "sessionrc".
 * session_init has the kesprc parser fill the static records, and each complete entry joins a
 * shared list; session_restore then opens the windows flagged open and clears the flags. While the
 * program runs, session_get_window_geometry copies a window's place into its record and lists it,
 * and session_save writes that list back. The order is init, restore, recording with app_exiting
 * set, then save.
 */
#include "app/session.h"

#include <string.h>

#include <string>

#include "app/app_procs.h"
#include "app/commands.h"
#include "base/file_write.h"
#include "base/flags.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/kesprc.h"
#include "base/settings.h"
#include "base/startup_status.h"

namespace {
// These wrappers give the menu commands the argument-free form that open_callback needs.
void open_lc_dialog() { dialogs_lc_command(nullptr, nullptr, 0); }
void open_tool_options() { dialogs_tool_options_command(nullptr, nullptr, 0); }
void open_palette() { dialogs_palette_command(nullptr, nullptr, 0); }
void open_brushes() { dialogs_brushes_command(nullptr, nullptr, 0); }
void open_patterns() { dialogs_patterns_command(nullptr, nullptr, 0); }
void open_gradients() { dialogs_gradient_command(nullptr, nullptr, 0); }
void open_device_status() { dialogs_device_status_command(nullptr, nullptr, 0); }
void open_error_console() { dialogs_error_console_command(nullptr, nullptr, 0); }

// The order is fixed: the globals below copy by index, and session_reset pairs entry i with
// records[i]. A null callback means session_restore cannot open that window; a width or height of
// 0 means no stored size.
const SessionInfo builtin[] = {
    {"toolbox", nullptr, 0, 0, 0, 0, FALSE},
    {"lc-dialog", open_lc_dialog, 0, 400, 0, 0, FALSE},
    {"info-dialog", nullptr, 165, 0, 0, 0, FALSE},
    {"tool-options", open_tool_options, 0, 345, 0, 0, FALSE},
    {"palette", open_palette, 140, 180, 0, 0, FALSE},
    {"brush-select", open_brushes, 150, 180, 0, 0, FALSE},
    {"pattern-select", open_patterns, 160, 180, 0, 0, FALSE},
    {"gradient-editor", open_gradients, 170, 180, 0, 0, FALSE},
    {"device-status", open_device_status, 0, 600, 0, 0, FALSE},
    {"error-console", open_error_console, 400, 0, 250, 300, FALSE},
};
}  // namespace

SessionInfo toolbox_session_info = builtin[0];
SessionInfo lc_dialog_session_info = builtin[1];
SessionInfo info_dialog_session_info = builtin[2];
SessionInfo tool_options_session_info = builtin[3];
SessionInfo palette_session_info = builtin[4];
SessionInfo brush_select_session_info = builtin[5];
SessionInfo pattern_select_session_info = builtin[6];
SessionInfo gradient_editor_session_info = builtin[7];
SessionInfo device_status_session_info = builtin[8];
SessionInfo error_console_session_info = builtin[9];

namespace {

// Same order as builtin, as session_reset relies on it.
SessionInfo* const records[] = {
    &toolbox_session_info,        &lc_dialog_session_info,      &info_dialog_session_info,
    &tool_options_session_info,   &palette_session_info,        &brush_select_session_info,
    &pattern_select_session_info, &gradient_editor_session_info, &device_status_session_info,
    &error_console_session_info,
};

// The list owns its links but not the records, which are static.
GSList* list = nullptr;  // SessionInfo*, in recording order

enum FileState {
  FILE_NOT_READ,  // start-up did not get to it: not ours to write
  FILE_READ,      // read to its end, or there was none
  FILE_UNREADABLE,
};
FileState file_state = FILE_NOT_READ;

void append(SessionInfo* info) { list = g_slist_append(list, info); }

// Returns the global record itself, so the parser writes straight into it; null for an unknown
// name.
SessionInfo* find_record(const char* name) {
  for (SessionInfo* r : records)
    if (strcmp(r->name, name) == 0) return r;
  return nullptr;
}

bool take_two_numbers(gint32* a, gint32* b) {
  if (!rc_token_take_if(RC_TOKEN_NUMBER)) return false;
  *a = rc_token_value.integer;
  if (!rc_token_take_if(RC_TOKEN_NUMBER)) return false;
  *b = rc_token_value.integer;
  return true;
}

}  // namespace

// Starts at the entry's name and consumes its final parenthesis. For "palette" (position 10 20)
// (size 200 300)) it sets x=10, y=20, width=200, height=300. Parts may come in any order or be
// absent, leaving the record's earlier values; an unknown name or part is an error.
RcParseStatus parse_session_info() {
  if (!rc_token_take_if(RC_TOKEN_STRING)) return RC_PARSE_ERROR;
  SessionInfo* info = find_record(rc_token_value.string);
  if (!info) return RC_PARSE_ERROR;
  // Peeking leaves the entry's own closing parenthesis for the check after the loop.
  while (rc_token_peek() == RC_TOKEN_OPEN) {
    rc_token_take();
    if (!rc_token_take_if(RC_TOKEN_SYMBOL)) return RC_PARSE_ERROR;
    std::string what = rc_token_value.text;
    if (what == "position") {
      if (!take_two_numbers(&info->x, &info->y)) return RC_PARSE_ERROR;
    } else if (what == "size") {
      if (!take_two_numbers(&info->width, &info->height)) return RC_PARSE_ERROR;
    } else if (what == "open-on-exit") {
      info->open = TRUE;
    } else {
      return RC_PARSE_ERROR;
    }
    if (!rc_token_take_if(RC_TOKEN_CLOSE)) return RC_PARSE_ERROR;
  }
  if (!rc_token_take_if(RC_TOKEN_CLOSE)) return RC_PARSE_ERROR;
  append(info);
  return RC_PARSE_OK;
}

void session_get_window_geometry(GtkWidget* window, SessionInfo* info) {
  // A widget has no GDK window until it is realized, so there would be no position to read.
  if (!save_session_info || !info || !window || !window->window) return;
  gint x = 0, y = 0;
  // The root origin includes the window manager's frame, which matches the corner gtk_window_move
  // places by default.
  gdk_window_get_root_origin(window->window, &x, &y);
  info->x = x;
  info->y = y;
  info->width = window->allocation.width;
  info->height = window->allocation.height;
  // Recording during the run leaves the flag alone; at exit a hidden window is stored as not open.
  if (app_exiting) info->open = GTK_WIDGET_VISIBLE(window);
  if (!g_slist_find(list, info)) append(info);
}

void session_set_window_geometry(GtkWidget* window, SessionInfo* info, gboolean set_size) {
  if (!window || !info) return;
  gtk_window_move(GTK_WINDOW(window), info->x, info->y);
  // The position is applied regardless; a size needs both values positive, so a 0 by 0 record
  // keeps the window's own size.
  if (!set_size || info->width <= 0 || info->height <= 0) return;
  // A window already shown gets the size now; one not yet shown, when it is.
  if (GTK_WIDGET_REALIZED(window))
    gtk_window_resize(GTK_WINDOW(window), info->width, info->height);
  else
    gtk_window_set_default_size(GTK_WINDOW(window), info->width, info->height);
}

void session_init() {
  // The hook must be in place before parse_kesprc_file meets a session entry.
  kesprc_hooks.parse_session_info = parse_session_info;
  GCharPtr path(kesp_personal_file("sessionrc"));
  startup_update_status(nullptr, path.get(), -1);
  gboolean read = FALSE;
  if (!g_file_test(path.get(), G_FILE_TEST_EXISTS)) {
    // A missing file counts as read, so that session_save may create it.
    file_state = FILE_READ;
  } else {
    read = parse_kesprc_file(path.get());
    file_state = read ? FILE_READ : FILE_UNREADABLE;
  }
  // With no usable file, a first run for example, these two dialogs are opened by default.
  if (!read && save_session_info) {
    lc_dialog_session_info.open = TRUE;
    append(&lc_dialog_session_info);
    brush_select_session_info.open = TRUE;
    append(&brush_select_session_info);
  }
}

void session_restore() {
  if (restore_session)
    for (GSList* l = list; l; l = l->next) {
      auto* info = static_cast<SessionInfo*>(l->data);
      if (info->open && info->open_callback) info->open_callback();
    }
  // Clearing happens even when restoring is off, so the flags saved later come from windows
  // recorded at exit.
  for (GSList* l = list; l; l = l->next) static_cast<SessionInfo*>(l->data)->open = FALSE;
}

void session_save() {
  // A file that was not reached or failed to parse is left untouched.
  if (file_state != FILE_READ) return;
  std::string text = _("# KESP sessionrc\n"
                       "# This file takes session-specific info (that is info,\n"
                       "# you want to keep between two kesp-sessions). You are\n"
                       "# not supposed to edit it manually, but of course you\n"
                       "# can do. This file will be entirely rewritten every time\n"
                       "# you quit the kesp. If this file isn't found, defaults\n"
                       "# are used.\n\n");
  for (GSList* l = list; l; l = l->next) {
    auto* info = static_cast<SessionInfo*>(l->data);
    // Writes the form parse_session_info reads; the open-on-exit part goes inside the entry's last
    // parenthesis.
    char* part = g_strdup_printf("(session-info \"%s\"\n   (position %d %d)\n   (size %d %d)%s)\n\n",
                                 info->name, info->x, info->y, info->width, info->height,
                                 info->open ? "\n   (open-on-exit)" : "");
    text += part;
    g_free(part);
  }
  // The number stored is one ahead: last_tip 4 is written as 5.
  char* tip = g_strdup_printf("(last-tip-shown %d)\n\n", last_tip + 1);
  text += tip;
  g_free(tip);
  char* path = kesp_personal_file("sessionrc");
  kesp_file_write_contents(path, text.data(), text.size(), 0644);  // failure: skipped silently
  g_free(path);
}

GSList* session_list() { return list; }

// The records keep their geometry, and a window recorded afterwards is listed again.
void session_list_clear() {
  g_slist_free(list);
  list = nullptr;
}

void session_reset() {
  for (size_t i = 0; i < G_N_ELEMENTS(records); i++) *records[i] = builtin[i];
  session_list_clear();
  // session_save writes nothing until session_init has run again.
  file_state = FILE_NOT_READ;
}
