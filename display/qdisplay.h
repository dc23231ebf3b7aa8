// Image displays: the windows that show an image, one record per window.
#pragma once

#include <glib.h>

// TRUE when any display shows an image with unsaved changes (the quit
// question asks first then).
gboolean qdisplays_dirty();
// Closes every display; at shut-down.
void qdisplays_delete();
