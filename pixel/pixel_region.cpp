#include "pixel/pixel_region.h"

#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#define KESP_STREAMING_STORES 1
#endif

#include "pixel/tile_cache.h"

namespace {
struct RegionIteratorEntry {
  PixelRegion* pr;
  guchar* start_data;
  int startx;
  int starty;
};
}  // namespace

struct PixelRegionIterator {
  RegionIteratorEntry* entries;  // visited in the reverse order of registration
  int n_entries;
  int region_width;
  int region_height;
  int portion_width;
  int portion_height;
  int process_count;
};

namespace {
bool is_tile_region(const PixelRegion* pr) { return pr->tiles != nullptr; }

// Extent of the next portion along one axis: what is left of the region,
// cut at the next tile edge of every tile region.
int portion_extent(const PixelRegionIterator* iter, bool across) {
  const int region = across ? iter->region_width : iter->region_height;
  const int tile = across ? TILE_WIDTH : TILE_HEIGHT;
  int extent = G_MAXINT;
  for (int i = 0; i < iter->n_entries; i++) {
    const RegionIteratorEntry& e = iter->entries[i];
    if (!e.pr) continue;
    const int at = across ? e.pr->x : e.pr->y;
    int n = region - (at - (across ? e.startx : e.starty));
    if (n <= 0) return 0;
    if (is_tile_region(e.pr)) n = std::min(n, std::max(0, tile - at % tile));
    extent = std::min(extent, n);
  }
  return extent == G_MAXINT ? 0 : extent;
}

// Releases every region's current tile; a tile region's data pointer is
// cleared so that a stale pointer into a released tile never survives.
void release_portion(PixelRegionIterator* iter, bool advance) {
  iter->process_count++;
  for (int i = 0; i < iter->n_entries; i++) {
    RegionIteratorEntry& e = iter->entries[i];
    PixelRegion* pr = e.pr;
    if (!pr || pr->process_count == iter->process_count) continue;
    pr->process_count++;
    if (is_tile_region(pr) && pr->curtile) {
      tile_release(pr->curtile, pr->dirty);
      pr->curtile = nullptr;
      pr->data = nullptr;
    }
    if (advance) {
      pr->x += iter->portion_width;
      if (pr->x - e.startx >= iter->region_width) {
        pr->x = e.startx;
        pr->y += iter->portion_height;
      }
    }
  }
}

void free_iterator(PixelRegionIterator* iter) {
  for (int i = 0; i < iter->n_entries; i++) {
    PixelRegion* pr = iter->entries[i].pr;
    if (pr && is_tile_region(pr)) pr->data = nullptr;
  }
  g_free(iter->entries);
  g_free(iter);
}

PixelRegionIterator* configure(PixelRegionIterator* iter) {
  iter->portion_width = portion_extent(iter, true);
  iter->portion_height = portion_extent(iter, false);
  if (iter->portion_width == 0 || iter->portion_height == 0) {
    free_iterator(iter);
    return nullptr;
  }
  iter->process_count++;
  for (int i = 0; i < iter->n_entries; i++) {
    RegionIteratorEntry& e = iter->entries[i];
    PixelRegion* pr = e.pr;
    if (!pr || pr->process_count == iter->process_count) continue;
    pr->process_count++;
    if (is_tile_region(pr)) {
      pr->curtile = tile_manager_get_tile(pr->tiles, pr->x, pr->y, true, pr->dirty);
      pr->offx = pr->x % TILE_WIDTH;
      pr->offy = pr->y % TILE_HEIGHT;
      if (pr->curtile) {
        pr->rowstride = pr->curtile->ewidth * pr->bytes;
        pr->data = tile_data_pointer(pr->curtile, pr->offx, pr->offy);
      } else {
        pr->data = nullptr;
      }
    } else {
      pr->data = e.start_data + ptrdiff_t(pr->y - e.starty) * pr->rowstride +
                 ptrdiff_t(pr->x - e.startx) * pr->bytes;
    }
    pr->w = iter->portion_width;
    pr->h = iter->portion_height;
  }
  return iter;
}
}  // namespace

void pixel_region_init(PixelRegion* pr, TileManager* tm, int x, int y, int w, int h, bool dirty) {
  pr->data = nullptr;
  pr->tiles = tm;
  pr->curtile = nullptr;
  pr->offx = pr->offy = 0;
  pr->bytes = tm->bpp;
  pr->rowstride = pr->bytes * TILE_WIDTH;
  pr->x = x;
  pr->y = y;
  pr->w = w;
  pr->h = h;
  pr->dirty = dirty;
  pr->process_count = 0;
}

void pixel_region_resize(PixelRegion* pr, int x, int y, int w, int h) {
  if (pr->data)
    pr->data += ptrdiff_t(y - pr->y) * pr->rowstride + ptrdiff_t(x - pr->x) * pr->bytes;
  pr->x = x;
  pr->y = y;
  pr->w = w;
  pr->h = h;
}

PixelRegionIterator* pixel_regions_register_array(int count, PixelRegion* const* regions) {
  if (count <= 0) return nullptr;
  auto* iter = g_new0(PixelRegionIterator, 1);
  iter->entries = g_new0(RegionIteratorEntry, count);
  iter->n_entries = count;
  bool first = true;
  for (int i = 0; i < count; i++) {
    PixelRegion* pr = regions[i];
    RegionIteratorEntry& e = iter->entries[count - 1 - i];
    e.pr = pr;
    if (!pr) continue;
    // A region with a data pointer is a buffer region. A tile region's
    // pointer is cleared whenever its iteration ends or stops, so a stale
    // pointer into a released tile never makes it one.
    if (pr->data) pr->tiles = nullptr;
    e.start_data = pr->data;
    e.startx = pr->x;
    e.starty = pr->y;
    pr->process_count = 0;
    if (first) {
      iter->region_width = pr->w;
      iter->region_height = pr->h;
      first = false;
    }
  }
  return configure(iter);
}

PixelRegionIterator* pixel_regions_process(PixelRegionIterator* iter) {
  release_portion(iter, true);
  return configure(iter);
}

void pixel_regions_process_stop(PixelRegionIterator* iter) {
  if (!iter) return;
  release_portion(iter, false);
  free_iterator(iter);
}

void pixel_regions_process_parallel_array(PixelPortionFunc func, void* closure, int count,
                                          PixelRegion* const* regions) {
  if (count < 1 || count > 4) {
    g_message("pixel_regions_real_process_parallel: Bad number of regions %d\n", count);
    return;
  }
  PixelRegion snapshot[4];
  PixelRegion* args[4] = {nullptr, nullptr, nullptr, nullptr};
  for (auto* iter = pixel_regions_register_array(count, regions); iter;
       iter = pixel_regions_process(iter)) {
    for (int i = 0; i < count; i++) {
      if (regions[i]) {
        snapshot[i] = *regions[i];
        args[i] = &snapshot[i];
      }
    }
    func(closure, args);
  }
}

namespace {
RowStoreForm g_row_stores = ROW_STORES_AUTOMATIC;

// Bytes of the processor's last-level cache: the kernel's figure for the
// first processor's largest cache, which counts one cache; the C library's
// only where that is missing, as under some virtual machines it adds up
// every cache of the host; 8 MiB when neither knows.
size_t last_level_cache_bytes() {
  size_t best = 0;
  for (int i = 0; i < 16; i++) {
    char path[64];
    g_snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu0/cache/index%d/size", i);
    gchar* text = nullptr;
    if (!g_file_get_contents(path, &text, nullptr, nullptr)) break;
    char* end = nullptr;
    guint64 n = g_ascii_strtoull(text, &end, 10);
    if (end && (*end == 'K' || *end == 'k')) n <<= 10;
    else if (end && (*end == 'M' || *end == 'm')) n <<= 20;
    g_free(text);
    best = std::max(best, size_t(n));
  }
  if (best > 0) return best;
  const long libc = sysconf(_SC_LEVEL3_CACHE_SIZE);
  return libc > 0 ? size_t(libc) : size_t(8) << 20;
}

#if defined(KESP_STREAMING_STORES)
// n bytes (a multiple of 64) from src to line-aligned dest, written past the
// cache: no line is read for ownership first.
__attribute__((target("avx"))) void stream_lines_avx(guchar* dest, const guchar* src, int n) {
  for (int o = 0; o < n; o += 32)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dest + o),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + o)));
}

void stream_lines_sse2(guchar* dest, const guchar* src, int n) {
  for (int o = 0; o < n; o += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dest + o),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + o)));
}

const bool g_stream_avx = __builtin_cpu_supports("avx");
#endif

// Copies a piece into tile memory past the cache when it is whole lines;
// false when it is not, and the caller copies it plainly.
inline bool stream_piece(guchar* dest, const guchar* src, int n) {
#if defined(KESP_STREAMING_STORES)
  if (((uintptr_t(dest) | uintptr_t(n)) & 63) != 0) return false;
  (g_stream_avx ? stream_lines_avx : stream_lines_sse2)(dest, src, n);
  return true;
#else
  (void)dest, (void)src, (void)n;
  return false;
#endif
}

// Streamed stores are weakly ordered: fenced once a call is done, before the
// tiles can be read elsewhere.
inline void end_streamed_stores() {
#if defined(KESP_STREAMING_STORES)
  _mm_sfence();
#endif
}

template <bool Write, int N>
inline void copy_bytes(guchar* tile_bytes, guchar* buf) {
  if (Write)
    __builtin_memcpy(tile_bytes, buf, N);
  else
    __builtin_memcpy(buf, tile_bytes, N);
}

// Copies the pixels pos, pos + subsample, … below min(end, the tile's right
// or bottom edge) between buf and the locked tile covering (tx, ty); moves
// pos and buf past them.
// A write with stream set sends whole lines past the cache.
template <bool Column, bool Write>
void copy_in_tile(Tile* tile, int bytes, int tx, int ty, int end, int& pos, guchar*& buf,
                  int subsample, bool stream) {
  guchar* p = tile->data + (ptrdiff_t(ty % TILE_HEIGHT) * tile->ewidth + tx % TILE_WIDTH) * bytes;
  const int tile_start = Column ? ty - ty % TILE_HEIGHT : tx - tx % TILE_WIDTH;
  const int boundary = std::min(end, tile_start + (Column ? tile->eheight : tile->ewidth));
  const int step = Column ? tile->ewidth * bytes : bytes;
  if (!Column && subsample == 1) {
    const int n = (boundary - pos) * bytes;
    if (Write && stream && stream_piece(p, buf, n)) {
      buf += n;
      pos = boundary;
      return;
    }
    // A whole image row touches every tile across it: the same part four
    // rows down is asked for ahead, as no prefetcher follows 60 streams.
    const guchar* ahead = p + ptrdiff_t(4) * tile->ewidth * bytes;
    for (int o = 0; o < n; o += 64) __builtin_prefetch(ahead + o, Write ? 1 : 0);
    if (n == TILE_WIDTH * 4)  // a whole tile row of four bytes: copied inline
      copy_bytes<Write, TILE_WIDTH * 4>(p, buf);
    else if (Write)
      memcpy(p, buf, n);
    else
      memcpy(buf, p, n);
    buf += n;
    pos = boundary;
  } else {
    for (; pos < boundary; pos += subsample) {
      if (Write)
        memcpy(p, buf, bytes);
      else
        memcpy(buf, p, bytes);
      buf += bytes;
      p += ptrdiff_t(step) * subsample;
    }
  }
}

// A row inside the manager whose tiles need no lock of their own (see
// tile_cache_touch_run): the common case of a run of row calls over the same
// tile row, where each lock and release would only take a tile out of the
// cache and put it back where it was. False when the row must lock.
template <bool Write>
bool row_without_locks(PixelRegion* pr, int x, int y, int length, guchar* buf, int subsample,
                       bool stream) {
  TileManager* tm = pr->tiles;
  // With a step wider than a tile some tiles of the span hold no sample and
  // are never locked.
  if (!tm->tiles || subsample < 1 || subsample > TILE_WIDTH) return false;
  if (y < 0 || y >= tm->height || x < 0 || length > tm->width - x) return false;
  const int last = x + (length - 1) / subsample * subsample;
  const int first_col = x / TILE_WIDTH;
  Tile* const* slots = tm->tiles + ptrdiff_t(y / TILE_HEIGHT) * tm->ntile_cols + first_col;
  const int n = last / TILE_WIDTH - first_col + 1;
  if (!tile_cache_touch_run(slots, n, Write)) return false;
  const int end = x + length;
  int pos = x;
  for (int i = 0; i < n; i++)
    copy_in_tile<false, Write>(slots[i], pr->bytes, pos, y, end, pos, buf, subsample, stream);
  return true;
}

// One pixel run of a row or column inside one tile at a time.
template <bool Column, bool Write>
void walk(PixelRegion* pr, int x, int y, int length, guchar* buf, int subsample,
          bool stream = false) {
  if (length <= 0) return;
  if (!Column && row_without_locks<Write>(pr, x, y, length, buf, subsample, stream)) return;
  int pos = Column ? y : x;
  const int end = pos + length;
  while (pos < end) {
    int tx = Column ? x : pos;
    int ty = Column ? pos : y;
    TileLock lock = tile_manager_lock_tile(pr->tiles, tx, ty, Write);
    if (!lock) return;
    copy_in_tile<Column, Write>(lock.get(), pr->bytes, tx, ty, end, pos, buf, subsample, stream);
  }
}
}  // namespace

void pixel_region_get_row(PixelRegion* pr, int x, int y, int width, guchar* buf, int subsample) {
  walk<false, false>(pr, x, y, width, buf, subsample);
}

void pixel_region_set_row(PixelRegion* pr, int x, int y, int width, const guchar* buf) {
  const bool stream = pixel_region_streams_rows(pr->tiles);
  walk<false, true>(pr, x, y, width, const_cast<guchar*>(buf), 1, stream);
  if (stream) end_streamed_stores();
}

void pixel_region_get_col(PixelRegion* pr, int x, int y, int height, guchar* buf, int subsample) {
  walk<true, false>(pr, x, y, height, buf, subsample);
}

void pixel_region_set_col(PixelRegion* pr, int x, int y, int height, const guchar* buf) {
  walk<true, true>(pr, x, y, height, const_cast<guchar*>(buf), 1);
}

void pixel_region_use_row_stores(RowStoreForm form) { g_row_stores = form; }

// Rows of a manager larger than the last-level cache cannot stay in it for
// long, so writing them past it saves reading every line for ownership
// first, at a small cost to a reader close behind. Three quarters of the
// cache, as a C library takes for its large copies; a smaller manager keeps
// plain stores, and a row written stays cached for the reads that often
// follow.
bool pixel_region_streams_rows(const TileManager* tm) {
  if (!tm || g_row_stores == ROW_STORES_PLAIN) return false;
  if (g_row_stores == ROW_STORES_STREAMING) return true;
  static const size_t threshold = last_level_cache_bytes() / 4 * 3;
  return size_t(tm->width) * size_t(tm->height) * size_t(tm->bpp) > threshold;
}
