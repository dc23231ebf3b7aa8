// More host-procedure wrappers on drawables, for filters: the selection
// bounds a filter works within.
#pragma once

#include <glib.h>

// "kesp_drawable_mask_bounds": TRUE when the image has a selection. The
// bounds are in drawable coordinates (x2, y2 exclusive), the whole drawable
// without a selection; all 0 when the call fails.
gboolean kesp_drawable_mask_bounds(gint32 drawable_ID, gint* x1, gint* y1, gint* x2, gint* y2);


// "kesp_drawable_type": 0 RGB, 1 RGBA, 2 GRAY, 3 GRAYA, 4 INDEXED, 5 INDEXEDA;
// -1 when the call fails.
gint32 kesp_drawable_type(gint32 drawable_ID);
// "kesp_drawable_has_alpha", "kesp_drawable_color" (RGB or RGBA),
// "kesp_drawable_gray", "kesp_drawable_indexed", "kesp_drawable_layer",
// "kesp_drawable_layer_mask", "kesp_drawable_channel": FALSE also when the
// call fails.
gboolean kesp_drawable_has_alpha(gint32 drawable_ID);
gboolean kesp_drawable_color(gint32 drawable_ID);
gboolean kesp_drawable_gray(gint32 drawable_ID);
gboolean kesp_drawable_indexed(gint32 drawable_ID);
gboolean kesp_drawable_layer(gint32 drawable_ID);
gboolean kesp_drawable_layer_mask(gint32 drawable_ID);
gboolean kesp_drawable_channel(gint32 drawable_ID);
// "kesp_drawable_offsets": the drawable's place in its image; FALSE (and
// both 0) when the call fails.
gboolean kesp_drawable_offsets(gint32 drawable_ID, gint* offset_x, gint* offset_y);
