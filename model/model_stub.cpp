// STAND-INS: see model_stub.h.
#include "model/model_stub.h"

#include "app/check.h"
#include "app/intl.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/parasite_list.h"
#include "model/services_stub.h"
#include "pixel/paint_funcs.h"

#include <vector>

// Undo calls leave a line in the service record, so tests see what was asked.
static void note(const char* name, KespImage* image, int a = 0) {
  kesp_service_note(name, image, a);
}

void undo_free(KespImage* image) { note("undo_free", image); }

// Groups are only brackets here; they open whenever undo is on.
gboolean undo_push_group_start(KespImage* image, int group_type) {
  note("undo_push_group_start", image, group_type);
  return image && image->undo_on;
}

gboolean undo_push_group_end(KespImage* image) {
  note("undo_push_group_end", image);
  return image && image->undo_on;
}

gboolean undo_push_image(KespImage* image, KespDrawable*, int, int, int, int) {
  note("undo_push_image", image);
  return FALSE;
}

gboolean undo_push_image_mod(KespImage* image, KespDrawable*, int, int, int, int,
                             TileManager* tiles, gboolean) {
  note("undo_push_image_mod", image);
  if (tiles) tile_manager_destroy(tiles);
  return FALSE;
}

gboolean undo_push_channel_mod(KespImage* image, KespChannel*, TileManager* old_tiles) {
  note("undo_push_channel_mod", image);
  if (old_tiles) tile_manager_destroy(old_tiles);
  return FALSE;
}

gboolean undo_push_drawable_parasite(KespImage* image, KespDrawable*, KespParasite*) {
  note("undo_push_drawable_parasite", image);
  return FALSE;
}

gboolean undo_push_drawable_parasite_remove(KespImage* image, KespDrawable*, const char*) {
  note("undo_push_drawable_parasite_remove", image);
  return FALSE;
}

gboolean undo_push_image_parasite(KespImage* image, KespParasite*) {
  note("undo_push_image_parasite", image);
  return FALSE;
}

gboolean channel_bounds(KespChannel* mask, int* x1, int* y1, int* x2, int* y2) {
  kesp_return_val_if_fail(mask != NULL, FALSE);
  KespDrawable* d = KESP_DRAWABLE(mask);
  int bx1 = d->width, by1 = d->height, bx2 = 0, by2 = 0;
  PixelRegion pr;
  pixel_region_init(&pr, d->tiles, 0, 0, d->width, d->height, false);
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it)) {
    for (int y = 0; y < pr.h; y++) {
      const guchar* row = pr.data + y * pr.rowstride;
      for (int x = 0; x < pr.w; x++) {
        if (!row[x]) continue;
        bx1 = MIN(bx1, pr.x + x);
        bx2 = MAX(bx2, pr.x + x + 1);
        by1 = MIN(by1, pr.y + y);
        by2 = MAX(by2, pr.y + y + 1);
      }
    }
  }
  mask->bounds_known = TRUE;
  if (bx2 == 0) {
    mask->empty = TRUE;
    mask->x1 = mask->y1 = 0;
    mask->x2 = d->width;
    mask->y2 = d->height;
  } else {
    mask->empty = FALSE;
    mask->x1 = bx1;
    mask->y1 = by1;
    mask->x2 = bx2;
    mask->y2 = by2;
  }
  *x1 = mask->x1;
  *y1 = mask->y1;
  *x2 = mask->x2;
  *y2 = mask->y2;
  return !mask->empty;
}

gboolean qimage_mask_bounds(KespImage* image, int* x1, int* y1, int* x2, int* y2) {
  return channel_bounds(image->selection_mask, x1, y1, x2, y2);
}

gboolean qimage_mask_is_empty(KespImage* image) {
  int x1, y1, x2, y2;
  return !qimage_mask_bounds(image, &x1, &y1, &x2, &y2);
}

void kesp_image_transform_color(KespImage* image, KespDrawable* drawable, const guchar* src,
                                guchar* dest, int source_type) {
  int type = drawable ? drawable->type : kesp_image_base_type_with_alpha(image);
  guchar rgb[3];
  if (source_type == 0) {
    rgb[0] = src[0];
    rgb[1] = src[1];
    rgb[2] = src[2];
  } else if (source_type == 1) {
    rgb[0] = rgb[1] = rgb[2] = src[0];
  } else {
    return;
  }
  switch (type) {
    case RGB_GIMAGE:
    case RGBA_GIMAGE:
      dest[0] = rgb[0];
      dest[1] = rgb[1];
      dest[2] = rgb[2];
      break;
    case GRAY_GIMAGE:
    case GRAYA_GIMAGE:
      dest[0] = source_type == 1
                    ? src[0]
                    : static_cast<guchar>(0.30 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2] + 0.001);
      break;
    case INDEXED_GIMAGE:
    case INDEXEDA_GIMAGE:
      dest[0] = static_cast<guchar>(
          map_rgb_to_indexed(image->cmap, image->num_cols, image, rgb[0], rgb[1], rgb[2]));
      break;
    default: break;
  }
}

void kesp_image_get_color(KespImage* image, int type, guchar* rgb, const guchar* pixel) {
  switch (type) {
    case RGB_GIMAGE:
    case RGBA_GIMAGE: map_to_rgb(0, nullptr, pixel, rgb); break;
    case GRAY_GIMAGE:
    case GRAYA_GIMAGE: map_to_rgb(1, nullptr, pixel, rgb); break;
    case INDEXED_GIMAGE:
    case INDEXEDA_GIMAGE:
      if (image && image->cmap) map_to_rgb(2, image->cmap, pixel, rgb);
      break;
    default: break;
  }
}

void kesp_image_apply_image(KespImage* image, KespDrawable* d, PixelRegion* src2PR, gboolean undo,
                            int opacity, int mode, TileManager* src1_tiles, int x, int y) {
  if (mode != 17 || src2PR->bytes != d->bytes) {
    g_message("%s", _("kesp_image_apply_image sent illegal parameters"));
    return;
  }
  KespChannel* mask = qimage_mask_is_empty(image) ? nullptr : image->selection_mask;
  int ox = d->offset_x, oy = d->offset_y;
  int x1 = CLAMP(x, 0, d->width), y1 = CLAMP(y, 0, d->height);
  int x2 = CLAMP(x + src2PR->w, 0, d->width), y2 = CLAMP(y + src2PR->h, 0, d->height);
  if (mask) {
    int mw = KESP_DRAWABLE(mask)->width, mh = KESP_DRAWABLE(mask)->height;
    x1 = CLAMP(x1, -ox, mw - ox);
    x2 = CLAMP(x2, -ox, mw - ox);
    y1 = CLAMP(y1, -oy, mh - oy);
    y2 = CLAMP(y2, -oy, mh - oy);
  }
  if (x2 <= x1 || y2 <= y1) return;
  if (undo) undo_push_image(image, d, x1, y1, x2, y2);
  int w = x2 - x1, h = y2 - y1, bytes = d->bytes;
  PixelRegion src1PR, destPR, maskPR;
  pixel_region_init(&src1PR, src1_tiles ? src1_tiles : d->tiles, x1, y1, w, h, false);
  pixel_region_init(&destPR, d->tiles, x1, y1, w, h, true);
  if (mask) pixel_region_init(&maskPR, KESP_DRAWABLE(mask)->tiles, x1 + ox, y1 + oy, w, h, false);
  std::vector<guchar> a(w * bytes), b(w * bytes), m(w, 255);
  for (int row = 0; row < h; row++) {
    pixel_region_get_row(&src1PR, x1, y1 + row, w, a.data(), 1);
    pixel_region_get_row(src2PR, src2PR->x + (x1 - x), src2PR->y + (y1 - y) + row, w, b.data(), 1);
    if (mask) pixel_region_get_row(&maskPR, x1 + ox, y1 + oy + row, w, m.data(), 1);
    for (int i = 0; i < w; i++) {
      int k = round_mul(m[i], opacity);
      for (int c = 0; c < bytes; c++)
        a[i * bytes + c] = static_cast<guchar>(blend_by(a[i * bytes + c], b[i * bytes + c], k));
    }
    pixel_region_set_row(&destPR, x1, y1 + row, w, a.data());
  }
}

TileManager* kesp_image_shadow(KespImage* image, int width, int height, int bpp) {
  if (image->shadow && tile_manager_width(image->shadow) == width &&
      tile_manager_height(image->shadow) == height && tile_manager_bpp(image->shadow) == bpp)
    return image->shadow;
  kesp_image_free_shadow(image);
  image->shadow = tile_manager_new(width, height, bpp);
  return image->shadow;
}

void kesp_image_free_shadow(KespImage* image) {
  if (image->shadow) tile_manager_destroy(image->shadow);
  image->shadow = nullptr;
}

void kesp_image_attach_parasite(KespImage* image, KespParasite* parasite) {
  if (parasite_is_undoable(parasite)) undo_push_image_parasite(image, parasite);
  else if (parasite_is_persistent(parasite) &&
           !parasite_compare(parasite, parasite_list_find(image->parasites, parasite->name)))
    kesp_image_dirty(image);
  const guint32 flags = parasite->flags;  // the parasite may be the one stored
  parasite_list_add(image->parasites, parasite);
  if (flags & PARASITE_ATTACH_PARENT) {
    parasite_shift_parent(parasite);
    if (kesp_global_parasites()) kesp_parasite_attach(parasite);
  }
}

KespParasite* kesp_image_find_parasite(KespImage* image, const char* name) {
  return parasite_list_find(image->parasites, name);
}
