/*
 * Reads and writes properties of images, layers, masks and channels, with one host call per
 * wrapper. Two layers of helpers carry the work: get_int, set_int, get_float and get_string run a
 * procedure on one ID, and the *_of functions take the result array, extract one value and free
 * the array. Wrappers with other argument lists call kesp_run_procedure themselves and finish with
 * the same *_of functions. Once an *_of function has run, r must not be used again. Only the
 * colour getter unpacks its result by hand, since it fills three outputs.
 */
#include "libs/kesp116/kesp116_props.h"

#include "libs/kesp116/kesp116.h"

namespace {

// Each takes the values of a call and frees them.
bool ok_of(PlugInParam* r, int n) {
  const bool ok = kesp_return_status(r, n) == PDB_SUCCESS;
  kesp_free_return_values(r, n);
  return ok;
}

// Takes slot 1 as a 32-bit number without looking at its type tag, so the same code serves flags,
// modes and the IDs of layers and channels.
gint32 int_of(PlugInParam* r, int n, gint32 fallback) {
  const gint32 v = kesp_return_status(r, n) == PDB_SUCCESS && n >= 2 ? r[1].data.d_int32 : fallback;
  kesp_free_return_values(r, n);
  return v;
}

double float_of(PlugInParam* r, int n) {
  // The data field is a union, so the type tag is checked before d_float is read; a value of
  // another type gives 0.0.
  const double v =
      kesp_return_status(r, n) == PDB_SUCCESS && n >= 2 && r[1].type == PDB_FLOAT ? r[1].data.d_float : 0.0;
  kesp_free_return_values(r, n);
  return v;
}

char* string_of(PlugInParam* r, int n) {
  char* s = nullptr;
  if (kesp_return_status(r, n) == PDB_SUCCESS && n >= 2 && r[1].type == PDB_STRING) {
    // The string is moved out instead of copied: the null left in the slot keeps
    // kesp_free_return_values from freeing what the caller now owns and must g_free.
    s = r[1].data.d_string;
    r[1].data.d_string = nullptr;
  }
  kesp_free_return_values(r, n);
  return s;
}

gint32 get_int(const char* name, PDBArgType type, gint32 id, gint32 fallback) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, type, id, PDB_END);
  return int_of(r, n, fallback);
}

// value_type tells the editor what the number is: a layer ID, a channel ID or a plain integer. All
// three travel as a gint32, so one helper serves them.
bool set_int(const char* name, PDBArgType type, gint32 id, PDBArgType value_type, gint32 value) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, type, id, value_type, value, PDB_END);
  return ok_of(r, n);
}

double get_float(const char* name, PDBArgType type, gint32 id) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, type, id, PDB_END);
  return float_of(r, n);
}

char* get_string(const char* name, PDBArgType type, gint32 id) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, type, id, PDB_END);
  return string_of(r, n);
}

}  // namespace

// ---- Images ----

gboolean kesp_image_set_filename(gint32 image, const char* filename) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_image_set_filename", &n, PDB_IMAGE, image, PDB_STRING,
                                      filename, PDB_END);
  return ok_of(r, n);
}
// The fallback is -1 because 0 is a real answer here, the RGB type.
gint32 kesp_image_base_type(gint32 image) { return get_int("kesp_image_base_type", PDB_IMAGE, image, -1); }
gint32 kesp_image_get_active_layer(gint32 image) {
  return get_int("kesp_image_get_active_layer", PDB_IMAGE, image, -1);
}
gboolean kesp_image_set_active_layer(gint32 image, gint32 layer) {
  return set_int("kesp_image_set_active_layer", PDB_IMAGE, image, PDB_LAYER, layer);
}
gint32 kesp_image_get_active_channel(gint32 image) {
  return get_int("kesp_image_get_active_channel", PDB_IMAGE, image, -1);
}
gboolean kesp_image_set_active_channel(gint32 image, gint32 channel) {
  return set_int("kesp_image_set_active_channel", PDB_IMAGE, image, PDB_CHANNEL, channel);
}
// "No floating selection" and a failed call look the same to the caller, both -1.
gint32 kesp_image_floating_selection(gint32 image) {
  return get_int("kesp_image_floating_selection", PDB_IMAGE, image, -1);
}
gboolean kesp_image_add_channel(gint32 image, gint32 channel, gint position) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_image_add_channel", &n, PDB_IMAGE, image, PDB_CHANNEL,
                                      channel, PDB_INT32, position, PDB_END);
  return ok_of(r, n);
}
gboolean kesp_image_add_layer_mask(gint32 image, gint32 layer, gint32 mask) {
  int n = 0;
  // The mask travels under the channel tag, as layer masks are addressed by channel IDs here.
  PlugInParam* r = kesp_run_procedure("kesp_image_add_layer_mask", &n, PDB_IMAGE, image, PDB_LAYER,
                                      layer, PDB_CHANNEL, mask, PDB_END);
  return ok_of(r, n);
}

// ---- Layers ----

char* kesp_layer_get_name(gint32 layer) { return get_string("kesp_layer_get_name", PDB_LAYER, layer); }
gboolean kesp_layer_get_visible(gint32 layer) {
  return get_int("kesp_layer_get_visible", PDB_LAYER, layer, 0) != 0;
}
gboolean kesp_layer_set_visible(gint32 layer, gboolean visible) {
  // A gboolean is an int and may hold any nonzero value; the editor is sent exactly 0 or 1, so a 5
  // goes out as 1. The other flag setters do the same.
  return set_int("kesp_layer_set_visible", PDB_LAYER, layer, PDB_INT32, visible ? 1 : 0);
}
// A failed call gives 0.0, which a fully transparent layer also has.
double kesp_layer_get_opacity(gint32 layer) { return get_float("kesp_layer_get_opacity", PDB_LAYER, layer); }
// The fallback 0 is also the number of the normal mode, so a failure reads as normal.
gint32 kesp_layer_get_mode(gint32 layer) { return get_int("kesp_layer_get_mode", PDB_LAYER, layer, 0); }
gboolean kesp_layer_get_apply_mask(gint32 layer) {
  return get_int("kesp_layer_get_apply_mask", PDB_LAYER, layer, 0) != 0;
}
gboolean kesp_layer_set_apply_mask(gint32 layer, gboolean on) {
  return set_int("kesp_layer_set_apply_mask", PDB_LAYER, layer, PDB_INT32, on ? 1 : 0);
}
gboolean kesp_layer_get_edit_mask(gint32 layer) {
  return get_int("kesp_layer_get_edit_mask", PDB_LAYER, layer, 0) != 0;
}
gboolean kesp_layer_set_edit_mask(gint32 layer, gboolean on) {
  return set_int("kesp_layer_set_edit_mask", PDB_LAYER, layer, PDB_INT32, on ? 1 : 0);
}
gboolean kesp_layer_get_show_mask(gint32 layer) {
  return get_int("kesp_layer_get_show_mask", PDB_LAYER, layer, 0) != 0;
}
gboolean kesp_layer_set_show_mask(gint32 layer, gboolean on) {
  return set_int("kesp_layer_set_show_mask", PDB_LAYER, layer, PDB_INT32, on ? 1 : 0);
}
gboolean kesp_layer_is_floating_sel(gint32 layer) {
  return get_int("kesp_layer_is_floating_sel", PDB_LAYER, layer, 0) != 0;
}
gboolean kesp_layer_add_alpha(gint32 layer) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_layer_add_alpha", &n, PDB_LAYER, layer, PDB_END);
  return ok_of(r, n);
}
gint32 kesp_layer_create_mask(gint32 layer, gint mask_type) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_layer_create_mask", &n, PDB_LAYER, layer, PDB_INT32,
                                      mask_type, PDB_END);
  // The new mask's ID is the first value. The mask is attached to the layer only by a later
  // kesp_image_add_layer_mask.
  return int_of(r, n, -1);
}

// ---- Channels and layer masks ----

gint32 kesp_channel_new(gint32 image, const char* name, guint width, guint height, double opacity,
                        const guchar* color) {
  int n = 0;
  // The sizes go before the name, unlike in this function's own parameters. The colour is passed
  // as a pointer, so the caller's three bytes must stay valid until the call returns.
  PlugInParam* r = kesp_run_procedure("kesp_channel_new", &n, PDB_IMAGE, image, PDB_INT32, int(width),
                                      PDB_INT32, int(height), PDB_STRING, name, PDB_FLOAT, opacity,
                                      PDB_COLOR, color, PDB_END);
  return int_of(r, n, -1);
}
gboolean kesp_channel_delete(gint32 channel) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_channel_delete", &n, PDB_CHANNEL, channel, PDB_END);
  return ok_of(r, n);
}
char* kesp_channel_get_name(gint32 channel) {
  return get_string("kesp_channel_get_name", PDB_CHANNEL, channel);
}
gboolean kesp_channel_set_name(gint32 channel, const char* name) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_channel_set_name", &n, PDB_CHANNEL, channel, PDB_STRING,
                                      name, PDB_END);
  return ok_of(r, n);
}
gboolean kesp_channel_get_visible(gint32 channel) {
  return get_int("kesp_channel_get_visible", PDB_CHANNEL, channel, 0) != 0;
}
gboolean kesp_channel_set_visible(gint32 channel, gboolean visible) {
  return set_int("kesp_channel_set_visible", PDB_CHANNEL, channel, PDB_INT32, visible ? 1 : 0);
}
gboolean kesp_channel_get_show_masked(gint32 channel) {
  return get_int("kesp_channel_get_show_masked", PDB_CHANNEL, channel, 0) != 0;
}
gboolean kesp_channel_set_show_masked(gint32 channel, gboolean on) {
  return set_int("kesp_channel_set_show_masked", PDB_CHANNEL, channel, PDB_INT32, on ? 1 : 0);
}
double kesp_channel_get_opacity(gint32 channel) {
  return get_float("kesp_channel_get_opacity", PDB_CHANNEL, channel);
}
gboolean kesp_channel_set_opacity(gint32 channel, double opacity) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_channel_set_opacity", &n, PDB_CHANNEL, channel, PDB_FLOAT,
                                      opacity, PDB_END);
  return ok_of(r, n);
}
gboolean kesp_channel_get_color(gint32 channel, guchar* red, guchar* green, guchar* blue) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_channel_get_color", &n, PDB_CHANNEL, channel, PDB_END);
  // All three outputs are written on both paths, so the pointers may not be null. They are filled
  // before the free, while r[1] still exists.
  const bool ok = kesp_return_status(r, n) == PDB_SUCCESS && n >= 2 && r[1].type == PDB_COLOR;
  *red = ok ? r[1].data.d_color.red : 0;
  *green = ok ? r[1].data.d_color.green : 0;
  *blue = ok ? r[1].data.d_color.blue : 0;
  kesp_free_return_values(r, n);
  return ok;
}
gboolean kesp_channel_set_color(gint32 channel, guchar red, guchar green, guchar blue) {
  // The colour tag takes a pointer to three bytes in the order red, green, blue; this local array
  // lasts through the call.
  const guchar color[3] = {red, green, blue};
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_channel_set_color", &n, PDB_CHANNEL, channel, PDB_COLOR,
                                      color, PDB_END);
  return ok_of(r, n);
}
