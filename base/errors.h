// Message routing and fatal errors.
//
// Every user-visible message is a GLib message (g_message) and reaches
// kesp_message_func, which routes it by message_handler: a message window, the
// error console or standard error ("%s: %s\n" with prog_name). The windows
// belong to later parts of the program; until they register their sinks here,
// their messages go to standard error.
//
// kesp_fatal_error ends the program with status 1 after the forced shut-down;
// kesp_terminate ends it at once with status 1 and saves nothing.
#pragma once

#include <glib.h>

// Where MESSAGE_BOX and ERROR_CONSOLE messages go once the interface exists.
// A null sink means standard error.
using KespMessageSink = void (*)(const char* message);
void kesp_message_set_box_sink(KespMessageSink sink);
void kesp_message_set_console_sink(KespMessageSink sink);

// The forced shut-down that kesp_fatal_error runs before exiting (app_exit
// with force, installed by the start-up sequence). None before that.
using KespShutdownHook = void (*)();
void kesp_fatal_set_shutdown_hook(KespShutdownHook hook);

// Routes one message; the GLib log handler form is kesp_message_log_func.
void kesp_message_func(const char* message);
void kesp_message_log_func(const char* log_domain, GLogLevelFlags level,
                           const char* message, gpointer data);

// Handler of error-level and fatal log messages: prints
// "%s: fatal error: %s\n" and ends the program with status 1.
void on_glib_fatal_log(const char* log_domain, GLogLevelFlags level,
                       const char* message, gpointer data);

// Installs kesp_message_log_func for messages and on_glib_fatal_log for the
// error level, for the default domain and every domain the program uses.
void kesp_errors_install_handlers();

[[noreturn]] void kesp_fatal_error(const char* fmt, ...) G_GNUC_PRINTF(1, 2);
[[noreturn]] void kesp_terminate(const char* fmt, ...) G_GNUC_PRINTF(1, 2);

// Runs GLib's interactive on-error query only where a person can answer it:
// with "--debug-handlers" and a terminal on standard input and output.
void kesp_on_error_query();
