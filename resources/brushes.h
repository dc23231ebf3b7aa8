// Brushes: loaded from "brush-path", one of them active.
#pragma once

#include <glib.h>

// Loads the brushes (none when no_data) and, after the contexts exist,
// makes the active one known; brushes_free at shut-down.
void brushes_init(gboolean no_data);
void brushes_get_active();
void brushes_free();
// Frees the brush selection dialog at shut-down.
void brush_dialog_free();
