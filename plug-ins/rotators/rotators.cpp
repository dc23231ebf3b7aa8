// rotators: a layer, or a whole image, turned by a quarter turn clockwise
// or anticlockwise, inside one undo group of the editor.
//
// Besides the layers' pixels, a layer's mask turns with it, and a whole
// image's channels and selection turn with the image: resizing alone would
// crop them unturned. Pixels are written through the shadow, whose merge
// covers only the selection, so the selection is set aside (as a channel)
// while the pixels turn and loaded back afterwards.
#include <string.h>

#include <algorithm>
#include <vector>

#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_drawable.h"
#include "libs/kesp116/kesp116_edit.h"
#include "libs/kesp116/kesp116_image.h"
#include "libs/kesp116/kesp116_layer.h"
#include "libs/kesp116/kesp116_run_mode.h"

namespace {

// The editor side gets the address of this array from run, so it must outlive that call; a local
// array would be gone on return.
PlugInParam values[1];

// Writes the quarter turn of a w x h drawable, which is square (side at
// least max(w, h)) by now, into its shadow and merges it with undo.
void turn_pixels(KespPlugInDrawable* d, int w, int h, bool clockwise) {
  const int bpp = int(d->bpp);
  const int side = std::max(w, h);
  // One buffer serves rows and columns, so it must hold the longer side: for 300 x 200 pixels of 3
  // bytes that is 900 bytes.
  std::vector<guchar> line(size_t(side) * size_t(bpp));
  KespPixelRgn src, dest;
  kesp_pixel_rgn_init(&src, d, 0, 0, int(d->width), int(d->height), FALSE, FALSE);
  // The last TRUE sends writes to the shadow while src reads the real tiles. Turning in place
  // would overwrite pixels still to be read.
  kesp_pixel_rgn_init(&dest, d, 0, 0, int(d->width), int(d->height), TRUE, TRUE);
  if (clockwise) {
    // Row i becomes column h - 1 - i. With w = 3 and h = 2, row 0 lands in column 1 and row 1 in
    // column 0.
    for (int i = 0; i < h; i++) {
      kesp_pixel_rgn_get_row(&src, line.data(), 0, i, w);
      kesp_pixel_rgn_set_col(&dest, line.data(), h - 1 - i, 0, w);
    }
  } else {
    // Column j becomes row w - 1 - j. With w = 3, column 0 ends up as the bottom row 2 and column
    // 2 as row 0.
    for (int j = 0; j < w; j++) {
      kesp_pixel_rgn_get_col(&src, line.data(), j, 0, h);
      kesp_pixel_rgn_set_row(&dest, line.data(), 0, w - 1 - j, h);
    }
  }
  // The written tiles must reach the editor before it is told to merge them.
  kesp_drawable_flush(d);
  kesp_drawable_merge_shadow(d->id, TRUE);
  kesp_drawable_update(d->id, 0, 0, guint(h), guint(w));
}

// Turns one layer: enlarge it to a square, turn pixels and mask, cut the square to h x w, then
// move the layer. A drawable that is no layer stays as it is. The caller still owns drawable and
// detaches it. The image sizes count only for a whole image and must be those before its resize.
void rotate_drawable(KespPlugInDrawable* drawable, gint32 image, bool clockwise, bool whole_image,
                     int image_width, int image_height) {
  const gint32 layer = drawable->id;
  if (!kesp_drawable_layer(layer)) return;
  const int w = int(drawable->width), h = int(drawable->height);
  const int side = std::max(w, h);
  // The old and the turned shape both fit in the square, and offset 0, 0 keeps the pixels in the
  // top left corner, where turn_pixels reads them. A 300 x 200 layer becomes 300 x 300 here and
  // 200 x 300 after the cut.
  kesp_layer_resize(layer, side, side, 0, 0);
  kesp_drawable_flush(drawable);
  // The structure in drawable keeps the old sizes, and turn_pixels takes its regions from the
  // structure, so the layer is fetched again.
  KespPlugInDrawable* square = kesp_drawable_get(layer);
  if (!square) return;
  const gboolean preserve = kesp_layer_get_preserve_trans(layer);
  if (preserve) kesp_layer_set_preserve_trans(layer, FALSE);

  turn_pixels(square, w, h, clockwise);
  kesp_drawable_detach(square);
  // The mask was squared with the layer; it turns the same way.
  const gint32 mask = kesp_layer_mask(layer);
  if (mask >= 0) {
    if (KespPlugInDrawable* m = kesp_drawable_get(mask)) {
      turn_pixels(m, w, h, clockwise);
      kesp_drawable_detach(m);
    }
  }

  kesp_layer_resize(layer, h, w, 0, 0);
  if (KespPlugInDrawable* fresh = kesp_drawable_get(layer)) {
    kesp_drawable_flush(fresh);
    kesp_drawable_update(layer, 0, 0, guint(h), guint(w));
    kesp_drawable_detach(fresh);
  }

  int ox = 0, oy = 0;
  kesp_drawable_offsets(layer, &ox, &oy);
  // A single layer turns about its centre: 300 x 200 at (10, 20) moves to (60, -30), and the
  // centre stays at (160, 120). In a whole image the offset turns with the canvas: in 400 x 300, a
  // 100 x 50 layer at (20, 10) goes to (240, 20) clockwise and to (10, 280) anticlockwise.
  if (!whole_image)
    kesp_layer_set_offsets(layer, ox + (w - h) / 2, oy + (h - w) / 2);
  else if (clockwise)
    kesp_layer_set_offsets(layer, image_height - oy - h, ox);
  else
    kesp_layer_set_offsets(layer, oy, image_width - ox - w);
  if (preserve) kesp_layer_set_preserve_trans(layer, TRUE);
}

// A channel's pixels (the image's size) read before the image is resized.
struct ChannelPixels {
  // Set to -1 when the channel was not read; write_turned_channel then skips it.
  gint32 id;
  std::vector<guchar> pixels;
};

ChannelPixels read_channel(gint32 id, int width, int height) {
  ChannelPixels c{id, {}};
  KespPlugInDrawable* d = kesp_drawable_get(id);
  // The turn indexes the copy as one byte per pixel in rows of the image's width, so a channel of
  // another size or depth is left out.
  if (!d || int(d->width) != width || int(d->height) != height || d->bpp != 1) {
    kesp_drawable_detach(d);
    c.id = -1;
    return c;
  }
  c.pixels.resize(size_t(width) * size_t(height));
  KespPixelRgn rgn;
  kesp_pixel_rgn_init(&rgn, d, 0, 0, width, height, FALSE, FALSE);
  kesp_pixel_rgn_get_rect(&rgn, c.pixels.data(), 0, 0, width, height);
  kesp_drawable_detach(d);
  return c;
}

// Writes the turn of a channel of the old w x h image into the channel,
// now h x w.
void write_turned_channel(const ChannelPixels& c, int w, int h, bool clockwise) {
  if (c.id < 0) return;
  KespPlugInDrawable* d = kesp_drawable_get(c.id);
  if (!d || int(d->width) != h || int(d->height) != w) {
    kesp_drawable_detach(d);
    return;
  }
  std::vector<guchar> turned(c.pixels.size());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // The same mapping as in turn_pixels, by pixel. With w = 3 and h = 2, clockwise, (2, 1) goes
      // to (0, 2): source index 5, target index 4, since the turned rows are h long.
      const int nx = clockwise ? h - 1 - y : y;
      const int ny = clockwise ? x : w - 1 - x;
      turned[size_t(ny) * size_t(h) + size_t(nx)] = c.pixels[size_t(y) * size_t(w) + size_t(x)];
    }
  KespPixelRgn rgn;
  kesp_pixel_rgn_init(&rgn, d, 0, 0, h, w, TRUE, TRUE);
  kesp_pixel_rgn_set_rect(&rgn, turned.data(), 0, 0, h, w);
  kesp_drawable_flush(d);
  kesp_drawable_merge_shadow(c.id, TRUE);
  kesp_drawable_update(c.id, 0, 0, guint(h), guint(w));
  kesp_drawable_detach(d);
}

// The order matters: layers turn first, then the channels are copied, the image is resized, and
// the copies are written back turned. The drawable passed in is released at once, as the layers
// are fetched one by one from the image's list.
void rotate_image(KespPlugInDrawable* drawable, gint32 image, bool clockwise) {
  kesp_drawable_detach(drawable);
  const int width = kesp_image_width(image), height = kesp_image_height(image);
  // The selection, set aside as a channel, turns with the other channels.
  gint32 saved_selection = -1;
  if (!kesp_selection_is_empty(image)) {
    saved_selection = kesp_selection_save(image);
    kesp_selection_none(image);
  }
  int nlayers = 0;
  gint32* layers = kesp_image_get_layers(image, &nlayers);
  for (int i = 0; i < nlayers; i++) {
    KespPlugInDrawable* d = kesp_drawable_get(layers[i]);
    if (!d) continue;
    rotate_drawable(d, image, clockwise, true, width, height);
    kesp_drawable_detach(d);
  }
  g_free(layers);
  int nchannels = 0;
  // Listed only after the selection was saved, so that its channel is among them.
  gint32* channels = kesp_image_get_channels(image, &nchannels);
  std::vector<ChannelPixels> saved;
  // Every channel is copied before the resize, which would cut a 400 x 300 image's columns from
  // 300 on.
  for (int i = 0; i < nchannels; i++) saved.push_back(read_channel(channels[i], width, height));
  g_free(channels);
  kesp_image_resize(image, height, width, 0, 0);
  for (const ChannelPixels& c : saved) write_turned_channel(c, width, height, clockwise);
  if (saved_selection >= 0) {
    // The saved channel has been turned by now; it is loaded before it is removed.
    kesp_selection_load(saved_selection);
    kesp_image_remove_channel(image, saved_selection);
  }
}

// Here the selection comes back unturned, since the rest of the image stays in place. For a
// drawable that is no layer nothing will turn, so the selection is not touched.
void rotate_layer(KespPlugInDrawable* drawable, gint32 image, bool clockwise) {
  gint32 saved_selection = -1;
  if (kesp_drawable_layer(drawable->id) && !kesp_selection_is_empty(image)) {
    saved_selection = kesp_selection_save(image);
    kesp_selection_none(image);
  }
  rotate_drawable(drawable, image, clockwise, false, 0, 0);
  kesp_drawable_detach(drawable);
  if (saved_selection >= 0) {
    kesp_selection_load(saved_selection);
    kesp_image_remove_channel(image, saved_selection);
  }
}

void query() {
  static PlugInParamDef args[] = {
      {PDB_INT32, (gchar*)"run_mode", (gchar*)"Interactive, non-interactive"},
      {PDB_IMAGE, (gchar*)"image", (gchar*)"Input image"},
      {PDB_DRAWABLE, (gchar*)"drawable", (gchar*)"Input drawable"},
  };
  struct Proc {
    const char* name;
    const char* blurb;
    const char* menu_path;
  } procs[] = {
      {"plug_in_layer_rot90", "Rotates the given layer 90 degrees clockwise.",
       "<Image>/Image/Transforms/Layer/Rotate 90"},
      {"plug_in_layer_rot270", "Rotates the given layer 90 degrees anticlockwise.",
       "<Image>/Image/Transforms/Layer/Rotate 270"},
      {"plug_in_image_rot90", "Rotates the given image 90 degrees clockwise.",
       "<Image>/Image/Transforms/Image/Rotate 90"},
      {"plug_in_image_rot270", "Rotates the current image 90 degrees anticlockwise.",
       "<Image>/Image/Transforms/Image/Rotate 270"},
  };
  for (const Proc& p : procs)
    kesp_install_procedure(p.name, p.blurb, "", "KESP developers", "KESP developers", "1997",
                           p.menu_path, "RGB*, GRAY*, INDEXED*", PLUGIN, G_N_ELEMENTS(args), 0,
                           args, nullptr);
}

void run(char* name, int nparams, PlugInParam* params, int* nreturn_vals,
         PlugInParam** return_vals) {
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn_vals = 1;
  *return_vals = values;
  // The four procedures share run and are told apart by name; plug_in_layer_rot270 matches none of
  // these and so means a layer, anticlockwise.
  const bool clockwise =
      strcmp(name, "plug_in_layer_rot90") == 0 || strcmp(name, "plug_in_image_rot90") == 0;
  const bool whole_image =
      strcmp(name, "plug_in_image_rot90") == 0 || strcmp(name, "plug_in_image_rot270") == 0;
  const int run_mode = nparams > 0 ? params[0].data.d_int32 : -1;
  // Non-interactive calls must bring exactly three arguments, others at least three, so params[1]
  // and params[2] exist below.
  if ((run_mode == RUN_NONINTERACTIVE && nparams != 3) || nparams < 3) {
    values[0].data.d_status = PDB_CALLING_ERROR;
    return;
  }
  const gint32 image = params[1].data.d_image;
  KespPlugInDrawable* drawable = kesp_drawable_get(params[2].data.d_drawable);
  const gint32 type = drawable ? kesp_drawable_type(drawable->id) : -1;
  // A drawable that could not be fetched has type -1 and fails here too, before the undo group is
  // opened.
  if (type < 0 || type > 5) {
    kesp_drawable_detach(drawable);
    values[0].data.d_status = PDB_EXECUTION_ERROR;
    return;
  }
  // A turn reads along one side and writes along the other, so the cache is sized from the longer
  // side, doubled. With tiles 64 high, a height of 640 gives 10 * 2 + 7 = 27.
  const guint tiles = drawable->height >= drawable->width
                          ? (drawable->height / kesp_tile_height()) * 2 + 7
                          : (drawable->width / kesp_tile_width()) * 2 + 7;
  kesp_tile_cache_set_size(tiles);
  kesp_undo_push_group_start(image);
  if (whole_image)
    rotate_image(drawable, image, clockwise);
  else
    rotate_layer(drawable, image, clockwise);
  kesp_undo_push_group_end(image);
  if (run_mode != RUN_NONINTERACTIVE) kesp_displays_flush();
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
