// Pixel regions, their joint iteration, the pixel processor and the row and
// column functions.
#include <map>
#include <random>
#include <string>

#include "tests/pixel/tile_fixture.h"

namespace {
class PixelRegionTest : public TileTest {
 protected:
  void SetUp() override {
    TileTest::SetUp();
    start();
  }
};

struct Portion {
  int x, y, w, h;
  bool operator==(const Portion&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Portion& p) {
  return os << "(" << p.x << "," << p.y << " " << p.w << "x" << p.h << ")";
}
}  // namespace

TEST_F(PixelRegionTest, PortionsFollowTileEdges) {
  TileManager* tm = tile_manager_new(200, 200, 1);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 30, 40, 100, 100, false);
  std::vector<Portion> seen;
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it)) {
    seen.push_back({pr.x, pr.y, pr.w, pr.h});
    EXPECT_EQ(pr.offx, pr.x % 64);
    EXPECT_EQ(pr.offy, pr.y % 64);
    EXPECT_EQ(pr.rowstride, pr.curtile->ewidth);
  }
  std::vector<Portion> expected;
  int ys[] = {40, 64, 128}, hs[] = {24, 64, 12}, xs[] = {30, 64, 128}, ws[] = {34, 64, 2};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) expected.push_back({xs[c], ys[r], ws[c], hs[r]});
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(pr.data, nullptr);  // no pointer into a released tile survives
  tile_manager_destroy(tm);
}

TEST_F(PixelRegionTest, RegionsOfDifferentAlignmentEndAtTheFirstEdge) {
  TileManager* a = tile_manager_new(256, 64, 3);
  TileManager* b = tile_manager_new(256, 64, 3);
  fill_fn(a, pattern_of(2));
  PixelRegion src, dest;
  pixel_region_init(&src, a, 10, 0, 128, 64, false);
  pixel_region_init(&dest, b, 0, 0, 128, 64, true);
  std::vector<int> widths;
  for (auto* it = pixel_regions_register(2, &src, &dest); it; it = pixel_regions_process(it)) {
    widths.push_back(src.w);
    EXPECT_EQ(src.w, dest.w);
    EXPECT_EQ(dest.x + 10, src.x);
    for (int r = 0; r < src.h; r++) memcpy(dest.data + r * dest.rowstride, src.data + r * src.rowstride, src.w * 3);
  }
  EXPECT_EQ(widths, (std::vector<int>{54, 10, 54, 10}));
  // The copy is the source shifted by 10.
  PixelRegion check;
  pixel_region_init(&check, b, 0, 0, 128, 64, false);
  std::vector<guchar> row(128 * 3);
  bool same = true;
  for (int y = 0; y < 64; y++) {
    pixel_region_get_row(&check, 0, y, 128, row.data(), 1);
    for (int x = 0; x < 128; x++)
      for (int c = 0; c < 3; c++) same = same && row[x * 3 + c] == pattern(x + 10, y, c, 2);
  }
  EXPECT_TRUE(same);
  tile_manager_destroy(a);
  tile_manager_destroy(b);
}

TEST_F(PixelRegionTest, ABufferRegionMovesInStepWithATileRegion) {
  TileManager* tm = tile_manager_new(150, 100, 2);
  fill_fn(tm, pattern_of(3));
  const int w = 120, h = 90, stride = w * 2 + 6;  // a padded buffer
  std::vector<guchar> buf(stride * h, 0);
  PixelRegion src, dest;
  pixel_region_init(&src, tm, 20, 5, w, h, false);
  dest.data = buf.data();
  dest.bytes = 2;
  dest.rowstride = stride;
  dest.x = 0;
  dest.y = 0;
  dest.w = w;
  dest.h = h;
  int portions = 0;
  for (auto* it = pixel_regions_register(2, &src, &dest); it; it = pixel_regions_process(it)) {
    portions++;
    EXPECT_EQ(dest.data, buf.data() + dest.y * stride + dest.x * 2);
    for (int r = 0; r < src.h; r++) memcpy(dest.data + r * dest.rowstride, src.data + r * src.rowstride, src.w * 2);
  }
  EXPECT_EQ(portions, 3 * 2);
  bool same = true;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 2; c++) same = same && buf[y * stride + x * 2 + c] == pattern(x + 20, y + 5, c, 3);
  EXPECT_TRUE(same);
  EXPECT_NE(dest.data, nullptr);  // a buffer region keeps its pointer
  tile_manager_destroy(tm);
}

TEST_F(PixelRegionTest, ARegionRegisteredTwiceIsHandledOnce) {
  TileManager* tm = tile_manager_new(128, 64, 1);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, 128, 64, true);
  std::vector<int> xs;
  for (auto* it = pixel_regions_register(2, &pr, &pr); it; it = pixel_regions_process(it)) {
    xs.push_back(pr.x);
    EXPECT_EQ(pr.curtile->ref_count, 1);
    EXPECT_EQ(tile_lock_balance(), balance_at_start_ + 1);
  }
  EXPECT_EQ(xs, (std::vector<int>{0, 64}));
  tile_manager_destroy(tm);
}

TEST_F(PixelRegionTest, EmptyRegistrationsAndEarlyStops) {
  TileManager* tm = tile_manager_new(128, 128, 4);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, 0, 10, false);
  EXPECT_EQ(pixel_regions_register(1, &pr), nullptr);
  pixel_region_init(&pr, tm, 0, 0, 10, 0, false);
  EXPECT_EQ(pixel_regions_register(1, &pr), nullptr);
  pixel_region_init(&pr, tm, 0, 0, 10, 10, false);
  EXPECT_EQ(pixel_regions_register(0, &pr), nullptr);
  EXPECT_EQ(pixel_regions_register(-1, &pr), nullptr);

  // Stopping early releases the locks; leaving without stopping does not.
  PixelRegion a, b;
  pixel_region_init(&a, tm, 0, 0, 128, 128, true);
  pixel_region_init(&b, tm, 0, 0, 128, 128, false);
  auto* it = pixel_regions_register(2, &a, &b);
  it = pixel_regions_process(it);
  EXPECT_EQ(tile_lock_balance(), balance_at_start_ + 2);
  pixel_regions_process_stop(it);
  EXPECT_EQ(tile_lock_balance(), balance_at_start_);
  EXPECT_EQ(a.x, 64);  // left at the abandoned portion
  EXPECT_EQ(a.data, nullptr);
  it = pixel_regions_register(1, &a);
  EXPECT_EQ(tile_lock_balance(), balance_at_start_ + 1);  // what the exit report would show
  pixel_regions_process_stop(it);
  tile_manager_destroy(tm);
}

TEST_F(PixelRegionTest, AReusedTileRegionStaysATileRegion) {
  TileManager* tm = tile_manager_new(64, 64, 1);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, 64, 64, true);
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it))
    memset(pr.data, 1, 64 * 64);
  // Registered again after a resize: the writes still reach the tiles.
  pixel_region_resize(&pr, 8, 8, 8, 8);
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it)) {
    EXPECT_NE(pr.curtile, nullptr);
    for (int r = 0; r < pr.h; r++) memset(pr.data + r * pr.rowstride, 2, pr.w);
  }
  PixelRegion check;
  pixel_region_init(&check, tm, 0, 0, 64, 64, false);
  guchar col[64];
  pixel_region_get_col(&check, 10, 0, 64, col, 1);
  for (int y = 0; y < 64; y++) EXPECT_EQ(col[y], (y >= 8 && y < 16) ? 2 : 1) << y;
  // Given a buffer by its owner, the same variable becomes a buffer region.
  guchar buf[8 * 8];
  pr.data = buf;
  pr.rowstride = 8;
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it)) {
    EXPECT_EQ(pr.tiles, nullptr);
    for (int r = 0; r < pr.h; r++) memset(pr.data + r * pr.rowstride, 3, pr.w);
  }
  EXPECT_EQ(buf[63], 3);
  pixel_region_get_col(&check, 10, 0, 64, col, 1);
  EXPECT_EQ(col[9], 2);
  tile_manager_destroy(tm);
}

TEST_F(PixelRegionTest, ResizeMovesABuffersPointer) {
  guchar buf[10 * 10 * 3];
  PixelRegion pr;
  pr.data = buf + (2 * 10 + 1) * 3;
  pr.bytes = 3;
  pr.rowstride = 30;
  pr.x = 1;
  pr.y = 2;
  pr.w = pr.h = 5;
  pixel_region_resize(&pr, 4, 3, 2, 2);
  EXPECT_EQ(pr.data, buf + (3 * 10 + 4) * 3);
  EXPECT_EQ(pr.w, 2);
}

namespace {
struct Visits {
  long area = 0;
  int calls = 0;
  bool null_third = true;
};
void count_portion(Visits* v, PixelRegion* a, PixelRegion* b, PixelRegion* c) {
  v->calls++;
  v->area += long(a->w) * a->h;
  v->null_third = v->null_third && c == nullptr;
  EXPECT_EQ(a->w, b->w);
  // The snapshots are private: changing them does not disturb the walk.
  for (int r = 0; r < a->h; r++)
    for (int i = 0; i < a->w; i++) b->data[r * b->rowstride + i] = guchar(a->data[r * a->rowstride + i] + 1);
  a->x = 9999;
  a->w = 0;
  b->data = nullptr;
}
void add_one(void*, PixelRegion* pr) {
  for (int r = 0; r < pr->h; r++)
    for (int i = 0; i < pr->w * pr->bytes; i++) pr->data[r * pr->rowstride + i]++;
}
}  // namespace

TEST_F(PixelRegionTest, TheProcessorCallsOncePerPortion) {
  TileManager* a = tile_manager_new(130, 70, 1);
  TileManager* b = tile_manager_new(130, 70, 1);
  fill_fn(a, pattern_of(4));
  PixelRegion src, dest;
  pixel_region_init(&src, a, 0, 0, 130, 70, false);
  pixel_region_init(&dest, b, 0, 0, 130, 70, true);
  Visits v;
  pixel_regions_process_parallel(count_portion, &v, 3, &src, &dest, nullptr);
  EXPECT_EQ(v.calls, 6);
  EXPECT_EQ(v.area, 130 * 70);
  EXPECT_TRUE(v.null_third);
  PixelRegion one;
  pixel_region_init(&one, b, 0, 0, 130, 70, true);
  pixel_regions_process_parallel(add_one, nullptr, 1, &one);
  std::vector<guchar> row(130);
  bool same = true;
  for (int y = 0; y < 70; y++) {
    pixel_region_get_row(&one, 0, y, 130, row.data(), 1);
    for (int x = 0; x < 130; x++) same = same && row[x] == guchar(pattern(x, y, 0, 4) + 2);
  }
  EXPECT_TRUE(same);

  for (int count : {0, 5}) {
    log_.clear();
    PixelRegion* list[4] = {&one, nullptr, nullptr, nullptr};
    pixel_regions_process_parallel_array([](void*, PixelRegion**) { ADD_FAILURE(); }, nullptr, count, list);
    EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE),
              std::vector<std::string>{"pixel_regions_real_process_parallel: Bad number of regions " +
                                       std::to_string(count) + "\n"});
  }
  tile_manager_destroy(a);
  tile_manager_destroy(b);
}

TEST_F(PixelRegionTest, RowsAndColumnsAcrossTileEdges) {
  const int W = 150, H = 140, B = 3;
  TileManager* tm = tile_manager_new(W, H, B);
  fill_fn(tm, pattern_of(5));
  std::vector<guchar> plain(W * H * B);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      for (int c = 0; c < B; c++) plain[(y * W + x) * B + c] = pattern(x, y, c, 5);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, W, H, false);
  std::mt19937 rng(7);
  for (int i = 0; i < 300; i++) {
    int sub = (i % 3 == 0) ? 3 : 1;
    bool column = i % 2;
    int fixed = rng() % (column ? W : H);
    int len_max = column ? H : W;
    int start = rng() % len_max;
    int len = 1 + rng() % (len_max - start);
    std::vector<guchar> got((len + sub - 1) / sub * B + 8, 0xee), want;
    for (int p = start; p < start + len; p += sub) {
      int x = column ? fixed : p, y = column ? p : fixed;
      for (int c = 0; c < B; c++) want.push_back(plain[(y * W + x) * B + c]);
    }
    if (column)
      pixel_region_get_col(&pr, fixed, start, len, got.data(), sub);
    else
      pixel_region_get_row(&pr, start, fixed, len, got.data(), sub);
    ASSERT_EQ(std::vector<guchar>(got.begin(), got.begin() + want.size()), want)
        << (column ? "column " : "row ") << fixed << " from " << start << " length " << len << " step " << sub;
    EXPECT_EQ(got[want.size()], 0xee);  // nothing written past the pixels asked for
  }
  // Subsample 3 over width 10 takes x, x + 3, x + 6, x + 9.
  guchar four[4 * B];
  pixel_region_get_row(&pr, 60, 3, 10, four, 3);
  for (int k = 0; k < 4; k++) EXPECT_EQ(four[k * B], pattern(60 + 3 * k, 3, 0, 5));

  // Writing rows and columns crosses the edges the same way.
  for (int i = 0; i < 100; i++) {
    bool column = i % 2;
    int fixed = rng() % (column ? W : H);
    int len_max = column ? H : W;
    int start = rng() % len_max;
    int len = 1 + rng() % (len_max - start);
    std::vector<guchar> data(len * B);
    for (auto& d : data) d = guchar(rng());
    for (int p = 0; p < len; p++) {
      int x = column ? fixed : start + p, y = column ? start + p : fixed;
      memcpy(&plain[(y * W + x) * B], &data[p * B], B);
    }
    if (column)
      pixel_region_set_col(&pr, fixed, start, len, data.data());
    else
      pixel_region_set_row(&pr, start, fixed, len, data.data());
  }
  std::vector<guchar> row(W * B);
  for (int y = 0; y < H; y++) {
    pixel_region_get_row(&pr, 0, y, W, row.data(), 1);
    ASSERT_EQ(memcmp(row.data(), &plain[y * W * B], W * B), 0) << "row " << y;
  }
  tile_manager_destroy(tm);
}

namespace {
// Gives the row stores back to the automatic choice however a test ends.
struct RowStoresForced {
  ~RowStoresForced() { pixel_region_use_row_stores(ROW_STORES_AUTOMATIC); }
};

// The row calls as they were, one lock per tile: the model the row calls
// must match in every byte and in what they leave in the cache.
void locked_row(PixelRegion* pr, int x, int y, int length, guchar* buf, int subsample, bool write) {
  const int end = x + length;
  for (int pos = x; pos < end;) {
    TileLock lock = tile_manager_lock_tile(pr->tiles, pos, y, write);
    Tile* t = lock.get();
    const int edge = std::min(end, pos - pos % TILE_WIDTH + t->ewidth);
    for (; pos < edge; pos += subsample, buf += pr->bytes) {
      guchar* p = tile_data_pointer(t, pos % TILE_WIDTH, y % TILE_HEIGHT);
      if (write)
        memcpy(p, buf, pr->bytes);
      else
        memcpy(buf, p, pr->bytes);
    }
  }
}

// The cache's lists as slot names in order, its sizes, and every slot's
// tile state, for comparing two runs of the same steps.
std::string cache_state(TileManager* const* tms, int count) {
  std::map<const Tile*, std::string> name;
  std::vector<const Tile*> in_slot_order;
  for (int m = 0; m < count; m++)
    for (int n = 0; tms[m]->tiles && n < tms[m]->ntile_rows * tms[m]->ntile_cols; n++)
      if (const Tile* t = tms[m]->tiles[n]) {
        if (name[t].empty()) in_slot_order.push_back(t);
        name[t] += char('A' + m) + std::to_string(n) + ' ';
      }
  std::string s;
  for (TileCacheList which : {TILE_CACHE_CLEAN, TILE_CACHE_DIRTY}) {
    s += which == TILE_CACHE_CLEAN ? "clean: " : "\ndirty: ";
    for (const Tile* t = tile_cache_head(which); t; t = t->cache_next) s += name[t] + "| ";
  }
  s += "\nsizes " + std::to_string(tile_cache_current_size()) + " " +
       std::to_string(tile_cache_dirty_size()) + " kept " + std::to_string(tile_data_kept()) + "\n";
  for (const Tile* t : in_slot_order) {
    s += name[t] + ": ref " + std::to_string(t->ref_count) + " writes " + std::to_string(t->write_count) +
         " shares " + std::to_string(t->share_count) + (t->dirty ? " dirty" : "") +
         (t->valid ? " valid" : "") + (t->data ? " in memory" : "") +
         (t->swap_offset != -1 ? " swapped" : "") + " hints ";
    for (int r = 0; r < t->eheight; r++) s += char('0' + t->rowhint[r]);
    s += "\n";
  }
  return s;
}
}  // namespace

// Row calls over tiles resting in the cache skip the lock of each tile; over
// random steps (whole and partial rows, steps up to past a tile's width,
// tiles held locked, shared, hinted, invalidated, written out and evicted
// meanwhile) they give the bytes and leave the cache and every tile exactly
// as locking each tile does.
TEST_F(PixelRegionTest, RowCallsLeaveTheCacheAsLockingEachTileWould) {
  struct Case {
    int bpp, w, h;
    size_t cache_limit;  // the tight one evicts into the swap file
    unsigned seed;
  };
  // 310 wide: a step of 100 over a whole row skips its middle tile.
  const Case cases[] = {{4, 310, 200, 4 << 20, 1}, {3, 200, 130, 64 << 10, 2}, {1, 129, 70, 1 << 20, 3}};
  RowStoresForced restore;
  // Written lines go past the processor's cache or through it, alike.
  for (RowStoreForm form : {ROW_STORES_PLAIN, ROW_STORES_STREAMING})
  for (const Case& c : cases) {
    SCOPED_TRACE("bpp " + std::to_string(c.bpp) + " limit " + std::to_string(c.cache_limit) +
                 (form == ROW_STORES_STREAMING ? " streamed" : " plain"));
    pixel_region_use_row_stores(form);
    std::vector<std::string> trace[2];
    std::vector<guchar> read[2];
    int without_locks = 0, reads = 0;
    for (int run = 0; run < 2; run++) {
      tile_cache_size = c.cache_limit;
      tile_cache_reset();
      TileManager* tms[2] = {tile_manager_new(c.w, c.h, c.bpp), tile_manager_new(c.w, c.h, c.bpp)};
      fill_fn(tms[0], pattern_of(9));
      const int ntiles = tms[0]->ntile_rows * tms[0]->ntile_cols;
      PixelRegion pr;
      pixel_region_init(&pr, tms[0], 0, 0, c.w, c.h, true);
      std::vector<TileLock> held;
      std::mt19937 rng(c.seed);
      for (int step = 0; step < 1500; step++) {
        const int op = rng() % 16, y = rng() % c.h, n = rng() % ntiles;
        int x = 0, len = c.w, sub = 1;
        if (rng() % 2) {  // a part of the row
          x = rng() % c.w;
          len = 1 + rng() % (c.w - x);
        }
        if (op < 8) {  // mostly runs down the same tile row
          const int y2 = std::min(c.h - 1, int(step / 3 % c.h));
          const int subs[] = {1, 1, 1, 2, 3, 64, 65, 100};
          sub = subs[rng() % 8];
          std::vector<guchar> buf((len + sub - 1) / sub * c.bpp);
          if (run == 0) {
            Tile* const* slots = tms[0]->tiles + (y2 / 64) * tms[0]->ntile_cols + x / 64;
            const int last = x + (len - 1) / sub * sub;
            reads++;
            if (sub <= 64 && tile_cache_touch_run(slots, last / 64 - x / 64 + 1, false)) without_locks++;
            pixel_region_get_row(&pr, x, y2, len, buf.data(), sub);
          } else {
            locked_row(&pr, x, y2, len, buf.data(), sub, false);
          }
          read[run].insert(read[run].end(), buf.begin(), buf.end());
        } else if (op < 12) {
          const int y2 = std::min(c.h - 1, int(step / 3 % c.h));
          std::vector<guchar> buf(len * c.bpp);
          for (auto& b : buf) b = guchar(rng());
          if (run == 0)
            pixel_region_set_row(&pr, x, op < 11 ? y2 : y, len, buf.data());
          else
            locked_row(&pr, x, op < 11 ? y2 : y, len, buf.data(), 1, true);
        } else if (op == 12) {  // a lock held over later calls, or one let go
          if (held.size() < 2 && rng() % 2)
            held.push_back(tile_manager_lock(tms[0], n, rng() % 2));
          else if (!held.empty())
            held.erase(held.begin());
        } else if (op == 13) {  // the tile shared with a second manager
          tile_manager_map(tms[1], n, tile_manager_get(tms[0], n, false, false));
        } else if (op == 14) {
          tile_set_row_hint(tile_manager_get(tms[0], n, false, false), y % 64, ROW_HINT_OPAQUE);
          int tx = n % tms[0]->ntile_cols * 64, ty = n / tms[0]->ntile_cols * 64;
          // A held tile stays in memory but must be validated on its next lock.
          if (!held.empty() && rng() % 2) tile_manager_get_tile_coordinates(tms[0], held[0].get(), &tx, &ty);
          if (rng() % 3 == 0) tile_manager_invalidate_tile(tms[0], tx, ty);
        } else {
          if (rng() % 2)
            tile_cache_idle_write();
          else
            (void)tile_cache_evict_one();
        }
        trace[run].push_back(cache_state(tms, 2));
      }
      held.clear();
      std::vector<guchar> all(size_t(c.w) * c.bpp);
      for (int y = 0; y < c.h; y++) {
        locked_row(&pr, 0, y, c.w, all.data(), 1, false);
        read[run].insert(read[run].end(), all.begin(), all.end());
      }
      tile_manager_destroy(tms[0]);
      tile_manager_destroy(tms[1]);
    }
    ASSERT_EQ(trace[0].size(), trace[1].size());
    for (size_t i = 0; i < trace[0].size(); i++) ASSERT_EQ(trace[0][i], trace[1][i]) << "step " << i;
    EXPECT_TRUE(read[0] == read[1]);
    EXPECT_GT(without_locks, reads / 10) << "the rows went without locks too rarely to test them";
  }
}

// Rows written past the processor's cache give the bytes of plain stores:
// whole and partial rows, pieces that start on a line or not, a narrow last
// tile column, and source rows at any alignment.
TEST_F(PixelRegionTest, StreamedRowWritesGiveThePlainBytes) {
  RowStoresForced restore;
  for (int bpp = 1; bpp <= 4; bpp++) {
    SCOPED_TRACE("bpp " + std::to_string(bpp));
    const int w = 200, h = 70;  // the last tile column is 8 wide
    TileManager* tms[2] = {tile_manager_new(w, h, bpp), tile_manager_new(w, h, bpp)};
    fill_fn(tms[0], pattern_of(4));
    fill_fn(tms[1], pattern_of(4));
    std::mt19937 rng(bpp);
    std::vector<guchar> src(size_t(w) * bpp + 64);
    for (int i = 0; i < 400; i++) {
      const int y = rng() % h, align = rng() % 17;
      int x = 0, len = w;
      if (rng() % 2) {  // a part of the row, often starting on a line of the tile
        x = rng() % 2 ? rng() % w : int(rng() % 4) * 64 / bpp;
        x = std::min(x, w - 1);
        len = 1 + rng() % (w - x);
      }
      for (auto& b : src) b = guchar(rng());
      for (int m = 0; m < 2; m++) {
        pixel_region_use_row_stores(m ? ROW_STORES_STREAMING : ROW_STORES_PLAIN);
        PixelRegion pr;
        pixel_region_init(&pr, tms[m], 0, 0, w, h, true);
        pixel_region_set_row(&pr, x, y, len, src.data() + align);
      }
    }
    std::vector<guchar> rows[2];
    for (int m = 0; m < 2; m++) {
      rows[m].resize(size_t(w) * h * bpp);
      PixelRegion pr;
      pixel_region_init(&pr, tms[m], 0, 0, w, h, false);
      for (int y = 0; y < h; y++) pixel_region_get_row(&pr, 0, y, w, rows[m].data() + size_t(y) * w * bpp, 1);
    }
    EXPECT_TRUE(rows[0] == rows[1]);
    tile_manager_destroy(tms[0]);
    tile_manager_destroy(tms[1]);
  }
}

// Left to itself, set_row streams only a manager too large to stay in the
// processor's cache.
TEST_F(PixelRegionTest, RowsAreStreamedOnlyForManagersLargerThanTheCache) {
  RowStoresForced restore;
  TileManager* small = tile_manager_new(1000, 750, 4);
  TileManager* large = tile_manager_new(20000, 20000, 4);  // no tile is ever made
  EXPECT_FALSE(pixel_region_streams_rows(small));
  EXPECT_TRUE(pixel_region_streams_rows(large));
  EXPECT_FALSE(pixel_region_streams_rows(nullptr));
  pixel_region_use_row_stores(ROW_STORES_STREAMING);
  EXPECT_TRUE(pixel_region_streams_rows(small));
  pixel_region_use_row_stores(ROW_STORES_PLAIN);
  EXPECT_FALSE(pixel_region_streams_rows(large));
  tile_manager_destroy(small);
  tile_manager_destroy(large);
}
