// PORT: what the model's dialogs need of the application shell, which is
// above them. The shell installs its table when it starts; until then, and
// in tests that install nothing, the query box never opens.
//
// Installing copies the table; null members take the default, and
// installing null restores every default.
#pragma once

#include <gtk/gtk.h>

// A string query box's answer: the ok button, the caller's data and the
// entered string (a new string, owned by the callback).
using QueryFunc = void (*)(GtkWidget* ok_button, gpointer data, gpointer value);

struct KespModelUIPort {
  // Opens a box asking for a string; it closes by itself when the object
  // emits the signal. The box, or null when none can be shown.
  GtkWidget* (*query_string_box)(const char* title, const char* message, const char* initial,
                                 GtkObject* object, const char* signal, QueryFunc callback,
                                 gpointer data);
};

void kesp_model_ui_port_install(const KespModelUIPort* port);
const KespModelUIPort& kesp_model_ui_port();
