#include "resources/palettes.h"

// STAND-IN: no palettes are loaded yet.
void palettes_init(gboolean) {}
// STAND-IN: nothing to free.
void palettes_free() {}
// STAND-IN: there are no palette windows.
void palette_dialogs_free() {}
