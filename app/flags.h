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

// TRUE when start-up progress lines are printed ("--verbose" or "--no-splash").
gboolean kesp_verbose_output();
