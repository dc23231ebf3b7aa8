// Host operations qlt needs beyond the plug-in library's wrappers:
// selection bounds and loading, linked layers, floating selections, guides,
// resolution and tattoos. Each wrapper first checks that the host procedure
// exists, then runs it by name. A missing or failing procedure never stops
// the plug-in: the wrapper prints a warning on standard output and returns
// a neutral value, so an archive still loads or saves without that piece.
#pragma once

#include <glib.h>

// The procedure's number of arguments, or -1 (with a warning) when the
// editor has no such procedure.
gint p_procedure_available(const char* name);

// The non-empty flag; the bounds from the procedure's values. 0 on failure.
gint p_get_kesp_selection_bounds(gint32 image_id, gint32* x1, gint32* y1, gint32* x2, gint32* y2);
// 1 when the channel became the selection, else 0.
gint p_kesp_selection_load(gint32 image_id, gint32 channel_id);
// 0, or -1 when it failed.
gint p_layer_set_linked(gint32 layer_id, gint32 new_state);
// The linked flag; 0 also when the procedure is missing or has another
// interface.
gint p_layer_get_linked(gint32 layer_id);
// The drawable the floating selection is attached to, or -1.
gint32 p_kesp_image_floating_sel_attached_to(gint32 image_id);
// 0, or -1 when it failed.
gint p_kesp_floating_sel_attach(gint32 layer_id, gint32 drawable_id);
gint p_kesp_floating_sel_rigor(gint32 layer_id, gint32 undo);
gint p_kesp_floating_sel_relax(gint32 layer_id, gint32 undo);
// Orientation: 1 horizontal, 2 vertical. The new guide's ID, or -1.
gint32 p_kesp_image_add_guide(gint32 image_id, gint32 position, gint32 orientation);
// The guide after guide (0 for the first); 0 after the last, -1 on failure.
gint32 p_kesp_image_findnext_guide(gint32 image_id, gint32 guide_id);
gint32 p_kesp_image_get_guide_position(gint32 image_id, gint32 guide_id);
gint32 p_kesp_image_get_guide_orientation(gint32 image_id, gint32 guide_id);
// 0 with the resolution, or -1 with 72 x 72.
gint p_kesp_image_get_resolution(gint32 image_id, float* xresolution, float* yresolution);
gint p_kesp_image_set_resolution(gint32 image_id, float xresolution, float yresolution);
// The tattoo, 0 on failure.
gint32 p_kesp_layer_get_tattoo(gint32 layer_id);
gint32 p_kesp_channel_get_tattoo(gint32 channel_id);
