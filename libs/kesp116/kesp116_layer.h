// Host-procedure wrappers on layers, for plug-ins that change a layer's
// size and flags. Each answers FALSE (or -1 for an ID) when the editor
// refused.
#pragma once

#include <glib.h>

// "kesp_layer_resize": the layer's canvas becomes width x height, its
// content moved by (offx, offy); a mask is resized alike. One undo step.
gboolean kesp_layer_resize(gint32 layer_ID, gint width, gint height, gint offx, gint offy);
// "kesp_layer_get_preserve_trans" (FALSE also when the call fails) and
// "kesp_layer_set_preserve_trans".
gboolean kesp_layer_get_preserve_trans(gint32 layer_ID);
gboolean kesp_layer_set_preserve_trans(gint32 layer_ID, gboolean preserve_trans);
// "kesp_layer_set_offsets": the layer's place in its image (linked layers
// follow).
gboolean kesp_layer_set_offsets(gint32 layer_ID, gint offset_x, gint offset_y);
// "kesp_layer_mask": the layer's mask, -1 when it has none.
gint32 kesp_layer_mask(gint32 layer_ID);
