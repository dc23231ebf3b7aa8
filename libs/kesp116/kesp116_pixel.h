// Host-procedure wrapper for single pixels of a drawable, read in the
// editor (no tile comes over the pipe).
#pragma once

#include <glib.h>

// "kesp_drawable_get_pixel": the pixel's bytes (the drawable's bytes per
// pixel of them, their count in *num_channels), a new array for the caller
// to g_free; NULL and *num_channels 0 outside the drawable or when the call
// fails.
guchar* kesp_drawable_get_pixel(gint32 drawable_ID, gint x, gint y, gint* num_channels);
