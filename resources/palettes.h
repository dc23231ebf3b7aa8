// Palettes: loaded from "palette-path".
#pragma once

#include <glib.h>

// Loads the palettes (none when no_data); palettes_free at shut-down.
void palettes_init(gboolean no_data);
void palettes_free();
// Frees the palette windows and the palette editor at shut-down.
void palette_dialogs_free();
