// Query boxes and the message box: small non-blocking dialogs. A query box
// asks for one value and hands it, newly allocated and owned by the
// receiver, to the callback when OK is pressed: a string (g_free), a gint32*
// or a double* (g_free). Cancel, closing the window or the connected
// object's signal (typically an image's "destroy") closes the box without
// calling the callback. Each function returns the shown dialog.
#pragma once

#include <gtk/gtk.h>

#include "widgets/widgets_ports.h"  // QueryFunc, the form the query boxes' port takes too

struct QueryBox {
  GtkWidget* qbox;
  GtkWidget* vbox;
  GtkWidget* entry;
  GtkWidget* ok_button;
  GtkObject* object;
  QueryFunc callback;
  gpointer data;
};

GtkWidget* query_string_box(const char* title, const char* message, const char* initial,
                            GtkObject* object, const char* signal, QueryFunc callback,
                            gpointer data);
// The same for a name the user gave (or one made from it): shown exactly as
// it is, never looked up in the message catalogue.
GtkWidget* query_name_box(const char* title, const char* message, const char* name,
                          GtkObject* object, const char* signal, QueryFunc callback,
                          gpointer data);
GtkWidget* query_int_box(const char* title, const char* message, int initial, int lower, int upper,
                         GtkObject* object, const char* signal, QueryFunc callback, gpointer data);
GtkWidget* query_float_box(const char* title, const char* message, double initial, double lower,
                           double upper, int digits, GtkObject* object, const char* signal,
                           QueryFunc callback, gpointer data);
// Values in pixels. The callback gets the size in pixels at the resolution;
// the chosen unit is attached to the OK button under "size_query_unit"
// (GPOINTER_TO_INT).
GtkWidget* query_size_box(const char* title, const char* message, double initial, double lower,
                          double upper, int digits, int unit, double resolution,
                          gboolean dot_for_dot, GtkObject* object, const char* signal,
                          QueryFunc callback, gpointer data);

using MessageBoxFunc = void (*)(GtkWidget* widget, gpointer data);

// Shows the message, one label per line, with an OK button; nullptr shows
// nothing. The callback (may be nullptr) runs when the box closes.
void message_box(const char* message, MessageBoxFunc callback, gpointer data);

// The labels a message box shows for a message: one per line before each
// line feed, and the text after the last one when not empty.
GList* message_box_split_lines(const char* message);  // of g_strdup'ed strings

// Creates, shows or raises the error console; appends the message and a line
// feed when one is given (the menu command that opens the console passes
// nullptr).
void error_console_add(const char* message);
// At shut-down: records the console's place and size as "error-console"
// when it exists.
void error_console_free();

// The sinks that route MESSAGE_BOX messages to message_box and ERROR_CONSOLE
// messages to error_console_add (app/errors.h).
void message_box_install_sink();
