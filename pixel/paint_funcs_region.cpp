// Region compositing and copying over pixel regions.
#include <string.h>

#include <algorithm>
#include <vector>

#include "pixel/paint_funcs.h"
#include "pixel/image_types.h"
#include "pixel/pixel_region.h"
#include "pixel/tile.h"
#include "pixel/tile_manager.h"

namespace {

bool g_shortcuts = true;
std::vector<guchar> g_dissolve_row;

guchar* dissolve_scratch(size_t size) {
  if (g_dissolve_row.size() < size) g_dissolve_row.resize(size);
  return g_dissolve_row.data();
}

inline const guchar* mask_row(const PixelRegion* mask, int row) {
  return mask ? mask->data + row * mask->rowstride : nullptr;
}

struct InitialParams {
  int opacity;
  int mode;
  const int* affect;
  int type;
  const guchar* cmap;
};

struct CombineParams {
  int opacity;
  int mode;
  const int* affect;
  int type;
  const guchar* data;
  int has_alpha1;
  int has_alpha2;
  bool opaque_ok;
  bool transparent_ok;
  bool all_affected;
};

void initial_sub_region(InitialParams* p, PixelRegion* src, PixelRegion* dest,
                        PixelRegion* mask) {
  const int w = src->w;
  const bool dissolve = p->mode == DISSOLVE_MODE;
  for (int row = 0; row < src->h; row++) {
    const guchar* s = src->data + row * src->rowstride;
    guchar* d = dest->data + row * dest->rowstride;
    const guchar* m = mask_row(mask, row);
    switch (p->type) {
      case INITIAL_FROM_CHANNEL_MASK:
      case INITIAL_FROM_CHANNEL_SELECTION:
        initial_row_channel(s, d, w, dest->bytes);
        break;
      case INITIAL_FROM_INDEXED:
        initial_row_indexed(s, d, p->cmap, w);
        break;
      case INITIAL_FROM_INDEXED_ALPHA:
        initial_row_indexed_alpha(s, d, m, p->cmap, p->opacity, w);
        break;
      case INITIAL_FROM_COLOR:
      case INITIAL_FROM_COLOR_ALPHA: {
        const bool alpha = p->type == INITIAL_FROM_COLOR_ALPHA;
        if (dissolve) {
          // The dissolved row carries its own alpha: start from it as from a
          // source with alpha, at full strength.
          const int db = alpha ? src->bytes : src->bytes + 1;
          guchar* tmp = dissolve_scratch(size_t(w) * db);
          dissolve_row(s, tmp, src->x, src->y + row, p->opacity, w, src->bytes, db, alpha);
          initial_row_color_alpha(tmp, d, m, 255, p->affect, w, db);
        } else if (alpha) {
          initial_row_color_alpha(s, d, m, p->opacity, p->affect, w, src->bytes);
        } else {
          initial_row_color(s, d, m, p->opacity, p->affect, w, src->bytes);
        }
        break;
      }
      default:
        break;
    }
  }
}

void combine_sub_region(CombineParams* p, PixelRegion* src1, PixelRegion* src2,
                        PixelRegion* dest, PixelRegion* mask) {
  const int w = src1->w;
  const bool tiled2 = src2->tiles && src2->curtile;
  const bool transparent_ok = p->transparent_ok && tiled2;
  const bool opaque_ok = p->opaque_ok && tiled2;
  if (transparent_ok || opaque_ok)
    update_tile_rowhints(src2->curtile, src2->offy, src2->offy + src2->h - 1);

  if (!transparent_ok && !opaque_ok && p->mode == NORMAL_MODE &&
      (p->type == COMBINE_COLOR_ALPHA_WITH_COLOR || p->type == COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA)) {
    // Normal keeps source 2 and the combine type: no per-row mode step.
    combine_rows_color_alpha_with_color(
        src1->data, src1->rowstride, src2->data, src2->rowstride, dest->data, dest->rowstride,
        mask ? mask->data : nullptr, mask ? mask->rowstride : 0, p->opacity, p->affect,
        layer_modes[NORMAL_MODE].affect_alpha, w, src1->h, src1->bytes, p->has_alpha2);
    return;
  }
  if (p->mode == DISSOLVE_MODE && p->type == COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA && !mask &&
      p->all_affected && src1->bytes == 4 && src2->bytes == 4 && !transparent_ok) {
    for (int row = 0; row < src1->h; row++)
      dissolve_over_rgba_row(src1->data + row * src1->rowstride,
                             src2->data + row * src2->rowstride,
                             dest->data + row * dest->rowstride, src1->x, src1->y + row,
                             p->opacity, w);
    return;
  }

  for (int row = 0; row < src1->h; row++) {
    const guchar* s1 = src1->data + row * src1->rowstride;
    const guchar* s2 = src2->data + row * src2->rowstride;
    guchar* d = dest->data + row * dest->rowstride;
    const guchar* m = mask_row(mask, row);

    int hint = 5;  // not looked up
    if (transparent_ok) {
      hint = tile_get_row_hint(src2->curtile, src2->offy + row);
      if (hint == ROW_HINT_TRANSPARENT) continue;
    } else if (opaque_ok) {
      hint = tile_get_row_hint(src2->curtile, src2->offy + row);
    }

    const guchar* s = s2;
    int type = p->type;
    int affects_alpha = 0;
    int opacity = p->opacity;
    int bytes2 = src2->bytes;
    if (type <= COMBINE_INDEXED_ALPHA_WITH_INDEXED_ALPHA) {
      type = layer_mode_apply_indexed_row(s1, s2, &s, p->mode, p->has_alpha1, p->has_alpha2);
    } else if (type >= COMBINE_COLOR_WITH_COLOR && type <= COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA) {
      type = layer_mode_apply_row(s1, s2, &s, src1->x, src1->y + row, p->opacity, w, p->mode,
                                  src1->bytes, src2->bytes, p->has_alpha1, p->has_alpha2,
                                  &affects_alpha);
      if (p->mode == DISSOLVE_MODE) {
        // The opacity went into the dissolve; the kept pixels go in whole.
        opacity = 255;
        if (!p->has_alpha2) bytes2 = src2->bytes + 1;
      }
    } else if (type > COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA) {
      g_warning("combine_sub_region: unhandled combine-type.");
      continue;  // the destination row is left as it is
    }

    if ((type == COMBINE_COLOR_WITH_COLOR || type == COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA) &&
        hint == ROW_HINT_OPAQUE && opaque_ok) {
      memcpy(d, s, size_t(w) * dest->bytes);
      continue;
    }
    combine_row(type, s1, s, d, m, p->data, opacity, p->affect, affects_alpha, w, src1->bytes,
                bytes2);
  }
}

void combine_replace_sub_region(PixelRegion* src1, PixelRegion* src2, PixelRegion* dest,
                                PixelRegion* mask, int opacity, const int* affect) {
  for (int row = 0; row < src1->h; row++)
    replace_pixels(src1->data + row * src1->rowstride, src2->data + row * src2->rowstride,
                   dest->data + row * dest->rowstride, mask->data + row * mask->rowstride,
                   src1->w, opacity, affect, src1->bytes, src2->bytes);
}

// Runs fn(row pointers…) for every row of every portion of two regions.
template <typename Fn>
void for_rows2(PixelRegion* a, PixelRegion* b, Fn fn) {
  for (auto* it = pixel_regions_register(2, a, b); it; it = pixel_regions_process(it))
    for (int row = 0; row < a->h; row++)
      fn(a->data + row * a->rowstride, b ? b->data + row * b->rowstride : nullptr, a->w);
}

template <typename Fn>
void for_rows3(PixelRegion* a, PixelRegion* b, PixelRegion* c, Fn fn) {
  for (auto* it = pixel_regions_register(3, a, b, c); it; it = pixel_regions_process(it))
    for (int row = 0; row < a->h; row++)
      fn(a->data + row * a->rowstride, b ? b->data + row * b->rowstride : nullptr,
         c ? c->data + row * c->rowstride : nullptr, a->w);
}

// Copies one portion of two tile regions, or shares the tile when the portion
// is a whole tile at offset (0, 0) in both managers.
void copy_tiles(PixelRegion* src, PixelRegion* dest) {
  const int w = src->w, h = src->h;
  const int bpp = src->bytes;
  for (int oy = 0; oy < h;) {
    const int sy = src->y + oy, dy = dest->y + oy;
    const int ph = std::min({h - oy, TILE_HEIGHT - sy % TILE_HEIGHT, TILE_HEIGHT - dy % TILE_HEIGHT});
    for (int ox = 0; ox < w;) {
      const int sx = src->x + ox, dx = dest->x + ox;
      const int pw =
          std::min({w - ox, TILE_WIDTH - sx % TILE_WIDTH, TILE_WIDTH - dx % TILE_WIDTH});
      bool shared = false;
      if (sx % TILE_WIDTH == 0 && dx % TILE_WIDTH == 0 && sy % TILE_HEIGHT == 0 &&
          dy % TILE_HEIGHT == 0) {
        // Looked at unlocked: only the sizes matter here.
        Tile* st = tile_manager_get_tile(src->tiles, sx, sy, false, false);
        Tile* dt = tile_manager_get_tile(dest->tiles, dx, dy, false, false);
        if (st && dt && pw == tile_ewidth(st) && pw == tile_ewidth(dt) &&
            ph == tile_eheight(st) && ph == tile_eheight(dt)) {
          if (st != dt) tile_manager_map_tile(dest->tiles, dx, dy, st);
          shared = true;
        }
      }
      if (!shared) {
        TileLock st = tile_manager_lock_tile(src->tiles, sx, sy, false);
        TileLock dt = tile_manager_lock_tile(dest->tiles, dx, dy, true);
        if (st && dt) {
          const guchar* s = tile_data_pointer(st.get(), sx % TILE_WIDTH, sy % TILE_HEIGHT);
          guchar* d = tile_data_pointer(dt.get(), dx % TILE_WIDTH, dy % TILE_HEIGHT);
          const int sstride = tile_ewidth(st.get()) * bpp, dstride = tile_ewidth(dt.get()) * bpp;
          for (int r = 0; r < ph; r++) memcpy(d + r * dstride, s + r * sstride, size_t(pw) * bpp);
        }
      }
      ox += pw;
    }
    oy += ph;
  }
}

}  // namespace

void paint_funcs_set_shortcuts(bool enabled) { g_shortcuts = enabled; }

void update_tile_rowhints(Tile* tile, int first, int last) {
  const int bpp = tile_bpp(tile);
  if (bpp == 1 || bpp == 3) {
    for (int row = first; row <= last; row++) tile_set_row_hint(tile, row, ROW_HINT_OPAQUE);
    return;
  }
  if (bpp != 2 && bpp != 4) {
    g_warning("update_tile_rowhints: Don't know about tiles with bpp==%d", bpp);
    return;
  }
  const int ew = tile_ewidth(tile);
  for (int row = first; row <= last; row++) {
    if (tile_get_row_hint(tile, row) != ROW_HINT_UNKNOWN) continue;
    const guchar* a = tile_data_pointer(tile, 0, row) + bpp - 1;
    const guchar first_alpha = a[0];
    int hint;
    if (first_alpha != 0 && first_alpha != 255) {
      hint = ROW_HINT_MIXED;
    } else {
      hint = first_alpha ? ROW_HINT_OPAQUE : ROW_HINT_TRANSPARENT;
      for (int i = 1; i < ew; i++)
        if (a[i * bpp] != first_alpha) {
          hint = ROW_HINT_MIXED;
          break;
        }
    }
    tile_set_row_hint(tile, row, hint);
  }
}

void color_region(PixelRegion* dest, const guchar* color) {
  for (auto* it = pixel_regions_register(1, dest); it; it = pixel_regions_process(it)) {
    if (dest->rowstride == dest->w * dest->bytes) {
      color_pixels(dest->data, color, dest->w * dest->h, dest->bytes);
    } else {
      for (int row = 0; row < dest->h; row++)
        color_pixels(dest->data + row * dest->rowstride, color, dest->w, dest->bytes);
    }
  }
}

void copy_region(PixelRegion* src, PixelRegion* dest) {
  if (src->tiles && dest->tiles) {
    copy_tiles(src, dest);
    return;
  }
  for (auto* it = pixel_regions_register(2, src, dest); it; it = pixel_regions_process(it)) {
    const size_t len = size_t(src->w) * src->bytes;
    for (int row = 0; row < src->h; row++)
      memcpy(dest->data + row * dest->rowstride, src->data + row * src->rowstride, len);
  }
}

void add_alpha_region(PixelRegion* src, PixelRegion* dest) {
  const int bytes = src->bytes;
  for_rows2(src, dest, [bytes](guchar* s, guchar* d, int w) { add_alpha_row(s, d, w, bytes); });
}

void extract_alpha_region(PixelRegion* src, PixelRegion* mask, PixelRegion* dest) {
  const int bytes = src->bytes;
  for_rows3(src, mask, dest, [bytes](guchar* s, guchar* m, guchar* d, int w) {
    extract_alpha_row(s, m, d, w, bytes);
  });
}

void extract_from_region(PixelRegion* src, PixelRegion* dest, PixelRegion* mask,
                         const guchar* cmap, const guchar* background, int base_type,
                         int has_alpha, int cut) {
  const int bytes = src->bytes;
  for_rows3(src, dest, mask, [&](guchar* s, guchar* d, guchar* m, int w) {
    if (base_type == INDEXED)
      extract_from_indexed_row(s, d, m, cmap, background, cut, w, bytes, has_alpha);
    else
      extract_from_color_row(s, d, m, background, cut, w, bytes, has_alpha);
  });
}

void swap_region(PixelRegion* a, PixelRegion* b) {
  const int bytes = a->bytes;
  for_rows2(a, b, [bytes](guchar* x, guchar* y, int w) { swap_rows(x, y, w * bytes); });
}

void apply_mask_to_region(PixelRegion* region, PixelRegion* mask, int opacity) {
  const int bytes = region->bytes;
  for_rows2(region, mask, [=](guchar* r, guchar* m, int w) {
    apply_mask_to_alpha_row(r, m, opacity, w, bytes);
  });
}

void combine_mask_and_region(PixelRegion* region, PixelRegion* mask, int opacity) {
  const int bytes = region->bytes;
  for_rows2(region, mask, [=](guchar* r, guchar* m, int w) {
    combine_mask_into_alpha_row(r, m, opacity, w, bytes);
  });
}

void gray_to_region(PixelRegion* src, PixelRegion* dest) {
  const int bytes = dest->bytes;
  for_rows2(src, dest,
            [bytes](guchar* s, guchar* d, int w) { gray_to_color_alpha_row(s, d, w, bytes); });
}

void initial_region(PixelRegion* src, PixelRegion* dest, PixelRegion* mask,
                    const guchar* cmap, int opacity, int mode, const int* affect,
                    int type) {
  InitialParams p{opacity, mode, affect, type, cmap};
  pixel_regions_process_parallel(initial_sub_region, &p, 3, src, dest, mask);
}

void combine_regions(PixelRegion* src1, PixelRegion* src2, PixelRegion* dest,
                     PixelRegion* mask, const guchar* data, int opacity, int mode,
                     const int* affect, int type) {
  CombineParams p{};
  p.opacity = opacity;
  p.mode = mode;
  p.affect = affect;
  p.type = type;
  p.data = data;
  switch (type) {
    case COMBINE_INDEXED_WITH_INDEXED_ALPHA:
    case COMBINE_COLOR_WITH_COLOR_ALPHA:
      p.has_alpha2 = 1;
      break;
    case COMBINE_COLOR_ALPHA_WITH_COLOR:
      p.has_alpha1 = 1;
      break;
    case COMBINE_INDEXED_ALPHA_WITH_INDEXED_ALPHA:
    case COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA:
      p.has_alpha1 = p.has_alpha2 = 1;
      break;
    default:
      break;
  }
  const bool valid_mode = mode >= 0 && mode < KESP_LAYER_MODE_COUNT;
  bool all_affected = true;
  for (int b = 0; b < src1->bytes; b++)
    if (!affect[b]) all_affected = false;
  p.all_affected = all_affected;
  p.opaque_ok = g_shortcuts && valid_mode && !mask && opacity == 255 &&
                !layer_modes[mode].decrease_opacity && layer_modes[mode].affect_alpha &&
                p.has_alpha1 && all_affected;
  p.transparent_ok = g_shortcuts && valid_mode &&
                     (!layer_modes[mode].increase_opacity || opacity == 0);
  pixel_regions_process_parallel(combine_sub_region, &p, 4, src1, src2, dest, mask);
}

void combine_regions_replace(PixelRegion* src1, PixelRegion* src2, PixelRegion* dest,
                             PixelRegion* mask, const guchar* data, int opacity,
                             const int* affect, int type) {
  for (auto* it = pixel_regions_register(4, src1, src2, dest, mask); it;
       it = pixel_regions_process(it))
    combine_replace_sub_region(src1, src2, dest, mask, opacity, affect);
}
