// Host-procedure wrappers on images, their stacks and their selection: what a
// script or a plug-in needs to build an image of its own in the editor or to
// change a whole image. Each answers FALSE (or -1 for an ID) when the editor
// refused.
#pragma once

#include <glib.h>

// Base types of kesp_image_new and layer types of kesp_layer_new, with the
// editor's numbers.
enum KespImageBaseType { KESP_RGB = 0, KESP_GRAY = 1, KESP_INDEXED = 2 };
enum KespImageType {
  KESP_RGB_IMAGE = 0,
  KESP_RGBA_IMAGE = 1,
  KESP_GRAY_IMAGE = 2,
  KESP_GRAYA_IMAGE = 3,
  KESP_INDEXED_IMAGE = 4,
  KESP_INDEXEDA_IMAGE = 5
};

// "kesp_image_new": a new image without layers or display; -1 on failure.
gint32 kesp_image_new(guint width, guint height, KespImageBaseType type);
// "kesp_image_delete": FALSE when refused (a display still shows the image).
gboolean kesp_image_delete(gint32 image_ID);
// "kesp_layer_new": a layer made for the image but not yet in its stack
// (kesp_image_add_layer puts it there); opacity 0 to 100, mode 0 is normal.
// -1 on failure.
gint32 kesp_layer_new(gint32 image_ID, const char* name, guint width, guint height,
                      KespImageType type, double opacity, int mode);
// "kesp_layer_delete": frees a layer that is in no image's stack and does
// not float (one the plug-in made and could not place). FALSE when refused.
gboolean kesp_layer_delete(gint32 layer_ID);
// "kesp_image_add_layer": position 0 is the top, -1 above the active layer.
// FALSE when the layer does not fit the image's base type or was made for
// another image.
gboolean kesp_image_add_layer(gint32 image_ID, gint32 layer_ID, gint position);

// "kesp_image_width", "kesp_image_height"; -1 when the call fails.
gint32 kesp_image_width(gint32 image_ID);
gint32 kesp_image_height(gint32 image_ID);
// "kesp_image_resize": the canvas becomes width x height, everything moved
// by (offx, offy); layers keep their size, channels and the selection are
// cut or extended to the canvas. One undo step.
gboolean kesp_image_resize(gint32 image_ID, gint width, gint height, gint offx, gint offy);
// "kesp_image_get_layers" and "kesp_image_get_channels": a new array of IDs
// (g_free it), topmost first, and its count; NULL and 0 when the call fails
// or the stack is empty.
gint32* kesp_image_get_layers(gint32 image_ID, gint* num_layers);
gint32* kesp_image_get_channels(gint32 image_ID, gint* num_channels);
// "kesp_image_get_selection": the selection mask's ID, -1 on failure.
gint32 kesp_image_get_selection(gint32 image_ID);
// "kesp_image_remove_channel": the channel leaves the stack and is freed.
gboolean kesp_image_remove_channel(gint32 image_ID, gint32 channel_ID);

// "kesp_selection_is_empty": TRUE also when the call fails.
gboolean kesp_selection_is_empty(gint32 image_ID);
// "kesp_selection_save": a new channel on top of the stack holding the
// selection, -1 on failure. "kesp_selection_load": the channel (of the
// image's size) becomes the selection. "kesp_selection_none".
gint32 kesp_selection_save(gint32 image_ID);
gboolean kesp_selection_load(gint32 channel_ID);
gboolean kesp_selection_none(gint32 image_ID);
