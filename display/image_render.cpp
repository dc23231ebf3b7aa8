#include "display/image_render.h"

#include <immintrin.h>
#include <string.h>

#include <vector>

#include "base/settings.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/rgb_buffer.h"
#include "model/kesp_image.h"
#include "model/image_projection.h"
#include "pixel/tile.h"
#include "pixel/tile_manager.h"

guchar* render_blend_dark_check = nullptr;
guchar* render_blend_light_check = nullptr;
int render_check_mask = 7;
int render_check_shift = 3;
guchar* render_check_buf = nullptr;
guchar* render_empty_buf = nullptr;
guchar* render_temp_buf = nullptr;

namespace {

constexpr int kTileShift = 6;
constexpr int kTileMask = 63;
constexpr int kMaxBlock = 256;

const int check_colours[6][2] = {{204, 255}, {102, 153}, {0, 51},
                                 {255, 255}, {127, 127}, {0, 0}};
const int check_sizes[3][2] = {{3, 2}, {7, 3}, {15, 4}};  // mask, shift

guchar* row_buffer = nullptr;  // 256 pixels of up to 4 bytes
guint alpha_table[256];
int alpha_opacity = -1;  // the opacity the alpha table is built for
guchar step_table[kMaxBlock + 1];
// The source column of each output pixel of a stepped block, held inside
// the projection: the same for every row of the block.
int column_table[kMaxBlock];
// Where each stretch of columns in one tile column ends, in order.
int stretch_ends[kMaxBlock];
int stretch_count = 0;
// The check colour of each output pixel of the block (in every byte), for
// rows whose check row is even [0] and odd [1].
guint32 check_row[2][kMaxBlock];
bool use_avx2 = __builtin_cpu_supports("avx2");
bool use_half = true;

void build_alpha_table(int opacity) {
  if (opacity == alpha_opacity) return;
  for (int i = 0; i < 256; i++) alpha_table[i] = ((i * opacity) / 255) << 8;
  alpha_opacity = opacity;
}

// Entry i: the source pixels to advance after output pixel i.
void build_step_table(int w, int start, float scalex) {
  float step = 1.0f / scalex;
  float e = start * step;
  e = e - ((int)e - step);
  for (int i = 0; i <= w; i++) {
    step_table[i] = (guchar)(int)e;
    e = e + step - (int)e;
  }
}

// What the stepped fetch walks: the source column of output pixel i, from
// x (already inside the projection) by the step table, held at width − 1.
void build_column_table(int w, int x, int width) {
  stretch_count = 0;
  for (int i = 0; i < w; i++) {
    if (i > 0 && (x >> kTileShift) != (column_table[i - 1] >> kTileShift))
      stretch_ends[stretch_count++] = i;
    column_table[i] = x;
    x = MIN(x + step_table[i], width - 1);
  }
  if (w > 0) stretch_ends[stretch_count++] = w;
}

// The check colour of each of the w output pixels from scaled column x0.
void build_check_rows(int x0, int w) {
  const guint32 light = render_blend_light_check[0] * 0x01010101u;
  const guint32 dark = render_blend_dark_check[0] * 0x01010101u;
  for (int i = 0; i < w; i++) {
    const bool odd = ((x0 + i) >> render_check_shift) & 1;
    check_row[0][i] = odd ? dark : light;
    check_row[1][i] = odd ? light : dark;
  }
}

// One row of w source pixels at src_y, following the step table. Source
// coordinates are held inside the projection, so a block reaching past the
// image (unbounded scroll offsets) repeats the last column instead of
// reading past the tile. Bpp is the pixel size when it is one of 1 to 4 (a
// fixed-size copy per pixel), else 0.
}  // namespace

// The tiles of one tile row of the source, each locked once for every row
// of a block that reads it instead of once per row.
class RenderTiles {
 public:
  explicit RenderTiles(TileManager* tm)
      : tm_(tm), locks_(tm ? size_t(MAX(tm->ntile_cols, 0)) : 0) {}
  // The tile holding source pixel (x, y), locked until the block ends or
  // the rows move to another tile row; null outside the source.
  Tile* at(int x, int y) {
    const int tx = x >> kTileShift, ty = y >> kTileShift;
    if (tx < 0 || size_t(tx) >= locks_.size()) return nullptr;
    if (ty != row_) {
      for (TileLock& l : locks_) l.release();
      row_ = ty;
    }
    TileLock& l = locks_[size_t(tx)];
    if (!l) l = tile_manager_lock_tile(tm_, x, y, false);
    return l.get();
  }

 private:
  TileManager* tm_;
  std::vector<TileLock> locks_;
  int row_ = -1;
};

namespace {

// Asks for the tile's row two fetches down (2 × row_step rows) while this
// one is copied: tiles' rows lie apart in memory, so the processor's own
// prefetching does not find them; one fetch ahead was too late at 1:1.
inline void prefetch_next_row(const Tile* tile, int y, int row_step) {
  const int next = (y & kTileMask) + 2 * row_step;
  if (next >= tile->eheight || !tile->data) return;
  const int bytes = tile->ewidth * tile->bpp;
  const guchar* row = tile->data + size_t(next) * size_t(bytes);
  for (int k = 0; k < bytes; k += 64) __builtin_prefetch(row + k);
}

// Eight pixels at a time where every step is 2: the even pixels of 16 read
// from the tile row, which holds all 16. Returns the first pixel not done.
__attribute__((target("avx2"))) int take_even_pixels_avx2(const guchar* row, int row_width,
                                                          const int* cols, int i, int end,
                                                          guchar* dest) {
  for (; i + 8 <= end && cols[i + 7] == cols[i] + 14 && (cols[i] & kTileMask) + 16 <= row_width;
       i += 8) {
    const float* p = reinterpret_cast<const float*>(row + (cols[i] & kTileMask) * 4);
    const __m256 even = _mm256_shuffle_ps(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8), 0x88);
    const __m256i ordered = _mm256_permute4x64_epi64(_mm256_castps_si256(even), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 4 * i), ordered);
  }
  return i;
}

// Eight pixels at a time where they come from at most eight neighbouring
// source pixels (zooming in): one read and a permute by their columns.
__attribute__((target("avx2"))) int take_near_pixels_avx2(const guchar* row, int row_width,
                                                          const int* cols, int i, int end,
                                                          guchar* dest) {
  for (; i + 8 <= end && cols[i + 7] - cols[i] < 8 && (cols[i] & kTileMask) + 8 <= row_width;
       i += 8) {
    const __m256i first = _mm256_set1_epi32(cols[i]);
    const __m256i at = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i)), first);
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + (cols[i] & kTileMask) * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 4 * i), _mm256_permutevar8x32_epi32(px, at));
  }
  return i;
}

// Columns of one tile come in one stretch (the table never goes back), so
// the tile is looked up once per stretch rather than per pixel.
template <int Bpp>
guchar* fetch_row_stepped(RenderInfo* info, int y) {
  const int bpp = Bpp ? Bpp : info->src_bpp;
  const int* cols = column_table;
  for (int k = 0, i = 0; k < stretch_count; k++) {
    Tile* tile = info->tiles->at(cols[i], y);
    if (!tile) return i == 0 ? nullptr : info->src;
    prefetch_next_row(tile, y, info->row_step);
    const guchar* row = tile_data_pointer(tile, 0, y & kTileMask);
    const int end = stretch_ends[k];
    if (Bpp == 4 && use_avx2)
      i = info->two_steps ? take_even_pixels_avx2(row, tile->ewidth, cols, i, end, info->src)
                          : take_near_pixels_avx2(row, tile->ewidth, cols, i, end, info->src);
    for (; i < end; i++)
      memcpy(info->src + i * bpp, row + (cols[i] & kTileMask) * bpp, Bpp ? Bpp : bpp);
  }
  return info->src;
}

// The same at one source pixel per output pixel: each tile's part of the
// row is copied whole.
guchar* fetch_row_unit(RenderInfo* info, int x, int y, int width) {
  const int bpp = info->src_bpp;
  guchar* dest = info->src;
  int left = info->w;
  while (left > 0 && x < width) {
    Tile* tile = info->tiles->at(x, y);
    if (!tile) return dest == info->src ? nullptr : info->src;
    prefetch_next_row(tile, y, info->row_step);
    int n = TILE_WIDTH - (x & kTileMask);
    n = MIN(n, width - x);
    n = MIN(n, left);
    memcpy(dest, tile_data_pointer(tile, x & kTileMask, y & kTileMask), size_t(n) * bpp);
    dest += n * bpp;
    x += n;
    left -= n;
  }
  // Past the image's right edge: the last column again.
  for (; left > 0; left--, dest += bpp) memcpy(dest, dest - bpp, bpp);
  return info->src;
}

guchar* fetch_row(RenderInfo* info) {
  TileManager* tm = info->src_tiles;
  int width = tile_manager_width(tm), height = tile_manager_height(tm);
  if (width <= 0 || height <= 0) return nullptr;
  int y = CLAMP(info->src_y, 0, height - 1);
  int x = CLAMP(info->src_x, 0, width - 1);
  if (info->half) {
    // The row after the block's last is asked for too, and never read.
    const int row = MIN(y / 2, (height - 1) / 2);
    guchar* src = const_cast<guchar*>(info->half) + size_t(row) * info->half_rowstride +
                  size_t(x / 2) * info->src_bpp;
    // The rows lie a copy's width apart: ask for the one two fetches down.
    if (row + 2 <= (height - 1) / 2)
      for (int k = 0; k < info->w * info->src_bpp; k += 64)
        __builtin_prefetch(src + 2 * size_t(info->half_rowstride) + k);
    return src;
  }
  if (info->unit_steps) return fetch_row_unit(info, x, y, width);
  switch (info->src_bpp) {
    case 1: return fetch_row_stepped<1>(info, y);
    case 2: return fetch_row_stepped<2>(info, y);
    case 3: return fetch_row_stepped<3>(info, y);
    case 4: return fetch_row_stepped<4>(info, y);
    default: return fetch_row_stepped<0>(info, y);
  }
}

void report_missing_row(const char* routine) {
  g_log(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL, "file %s: line %d (%s): assertion `%s' failed.",
        __FILE__, __LINE__, routine, "src != NULL");
}

// The vertical stepping shared by the six routines; produce(info, src, y)
// writes one output row at info->dest from the source row.
template <bool kAlpha, typename Produce>
void render_rows(RenderInfo* info, const char* routine, Produce produce) {
  float step = 1.0f / info->scaley;
  float e = info->y * step;
  e = e - ((int)e - step);
  bool initial = true;
  guchar* src = fetch_row(info);
  int ye = info->y + info->h;
  for (int y = info->y; y < ye; y++) {
    if (!initial && e < 1.0f && (!kAlpha || (y & render_check_mask))) {
      memcpy(info->dest, info->dest - info->dest_bpl, info->dest_width);
    } else {
      if (!src) {
        report_missing_row(routine);
        return;
      }
      produce(src, y);
    }
    info->dest += info->dest_bpl;
    initial = false;
    if (e >= 1.0f) {
      info->src_y += (int)e;
      e = e - (int)e;
      src = fetch_row(info);
      initial = true;
    }
    e = e + step;
  }
}

// The check phase of a row: T1 (dark) on odd phases, T2 (light) on even.
// for_each_check_run calls run(table, first, count) for each stretch of the
// row's w pixels that lies in one check, so the table is chosen once per
// check rather than once per pixel.
template <typename Run>
void for_each_check_run(int x0, int y, int w, Run run) {
  int phase = (y >> render_check_shift) + (x0 >> render_check_shift);
  int x = x0;
  for (int i = 0; i < w;) {
    int n = render_check_mask + 1 - (x & render_check_mask);
    n = MIN(n, w - i);
    run((phase & 1) ? render_blend_dark_check : render_blend_light_check, i, n);
    i += n;
    x += n;
    phase++;
  }
}

const guchar* colormap_of(RenderInfo* info) {
  static const guchar black[COLORMAP_SIZE] = {};
  const guchar* cmap = kesp_image_cmap(info->display->image);
  return cmap ? cmap : black;
}

}  // namespace

void render_image_rgb(RenderInfo* info) {
  render_rows<false>(info, "render_image_rgb", [info](const guchar* s, int) {
    guchar* d = info->dest;
    for (int i = 0; i < info->w; i++, s += info->src_bpp, d += 3) d[0] = s[0], d[1] = s[1], d[2] = s[2];
  });
}

// The tables' value (v × a + c × (255 − a)) / 255 computed for 8 pixels at
// a time: the sum fits 16 bits and x × 0x8081 >> 23 is x / 255 for every
// 16-bit x, so the bytes are the tables'. Returns how many pixels it did.
__attribute__((target("avx2"))) int blend_checks_avx2(const guchar* s, const guint32* checks,
                                                      guchar* d, int n) {
  const __m256i spread_alpha = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14,
                                                15, 6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15,
                                                14, 15);
  const __m256i drop_alpha = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                              0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i k255 = _mm256_set1_epi16(255);
  const __m256i by255 = _mm256_set1_epi16(short(0x8081));
  auto blend4 = [&](__m128i px, __m128i ck) __attribute__((target("avx2"))) {
    const __m256i v = _mm256_cvtepu8_epi16(px);
    const __m256i c = _mm256_cvtepu8_epi16(ck);
    const __m256i a = _mm256_shuffle_epi8(v, spread_alpha);
    const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(v, a),
                                       _mm256_mullo_epi16(c, _mm256_sub_epi16(k255, a)));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, by255), 7);
  };
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    const __m256i ck = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(checks + i));
    const __m256i lo = blend4(_mm256_castsi256_si128(px), _mm256_castsi256_si128(ck));
    const __m256i hi = blend4(_mm256_extracti128_si256(px, 1), _mm256_extracti128_si256(ck, 1));
    // packus interleaves the halves' lanes: put the pixels back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
    const __m256i rgb = _mm256_shuffle_epi8(packed, drop_alpha);
    guchar* out = d + 3 * i;
    // 24 bytes exactly: the first store's last 4 are overwritten by the second.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(rgb));
    const __m128i high = _mm256_extracti128_si256(rgb, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
    const int last = _mm_extract_epi32(high, 2);
    memcpy(out + 20, &last, 4);
  }
  return i;
}

void render_image_rgb_a(RenderInfo* info) {
  // The vector form has no opacity table; the projection's opacity is 255.
  const bool vector = use_avx2 && info->alpha == alpha_table && alpha_opacity == 255;
  if (vector) build_check_rows(info->x, info->w);
  render_rows<true>(info, "render_image_rgb_a", [info, vector](const guchar* src, int y) {
    const guint* alpha = info->alpha;
    int done = 0;
    if (vector)
      done = blend_checks_avx2(src, check_row[(y >> render_check_shift) & 1], info->dest, info->w);
    for_each_check_run(info->x + done, y, info->w - done, [&](const guchar* t, int first, int n) {
      first += done;
      const guchar* s = src + 4 * first;
      guchar* d = info->dest + 3 * first;
      for (int i = 0; i < n; i++, s += 4, d += 3) {
        const guint a = alpha[s[3]];
        if (a == 255u << 8) {  // opaque: the table gives the value itself
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          continue;
        }
        d[0] = t[a + s[0]], d[1] = t[a + s[1]], d[2] = t[a + s[2]];
      }
    });
  });
}

void render_image_gray(RenderInfo* info) {
  render_rows<false>(info, "render_image_gray", [info](const guchar* s, int) {
    guchar* d = info->dest;
    for (int i = 0; i < info->w; i++, s += info->src_bpp, d += 3) d[0] = d[1] = d[2] = s[0];
  });
}

void render_image_gray_a(RenderInfo* info) {
  render_rows<true>(info, "render_image_gray_a", [info](const guchar* src, int y) {
    const guint* alpha = info->alpha;
    for_each_check_run(info->x, y, info->w, [&](const guchar* t, int first, int n) {
      const guchar* s = src + 2 * first;
      guchar* d = info->dest + 3 * first;
      for (int i = 0; i < n; i++, s += 2, d += 3) d[0] = d[1] = d[2] = t[alpha[s[1]] + s[0]];
    });
  });
}

void render_image_indexed(RenderInfo* info) {
  const guchar* cmap = colormap_of(info);
  render_rows<false>(info, "render_image_indexed", [info, cmap](const guchar* s, int) {
    guchar* d = info->dest;
    for (int i = 0; i < info->w; i++, s += info->src_bpp, d += 3) memcpy(d, cmap + 3 * s[0], 3);
  });
}

void render_image_indexed_a(RenderInfo* info) {
  const guchar* cmap = colormap_of(info);
  render_rows<true>(info, "render_image_indexed_a", [info, cmap](const guchar* src, int y) {
    const guint* alpha = info->alpha;
    for_each_check_run(info->x, y, info->w, [&](const guchar* t, int first, int n) {
      const guchar* s = src + 2 * first;
      guchar* d = info->dest + 3 * first;
      for (int i = 0; i < n; i++, s += 2, d += 3) {
        const guint a = alpha[s[1]];
        const guchar* col = cmap + 3 * s[0];
        d[0] = t[a + col[0]], d[1] = t[a + col[1]], d[2] = t[a + col[2]];
      }
    });
  });
}

void render_setup(int check_type, int check_size) {
  if (check_type < 0 || check_type > 5) {
    g_critical("invalid check_type argument to render_setup: %d", check_type);
    check_type = CLAMP(check_type, 0, 5);
  }
  if (check_size < 0 || check_size > 2) {
    g_critical("invalid check_size argument to render_setup: %d", check_size);
    check_size = CLAMP(check_size, 0, 2);
  }
  if (!render_blend_dark_check) render_blend_dark_check = g_new(guchar, 65536);
  if (!render_blend_light_check) render_blend_light_check = g_new(guchar, 65536);
  int c1 = check_colours[check_type][0], c2 = check_colours[check_type][1];
  for (int a = 0; a < 256; a++)
    for (int v = 0; v < 256; v++) {
      render_blend_dark_check[a * 256 + v] = (guchar)((v * a + c1 * (255 - a)) / 255);
      render_blend_light_check[a * 256 + v] = (guchar)((v * a + c2 * (255 - a)) / 255);
    }
  render_check_mask = check_sizes[check_size][0];
  render_check_shift = check_sizes[check_size][1];

  g_free(render_check_buf);
  g_free(render_empty_buf);
  g_free(render_temp_buf);
  render_check_buf = render_empty_buf = render_temp_buf = nullptr;
  if (preview_size > 0) {
    int n = preview_size + 4;
    render_check_buf = g_new(guchar, n * 3);
    for (int i = 0; i < n; i++)
      memset(render_check_buf + 3 * i,
             (i & 4) ? render_blend_dark_check[0] : render_blend_light_check[0], 3);
    render_empty_buf = g_new0(guchar, n * 3);
    render_temp_buf = g_new(guchar, n * 3);
  }
  if (!row_buffer) row_buffer = g_new0(guchar, kMaxBlock * 4);
}

void render_use_vector(bool allowed) { use_avx2 = allowed && __builtin_cpu_supports("avx2"); }

void render_use_half_copy(bool allowed) { use_half = allowed; }

void render_free() {
  g_free(row_buffer);
  row_buffer = nullptr;
  g_free(render_check_buf);
  g_free(render_empty_buf);
  g_free(render_temp_buf);
  render_check_buf = render_empty_buf = render_temp_buf = nullptr;
  g_free(render_blend_dark_check);
  g_free(render_blend_light_check);
  render_blend_dark_check = render_blend_light_check = nullptr;
}

void render_display_area(QDisplay* display, int x, int y, int w, int h) {
  KespImage* image = display ? display->image : nullptr;
  if (!image || w <= 0 || h <= 0) return;
  if (!render_blend_dark_check || !row_buffer) render_setup(transparency_type, transparency_size);
  w = MIN(w, kMaxBlock);
  h = MIN(h, kMaxBlock);

  double sx = qdisplay_scale_x(display), sy = qdisplay_scale_y(display);
  RenderInfo info = {};
  info.display = display;
  info.src_tiles = kesp_image_projection(image);
  RenderTiles tiles(info.src_tiles);
  info.tiles = &tiles;
  info.x = x + display->offset_x;
  info.y = y + display->offset_y;
  info.w = w;
  info.h = h;
  info.scalex = (float)sx;
  info.scaley = (float)sy;
  info.src_x = (int)(info.x / sx);
  info.src_y = (int)(info.y / sy);
  info.src_bpp = kesp_image_projection_bytes(image);
  info.src = row_buffer;
  info.dest = rgb_buffer_data();
  info.dest_bpp = rgb_buffer_bytes();
  info.dest_bpl = rgb_buffer_rowstride();
  info.dest_width = w * info.dest_bpp;
  info.byte_order = rgb_buffer_byte_order();

  int type = kesp_image_projection_type(image);
  if (type == RGBA_GIMAGE || type == GRAYA_GIMAGE || type == INDEXEDA_GIMAGE) {
    build_alpha_table(kesp_image_projection_opacity(image));
    info.alpha = alpha_table;
  }
  build_step_table(w, info.x, info.scalex);
  info.scale = step_table;
  info.row_step = MAX(1, (int)(1.0f / info.scaley + 0.5f));
  info.unit_steps = info.two_steps = true;
  for (int i = 0; i < w; i++) {
    info.unit_steps = info.unit_steps && step_table[i] == 1;
    info.two_steps = info.two_steps && step_table[i] == 2;
  }

  if (type < RGB_GIMAGE || type > INDEXEDA_GIMAGE) {
    g_message("unknown qimage projection type: %d", type);
    return;
  }
  if (info.dest_bpp < 1 || info.dest_bpp > 4) {
    g_message("unsupported destination bytes per pixel: %d", info.dest_bpp);
    return;
  }
  if (type != RGBA_GIMAGE && type != GRAYA_GIMAGE)
    g_warning("using untested projection type %d", type);
  if (!info.src_tiles) return;
  // At exactly 1:2 every source pixel the block shows is (2x, 2y): the
  // projection's half-size copy holds them side by side, a quarter of the
  // memory the tiles' rows spread them over.
  if (use_half && sx == 0.5 && sy == 0.5 && info.src_x == 2 * info.x && info.src_y == 2 * info.y)
    info.half = tile_manager_half_area(info.src_tiles, info.x, info.y, w, h, &info.half_rowstride);
  if (!info.unit_steps && !info.half) {
    const int width = tile_manager_width(info.src_tiles);
    if (width > 0) build_column_table(w, CLAMP(info.src_x, 0, width - 1), width);
  }
  static void (*const routines[INDEXEDA_GIMAGE + 1])(RenderInfo*) = {
      render_image_rgb,     render_image_rgb_a,     render_image_gray,
      render_image_gray_a, render_image_indexed, render_image_indexed_a};
  routines[type](&info);
}
