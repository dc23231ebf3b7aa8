/*
 * Finds the connected pixels similar to a starting pixel and combines the resulting mask into the
 * selection. fuzzy_select_find_region picks the source, samples the seed colour and lets
 * RegionFill spread through neighbouring runs of pixels, scored by pixel_difference. The mask it
 * returns is in the source's own coordinates. fuzzy_select later takes the pending mask from
 * fuzzy_mask, shifts it by the drawable's offsets and deletes it.
 */
#include <stdlib.h>

#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "pixel/tile_manager.h"
#include "tools/fuzzy_select.h"

// The region waiting to be combined, or null. Whoever replaces or uses it must delete the old
// channel and reset the pointer.
KespChannel* fuzzy_mask = nullptr;

// Scores by the largest difference in one channel, alpha included; a fully transparent candidate
// gets 0 whatever its colour. With threshold 10 and no antialiasing, 10 gives 255 and 11 gives 0.
// With antialiasing, a difference of 10 gives 255, 12 gives about 153 and 15 gives 0. The
// antialiased case divides by the threshold, so it must not be 0.
int pixel_difference(const guchar* seed, const guchar* candidate, gboolean antialias,
                     int threshold, int bytes, gboolean has_alpha) {
  if (has_alpha && candidate[bytes - 1] == 0) return 0;
  int d = 0;
  for (int b = 0; b < bytes; b++) {
    int diff = abs(int(seed[b]) - int(candidate[b]));
    if (diff > d) d = diff;
  }
  if (!antialias) return d <= threshold ? 255 : 0;
  float a = 1.5f - float(d) / float(threshold);
  if (a <= 0.0f) return 0;
  if (a >= 0.5f) return 255;
  return int(512.0f * a);
}

namespace {

// One locked tile of a manager at a time: moving onto another tile releases
// the held one first.
class TileCursor {
 public:
  TileCursor(TileManager* tm, bool write) : tm_(tm), write_(write), bpp_(tm->bpp) {}
  // The pointer holds until a call for another tile, so it must not be kept across calls.
  guchar* at(int x, int y) {
    const int tx = x / TILE_WIDTH, ty = y / TILE_HEIGHT;
    if (!lock_ || tx != tx_ || ty != ty_) {
      lock_.release();
      lock_ = tile_manager_lock_tile(tm_, x, y, write_);
      tx_ = tx;
      ty_ = ty;
      data_ = lock_->data;
      // Uses the tile's effective width, as tiles at the right edge may be narrower than
      // TILE_WIDTH.
      stride_ = lock_->ewidth * bpp_;
    }
    return data_ + (y % TILE_HEIGHT) * stride_ + (x % TILE_WIDTH) * bpp_;
  }

 private:
  TileManager* tm_;
  bool write_;
  int bpp_;
  TileLock lock_;
  int tx_ = -1, ty_ = -1;
  guchar* data_ = nullptr;
  int stride_ = 0;
};

struct Span {
  int y, x1, x2;  // a filled run of the row next to y, whose columns lead into y
};

// A scanline flood fill in which the mask also records what is done: a non-zero value means
// filled. The mask must therefore start at zero and have the source's size.
class RegionFill {
 public:
  RegionFill(TileManager* src, TileManager* mask, const guchar* seed, gboolean antialias,
             int threshold, gboolean has_alpha)
      : src_(src, false), mask_(mask, true), seed_(seed, seed + src->bpp), antialias_(antialias),
        threshold_(threshold), bytes_(src->bpp), has_alpha_(has_alpha), width_(src->width),
        height_(src->height) {}

  void run(int x, int y) {
    spans_.push_back({y, x, x});
    while (!spans_.empty()) {
      Span s = spans_.back();
      spans_.pop_back();
      // grow_run queues rows without checking them, so those above or below the image are dropped
      // here.
      if (s.y < 0 || s.y >= height_) continue;
      // Continues after the run just filled. If a run from column 3 ends at 6, the next column
      // tried is 8, because 7 has already stopped the run.
      for (int i = s.x1; i <= s.x2; i++) i = grow_run(i, s.y);
    }
  }

 private:
  int similarity(int x, int y) {
    return pixel_difference(seed_.data(), src_.at(x, y), antialias_, threshold_, bytes_,
                            has_alpha_);
  }

  // Fills the run of unfilled similar pixels through (x, y), queues the rows
  // above and below it, and returns its last column (x when nothing grew).
  int grow_run(int x, int y) {
    if (*mask_.at(x, y) != 0) return x;
    int v = similarity(x, y);
    if (v == 0) return x;
    *mask_.at(x, y) = guchar(v);
    int left = x;
    while (left > 0 && *mask_.at(left - 1, y) == 0 && (v = similarity(left - 1, y)) != 0) {
      left--;
      *mask_.at(left, y) = guchar(v);
    }
    int right = x;
    while (right + 1 < width_ && *mask_.at(right + 1, y) == 0 &&
           (v = similarity(right + 1, y)) != 0) {
      right++;
      *mask_.at(right, y) = guchar(v);
    }
    // Both neighbours are queued, even the row the fill came from; its filled columns return at
    // once. The range is exactly the run, so pixels touching just at a corner do not connect.
    spans_.push_back({y - 1, left, right});
    spans_.push_back({y + 1, left, right});
    return right;
  }

  TileCursor src_;
  TileCursor mask_;
  std::vector<guchar> seed_;
  gboolean antialias_;
  int threshold_;
  int bytes_;
  gboolean has_alpha_;
  int width_, height_;
  std::vector<Span> spans_;
};

gboolean composite_has_alpha(int type) {
  return type == RGBA_GIMAGE || type == GRAYA_GIMAGE || type == INDEXEDA_GIMAGE;
}

}  // namespace

// The caller owns the returned mask. x and y are in the coordinates of the source: the image when
// sample_merged is set, else the drawable. A start outside it gives a mask with nothing filled.
KespChannel* fuzzy_select_find_region(KespImage* image, KespDrawable* drawable, gboolean antialias,
                                      int threshold, int x, int y, gboolean sample_merged) {
  TileManager* src;
  gboolean has_alpha;
  if (sample_merged) {
    src = kesp_image_composite(image);
    has_alpha = composite_has_alpha(kesp_image_composite_type(image));
  } else {
    src = kesp_drawable_data(drawable);
    has_alpha = kesp_drawable_has_alpha(drawable);
  }
  KespChannel* mask = channel_new_mask(image, src->width, src->height);
  if (x < 0 || y < 0 || x >= src->width || y >= src->height) return mask;
  // Keeps the division in pixel_difference valid; a threshold of 0 thus accepts differences of 1.
  if (threshold < 1) threshold = 1;

  guchar seed[4];
  {
    TileLock lock = tile_manager_lock_tile(src, x, y, false);
    const guchar* p = tile_data_pointer(lock.get(), x % TILE_WIDTH, y % TILE_HEIGHT);
    for (int b = 0; b < src->bpp; b++) seed[b] = p[b];
  }
  RegionFill fill(src, kesp_drawable_data(KESP_DRAWABLE(mask)), seed, antialias, threshold,
                  has_alpha);
  fill.run(x, y);
  channel_pixels_changed(mask);
  return mask;
}

void fuzzy_select(KespImage* image, KespDrawable* drawable, int op, gboolean feather,
                  double feather_radius) {
  if (op == REPLACE)
    qimage_mask_clear(image);
  else
    qimage_mask_undo(image);
  int off_x = 0, off_y = 0;
  // Without a drawable the mask is taken as image-sized and stays at 0, 0. For a layer at (20,
  // 10), mask pixel (0, 0) lands on image pixel (20, 10).
  if (drawable) kesp_drawable_offsets(drawable, &off_x, &off_y);
  if (!fuzzy_mask) return;
  KespChannel* selection = kesp_image_get_mask(image);
  if (feather)
    channel_feather(fuzzy_mask, selection, feather_radius, feather_radius, op, off_x, off_y);
  else
    channel_combine_mask(selection, fuzzy_mask, op, off_x, off_y);
  channel_delete(fuzzy_mask);
  fuzzy_mask = nullptr;
}
