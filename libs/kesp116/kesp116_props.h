// Host-procedure wrappers on the properties of images, layers, layer masks
// and channels, for plug-ins that write a whole image to a file and build
// one from a file. Each runs the host procedure of its name: getters answer
// the first value (-1 for an ID, 0 or FALSE for a flag or number when the
// call fails), setters and adders FALSE when the editor refused.
#pragma once

#include <glib.h>

// ---- Images ----
gboolean kesp_image_set_filename(gint32 image_ID, const char* filename);
// "kesp_image_base_type": 0 RGB, 1 GRAY, 2 INDEXED; -1 on failure.
gint32 kesp_image_base_type(gint32 image_ID);
gint32 kesp_image_get_active_layer(gint32 image_ID);
gboolean kesp_image_set_active_layer(gint32 image_ID, gint32 layer_ID);
gint32 kesp_image_get_active_channel(gint32 image_ID);
gboolean kesp_image_set_active_channel(gint32 image_ID, gint32 channel_ID);
// "kesp_image_floating_selection": the floating selection's layer, -1 when
// there is none.
gint32 kesp_image_floating_selection(gint32 image_ID);
gboolean kesp_image_add_channel(gint32 image_ID, gint32 channel_ID, gint position);
gboolean kesp_image_add_layer_mask(gint32 image_ID, gint32 layer_ID, gint32 mask_ID);

// ---- Layers ----
// "kesp_layer_get_name": a new string (g_free), NULL on failure.
char* kesp_layer_get_name(gint32 layer_ID);
gboolean kesp_layer_get_visible(gint32 layer_ID);
gboolean kesp_layer_set_visible(gint32 layer_ID, gboolean visible);
// Opacity in percent (0 to 100).
double kesp_layer_get_opacity(gint32 layer_ID);
gint32 kesp_layer_get_mode(gint32 layer_ID);
gboolean kesp_layer_get_apply_mask(gint32 layer_ID);
gboolean kesp_layer_set_apply_mask(gint32 layer_ID, gboolean apply_mask);
gboolean kesp_layer_get_edit_mask(gint32 layer_ID);
gboolean kesp_layer_set_edit_mask(gint32 layer_ID, gboolean edit_mask);
gboolean kesp_layer_get_show_mask(gint32 layer_ID);
gboolean kesp_layer_set_show_mask(gint32 layer_ID, gboolean show_mask);
gboolean kesp_layer_is_floating_sel(gint32 layer_ID);
gboolean kesp_layer_add_alpha(gint32 layer_ID);
// "kesp_layer_create_mask": a new mask (not yet added), -1 on failure;
// mask_type 0 white, 1 black, 2 from the alpha.
gint32 kesp_layer_create_mask(gint32 layer_ID, gint mask_type);

// ---- Channels and layer masks ----
// "kesp_channel_new": width x height, opacity in percent, colour 3 bytes;
// not yet in the image's stack. -1 on failure.
gint32 kesp_channel_new(gint32 image_ID, const char* name, guint width, guint height,
                        double opacity, const guchar* color);
gboolean kesp_channel_delete(gint32 channel_ID);
// "kesp_channel_get_name": a new string (g_free), NULL on failure.
char* kesp_channel_get_name(gint32 channel_ID);
gboolean kesp_channel_set_name(gint32 channel_ID, const char* name);
gboolean kesp_channel_get_visible(gint32 channel_ID);
gboolean kesp_channel_set_visible(gint32 channel_ID, gboolean visible);
gboolean kesp_channel_get_show_masked(gint32 channel_ID);
gboolean kesp_channel_set_show_masked(gint32 channel_ID, gboolean show_masked);
double kesp_channel_get_opacity(gint32 channel_ID);
gboolean kesp_channel_set_opacity(gint32 channel_ID, double opacity);
// "kesp_channel_get_color": FALSE (and black) on failure.
gboolean kesp_channel_get_color(gint32 channel_ID, guchar* red, guchar* green, guchar* blue);
gboolean kesp_channel_set_color(gint32 channel_ID, guchar red, guchar green, guchar blue);
