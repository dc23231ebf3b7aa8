/*
 * Checks for the personal directory at start-up and, when it is missing, leads the user through
 * creating it with a shell script. Control passes along as a continuation: install_verify calls it
 * at once or hands it to the installation dialog, whose Install button hands it on to the log
 * window, whose Continue button finally calls it. The script runs as a child process while the
 * main loop copies its output into the log line by line. End of output leads to collecting the
 * exit status and then to finish_log, which also ends an installation whose script could not
 * start. One set of file-level variables holds the windows, the log and the child, so the code
 * handles one installation at a time.
 */
#include "app/install.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/file_write.h"
#include "base/flags.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "app/signals.h"
#include "widgets/kesp_ui.h"


namespace {

// The open windows and their buttons; fields are null while the window they belong to is closed.
InstallWindows windows = {};
// Null once the log window is closed. The script may still be running then: its output is read on
// and dropped, so that its end is still noticed.
GtkTextBuffer* log_buffer = nullptr;
gboolean log_finished = FALSE;
gboolean log_succeeded = FALSE;
GPid script_pid = 0;
// The personal directory did not exist when the script started: whatever it
// made there goes again when the installation fails.
gboolean remove_on_failure = FALSE;

// File names and descriptions for the installation dialog. They are only displayed; creating the
// entries is left to the script. N_ merely marks the text, and the dialog translates it with _()
// when it inserts it.
const char* const kEntries[][2] = {
    {"kesprc", N_("\t\tThe kesprc is used to store personal preferences\n"
                  "\t\tthat affect KESP's default behavior.\n"
                  "\t\tPaths to search for brushes, palettes, gradients,\n"
                  "\t\tpatterns, and plug-ins are also configured here.\n")},
    {"unitrc", N_("\t\tThe unitrc is used to store your user units database.\n"
                  "\t\tYou can define additional units there and use them\n"
                  "\t\tjust like the built-in ones.  The file is rewritten\n"
                  "\t\tevery time you quit KESP.\n")},
    {"pluginrc", N_("\t\tPlug-ins and extensions are external programs run by\n"
                    "\t\tKESP.  The pluginrc caches what they registered and\n"
                    "\t\twhen they last changed.  It is written by KESP and\n"
                    "\t\tshould not be edited.\n")},
    {"brushes", N_("\t\tThis subdirectory holds your own brushes, searched\n"
                   "\t\tin addition to the system brushes.\n")},
    {"gradients", N_("\t\tThis subdirectory holds your own gradients and\n"
                     "\t\tthe ones you save in the gradient editor.\n")},
    {"pathdraw", N_("\t\tThis subdirectory holds data of the path drawing\n"
                    "\t\tplug-in.\n")},
    {"sunbursts", N_("\t\tThis subdirectory holds data of the sunburst\n"
                     "\t\tplug-in.\n")},
    {"mandelscope", N_("\t\tThis subdirectory holds data of the fractal\n"
                       "\t\texplorer plug-in.\n")},
    {"palettes", N_("\t\tThis subdirectory holds your palettes.  It is the only\n"
                    "\t\tpalette directory searched: the system palettes are\n"
                    "\t\tcopied here at installation.\n")},
    {"patterns", N_("\t\tThis subdirectory holds your own patterns, searched\n"
                    "\t\tin addition to the system patterns.\n")},
    {"plug-ins", N_("\t\tThis subdirectory holds plug-in programs you install\n"
                    "\t\tfor yourself.\n")},
    {"modules", N_("\t\tThis subdirectory holds loadable modules you install\n"
                   "\t\tfor yourself.\n")},
    {"scripts", N_("\t\tThis subdirectory holds your own scripts for the\n"
                   "\t\tscripting extension.\n")},
    {"tmp", N_("\t\tThis subdirectory holds temporary undo buffers.  Its\n"
               "\t\tcontents may be deleted after a crash.\n")},
};

// Appends text in the style of `tag`. The tag must already have been created in this buffer, so
// both windows create their tags before their first insert.
void insert(GtkTextBuffer* buffer, const char* tag, const char* text) {
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_insert_with_tags_by_name(buffer, &end, text, -1, tag, nullptr);
}

// A dialog with a scrolled, non-editable text area in a table, as both
// installation windows have it.
GtkWidget* text_dialog(const char* wmclass, const char* title, int width, int height,
                       GtkTextBuffer** buffer_out) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(dialog), wmclass, "Kesp");
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // gtk_true reports the event as handled, so the window manager's close button does not destroy
  // the dialog. The user has to choose one of its buttons.
  g_signal_connect(dialog, "delete_event", G_CALLBACK(gtk_true), nullptr);

  GtkWidget* table = gtk_table_new(1, 2, FALSE);
  gtk_table_set_col_spacing(GTK_TABLE(table), 0, 2);
  gtk_container_set_border_width(GTK_CONTAINER(table), 2);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), table, TRUE, TRUE, 0);

  GtkWidget* text = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text), FALSE);
  // There is no horizontal scrollbar: long lines (a deep personal directory
  // in the log) wrap, so every line can be read whole.
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
  gtk_widget_set_size_request(text, width, height);
  GtkWidget* vscroll = gtk_vscrollbar_new(gtk_text_view_get_vadjustment(GTK_TEXT_VIEW(text)));
  // Gives the text view the scrollbar's own adjustment, so that moving either one moves the other.
  // The horizontal adjustment stays null because lines wrap.
  gtk_widget_set_scroll_adjustments(text, nullptr,
                                    gtk_range_get_adjustment(GTK_RANGE(vscroll)));
  gtk_table_attach(GTK_TABLE(table), text, 0, 1, 0, 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL),
                   GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL), 0, 0);
  gtk_table_attach(GTK_TABLE(table), vscroll, 1, 2, 0, 1, GTK_FILL,
                   GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL), 0, 0);
  gtk_widget_show_all(table);
  *buffer_out = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
  return dialog;
}

void dialog_done() {
  GtkWidget* d = windows.dialog;
  // The slots are cleared before the window is destroyed, so code that runs during its destruction
  // finds no dialog.
  windows.dialog = windows.install_button = windows.ignore_button = windows.dialog_quit_button =
      nullptr;
  if (d) gtk_widget_destroy(d);
}

void log_done() {
  GtkWidget* l = windows.log;
  windows.log = windows.continue_button = windows.log_quit_button = nullptr;
  // The buffer belongs to the window's text view. Clearing the pointer stops later script output
  // from being written to a buffer that went with the window.
  log_buffer = nullptr;
  if (l) gtk_widget_destroy(l);
}

// `data` is the continuation itself, cast to a pointer, not memory owned by the dialog. It
// therefore remains usable after dialog_done has destroyed the button that sent the signal.
void install_callback(GtkWidget*, gpointer data) {
  dialog_done();
  installation_log_run(reinterpret_cast<InstallContinuation>(data));
}

// Carries on with start-up without a personal directory. Nothing is recorded, so install_verify
// asks again at the next start if the directory is still missing.
void ignore_callback(GtkWidget*, gpointer data) {
  dialog_done();
  reinterpret_cast<InstallContinuation>(data)();
}

void quit_callback(GtkWidget*, gpointer) {
  fflush(stdout);
  exit(0);
}

void continue_callback(GtkWidget*, gpointer data) {
  log_done();
  reinterpret_cast<InstallContinuation>(data)();
}

// Removes a failed installation's personal directory with its contents;
// links are removed, never followed, and no other file system is entered.
void remove_failed_installation() {
  const char* dir = kesp_directory();
  struct stat st;
  // lstat looks at the link itself: a personal directory that is a symbolic link is not S_ISDIR
  // here, so the link alone is removed and its target stays.
  if (lstat(dir, &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    remove(dir);
    return;
  }
  kesp_remove_tree(dir);
}

// Ends the installation for both outcomes. Removal depends on remove_on_failure, so a directory
// that was there before the script started survives a failure. The result is recorded even when
// the log window is already closed; only the closing message needs the buffer.
void finish_log(gboolean ok) {
  if (!ok && remove_on_failure) remove_failed_installation();
  // The shipped script builds in a temporary directory beside the personal
  // one; one that was killed leaves it behind.
  kesp_file_write_remove_leftovers_of(kesp_directory());
  remove_on_failure = FALSE;
  log_finished = TRUE;
  log_succeeded = ok;
  if (!log_buffer) return;
  if (ok)
    insert(log_buffer, "body", _("\nInstallation successful!\n"));
  else
    insert(log_buffer, "body", _("\nInstallation failed.  Contact system administrator.\n"));
}

// Runs in the child between fork and exec. Descriptor 1 is already the pipe to the log by then, so
// copying it to 2 sends error messages the same way, in the order they were written.
void child_setup(gpointer) {
  // The log shows what the script says on either stream.
  dup2(1, 2);
  kesp_signals_reset_for_child();
}

// Called by the main loop when the pipe has data or is closed. It reads one line a call and
// returns TRUE to keep the watch; returning FALSE removes the watch, which happens once, after the
// script's end has been dealt with.
gboolean script_output(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & G_IO_IN) {
    char* line = nullptr;
    gsize length = 0;
    GIOStatus st = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (st == G_IO_STATUS_NORMAL && line) {
      if (log_buffer) {
        // The channel delivers raw bytes, but a text buffer accepts only UTF-8; invalid bytes are
        // replaced instead of losing the line.
        char* shown = g_utf8_make_valid(line, gssize(length));
        insert(log_buffer, "body", shown);
        g_free(shown);
      }
      g_free(line);
      return TRUE;
    }
    g_free(line);
    // No complete line has arrived yet, so the watch waits for the rest. Other results, such as
    // end of file or an error, fall through to the ending below.
    if (st == G_IO_STATUS_AGAIN) return TRUE;
  }
  // End of output: the script is ending; its exit status decides.
  g_io_channel_shutdown(channel, FALSE, nullptr);
  int status = 0;
  pid_t r;
  // Waits until the child has really exited, which can be slightly after it closed its output. A
  // signal can interrupt the wait, and the call is then repeated.
  do {
    r = waitpid(script_pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  g_spawn_close_pid(script_pid);
  script_pid = 0;
  // Exit status 0 alone is not enough: the personal directory must exist as well. A script that
  // exits with 0 without creating it counts as failed, with no status line in the log, while one
  // that exits with 2 is reported as "ended with status 2".
  gboolean ok = r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                g_file_test(kesp_directory(), G_FILE_TEST_EXISTS);
  if (r > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && log_buffer) {
    char* why = WIFEXITED(status)
                    ? g_strdup_printf(_("\nThe installation script ended with status %d.\n"),
                                      WEXITSTATUS(status))
                    : g_strdup_printf(_("\nThe installation script was ended by signal %d.\n"),
                                      WTERMSIG(status));
    insert(log_buffer, "body", why);
    g_free(why);
  }
  // Comes after the reason has been written, so that the overall result is the last thing in the
  // log.
  finish_log(ok);
  return FALSE;
}

// Starts the script; FALSE (with the reason in the log) when it cannot run.
gboolean start_script() {
  GCharPtr script(install_script_path());
  struct stat st;
  if (stat(script.get(), &st) != 0) {
    insert(log_buffer, "body", script.get());
    insert(log_buffer, "body", _(" does not exist.  Cannot install.\n"));
    return FALSE;
  }
  // Both owner bits are required: mode 0755 passes, while 0644 masked with 0500 leaves 0400 and is
  // refused.
  if ((st.st_mode & (S_IRUSR | S_IXUSR)) != (S_IRUSR | S_IXUSR)) {
    insert(log_buffer, "body", script.get());
    insert(log_buffer, "body", _(" has invalid permissions.\nCannot install."));
    return FALSE;
  }
  // Must be determined before the script starts, since the script creates the directory and the
  // answer would then no longer tell whose it was.
  remove_on_failure = !g_file_test(kesp_directory(), G_FILE_TEST_EXISTS);
  // What an installation killed before left beside the personal directory.
  kesp_file_write_remove_leftovers_of(kesp_directory());
  char* argv[] = {(char*)"/bin/sh", script.get(), (char*)kesp_data_directory(),
                  (char*)kesp_directory(), nullptr};
  int out_fd = -1;
  GError* error = nullptr;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for the waitpid in script_output; without it
  // GLib would collect the child itself. Only standard output gets a pipe, and child_setup joins
  // the error stream to it.
  gboolean started = g_spawn_async_with_pipes(
      nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD), child_setup, nullptr,
      &script_pid, nullptr, &out_fd, nullptr, &error);
  if (!started) {
    // The script never ran, so there is nothing of its making for finish_log to remove.
    remove_on_failure = FALSE;
    insert(log_buffer, "body", error->message);
    insert(log_buffer, "body", "\n");
    g_error_free(error);
    return FALSE;
  }
  GIOChannel* channel = g_io_channel_unix_new(out_fd);
  g_io_channel_set_close_on_unref(channel, TRUE);
  // A null encoding switches off conversion and checking, so output that is not UTF-8 does not
  // make the read fail. It is set before anything is read.
  g_io_channel_set_encoding(channel, nullptr, nullptr);
  g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), script_output, nullptr);
  // The watch holds its own reference. When script_output ends the watch, that last reference goes
  // too.
  g_io_channel_unref(channel);
  return TRUE;
}

}  // namespace

// Returns a new string that the caller frees with g_free.
char* install_script_path() { return g_strdup_printf("%s/user_install", kesp_data_directory()); }

// Runs the continuation in every case but Quit. It is called before this function returns when the
// directory exists or there is no interface; otherwise the function returns with the dialog open
// and a button calls it later.
void install_verify(InstallContinuation continuation) {
  if (g_file_test(kesp_directory(), G_FILE_TEST_EXISTS)) {
    continuation();
    return;
  }
  if (no_interface) {
    g_print("%s", _("The KESP is not properly installed for the current user\n"));
    g_print("%s", _("User installation was skipped because the '--no-interface' flag was encountered\n"));
    g_print("%s", _("To perform user installation, run the KESP without the '--no-interface' flag\n"));
    continuation();
    return;
  }
  installation_dialog_show(continuation);
}

void installation_dialog_show(InstallContinuation continuation) {
  GtkTextBuffer* buffer;
  GtkWidget* dialog = text_dialog("kesp_installation", _("KESP Installation"), 450, 475, &buffer);
  ActionAreaButton buttons[] = {
      {N_("Install"), install_callback, (gpointer)continuation, nullptr},
      {N_("Ignore"), ignore_callback, (gpointer)continuation, nullptr},
      {N_("Quit"), quit_callback, (gpointer)continuation, nullptr}};
  // The widget fields start as null and are read back from the array after this call, so the order
  // of `buttons` must match the indexes used below.
  action_area_build(GTK_DIALOG(dialog), buttons, 3, 0);
  windows.dialog = dialog;
  windows.install_button = buttons[0].widget;
  windows.ignore_button = buttons[1].widget;
  windows.dialog_quit_button = buttons[2].widget;

  gtk_text_buffer_create_tag(buffer, "title", "font", "Helvetica Bold 12", nullptr);
  gtk_text_buffer_create_tag(buffer, "name", "font", "Helvetica Oblique 10", nullptr);
  gtk_text_buffer_create_tag(buffer, "body", "font", "Helvetica 10", nullptr);

  insert(buffer, "title", _("The KESP - a layered raster image editor\n\n"));
  insert(buffer, "name", _("Written by the KESP developers\n"));
  insert(buffer, "body",
         _("\nThis program is free software; you may redistribute it and/or\n"
           "modify it under the terms of its licence.\n\n"
           "This program is distributed in the hope that it will be useful,\n"
           "but WITHOUT ANY WARRANTY; without even the implied warranty of\n"
           "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n\n"
           "A copy of the licence comes with the program; consult it for\n"
           "the terms under which you may use, copy and change it.\n\n"));
  insert(buffer, "title", _("Personal KESP Installation\n\n"));
  insert(buffer, "body", _("For a proper KESP installation, a subdirectory called\n"));
  insert(buffer, "name", kesp_directory());
  insert(buffer, "body",
         _(" needs to be created.  This\nsubdirectory will contain a number of important files:\n\n"));
  for (const auto& entry : kEntries) {
    char* name = g_strconcat(entry[0], "\n", nullptr);
    insert(buffer, "name", name);
    g_free(name);
    insert(buffer, "body", _(entry[1]));
  }
  // The inserts have pushed the cursor to the end of the text, so it is put back at the beginning.
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(buffer, &start);
  gtk_text_buffer_place_cursor(buffer, &start);
  gtk_widget_show(dialog);
}

void installation_log_run(InstallContinuation continuation) {
  GtkTextBuffer* buffer;
  GtkWidget* log = text_dialog("installation_log", _("Installation Log"), 384, 356, &buffer);
  ActionAreaButton buttons[] = {
      {N_("Continue"), continue_callback, (gpointer)continuation, nullptr},
      {N_("Quit"), quit_callback, (gpointer)continuation, nullptr}};
  action_area_build(GTK_DIALOG(log), buttons, 2, 0);
  windows.log = log;
  windows.continue_button = buttons[0].widget;
  windows.log_quit_button = buttons[1].widget;
  log_buffer = buffer;
  // Both results are reset before the script starts, because a failed start reaches finish_log
  // within this function and sets them.
  log_finished = FALSE;
  log_succeeded = FALSE;

  gtk_text_buffer_create_tag(buffer, "heading", "font", "Helvetica Bold 12", nullptr);
  gtk_text_buffer_create_tag(buffer, "body", "font", "Helvetica 12", nullptr);
  insert(buffer, "heading", _("User Installation Log\n\n"));
  // A script that cannot start ends the log at once. The window is still shown, so the user can
  // read the reason and choose Continue or Quit.
  if (!start_script()) finish_log(FALSE);
  gtk_widget_show(log);
}

InstallWindows install_windows() { return windows; }

// Returns a copy of the log to be freed with g_free, or null when the log window is closed.
char* installation_log_text() {
  if (!log_buffer) return nullptr;
  GtkTextIter a, b;
  gtk_text_buffer_get_bounds(log_buffer, &a, &b);
  return gtk_text_buffer_get_text(log_buffer, &a, &b, FALSE);
}

// `succeeded` may be null. Until the return value is TRUE it receives FALSE, which then means "not
// yet" and not "failed".
gboolean installation_log_finished(gboolean* succeeded) {
  if (succeeded) *succeeded = log_succeeded;
  return log_finished;
}
