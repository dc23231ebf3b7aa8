// More host-procedure wrappers on drawables, for filters: the selection
// bounds a filter works within.
#pragma once

#include <glib.h>

// "kesp_drawable_mask_bounds": TRUE when the image has a selection. The
// bounds are in drawable coordinates (x2, y2 exclusive), the whole drawable
// without a selection; all 0 when the call fails.
gboolean kesp_drawable_mask_bounds(gint32 drawable_ID, gint* x1, gint* y1, gint* x2, gint* y2);

