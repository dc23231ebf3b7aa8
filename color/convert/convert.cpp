/*
 * Converts an image between RGB, GRAY and INDEXED in place, as one undo group. convert_image
 * refuses bad arguments or an unusable custom palette before it changes the image. For INDEXED it
 * builds a quantizer and the new colour map while the layers still hold their old pixels; then
 * each layer is rewritten into new tiles of the new depth. The chosen custom palette is kept at
 * file scope by name and looked up in the palette list each time it is needed.
 */
#include "color/convert/convert.h"

#include <string.h>

#include <string>
#include <vector>

#include "base/check.h"
#include "base/intl.h"
#include "color/convert/quantize.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "pixel/pixel_region.h"
#include "resources/palettes.h"

namespace {

std::string custom_palette_name;
bool custom_palette_chosen = false;

// ---- The colour map's undo record ----

struct ColormapUndo {
  guchar* cmap;  // COLORMAP_SIZE bytes or null, owned
  int num_cols;
};

// Swapping makes one record serve both undo and redo: after each pop it holds the map and count
// that were just replaced.
gboolean pop_colormap(KespImage* image, int, int, void* data) {
  auto* u = static_cast<ColormapUndo*>(data);
  std::swap(image->cmap, u->cmap);
  std::swap(image->num_cols, u->num_cols);
  kesp_image_colormap_changed(image, -1);
  return TRUE;
}

// Frees whichever map the record holds at that time, which after a pop is the one taken from the
// image.
void free_colormap(int, void* data) {
  auto* u = static_cast<ColormapUndo*>(data);
  g_free(u->cmap);
  g_free(u);
}

// Saves the image's colour map and count before a conversion replaces them.
void push_colormap_undo(KespImage* image) {
  KespUndo* undo = undo_push(image, UNDO_MISC);
  // Without a record the conversion still goes ahead; only the colour map is then not saved.
  if (!undo) return;
  auto* u = g_new0(ColormapUndo, 1);
  // A copy is needed because convert_image frees image->cmap right after this call. COLORMAP_SIZE
  // bytes are read, so a map must be at least that long whatever num_cols says.
  u->cmap = image->cmap ? static_cast<guchar*>(g_memdup2(image->cmap, COLORMAP_SIZE)) : nullptr;
  u->num_cols = image->num_cols;
  undo->data = u;
  undo->pop_func = pop_colormap;
  undo->free_func = free_colormap;
}

// ---- Layers to RGB and GRAY ----

struct Format {
  // Also the offset of the alpha byte: 3 for RGBA, 1 for gray with alpha.
  int colour_bytes;
  bool alpha;
};

Format layer_format(KespLayer* layer) {
  KespDrawable* d = KESP_DRAWABLE(layer);
  const bool alpha = layer_has_alpha(layer);
  return {d->bytes - (alpha ? 1 : 0), alpha};
}

// The colour of a source pixel of the given kind (RGB, GRAY, INDEXED). An
// indexed pixel of an image without a colour map reads black.
inline void source_rgb(int kind, const guchar* cmap, const guchar* s, int* r, int* g, int* b) {
  switch (kind) {
    case GRAY:
      *r = *g = *b = s[0];
      break;
    case INDEXED:
      if (cmap) {
        *r = cmap[s[0] * 3];
        *g = cmap[s[0] * 3 + 1];
        *b = cmap[s[0] * 3 + 2];
      } else {
        *r = *g = *b = 0;
      }
      break;
    default:
      *r = s[0];
      *g = s[1];
      *b = s[2];
      break;
  }
}

// Calls fn(s, t) for each pixel of the layer with pointers to its source and destination bytes.
// new_tiles must have the layer's width and height, as the loops take their bounds from src alone.
// The pointers hold only for the current portion, so fn must not keep them.
template <typename Fn>
void walk(KespLayer* layer, TileManager* new_tiles, Fn&& fn) {
  KespDrawable* d = KESP_DRAWABLE(layer);
  PixelRegion src, dest;
  pixel_region_init(&src, d->tiles, 0, 0, d->width, d->height, false);
  pixel_region_init(&dest, new_tiles, 0, 0, d->width, d->height, true);
  for (auto* it = pixel_regions_register(2, &src, &dest); it; it = pixel_regions_process(it))
    for (int row = 0; row < src.h; row++) {
      const guchar* s = src.data + row * src.rowstride;
      guchar* t = dest.data + row * dest.rowstride;
      for (int x = 0; x < src.w; x++, s += src.bytes, t += dest.bytes) fn(s, t);
    }
}

// Both read the layer by its own type, which is not always the image's: a
// floating selection over a channel or a layer mask may be gray in any image.
void convert_layer_to_rgb(KespLayer* layer, TileManager* new_tiles) {
  const Format f = layer_format(layer);
  // Drawable types come in pairs, without and with alpha, in the order of the base types, so
  // halving gives RGB, GRAY or INDEXED. Reordering either enum would break this.
  const int kind = KESP_DRAWABLE(layer)->type / 2;
  const guchar* cmap = kesp_drawable_cmap(KESP_DRAWABLE(layer));
  walk(layer, new_tiles, [&](const guchar* s, guchar* t) {
    int r, g, b;
    source_rgb(kind, cmap, s, &r, &g, &b);
    t[0] = guchar(r);
    t[1] = guchar(g);
    t[2] = guchar(b);
    if (f.alpha) t[3] = s[f.colour_bytes];
  });
}

void convert_layer_to_gray(KespLayer* layer, TileManager* new_tiles) {
  const Format f = layer_format(layer);
  const int kind = KESP_DRAWABLE(layer)->type / 2;
  const guchar* cmap = kesp_drawable_cmap(KESP_DRAWABLE(layer));
  walk(layer, new_tiles, [&](const guchar* s, guchar* t) {
    int r, g, b;
    source_rgb(kind, cmap, s, &r, &g, &b);
    // A gray source is copied as it is and skips the weighting.
    t[0] = kind == GRAY ? s[0] : convert_gray_value(r, g, b);
    if (f.alpha) t[1] = s[f.colour_bytes];
  });
}

// A gray floating selection over a channel or a layer mask is what a paste
// makes there in every image type, and it is shown converted to what it
// floats on, which a conversion leaves as it is: the float keeps its pixels
// too. Every other layer has the image's type and is converted.
bool keeps_its_type(KespImage* image, KespLayer* layer) {
  // fs.drawable is looked at only for the image's floating selection. The histogram loop and the
  // conversion loop share this test, so a float that stays gray adds no colours to the palette.
  return layer == image->floating_sel && KESP_DRAWABLE(layer)->type == GRAYA_GIMAGE &&
         KESP_IS_CHANNEL(layer->fs.drawable);
}

int new_layer_type(int base_type, bool alpha) {
  switch (base_type) {
    case RGB:
      return alpha ? RGBA_GIMAGE : RGB_GIMAGE;
    case GRAY:
      return alpha ? GRAYA_GIMAGE : GRAY_GIMAGE;
    default:
      return alpha ? INDEXEDA_GIMAGE : INDEXED_GIMAGE;
  }
}

// The custom palette's colours, or empty with the user told why it cannot
// serve.
bool custom_colors(std::vector<guchar>* out) {
  if (!custom_palette_chosen) {
    g_message(_("No custom palette has been chosen; the image was not converted."));
    return false;
  }
  Palette* palette = convert_custom_palette();
  if (!palette) {
    g_message(_("The palette \"%s\" is no longer available; the image was not converted."),
              custom_palette_name.c_str());
    return false;
  }
  const int n = int(g_slist_length(palette->colors));
  if (n == 0) {
    g_message(_("The palette \"%s\" has no colors; the image was not converted."),
              palette->name);
    return false;
  }
  // An indexed pixel is one byte, which can name 256 entries at most.
  if (n > 256) {
    g_message(_("The palette \"%s\" has %d colors, more than the 256 of an indexed image; "
                "the image was not converted."),
              palette->name, n);
    return false;
  }
  // Reached only when all checks have passed, so a refusal leaves *out untouched.
  out->clear();
  for (GSList* l = palette->colors; l; l = l->next) {
    const PaletteColor* c = static_cast<PaletteColor*>(l->data);
    out->insert(out->end(), {c->red, c->green, c->blue});
  }
  return true;
}

// Builds the palette for the conversion to INDEXED; the quantiser that maps
// the layers.
Quantizer* make_quantizer(KespImage* image, int old_type, int num_cols, int dither,
                          int palette_type, const std::vector<guchar>& custom) {
  Quantizer* q = quantizer_new(old_type, num_cols, dither ? CONVERT_DITHER_FS : CONVERT_DITHER_NONE,
                               palette_type);
  if (!q) return nullptr;
  // Only a made palette depends on the image's pixels; for the other palette types the layers are
  // not scanned.
  if (palette_type == MAKE_PALETTE) {
    if (old_type == GRAY)
      convert_hist_clear_gray(q->histogram);
    else
      convert_hist_clear_rgb(q->histogram);
    // These globals gather results over all layers, so they are reset once before the first. A
    // leftover TRUE from an earlier conversion would rule out the exact palette below.
    convert_needs_quantize = FALSE;
    convert_exact_count = 0;
    for (GSList* l = image->layers; l; l = l->next) {
      KespLayer* layer = static_cast<KespLayer*>(l->data);
      if (keeps_its_type(image, layer)) continue;
      if (old_type == GRAY)
        convert_hist_add_gray(q->histogram, layer);
      else
        convert_hist_add_rgb(q->histogram, layer, num_cols);
    }
  }
  if (old_type == RGB && palette_type == MAKE_PALETTE && !convert_needs_quantize) {
    // No more colours than wanted: the palette is the image's own colours.
    quantizer_free(q);
    // This quantizer replaces the first and drops the requested dithering. Its first pass is not
    // run, because the colour map is filled here: an image of 40 colours with 256 wanted gets
    // those 40 and a count of 40.
    q = quantizer_new(RGB, num_cols, CONVERT_DITHER_NONDESTRUCTIVE, MAKE_PALETTE);
    q->actual_number_of_colors = convert_exact_count;
    for (int i = 0; i < convert_exact_count; i++)
      for (int c = 0; c < 3; c++) q->cmap[i][c] = convert_exact_colors[i][c];
  } else {
    // The quantizer borrows this pointer. The vector belongs to convert_image and must not change
    // or go before delete_func has run.
    q->custom_colors = custom.empty() ? nullptr : custom.data();
    q->custom_count = int(custom.size() / 3);
    q->first_pass(q);
  }
  return q;
}

}  // namespace

guchar convert_gray_value(int r, int g, int b) {
  // The weights add up to 1, so equal channels keep their value; the 0.001 keeps a sum that lands
  // just under a whole number from being cut to the one below. (200, 100, 50) gives 60 + 59 + 5.5
  // + 0.001, stored as 124.
  return guchar(int(0.30 * r + 0.59 * g + 0.11 * b + 0.001));
}

// Copies the name and keeps no pointer, so the palette may go away later. A null or nameless
// palette clears the choice.
void convert_set_custom_palette(const Palette* palette) {
  custom_palette_chosen = palette && palette->name;
  custom_palette_name = custom_palette_chosen ? palette->name : "";
}

// The returned pointer lasts until the next convert_set_custom_palette.
const char* convert_custom_palette_name() {
  return custom_palette_chosen ? custom_palette_name.c_str() : nullptr;
}

// The first palette with the chosen name wins; null means none was chosen or the name is no longer
// in the list.
Palette* convert_custom_palette() {
  if (!custom_palette_chosen) return nullptr;
  for (GSList* l = palettes_list; l; l = l->next) {
    Palette* p = static_cast<Palette*>(l->data);
    if (p->name && custom_palette_name == p->name) return p;
  }
  return nullptr;
}

gboolean convert_image(KespImage* image, int new_type, int num_cols, int dither,
                       int palette_type) {
  kesp_return_val_if_fail(image != NULL, FALSE);
  kesp_return_val_if_fail(new_type >= RGB && new_type <= INDEXED, FALSE);
  // Converting to the type the image already has is a caller's error here; convert_to_rgb and
  // convert_to_grayscale test for it first and return quietly.
  kesp_return_val_if_fail(new_type != image->base_type, FALSE);
  if (new_type == INDEXED) {
    kesp_return_val_if_fail(palette_type >= MAKE_PALETTE && palette_type <= CUSTOM_PALETTE,
                            FALSE);
    kesp_return_val_if_fail(palette_type != MAKE_PALETTE || (num_cols >= 1 && num_cols <= 256),
                            FALSE);
  }
  // A custom palette is checked now, not when it was chosen: it may have
  // been edited or read anew since.
  std::vector<guchar> custom;
  if (new_type == INDEXED && palette_type == CUSTOM_PALETTE && !custom_colors(&custom))
    return FALSE;

  const ModelDisplayPort& displays = model_ports().display;
  // There is no return between here and remove_busy_cursors. One added in between would have to
  // restore the cursors, and close the undo group if it is open.
  displays.add_busy_cursors();

  KespLayer* floating = kesp_image_floating_sel(image);
  undo_push_group_start(image, UNDO_GROUP_IMAGE_MOD);
  // Paired with floating_sel_rigor after the layer loop. Both lie inside the undo group, so the
  // steps they record are undone along with the conversion.
  if (floating) floating_sel_relax(floating, TRUE);

  // Pushed before base_type changes, so that undo can bring the old type back. old_type is kept
  // for the quantizer, which has to read the layers as they were.
  undo_push_qimage_mod(image);
  const int old_type = image->base_type;
  image->base_type = new_type;

  Quantizer* q = nullptr;
  if (new_type == INDEXED) {
    // 256 gray levels map exactly.
    if (old_type == GRAY && num_cols == 256 && palette_type == MAKE_PALETTE) dither = FALSE;
    q = make_quantizer(image, old_type, num_cols, dither, palette_type, custom);

    // Must come before the free, as the record copies the map. Only a conversion to INDEXED
    // replaces it; from INDEXED the map stays, since the layers' indices still need it for their
    // colours.
    push_colormap_undo(image);
    g_free(image->cmap);
    image->cmap = g_new0(guchar, COLORMAP_SIZE);
    image->num_cols = q ? q->actual_number_of_colors : 0;
    if (q)
      for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) image->cmap[i * 3 + c] = guchar(q->cmap[i][c]);
  }

  for (GSList* l = image->layers; l; l = l->next) {
    KespLayer* layer = static_cast<KespLayer*>(l->data);
    if (keeps_its_type(image, layer)) continue;
    KespDrawable* d = KESP_DRAWABLE(layer);
    // Read before the drawable's fields change. Alpha survives every conversion and adds one byte:
    // RGBA takes 4, gray or indexed with alpha 2.
    const bool alpha = layer_has_alpha(layer);
    const int type = new_layer_type(new_type, alpha);
    const int bytes = (new_type == RGB ? 3 : 1) + (alpha ? 1 : 0);
    TileManager* new_tiles = tile_manager_new(d->width, d->height, bytes);
    switch (new_type) {
      case RGB:
        convert_layer_to_rgb(layer, new_tiles);
        break;
      case GRAY:
        convert_layer_to_gray(layer, new_tiles);
        break;
      default:
        if (q) q->second_pass(q, layer, new_tiles);
        break;
    }
    // Comes before the assignments so that the undo step sees the old tiles, depth and type. The
    // old tiles are not freed here.
    undo_push_layer_mod(image, layer);
    d->tiles = new_tiles;
    d->bytes = bytes;
    d->type = type;
    d->has_alpha = alpha;
  }

  // Only after the last layer, since every second_pass uses the quantizer.
  if (q) q->delete_func(q);

  kesp_image_projection_realloc(image);
  if (floating) floating_sel_rigor(floating, TRUE);
  undo_push_group_end(image);

  // The views are told once the group is closed and the layers have their new tiles, so a redraw
  // finds type, tiles and colour map in agreement.
  layer_invalidate_previews(image);
  kesp_image_invalidate_preview(image);
  kesp_image_title_changed(image);
  kesp_image_repaint_all(image);
  kesp_image_colormap_changed(image, -1);
  displays.remove_busy_cursors();
  return TRUE;
}

void convert_to_rgb(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  if (image->base_type == RGB) return;
  // The zeros are unused: colour count, dithering and palette type matter only for INDEXED.
  convert_image(image, RGB, 0, 0, 0);
  image_set_flush();
}

void convert_to_grayscale(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  if (image->base_type == GRAY) return;
  convert_image(image, GRAY, 0, 0, 0);
  image_set_flush();
}
