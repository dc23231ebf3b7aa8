// The JPEG layer of qlt: one JPEG file per layer, alpha plane, layer mask
// and channel of an image, read into the editor or written from it.
//
// Members are opened only when they are plain files, never through a link
// and never blocking; a decoder warning (a truncated file, corrupt data)
// fails the load like an error, so no half-decoded member is taken. Every
// failure prints its message on standard error and returns -1 (or FALSE):
// the archive code decides what it means for the whole image.
#pragma once

#include <glib.h>

// The save settings, stored by the editor under "file_qlt_save" (24 bytes).
struct QltSaveSettings {
  double quality;    // 0 to 1
  double smoothing;  // 0 to 1
  gint32 optimize;
  gint32 clr_transparent;
};
static_assert(sizeof(QltSaveSettings) == 24);

// The largest layer read: at most this many pixels (each side is limited
// by the editor).
constexpr long long QLT_MAX_LAYER_PIXELS = 1LL << 30;

// A new layer of the file's size (not yet in the image), -1 on failure
// (with no layer left in the editor).
// The file's components must fit the image_type given (3 for RGB, 1 for
// GRAY; -1 takes either). opacity in percent.
gint32 qlpg_load_layer(const char* filename, gint32 image_id, int image_type, const char* layer_name,
                       double opacity, int layer_mode);
// Gives the layer an alpha plane and reads it from the file: 0, or -1 on
// failure. A file that does not exist means an opaque alpha.
int qlpg_load_layer_alpha(const char* filename, gint32 image_id, gint32 layer_id);
// Reads a gray file into a new channel (drawable_id < 0; the file must have
// the image's size) or over the drawable (of the file's size and depth):
// the channel's or drawable's ID, or -1 (a channel made here is deleted
// again; a drawable given stays the caller's).
gint32 qlpg_load_channel(const char* filename, gint32 image_id, gint32 drawable_id,
                         const char* channel_name, double opacity, guchar red, guchar green, guchar blue);
// Writes the drawable's colour (alpha_only 0) or its alpha (1) to the file.
// An alpha that is 255 everywhere leaves no file. TRUE or FALSE.
gint qlpg_save_drawable(const char* filename, gint32 image_id, gint32 drawable_id, gint alpha_only,
                        const QltSaveSettings* settings);
