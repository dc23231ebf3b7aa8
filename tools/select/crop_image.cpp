/*
 * Cuts an image, or only its active layer, down to a rectangle, and finds such a rectangle by
 * scanning for a uniform border. crop_image checks the size, then hands the work to one of two
 * helpers, each of which wraps its changes in one undo group. The whole-image path moves
 * everything by minus the rectangle's corner, so that corner becomes (0, 0), and ends by adjusting
 * the guides and dropping cached previews. The border scan only reads tiles and changes no image,
 * so its result can be passed on as the rectangle.
 */
#include "tools/select/crop_image.h"

#include <string.h>

#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "pixel/pixel_region.h"

namespace {

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The offsets given to layer_resize say where the old pixels land inside the new extent. A layer
// at offset 10 cropped to x1 = 30 gets -20, so its first 20 columns fall outside and the rest keep
// their place on the canvas.
void crop_layer_only(KespImage* image, int x1, int y1, int w, int h) {
  KespLayer* layer = kesp_image_get_active_layer(image);
  if (!layer) return;
  undo_push_group_start(image, UNDO_GROUP_LAYER_RESIZE);
  const gboolean floating = layer_is_floating_sel(layer);
  if (floating) floating_sel_relax(layer, TRUE);
  KespDrawable* d = KESP_DRAWABLE(layer);
  layer_resize(layer, w, h, d->offset_x - x1, d->offset_y - y1);
  if (floating) floating_sel_rigor(layer, TRUE);
  undo_push_group_end(image);
}

// A floating selection is relaxed before anything is resized and made rigid only after the
// projection has its new size. Both calls sit inside the undo group, so undoing runs through them
// in reverse.
void crop_whole_image(KespImage* image, int x1, int y1, int w, int h, gboolean clip_layers) {
  KespLayer* floating = kesp_image_floating_sel(image);
  undo_push_group_start(image, UNDO_GROUP_IMAGE_CROP);
  if (floating) floating_sel_relax(floating, TRUE);
  // Pushed while width and height still hold the old values, which are what an undo has to bring
  // back.
  undo_push_qimage_mod(image);
  image->width = w;
  image->height = h;
  for (GSList* l = image->channels; l; l = l->next)
    channel_resize(KESP_CHANNEL(l->data), w, h, -x1, -y1);
  channel_resize(kesp_image_get_mask(image), w, h, -x1, -y1);
  qimage_mask_invalidate(image);

  // Removing changes the list: walk a copy.
  GSList* layers = g_slist_copy(image->layers);
  for (GSList* l = layers; l; l = l->next) {
    KespLayer* layer = KESP_LAYER(l->data);
    // Moves the layer into the new canvas's coordinates first; the clipping below compares its
    // offsets with 0..w and 0..h and relies on this.
    layer_translate(layer, -x1, -y1);
    if (!clip_layers) continue;
    KespDrawable* d = KESP_DRAWABLE(layer);
    // With w = 50, a layer at -20 of width 100 gives lx1 = 0 and lx2 = 50, and is resized to 50
    // columns with offset -20. One at 60 of width 30 clamps to 50 and 50, so nothing is left and
    // it is removed.
    const int lx1 = clamp(d->offset_x, 0, w), lx2 = clamp(d->offset_x + d->width, 0, w);
    const int ly1 = clamp(d->offset_y, 0, h), ly2 = clamp(d->offset_y + d->height, 0, h);
    if (lx2 - lx1 == 0 || ly2 - ly1 == 0) {
      kesp_image_remove_layer(image, layer);
    } else if (lx1 != d->offset_x || ly1 != d->offset_y || lx2 - lx1 != d->width ||
               ly2 - ly1 != d->height) {
      layer_resize(layer, lx2 - lx1, ly2 - ly1, d->offset_x - lx1, d->offset_y - ly1);
    }
  }
  // Frees only the copied list's cells; the layers belong to the image.
  g_slist_free(layers);
  kesp_image_projection_realloc(image);
  // Only a floating selection that is still one (it may have gone with its
  // layer) is made rigid again.
  if (floating && kesp_image_floating_sel(image) == floating) floating_sel_rigor(floating, TRUE);
  // The guides' undo steps must be pushed before crop_adjust_guides overwrites the positions, and
  // before the group closes so that they belong to the same step.
  for (GList* l = image->guides; l; l = l->next)
    undo_push_guide(image, static_cast<KespGuide*>(l->data));
  undo_push_group_end(image);
  crop_adjust_guides(image, x1, y1, x1 + w, y1 + h);
  channel_invalidate_previews(image);
  layer_invalidate_previews(image);
  for (int i = 0; i < 3; i++) image->comp_preview_valid[i] = FALSE;
  kesp_image_invalidate_preview(image);
  model_ports().display.resize_cursor_label(image);
  kesp_image_repaint_all(image);
  model_ports().display.shrink_wrap(image);
}

}  // namespace

gboolean crop_image(KespImage* image, int x1, int y1, int x2, int y2, gboolean layer_only,
                    gboolean clip_layers) {
  if (!image) return FALSE;
  const int w = x2 - x1, h = y2 - y1;
  // A negative size would reach the layers and the canvas as it is.
  if (w <= 0 || h <= 0) return FALSE;
  // Both early returns come before this, so each added busy cursor is matched by the removal
  // below.
  model_ports().display.add_busy_cursors();
  if (layer_only)
    crop_layer_only(image, x1, y1, w, h);
  else
    crop_whole_image(image, x1, y1, w, h, clip_layers);
  model_ports().display.remove_busy_cursors();
  image_set_flush();
  return TRUE;
}

void crop_adjust_guides(KespImage* image, int x1, int y1, int x2, int y2) {
  for (GList* l = image->guides; l; l = l->next) {
    auto* guide = static_cast<KespGuide*>(l->data);
    // Exposed before the position changes, so the request concerns the place the guide is leaving.
    model_ports().display.expose_guide(image, guide);
    image_set_flush();
    if (guide->position < 0) continue;
    if (guide->orientation == HORIZONTAL) {
      // With y1 = 10 and y2 = 50, a guide at 50 is kept and becomes 40, the new bottom edge; one
      // at 51 becomes -1, the mark for unplaced.
      if (guide->position < y1 || guide->position > y2)
        guide->position = -1;
      else
        guide->position -= y1;
    } else if (guide->orientation == VERTICAL) {
      if (guide->position < x1 || guide->position > x2)
        guide->position = -1;
      else
        guide->position -= x1;
    }
  }
}

namespace {

// The test for a background pixel. value is borrowed from the scan's corner arrays and stays null
// when by_alpha is set, where it is not read. With by_alpha the colour bytes are ignored.
struct Background {
  int bpp;
  bool by_alpha;        // transparent pixels are background
  const guchar* value;  // otherwise pixels equal to this
  bool is(const guchar* p) const {
    return by_alpha ? p[bpp - 1] == 0 : memcmp(p, value, size_t(bpp)) == 0;
  }
  bool all(const guchar* p, int n) const {
    for (int i = 0; i < n; i++, p += bpp)
      if (!is(p)) return false;
    return true;
  }
};

}  // namespace

gboolean crop_auto_shrink_bounds(TileManager* tiles, gboolean has_alpha, int* ox1, int* oy1,
                                 int* ox2, int* oy2) {
  if (!tiles || tiles->width <= 0 || tiles->height <= 0) return FALSE;
  const int w = tiles->width, h = tiles->height, bpp = tiles->bpp;
  PixelRegion pr;
  pixel_region_init(&pr, tiles, 0, 0, w, h, false);
  guchar tl[4], tr[4], bl[4], br[4];
  pixel_region_get_row(&pr, 0, 0, 1, tl, 1);
  pixel_region_get_row(&pr, w - 1, 0, 1, tr, 1);
  pixel_region_get_row(&pr, 0, h - 1, 1, bl, 1);
  pixel_region_get_row(&pr, w - 1, h - 1, 1, br, 1);
  auto clear = [bpp](const guchar* p) { return p[bpp - 1] == 0; };
  auto same = [bpp](const guchar* a, const guchar* b) { return memcmp(a, b, size_t(bpp)) == 0; };
  Background bg = {bpp, false, nullptr};
  // Only corners sharing a side count, not diagonal pairs. Transparency is tried first, so two
  // clear corners win even if the other two share a colour.
  if (has_alpha && ((clear(tl) && clear(tr)) || (clear(tl) && clear(bl)) ||
                    (clear(tr) && clear(br)) || (clear(bl) && clear(br))))
    bg.by_alpha = true;
  else if (same(tl, tr) || same(tl, bl))
    bg.value = tl;
  else if (same(br, bl) || same(br, tr))
    bg.value = br;
  else
    return FALSE;

  // Sized for the longer side because the same buffer takes whole rows first and columns
  // afterwards.
  std::vector<guchar> buf(size_t(MAX(w, h)) * bpp);
  int y1 = 0;
  for (; y1 < h; y1++) {
    pixel_region_get_row(&pr, 0, y1, w, buf.data(), 1);
    if (!bg.all(buf.data(), w)) break;
  }
  if (y1 == h) return FALSE;
  int y2 = h - 1;
  // Row y1 is known to hold a differing pixel, so the search can stop there unread, and y2 never
  // passes y1.
  for (; y2 > y1; y2--) {
    pixel_region_get_row(&pr, 0, y2, w, buf.data(), 1);
    if (!bg.all(buf.data(), w)) break;
  }
  const int rows = y2 - y1 + 1;
  // Columns are read only between y1 and y2, since the other rows are all background. A differing
  // pixel exists in this band, so the loop breaks before x1 reaches w.
  int x1 = 0;
  for (; x1 < w; x1++) {
    pixel_region_get_col(&pr, x1, y1, rows, buf.data(), 1);
    if (!bg.all(buf.data(), rows)) break;
  }
  // The last column found is inclusive, hence the + 1 on output: a single differing pixel at (3,
  // 4) gives [3, 4) × [4, 5).
  int x2 = w - 1;
  for (; x2 > x1; x2--) {
    pixel_region_get_col(&pr, x2, y1, rows, buf.data(), 1);
    if (!bg.all(buf.data(), rows)) break;
  }
  *ox1 = x1;
  *oy1 = y1;
  *ox2 = x2 + 1;
  *oy2 = y2 + 1;
  return TRUE;
}
