// PORTS: what the model's dialogs need of the application shell, which is
// above them. The shell fills the table at start-up (install_ports,
// app/ports.h); until then, and in tests that install nothing, the query box
// never opens. Installing copies the table; null slots take the default.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

// A string query box's answer: the ok button, the caller's data and the
// entered string (a new string, owned by the callback).
using QueryFunc = void (*)(GtkWidget* ok_button, gpointer data, gpointer value);

struct ModelUiPorts {
  // Opens a box asking for a string; it closes by itself when the object
  // emits the signal. The box, or null when none can be shown.
  GtkWidget* (*query_string_box)(const char* title, const char* message, const char* initial,
                                 GtkObject* object, const char* signal, QueryFunc callback,
                                 gpointer data);
};

void model_ui_ports_install(const ModelUiPorts& ports);
const ModelUiPorts& model_ui_ports();
std::vector<std::string> model_ui_ports_unfilled();
