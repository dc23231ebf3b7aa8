/*
 * Collects messages in a text view that keeps its recent part, and appends all of it or the
 * selection to a file. One window and one text view, held in two globals, serve the whole run, so
 * the window must be built before appending or saving has any effect. A save runs from the popup
 * menu through the file selection to error_console_write_file, which reports failure through
 * errno. The choice between everything and the selection travels with the file selection, and the
 * text is read only when its OK is pressed.
 */
#include "dialogs/error_console.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "base/glib_ptr.h"
#include "base/intl.h"
#include "widgets/kesp_ui.h"

GtkWidget* error_console = nullptr;
GtkWidget* error_console_text = nullptr;

namespace {
GtkWidget* file_dialog = nullptr;
GtkWidget* popup_menu = nullptr;

// Returning TRUE stops GTK's default handler, which would destroy the window and leave
// error_console and error_console_text pointing at dead widgets.
gboolean console_delete(GtkWidget* w, GdkEvent*, gpointer) {
  gtk_widget_hide(w);
  return TRUE;
}

// Button 3 opens the menu and is kept from the text; the others select.
gboolean console_button_press(GtkWidget*, GdkEventButton* event, gpointer) {
  if (event->button != 3) return FALSE;
  gtk_menu_popup(GTK_MENU(popup_menu), nullptr, nullptr, nullptr, nullptr, 3, event->time);
  return TRUE;
}

// Runs for OK, Cancel and the window manager's close alike, so file_dialog is non-null only while
// that window exists.
void file_dialog_destroyed(GtkWidget*, gpointer) { file_dialog = nullptr; }

void file_dialog_ok(GtkWidget*, gpointer data) {
  GtkWidget* fs = GTK_WIDGET(data);
  const gboolean selection_only =
      GPOINTER_TO_INT(g_object_get_data(G_OBJECT(fs), "selection_only"));
  // The returned string belongs to the file selection, so the code works on a copy of its own.
  GCharPtr name(g_strdup(gtk_file_selection_get_filename(GTK_FILE_SELECTION(fs))));
  if (error_console_write_file(name.get(), selection_only)) {
    gtk_widget_destroy(fs);
  } else {
    // errno is taken first, because converting the name and writing the message may both change
    // it.
    const int err = errno;
    GCharPtr shown(g_filename_display_name(name.get()));
    g_message(_("Error opening file %s: %s"), shown.get(), g_strerror(err));
  }
}

// write may accept only part of the data. With 10 bytes to go and 4 accepted, the next round
// starts at the fifth byte with 6 left. A call interrupted by a signal is repeated with nothing
// advanced.
gboolean write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FALSE;
    data += n;
    length -= size_t(n);
  }
  return TRUE;
}
}  // namespace

void error_console_create_window() {
  // A later call changes nothing: it neither builds a second window nor shows a hidden one.
  if (error_console) return;
  error_console = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(error_console), "error_console", "Kesp");
  gtk_window_set_title(GTK_WINDOW(error_console), _("KESP Error console"));
  gtk_window_set_default_size(GTK_WINDOW(error_console), 250, 300);
  gtk_window_set_policy(GTK_WINDOW(error_console), TRUE, TRUE, FALSE);
  g_signal_connect(error_console, "delete_event", G_CALLBACK(console_delete), nullptr);
  gtk_container_set_border_width(GTK_CONTAINER(GTK_DIALOG(error_console)->action_area), 2);

  static ActionAreaButton buttons[] = {{N_("Close"), error_console_close_callback, nullptr, nullptr}};
  action_area_build(GTK_DIALOG(error_console), buttons, 1, 0);

  // The 0 and 1 in the callback data arrive in error_console_menu_callback as its selection_only
  // argument.
  static MenuItemEntry items[] = {
      {N_("Write all errors to file..."), 0, 0, error_console_menu_callback, GINT_TO_POINTER(0),
       nullptr, nullptr},
      {N_("Write selection to file..."), 0, 0, error_console_menu_callback, GINT_TO_POINTER(1),
       nullptr, nullptr},
      {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
  popup_menu = menu_build_from_items(items, nullptr);

  GtkWidget* table = gtk_table_new(2, 2, FALSE);
  gtk_table_set_row_spacing(GTK_TABLE(table), 0, 2);
  gtk_table_set_col_spacing(GTK_TABLE(table), 0, 2);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(error_console)->vbox), table, TRUE, TRUE, 0);

  error_console_text = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(error_console_text), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(error_console_text), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(error_console_text), GTK_WRAP_WORD);
  gtk_widget_add_events(error_console_text, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(error_console_text, "button_press_event", G_CALLBACK(console_button_press),
                   nullptr);
  gtk_table_attach(GTK_TABLE(table), error_console_text, 0, 1, 0, 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL),
                   GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL), 0, 0);
  // The text view and the scrollbar share this one adjustment, which is what makes each follow the
  // other.
  GtkAdjustment* vadj = GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, 1, 1, 1, 1));
  gtk_widget_set_scroll_adjustments(error_console_text, nullptr, vadj);
  GtkWidget* vscroll = gtk_vscrollbar_new(vadj);
  gtk_table_attach(GTK_TABLE(table), vscroll, 1, 2, 0, 1, GTK_FILL,
                   GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL), 0, 0);
  gtk_widget_show_all(table);
  gtk_widget_show(error_console);
}

void error_console_close_callback(GtkWidget*, gpointer) {
  if (error_console) gtk_widget_hide(error_console);
}

void error_console_append(const char* message) {
  // A message that comes before the window is built is dropped, not queued.
  if (!error_console_text || !message) return;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(error_console_text));
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  // A text buffer takes only valid UTF-8, so bad bytes are replaced in a new string, which is
  // freed after the insert.
  char* shown = g_utf8_make_valid(message, -1);
  gtk_text_buffer_insert(buffer, &end, shown, -1);
  g_free(shown);
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_insert(buffer, &end, "\n", 1);
  // Trimming to three quarters of the cap keeps it rare.
  const int count = gtk_text_buffer_get_char_count(buffer);
  if (count > ERROR_CONSOLE_MAX_CHARS) {
    GtkTextIter start, cut;
    gtk_text_buffer_get_start_iter(buffer, &start);
    // With 1048577 characters the cut falls at 1048577 - 786432 = 262145. Unless that is the start
    // of a line, it moves on to the next one, so slightly less than three quarters may remain.
    gtk_text_buffer_get_iter_at_offset(buffer, &cut, count - ERROR_CONSOLE_MAX_CHARS * 3 / 4);
    if (!gtk_text_iter_starts_line(&cut)) gtk_text_iter_forward_line(&cut);
    gtk_text_buffer_delete(buffer, &start, &cut);
  }
}

void error_console_menu_callback(GtkWidget*, gpointer selection_only) {
  const gboolean only = GPOINTER_TO_INT(selection_only);
  if (!error_console_text) return;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(error_console_text));
  if (only && !gtk_text_buffer_get_selection_bounds(buffer, nullptr, nullptr)) {
    g_message(_("Can't save, nothing selected!"));
    return;
  }
  // The old window goes before the new one is made: its destroy handler clears file_dialog and
  // would otherwise wipe out the new pointer.
  if (file_dialog) gtk_widget_destroy(file_dialog);
  file_dialog = gtk_file_selection_new(_("Save error log to file..."));
  gtk_window_set_position(GTK_WINDOW(file_dialog), GTK_WIN_POS_MOUSE);
  gtk_window_set_wmclass(GTK_WINDOW(file_dialog), "save_errors", "Kesp");
  // Only the flag is stored, not the text, so messages added or a selection changed before OK
  // affect what is written.
  g_object_set_data(G_OBJECT(file_dialog), "selection_only", GINT_TO_POINTER(only));
  GtkFileSelection* fs = GTK_FILE_SELECTION(file_dialog);
  g_signal_connect(fs->ok_button, "clicked", G_CALLBACK(file_dialog_ok), file_dialog);
  g_signal_connect_swapped(fs->cancel_button, "clicked", G_CALLBACK(gtk_widget_destroy),
                           file_dialog);
  g_signal_connect(file_dialog, "destroy", G_CALLBACK(file_dialog_destroyed), nullptr);
  gtk_widget_show(file_dialog);
}

GtkWidget* error_console_file_dialog() { return file_dialog; }

gboolean error_console_write_file(const char* filename, gboolean selection_only) {
  if (!filename || !error_console_text) {
    errno = EINVAL;
    return FALSE;
  }
  // Opening comes before the text is looked at, so even an empty text creates a missing file.
  // Earlier contents stay, since O_APPEND puts each write at the end.
  int fd = open(filename, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return FALSE;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(error_console_text));
  GtkTextIter start, end;
  gtk_text_buffer_get_start_iter(buffer, &start);
  if (selection_only) {
    // The bounds come back in text order, however the selection was made.
    if (!gtk_text_buffer_get_selection_bounds(buffer, &start, &end)) end = start;
  } else {
    gtk_text_buffer_get_bounds(buffer, &start, &end);
  }
  // An empty range gives no string at all, and the write is then skipped as a success.
  char* text = gtk_text_iter_equal(&start, &end)
                   ? nullptr
                   : gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  gboolean ok = text ? write_all(fd, text, strlen(text)) : TRUE;
  // The reason for a failed write is kept here, since g_free and close may change errno.
  int err = errno;
  g_free(text);
  // A failing close turns a success into a failure, but after a failed write the first error is
  // the one reported.
  if (close(fd) != 0 && ok) {
    ok = FALSE;
    err = errno;
  }
  errno = err;
  return ok;
}
