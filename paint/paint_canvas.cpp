// How a dab reaches the drawable: the canvas buffer, the three derived brush
// masks with their caches, continuous and incremental paste, replace, and
// the pre-stroke tiles kept for undo.
#include <math.h>
#include <string.h>

#include "base/check.h"
#include "base/intl.h"
#include "display/qdisplay_update.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "paint/dab/buffer_region.h"
#include "paint/paint_core.h"
#include "paint/ops/stroke_tiles.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "resources/brush.h"

namespace {

// One-dimensional weights of the five quarter-pixel phases, in 256ths.
constexpr int kPhaseWeights[5][3] = {
    {128, 128, 0}, {64, 192, 0}, {0, 256, 0}, {0, 192, 64}, {0, 128, 128}};

// Each 3 × 3 kernel is the product of a row phase j and a column phase i, with a going down and b
// across. The weights of a kernel add up to 256, so spreading a mask pixel keeps its strength: j =
// 1 and i = 1 give 16, 48, 48 and 144.
struct KernelTable {
  int k[5][5][9];
  constexpr KernelTable() : k{} {
    for (int j = 0; j < 5; j++)
      for (int i = 0; i < 5; i++)
        for (int a = 0; a < 3; a++)
          for (int b = 0; b < 3; b++)
            k[j][i][a * 3 + b] = kPhaseWeights[j][a] * kPhaseWeights[i][b] / 256;
  }
};
constexpr KernelTable kKernels;

// The caches are keyed by the brush mask they were made from and by the
// generation of brush changes: a brush that regenerates its mask may get it
// at the address of the old one, so the address alone proves nothing.
unsigned int mask_generation = 1;

// The stored address is only compared, never read through, since the mask behind it may be gone. A
// fresh key holds null and so matches no real mask.
struct MaskKey {
  const MaskBuf* mask = nullptr;
  int width = 0, height = 0;
  unsigned int generation = 0;

  bool matches(const MaskBuf* m) const {
    return m == mask && m->width == width && m->height == height &&
           generation == mask_generation;
  }
  void take(const MaskBuf* m) {
    mask = m;
    width = m->width;
    height = m->height;
    generation = mask_generation;
  }
};

// Filled on demand, indexed by vertical and then horizontal phase; all slots share kernel_key. The
// cache owns these masks, so callers must not free them or keep them past a change of brush mask.
MaskBuf* kernel_brushes[5][5] = {};
MaskKey kernel_key;
MaskBuf* solid_brush = nullptr;
MaskKey solid_key;
MaskBuf* pressure_brush = nullptr;
MaskKey pressure_key;

void drop_kernel_brushes() {
  for (auto& row : kernel_brushes)
    for (auto*& m : row) {
      if (m) mask_buf_free(m);
      m = nullptr;
    }
}

// Where the mask's top-left pixel lies in drawable coordinates.
void mask_origin(const PaintCore* pc, const MaskBuf* mask, int* x, int* y) {
  *x = int(pc->curx) - mask->width / 2;
  *y = int(pc->cury) - mask->height / 2;
}

// The part of the mask under the canvas: the canvas may have been clamped
// at the drawable's left or top edge, and the mask must stay aligned.
void mask_region(PixelRegion* pr, const PaintCore* pc, MaskBuf* mask) {
  // The derived masks are two pixels wider and higher than the brush mask, which puts their origin
  // one pixel up and left, as paint_core_get_paint_area does with the canvas. For a 5-wide brush
  // at curx 1.3 the mask starts at 1 - 7 / 2 = -2 and the canvas at 0, so ox is 2 and the 5
  // remaining columns match the canvas.
  int mx, my;
  mask_origin(pc, mask, &mx, &my);
  const TempBuf* canvas = pc->canvas_buf;
  paint_buffer_region(pr, mask, false);
  const int ox = CLAMP(canvas->x - mx, 0, mask->width);
  const int oy = CLAMP(canvas->y - my, 0, mask->height);
  pr->data += size_t(oy) * pr->rowstride + ox;
  pr->w = MIN(canvas->width, mask->width - ox);
  pr->h = MIN(canvas->height, mask->height - oy);
}

MaskBuf* brush_mask_of(PaintCore* pc) {
  return pc->brush ? kesp_brush_get_mask(pc->brush.get()) : nullptr;
}

// The mask is placed from curx and cury again when it is pasted, so these must not change between
// paint_core_get_paint_area and the paste. All three kinds share the one-pixel border.
MaskBuf* derived_mask(PaintCore* pc, int hardness) {
  MaskBuf* mask = brush_mask_of(pc);
  if (!mask) return nullptr;
  switch (hardness) {
    case HARD: return paint_core_solid_mask(mask);
    case PRESSURE: return paint_core_pressure_mask(mask, pc->curx, pc->cury, pc->curpressure);
    default: return paint_core_subsample_mask(mask, pc->curx, pc->cury);
  }
}

// Grows the stroke's bounding box, which paint_core_finish hands to undo, so it must run for every
// dab that changes pixels. The box stays in drawable coordinates; only the display update has the
// drawable's offsets added.
void extend_and_update(PaintCore* pc, KespDrawable* drawable) {
  const TempBuf* c = pc->canvas_buf;
  pc->x1 = MIN(pc->x1, c->x);
  pc->y1 = MIN(pc->y1, c->y);
  pc->x2 = MAX(pc->x2, c->x + c->width);
  pc->y2 = MAX(pc->y2, c->y + c->height);
  int offx, offy;
  kesp_drawable_offsets(drawable, &offx, &offy);
  qdisplays_update_area(kesp_drawable_qimage(drawable), c->x + offx, c->y + offy, c->width,
                        c->height);
}

// The continuous dab in one pass over its rectangle: the mask joins the
// stroke's coverage (c + (255 - c) · mask · opacity, as
// combine_mask_and_region), and the canvas's alpha is multiplied by the
// coverage so far (as apply_mask_to_region at full opacity).
void accumulate_coverage(PaintCore* pc, PixelRegion* canvasPR, PixelRegion* maskPR, int opacity) {
  // The coverage tiles under the dab must be valid by now, so set_canvas_tiles runs first. At full
  // opacity two dabs of mask value 128 take the coverage from 0 to 128 and then to about 192.
  PixelRegion coverPR;
  pixel_region_init(&coverPR, pc->canvas_tiles, pc->canvas_buf->x, pc->canvas_buf->y, canvasPR->w,
                    canvasPR->h, true);
  for (auto* it = pixel_regions_register(3, &coverPR, maskPR, canvasPR); it;
       it = pixel_regions_process(it))
    accumulate_coverage_rows(coverPR.data, coverPR.rowstride, maskPR->data, maskPR->rowstride,
                             canvasPR->data, canvasPR->rowstride, opacity, coverPR.w, coverPR.h,
                             canvasPR->bytes);
}

}  // namespace

const int (&subsample_kernels)[5][5][9] = kKernels.k;

// Rounds the fraction of v to the nearest quarter: 10.3 gives int(0.425 · 4) = 1, and 10.9 gives
// int(1.025 · 4) = 4, the next pixel's edge, which is why there are five phases. The floor makes
// -0.25 count as 0.75.
int paint_core_subsample_phase(double v) {
  double f = v - floor(v);
  if (!isfinite(f)) return 0;
  return CLAMP(int((f + 0.125) * 4), 0, 4);
}

// Spreads each mask pixel over a 3 × 3 patch to place the brush at a quarter-pixel offset. With
// both phases 2, the pixel's centre, the only weight is 256 in the middle, so the mask is copied
// unchanged inside its border.
MaskBuf* paint_core_subsample_mask(MaskBuf* mask, double x, double y) {
  const int i = paint_core_subsample_phase(x);
  const int j = paint_core_subsample_phase(y);
  if (kernel_key.matches(mask) && kernel_brushes[j][i]) return kernel_brushes[j][i];
  if (!kernel_key.matches(mask)) {
    drop_kernel_brushes();
    kernel_key.take(mask);
  }

  const int W = mask->width, H = mask->height;
  MaskBuf* dest = mask_buf_new(W + 2, H + 2);
  const guchar* src = mask_buf_data(mask);
  guchar* d = mask_buf_data(dest);
  const int* k = kKernels.k[j][i];
  const int dw = W + 2;
  for (int r = 0; r < H; r++) {
    const guchar* s = src + size_t(r) * W;
    for (int c = 0; c < W; c++) {
      const int v = s[c];
      if (!v) continue;
      for (int a = 0; a < 3; a++) {
        guchar* drow = d + size_t(r + a) * dw + c;
        for (int b = 0; b < 3; b++) {
          const int w = k[a * 3 + b];
          if (!w) continue;
          const int sum = drow[b] + (v * w) / 256;
          drow[b] = guchar(sum > 255 ? 255 : sum);
        }
      }
    }
  }
  kernel_brushes[j][i] = dest;
  return dest;
}

MaskBuf* paint_core_pressure_mask(MaskBuf* mask, double x, double y, double pressure) {
  MaskBuf* sub = paint_core_subsample_mask(mask, x, y);
  if (!(pressure >= 0)) pressure = 0;  // NaN as well
  // From 0.495 up to 0.505 the scaling is taken as neutral and the shared subsampled mask itself
  // is returned, so the result must be treated as read-only.
  if (int(pressure * 100 + 0.5) == 50) return sub;

  guchar map[256];
  for (int v = 0; v < 256; v++) {
    // Pressure 0.25 halves the mask (200 becomes 100); pressure 1 doubles it, with 128 and up held
    // at 255.
    const double m = v * pressure / 0.5;
    map[v] = guchar(m >= 255 ? 255 : int(m));
  }
  // The key only decides whether the buffer still fits; its contents are refilled below each time,
  // because phase and pressure can change from dab to dab.
  if (!pressure_key.matches(mask) || !pressure_brush) {
    if (pressure_brush) mask_buf_free(pressure_brush);
    pressure_brush = mask_buf_new(mask->width + 2, mask->height + 2);
    pressure_key.take(mask);
  }
  const guchar* s = mask_buf_data(sub);
  guchar* d = mask_buf_data(pressure_brush);
  const size_t n = size_t(sub->width) * sub->height;
  for (size_t p = 0; p < n; p++) d[p] = map[s[p]];
  return pressure_brush;
}

// Turns every non-zero mask value into 255 whatever the phase, so one mask serves all positions.
// The pixels move in by one to leave the same border as the subsampled masks, which mask_region
// counts on.
MaskBuf* paint_core_solid_mask(MaskBuf* mask) {
  if (solid_brush && solid_key.matches(mask)) return solid_brush;
  if (solid_brush) mask_buf_free(solid_brush);
  const int W = mask->width, H = mask->height;
  solid_brush = mask_buf_new(W + 2, H + 2);
  solid_key.take(mask);
  const guchar* s = mask_buf_data(mask);
  guchar* d = mask_buf_data(solid_brush);
  for (int r = 0; r < H; r++)
    for (int c = 0; c < W; c++)
      d[size_t(r + 1) * (W + 2) + c + 1] = s[size_t(r) * W + c] ? 255 : 0;
  return solid_brush;
}

void paint_core_invalidate_cache(KespBrush*) {
  // Every cache is made stale at once (they compare generations).
  mask_generation++;
}

// A null return means there is no dab to paint. canvas_buf then still holds the previous one, so
// the caller must not paste.
TempBuf* paint_core_get_paint_area(PaintCore* pc, KespDrawable* drawable) {
  kesp_return_val_if_fail(pc != nullptr && drawable != nullptr, nullptr);
  MaskBuf* mask = brush_mask_of(pc);
  if (!mask) return nullptr;
  // Points far off any drawable (or not numbers) lie outside.
  if (!(fabs(pc->curx) < 1e9 && fabs(pc->cury) < 1e9)) return nullptr;
  const int bytes = drawable->bytes + (kesp_drawable_has_alpha(drawable) ? 0 : 1);
  const int W = mask->width, H = mask->height;
  const int x = int(pc->curx) - W / 2;
  const int y = int(pc->cury) - H / 2;
  const int x1 = CLAMP(x - 1, 0, drawable->width);
  const int y1 = CLAMP(y - 1, 0, drawable->height);
  const int x2 = CLAMP(x + W + 1, 0, drawable->width);
  const int y2 = CLAMP(y + H + 1, 0, drawable->height);
  if (x2 <= x1 || y2 <= y1) return nullptr;
  pc->canvas_buf = temp_buf_resize(pc->canvas_buf, bytes, x1, y1, x2 - x1, y2 - y1);
  return pc->canvas_buf;
}

TempBuf* paint_core_get_orig_image(PaintCore* pc, KespDrawable* drawable, int x1, int y1, int x2,
                                   int y2) {
  kesp_return_val_if_fail(pc != nullptr && drawable != nullptr, nullptr);
  const int bytes = drawable->bytes;
  pc->orig_buf = temp_buf_resize(pc->orig_buf, bytes, x1, y1, MAX(x2 - x1, 1), MAX(y2 - y1, 1));
  const int cx1 = CLAMP(x1, 0, drawable->width), cy1 = CLAMP(y1, 0, drawable->height);
  const int cx2 = CLAMP(x2, 0, drawable->width), cy2 = CLAMP(y2, 0, drawable->height);
  if (cx2 <= cx1 || cy2 <= cy1) return pc->orig_buf;

  guchar* out = temp_buf_data(pc->orig_buf);
  const int out_stride = pc->orig_buf->width * bytes;
  PixelRegion srcPR;
  pixel_region_init(&srcPR, drawable->tiles, cx1, cy1, cx2 - cx1, cy2 - cy1, false);
  for (auto* it = pixel_regions_register(1, &srcPR); it; it = pixel_regions_process(it)) {
    // Tiles the stroke changed already are read as they were.
    const guchar* rows = srcPR.data;
    int stride = srcPR.rowstride;
    // Declared outside the test so that the lock lasts until the rows have been copied.
    TileLock saved;
    if (pc->undo_tiles) {
      Tile* t = tile_manager_get_tile(pc->undo_tiles, srcPR.x, srcPR.y, false, false);
      // A tile is valid here only once set_undo_tiles has shared it; until then the stroke has not
      // changed the live tile, and the rows of srcPR serve as they are.
      if (t && tile_is_valid(t)) {
        saved = tile_manager_lock_tile(pc->undo_tiles, srcPR.x, srcPR.y, false);
        if (saved) {
          rows = tile_data_pointer(saved.get(), srcPR.x % TILE_WIDTH, srcPR.y % TILE_HEIGHT);
          stride = tile_ewidth(saved.get()) * bytes;
        }
      }
    }
    for (int r = 0; r < srcPR.h; r++)
      memcpy(out + size_t(srcPR.y - y1 + r) * out_stride + size_t(srcPR.x - x1) * bytes,
             rows + size_t(r) * stride, size_t(srcPR.w) * bytes);
  }
  return pc->orig_buf;
}

// Must run before the pixels change: a later call leaves the tiles already saved alone.
void set_undo_tiles(PaintCore* pc, KespDrawable* drawable, int x, int y, int w, int h) {
  if (!pc->undo_tiles) {
    g_warning("%s", _("set_undo_tiles: undo_tiles is null"));
    return;
  }
  paint_save_stroke_tiles(pc->undo_tiles, drawable->tiles, x, y, w, h);
}

void set_canvas_tiles(PaintCore* pc, int x, int y, int w, int h) {
  if (pc->canvas_tiles) paint_clear_stroke_tiles(pc->canvas_tiles, x, y, w, h);
}

void paint_core_paste_canvas(PaintCore* pc, KespDrawable* drawable, int brush_opacity,
                             int image_opacity, int paint_mode, int brush_hardness,
                             int application_mode) {
  kesp_return_if_fail(pc != nullptr && drawable != nullptr);
  MaskBuf* mask = derived_mask(pc, brush_hardness);
  KespImage* image = kesp_drawable_qimage(drawable);
  if (!image || !mask || !pc->canvas_buf) return;
  TempBuf* canvas = pc->canvas_buf;
  const int x = canvas->x, y = canvas->y, w = canvas->width, h = canvas->height;

  set_undo_tiles(pc, drawable, x, y, w, h);

  PixelRegion canvasPR, maskPR;
  paint_buffer_region(&canvasPR, canvas, true);
  mask_region(&maskPR, pc, mask);
  // A mask shorter than the canvas (never, for a canvas made for this dab)
  // limits what is touched.
  canvasPR.w = maskPR.w = MIN(canvasPR.w, maskPR.w);
  canvasPR.h = maskPR.h = MIN(canvasPR.h, maskPR.h);

  TileManager* src1 = nullptr;
  if (application_mode == CONTINUOUS && pc->canvas_tiles) {
    set_canvas_tiles(pc, x, y, w, h);
    accumulate_coverage(pc, &canvasPR, &maskPR, brush_opacity);
    // Blending starts again from the pre-stroke pixels because the canvas now carries the whole
    // coverage so far; over the live pixels, earlier dabs would count twice.
    src1 = pc->undo_tiles;
  } else {
    apply_mask_to_region(&canvasPR, &maskPR, brush_opacity);
  }

  // The masking step works through canvasPR, so it is set up again, now over the whole canvas as
  // the source.
  paint_buffer_region(&canvasPR, canvas, false);
  kesp_image_apply_image(image, drawable, &canvasPR, FALSE, image_opacity, paint_mode, src1, x, y);
  extend_and_update(pc, drawable);
}

void paint_core_replace_canvas(PaintCore* pc, KespDrawable* drawable, int brush_opacity,
                               int image_opacity, int brush_hardness, int application_mode) {
  kesp_return_if_fail(pc != nullptr && drawable != nullptr);
  if (!kesp_drawable_has_alpha(drawable)) {
    paint_core_paste_canvas(pc, drawable, brush_opacity, image_opacity, 0, brush_hardness,
                            application_mode);
    return;
  }
  MaskBuf* mask = derived_mask(pc, brush_hardness);
  if (application_mode != INCREMENTAL) {
    g_message("%s", _("paint_core_replace only works in INCREMENTAL mode"));
    return;
  }
  KespImage* image = kesp_drawable_qimage(drawable);
  if (!image || !mask || !pc->canvas_buf) return;
  TempBuf* canvas = pc->canvas_buf;
  set_undo_tiles(pc, drawable, canvas->x, canvas->y, canvas->width, canvas->height);

  PixelRegion canvasPR, maskPR;
  // Unlike in the paste, the canvas's alpha is left as it is and the mask goes along separately,
  // so the call below gets colour and weight apart.
  paint_buffer_region(&canvasPR, canvas, false);
  mask_region(&maskPR, pc, mask);
  canvasPR.w = maskPR.w = MIN(canvasPR.w, maskPR.w);
  canvasPR.h = maskPR.h = MIN(canvasPR.h, maskPR.h);
  kesp_image_replace_image(image, drawable, &canvasPR, FALSE, image_opacity, &maskPR, canvas->x,
                           canvas->y);
  extend_and_update(pc, drawable);
}

void paint_core_free_buffers(PaintCore* pc) {
  // The pointers are nulled below, so a second call does nothing. The derived masks are left
  // alone, as they belong to the caches above and serve every PaintCore.
  if (pc->canvas_buf) temp_buf_free(pc->canvas_buf);
  if (pc->orig_buf) temp_buf_free(pc->orig_buf);
  pc->canvas_buf = nullptr;
  pc->orig_buf = nullptr;
}
