#include <stdlib.h>
#include <string.h>

#include <cstdlib>
#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "pixel/tile_manager.h"
#include "tools/select/fuzzy_region.h"
#include "tools/select/select_ops.h"

KespChannel* fuzzy_mask = nullptr;

namespace {

// The largest difference over the bytes, as pixel_difference scores it.
inline int similarity_of(const guchar* seed, const guchar* p, gboolean antialias, int threshold,
                         int bytes, gboolean has_alpha) {
  if (has_alpha && p[bytes - 1] == 0) return 0;
  int d = 0;
  for (int b = 0; b < bytes; b++) {
    int diff = int(seed[b]) - int(p[b]);
    if (diff < 0) diff = -diff;
    if (diff > d) d = diff;
  }
  return select_threshold_value(d, antialias, threshold);
}

// One locked tile of a manager at a time: moving onto another tile releases
// the held one first. Pixels of the current tile row are reached without
// looking the tile up again.
class TileCursor {
 public:
  TileCursor(TileManager* tm, bool write) : tm_(tm), write_(write), bpp_(tm->bpp) {}
  guchar* at(int x, int y) {
    if (y == y_ && unsigned(x - x0_) < unsigned(w_)) return row_ + x * bpp_;
    return move_to(x, y);
  }
  // Columns of the current tile: x0() .. x0() + width() - 1 (after at()).
  int x0() const { return x0_; }
  int width() const { return w_; }

 private:
  guchar* move_to(int x, int y) {
    const int tx = x / TILE_WIDTH, ty = y / TILE_HEIGHT;
    if (!lock_ || tx != tx_ || ty != ty_) {
      lock_.release();
      lock_ = tile_manager_lock_tile(tm_, x, y, write_);
      tx_ = tx;
      ty_ = ty;
      w_ = lock_->ewidth;
      x0_ = tx * TILE_WIDTH;
    }
    y_ = y;
    const int row_bytes = w_ * bpp_, ry = y - ty * TILE_HEIGHT;
    guchar* first = lock_->data + ry * row_bytes;
    row_ = first - x0_ * bpp_;
    // A search walks a row across all tiles before it comes back for the
    // next row: ask for this tile's next row now, so it is in cache then.
    if (ry + 1 < lock_->eheight)
      for (int b = 0; b < row_bytes; b += 64) __builtin_prefetch(first + row_bytes + b);
    return row_ + x * bpp_;
  }

  TileManager* tm_;
  bool write_;
  int bpp_;
  TileLock lock_;
  int tx_ = -1, ty_ = -1;
  int x0_ = 0, w_ = 0, y_ = -1;
  guchar* row_ = nullptr;  // where pixel 0 of row y_ would be
};

// Rows still to look at: row y, columns x1..x2, reached from the run
// px1..px2 of the row y - dir, which is filled already.
struct Span {
  int y, x1, x2, dir, px1, px2;
};

template <int BYTES>
class RegionFill {
 public:
  RegionFill(TileManager* src, TileManager* mask, const guchar* seed, gboolean antialias,
             int threshold, gboolean has_alpha)
      : src_(src, false), mask_(mask, true), has_alpha_(has_alpha), width_(src->width),
        height_(src->height) {
    for (int b = 0; b < BYTES; b++) seed_[b] = seed[b];
    for (int d = 0; d < 256; d++)
      value_[d] = guchar(select_threshold_value(d, antialias, threshold));
    for (int i = 0; i < 8; i++) memcpy(seed8_ + i * BYTES, seed, BYTES);
  }

  void run(int x, int y) {
    int left, right;
    if (!grow_run(x, y, &left, &right)) return;
    spans_.push_back({y - 1, left, right, -1, left, right});
    spans_.push_back({y + 1, left, right, 1, left, right});
    while (!spans_.empty()) {
      Span s = spans_.back();
      spans_.pop_back();
      if (s.y < 0 || s.y >= height_) continue;
      for (int i = next_seed(s.x1, s.x2, s.y); i <= s.x2; i = next_seed(i + 1, s.x2, s.y)) {
        grow_run(i, s.y, &left, &right);
        spans_.push_back({s.y + s.dir, left, right, s.dir, left, right});
        // Back towards the row it came from, only where it reaches past
        // that row's run.
        if (left < s.px1) spans_.push_back({s.y - s.dir, left, s.px1 - 1, -s.dir, left, right});
        if (right > s.px2) spans_.push_back({s.y - s.dir, s.px2 + 1, right, -s.dir, left, right});
        i = right;
      }
    }
  }

 private:
  // pixel_difference's value through a table of the largest difference.
  int score(const guchar* p) const {
    if (has_alpha_ && p[BYTES - 1] == 0) return 0;
    int d = 0;
    for (int b = 0; b < BYTES; b++) {
      const int diff = std::abs(int(seed_[b]) - int(p[b]));
      d = diff > d ? diff : d;
    }
    return value_[d];
  }

  // Eight pixels of the seed's own colour beside eight unfilled mask bytes:
  // the usual stretch of a flat area. Each scores 255 (a difference of 0;
  // a transparent seed scores 0 and so never starts a run).
  bool seed_block(const guchar* mp, const guchar* sp) const {
    guint64 w;
    memcpy(&w, mp, 8);
    return w == 0 && memcmp(sp, seed8_, 8 * BYTES) == 0;
  }

  // The first column of x..x2 in row y that is unfilled and similar, or
  // x2 + 1.
  int next_seed(int x, int x2, int y) {
    while (x <= x2) {
      const guchar* mp = mask_.at(x, y);
      const guchar* sp = src_.at(x, y);
      int n = MIN(mask_.x0() + mask_.width() - 1, x2) - x + 1;
      // Filled stretches (the usual case next to a filled run) are passed
      // eight mask bytes at a time.
      for (guint64 w; n >= 8; n -= 8, mp += 8, sp += 8 * BYTES, x += 8) {
        memcpy(&w, mp, 8);
        if ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) break;  // a zero byte
      }
      for (; n > 0; n--, mp++, sp += BYTES, x++)
        if (*mp == 0 && score(sp) != 0) return x;
    }
    return x;
  }

  // Fills the run of unfilled similar pixels through (x, y); FALSE when
  // (x, y) itself is filled already or not similar. Both managers share the
  // tile grid, so a walk goes tile by tile with plain pointers.
  bool grow_run(int x, int y, int* left_out, int* right_out) {
    guchar* m = mask_.at(x, y);
    if (*m != 0) return false;
    int v = score(src_.at(x, y));
    if (v == 0) return false;
    *m = guchar(v);
    int left = x;
    for (bool go = true; go && left > 0;) {
      guchar* mp = mask_.at(left - 1, y);
      const guchar* sp = src_.at(left - 1, y);
      int n = left - mask_.x0();  // pixels of this tile left of `left`
      for (; n >= 8 && seed_block(mp - 7, sp - 7 * BYTES); n -= 8, mp -= 8, sp -= 8 * BYTES) {
        memset(mp - 7, 255, 8);
        left -= 8;
      }
      for (; n > 0; n--, mp--, sp -= BYTES) {
        if (*mp != 0 || (v = score(sp)) == 0) {
          go = false;
          break;
        }
        *mp = guchar(v);
        left--;
      }
    }
    int right = x;
    for (bool go = true; go && right + 1 < width_;) {
      guchar* mp = mask_.at(right + 1, y);
      const guchar* sp = src_.at(right + 1, y);
      int n = mask_.x0() + mask_.width() - (right + 1);
      for (; n >= 8 && seed_block(mp, sp); n -= 8, mp += 8, sp += 8 * BYTES) {
        memset(mp, 255, 8);
        right += 8;
      }
      for (; n > 0; n--, mp++, sp += BYTES) {
        if (*mp != 0 || (v = score(sp)) == 0) {
          go = false;
          break;
        }
        *mp = guchar(v);
        right++;
      }
    }
    *left_out = left;
    *right_out = right;
    return true;
  }

  TileCursor src_;
  TileCursor mask_;
  guchar seed_[BYTES];
  guchar seed8_[8 * BYTES];
  guchar value_[256];
  gboolean has_alpha_;
  int width_, height_;
  std::vector<Span> spans_;
};

template <int BYTES>
void fill(TileManager* src, TileManager* mask, const guchar* seed, gboolean antialias,
          int threshold, gboolean has_alpha, int x, int y) {
  RegionFill<BYTES>(src, mask, seed, antialias, threshold, has_alpha).run(x, y);
}

gboolean composite_has_alpha(int type) {
  return type == RGBA_GIMAGE || type == GRAYA_GIMAGE || type == INDEXEDA_GIMAGE;
}

}  // namespace

int pixel_difference(const guchar* seed, const guchar* candidate, gboolean antialias,
                     int threshold, int bytes, gboolean has_alpha) {
  return similarity_of(seed, candidate, antialias, threshold, bytes, has_alpha);
}

KespChannel* fuzzy_select_find_region(KespImage* image, KespDrawable* drawable, gboolean antialias,
                                      int threshold, int x, int y, gboolean sample_merged) {
  TileManager* src;
  gboolean has_alpha;
  // Nothing to search without a drawable: the empty region of the image.
  if (!sample_merged && !drawable) return channel_new_mask(image, image->width, image->height);
  if (sample_merged) {
    src = kesp_image_composite(image);
    has_alpha = composite_has_alpha(kesp_image_composite_type(image));
  } else {
    src = kesp_drawable_data(drawable);
    has_alpha = kesp_drawable_has_alpha(drawable);
  }
  KespChannel* mask = channel_new_mask(image, src->width, src->height);
  if (x < 0 || y < 0 || x >= src->width || y >= src->height) return mask;
  if (threshold < 1) threshold = 1;

  guchar seed[4];
  {
    TileLock lock = tile_manager_lock_tile(src, x, y, false);
    const guchar* p = tile_data_pointer(lock.get(), x % TILE_WIDTH, y % TILE_HEIGHT);
    for (int b = 0; b < src->bpp; b++) seed[b] = p[b];
  }
  TileManager* out = kesp_drawable_data(KESP_DRAWABLE(mask));
  switch (src->bpp) {
    case 1: fill<1>(src, out, seed, antialias, threshold, has_alpha, x, y); break;
    case 2: fill<2>(src, out, seed, antialias, threshold, has_alpha, x, y); break;
    case 3: fill<3>(src, out, seed, antialias, threshold, has_alpha, x, y); break;
    default: fill<4>(src, out, seed, antialias, threshold, has_alpha, x, y); break;
  }
  channel_pixels_changed(mask);
  return mask;
}

void fuzzy_select(KespImage* image, KespDrawable* drawable, int op, gboolean feather,
                  double feather_radius) {
  int off_x = 0, off_y = 0;
  if (drawable) kesp_drawable_offsets(drawable, &off_x, &off_y);
  select_combine_channel(image, fuzzy_mask, op, feather, feather_radius, off_x, off_y);
  if (!fuzzy_mask) return;
  channel_delete(fuzzy_mask);
  fuzzy_mask = nullptr;
}
