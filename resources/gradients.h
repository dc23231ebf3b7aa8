// Gradients: loaded from "gradient-path", edited in the gradient editor.
#pragma once

#include <glib.h>

// Loads the gradients (none when no_data); gradients_free at shut-down.
void gradients_init(gboolean no_data);
void gradients_free();
// Writes the gradient editor's changed gradients at shut-down.
void gradient_dialog_save_session();
