// The program's start-up flags. They are set by the command line in main and
// read everywhere else; none changes after the command line has been read,
// except restore_session and message_handler.
#pragma once

#include <glib.h>

enum MessageHandlerType { MESSAGE_BOX = 0, CONSOLE = 1, ERROR_CONSOLE = 2 };

extern const char* prog_name;  // the program name as invoked
extern gboolean no_interface;
extern gboolean no_data;
extern gboolean no_splash;
extern gboolean no_splash_image;
extern gboolean be_verbose;  // "--verbose"
extern gboolean use_shared_memory;
extern gboolean debug_handlers;
extern gboolean console_messages;
extern gboolean restore_session;
extern int message_handler;  // a MessageHandlerType; other values act as CONSOLE

// "--kesprc" and "--system-kesprc": rc files read instead of the personal and
// the system "kesprc"; nullptr when not given. They point into the argument
// vector and are never freed.
extern const char* alternate_kesprc;
extern const char* alternate_system_kesprc;

// "--batch" commands in order, ended by nullptr (never nullptr itself; an
// empty list holds only the terminator). Point into the argument vector.
extern const char** batch_commands;

// TRUE when start-up progress lines are printed ("--verbose" or "--no-splash").
gboolean kesp_verbose_output();
