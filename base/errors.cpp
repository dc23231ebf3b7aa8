/*
 * Routes messages to a registered sink or to standard error, and ends the program on fatal errors.
 * The sinks and the hook start null and are tested before each use. on_glib_fatal_log and
 * kesp_terminate leave through _exit, which does not flush stdio, so they flush first;
 * kesp_fatal_error runs the hook and leaves through exit.
 */
#include "base/errors.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "base/flags.h"
#include "base/intl.h"

namespace {
KespMessageSink box_sink = nullptr;
KespMessageSink console_sink = nullptr;
KespShutdownHook shutdown_hook = nullptr;
// Set once and not cleared, so a kesp_fatal_error raised inside the hook goes straight to exit.
gboolean shutdown_running = FALSE;

void print_console(const char* message) {
  fprintf(stderr, "%s: %s\n", prog_name, message);
  fflush(stderr);
}
}  // namespace

void kesp_message_set_box_sink(KespMessageSink sink) { box_sink = sink; }
void kesp_message_set_console_sink(KespMessageSink sink) { console_sink = sink; }
void kesp_fatal_set_shutdown_hook(KespShutdownHook hook) { shutdown_hook = hook; }

void kesp_message_func(const char* message) {
  // Outranks message_handler and any registered sink.
  if (console_messages) {
    print_console(message);
    return;
  }
  switch (message_handler) {
    case MESSAGE_BOX:
      if (box_sink) {
        box_sink(message);
        return;
      }
      // Without a sink the message falls through to print_console below and is not lost.
      break;
    case ERROR_CONSOLE:
      if (console_sink) {
        console_sink(message);
        return;
      }
      break;
    default:
      break;
  }
  print_console(message);
}

void kesp_message_log_func(const char*, GLogLevelFlags, const char* message, gpointer) {
  kesp_message_func(message);
}

void kesp_on_error_query() {
  if (debug_handlers && isatty(0) && isatty(1))
    g_on_error_query(prog_name);
}

void on_glib_fatal_log(const char*, GLogLevelFlags, const char* message, gpointer) {
  fprintf(stderr, "%s: fatal error: %s\n", prog_name, message);
  fflush(stderr);
  kesp_on_error_query();
  _exit(1);
}

void kesp_errors_install_handlers() {
  g_log_set_handler(nullptr, G_LOG_LEVEL_MESSAGE, kesp_message_log_func, nullptr);
  // Fatal errors of the toolkit's own libraries end the program the same way.
  static const char* const domains[] = {nullptr, "GLib", "GLib-GObject", "GModule", "Gdk", "Gtk"};
  // GLib looks handlers up by domain, so each one needs its own. A handler is used only if its
  // mask covers all flags of the message, and error messages carry the fatal flag, hence the two
  // extra flags.
  for (const char* domain : domains)
    g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                      on_glib_fatal_log, nullptr);
}

void kesp_fatal_error(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char* message = g_strdup_vprintf(fmt, args);
  va_end(args);
  printf(_("%s: fatal error: %s\n"), prog_name, message);
  fflush(stdout);
  g_free(message);
  kesp_on_error_query();
  // A fatal error met inside the forced shut-down must not run it again.
  if (shutdown_hook && !shutdown_running) {
    shutdown_running = TRUE;
    shutdown_hook();
  }
  exit(1);
}

void kesp_terminate(const char* fmt, ...) {
  printf("%s terminated: ", prog_name);
  va_list args;
  va_start(args, fmt);
  vprintf(fmt, args);
  va_end(args);
  printf("\n");
  fflush(stdout);
  kesp_on_error_query();
  _exit(1);
}
