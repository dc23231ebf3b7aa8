// Patterns: loaded from "pattern-path", one of them active.
#pragma once

#include <glib.h>

// Loads the patterns (none when no_data) and, after the contexts exist,
// makes the active one known; patterns_free at shut-down.
void patterns_init(gboolean no_data);
void patterns_get_active();
void patterns_free();
// Frees the pattern selection dialog at shut-down.
void pattern_dialog_free();
