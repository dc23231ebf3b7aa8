// Host-procedure wrappers for making images and layers: what a script or a
// plug-in needs to build an image of its own in the editor.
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
// "kesp_image_add_layer": position 0 is the top, -1 above the active layer.
// FALSE when the layer does not fit the image's base type or was made for
// another image.
gboolean kesp_image_add_layer(gint32 image_ID, gint32 layer_ID, gint position);
