// The tile cache: limits, eviction order, dirty accounting, the background
// writer, and what happens when tiles cannot be written.
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "tests/pixel/tile_fixture.h"

namespace {
// A swap procedure that keeps copies in memory and counts the commands.
struct CountingSwap {
  int outs = 0, ins = 0, deletes = 0;
  bool fail = false;
  off_t next = 0;
  std::map<Tile*, std::vector<guchar>> store;
};

int counting_swap(int, Tile* t, int cmd, gpointer data) {
  auto* s = static_cast<CountingSwap*>(data);
  switch (cmd) {
    case SWAP_OUT:
      s->outs++;
      if (s->fail) break;
      s->store[t].assign(t->data, t->data + tile_size(t));
      if (t->swap_offset == -1) t->swap_offset = s->next++;
      t->dirty = false;
      break;
    case SWAP_IN:
      s->ins++;
      if (t->data || !s->store.count(t)) break;
      t->data = static_cast<guchar*>(g_malloc(tile_size(t)));
      memcpy(t->data, s->store[t].data(), tile_size(t));
      break;
    case SWAP_DELETE:
      s->deletes++;
      s->store.erase(t);
      t->swap_offset = -1;
      break;
  }
  return 0;
}

// The cache's bookkeeping against its lists.
void expect_consistent_cache() {
  size_t current = 0, dirty = 0;
  for (TileCacheList which : {TILE_CACHE_CLEAN, TILE_CACHE_DIRTY}) {
    Tile* prev = nullptr;
    for (Tile* t = tile_cache_head(which); t; prev = t, t = t->cache_next) {
      ASSERT_EQ(t->cache_list, which);
      ASSERT_EQ(t->cache_prev, prev);
      ASSERT_EQ(t->ref_count, 0);
      ASSERT_GT(t->share_count, 0);
      ASSERT_NE(t->data, nullptr);
      if (which == TILE_CACHE_CLEAN) {
        ASSERT_FALSE(t->dirty);
        ASSERT_NE(t->swap_offset, -1);
      }
      current += tile_size(t);
      if (which == TILE_CACHE_DIRTY) dirty += tile_size(t);
    }
  }
  EXPECT_EQ(tile_cache_current_size(), current);
  EXPECT_EQ(tile_cache_dirty_size(), dirty);
}

class TileCacheTest : public TileTest {
 protected:
  void use_counting_swap(size_t limit) {
    start(limit, false);
    ASSERT_EQ(tile_swap_add(dir_.file("counting").c_str(), counting_swap, &swap_), 1);
  }
  CountingSwap swap_;
};
}  // namespace

TEST_F(TileCacheTest, FourTilesFitTheFifthEvictsTheOldest) {
  use_counting_swap(65536);
  TileManager* tm = tile_manager_new(5 * 64, 64, 4);
  for (int n = 0; n < 4; n++) fill_tile(tm, n, guchar(10 + n));
  EXPECT_EQ(tile_cache_current_size(), 65536u);
  EXPECT_EQ(tile_cache_dirty_size(), 65536u);
  EXPECT_EQ(swap_.outs, 0);

  fill_tile(tm, 4, 14);  // equality is enough room: one eviction, the oldest
  EXPECT_EQ(swap_.outs, 1);
  EXPECT_EQ(tm->tiles[0]->data, nullptr);
  EXPECT_NE(tm->tiles[0]->swap_offset, -1);
  EXPECT_EQ(tile_cache_current_size(), 65536u);

  // Locking a cached tile takes it out of the cache.
  Tile* t4 = tile_manager_get(tm, 4, true, false);
  EXPECT_EQ(t4->cache_list, TILE_CACHE_NONE);
  EXPECT_EQ(tile_cache_current_size(), 49152u);
  tile_release(t4, false);

  // Tile 0 comes back from swap and, unchanged, is cached clean; it is then
  // evicted again with no write.
  EXPECT_TRUE(tile_holds(tm, 0, 10));
  EXPECT_EQ(swap_.ins, 1);
  EXPECT_EQ(tm->tiles[0]->cache_list, TILE_CACHE_CLEAN);
  int outs = swap_.outs;
  EXPECT_TRUE(tile_holds(tm, 1, 11));  // swapped out to make room for tile 0
  EXPECT_EQ(swap_.outs, outs);
  EXPECT_EQ(tm->tiles[0]->data, nullptr);
  expect_consistent_cache();
  for (int n = 0; n < 5; n++) EXPECT_TRUE(tile_holds(tm, n, guchar(10 + n))) << n;
  tile_manager_destroy(tm);
  EXPECT_TRUE(swap_.store.empty());
  EXPECT_EQ(tile_cache_current_size(), 0u);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
}

TEST_F(TileCacheTest, ANeverWrittenTileIsDirtyEvenWithItsDirtyBitClear) {
  use_counting_swap(1 << 20);
  TileManager* tm = tile_manager_new(64, 64, 4);
  Tile* t = tile_manager_get(tm, 0, true, false);
  EXPECT_FALSE(t->dirty);
  tile_release(t, false);
  EXPECT_EQ(t->cache_list, TILE_CACHE_DIRTY);
  EXPECT_EQ(tile_cache_dirty_size(), 16384u);
  tile_manager_destroy(tm);
}

TEST_F(TileCacheTest, TheWriterWorksOnlyFromHalfTheLimit) {
  use_counting_swap(131072);
  TileManager* tm = tile_manager_new(4 * 64, 64, 4);
  for (int n = 0; n < 3; n++) fill_tile(tm, n, guchar(n));
  tile_cache_idle_write();
  EXPECT_EQ(swap_.outs, 0);  // 2 × 49152 < 131072
  fill_tile(tm, 3, 3);
  EXPECT_TRUE(tile_cache_idle_write());
  EXPECT_EQ(swap_.outs, 1);
  EXPECT_EQ(tile_cache_head(TILE_CACHE_CLEAN), tm->tiles[0]);
  EXPECT_NE(tm->tiles[0]->data, nullptr);  // written, memory kept
  EXPECT_EQ(tile_cache_dirty_size(), 49152u);
  tile_cache_idle_write();  // 2 × 49152 < 131072 again
  EXPECT_EQ(swap_.outs, 1);
  expect_consistent_cache();
  tile_manager_destroy(tm);
}

TEST_F(TileCacheTest, RandomSequencesKeepTheBookkeepingAndThePixels) {
  start(6 * 16384);  // the real swap file
  std::mt19937 rng(1234);
  TileManager* tms[2] = {tile_manager_new(5 * 64, 2 * 64 - 20, 4), tile_manager_new(3 * 64 + 5, 64, 3)};
  std::map<std::pair<int, int>, guchar> model;  // (manager, tile) → value
  for (int m = 0; m < 2; m++)
    for (int n = 0; n < tms[m]->ntile_rows * tms[m]->ntile_cols; n++) model[{m, n}] = 0;
  struct Held {
    Tile* tile;
    bool write;
    int m, n;
  };
  std::vector<Held> held;
  off_t most_swap = 0;
  for (int step = 0; step < 3000; step++) {
    most_swap = std::max(most_swap, tile_swap_get_space(1)->file_end);
    int op = rng() % 6;
    int m = rng() % 2;
    int n = rng() % (tms[m]->ntile_rows * tms[m]->ntile_cols);
    bool slot_held = false;
    for (auto& h : held) slot_held = slot_held || (h.m == m && h.n == n);
    if (op <= 1 && held.size() < 4 && !slot_held) {
      bool write = op == 1;
      Tile* t = tile_manager_get(tms[m], n, true, write);
      for (int i = 0; i < tile_size(t); i++) ASSERT_EQ(t->data[i], (model[{m, n}])) << step;
      if (write) {
        guchar v = guchar(rng());
        memset(t->data, v, tile_size(t));
        model[{m, n}] = v;
      }
      held.push_back({t, write, m, n});
    } else if (op == 2 && !held.empty()) {
      Held h = held[rng() % held.size()];
      tile_release(h.tile, h.write);
      held.erase(std::find_if(held.begin(), held.end(), [&](const Held& x) { return x.tile == h.tile; }));
    } else if (op == 3) {
      tile_cache_idle_write();
    } else if (op == 4) {
      // The real swap file takes every write: eviction fails only when empty.
      const bool any_cached = tile_cache_current_size() > 0;
      EXPECT_EQ(tile_cache_evict_one(), any_cached) << step;
    }
    expect_consistent_cache();
    ASSERT_FALSE(HasFailure()) << "step " << step;
    EXPECT_LE(tile_cache_current_size(), tile_cache_max_size());
  }
  EXPECT_GT(most_swap, 0);
  for (auto& h : held) tile_release(h.tile, h.write);
  for (auto& [key, value] : model) EXPECT_TRUE(tile_holds(tms[key.first], key.second, value));
  tile_manager_destroy(tms[0]);
  tile_manager_destroy(tms[1]);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING) + log_.count(G_LOG_LEVEL_MESSAGE), 0);
  EXPECT_EQ(file_size(swap_name_), 0);  // every slot given back, the file truncated
}

TEST_F(TileCacheTest, TilesThatCannotBeWrittenStayInMemory) {
  use_counting_swap(65536);
  swap_.fail = true;
  TileManager* tm = tile_manager_new(8 * 64, 64, 4);
  for (int n = 0; n < 8; n++) fill_tile(tm, n, guchar(100 + n));
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_WARNING),
            std::vector<std::string>{"cache: unable to find room for a tile"});
  EXPECT_EQ(tile_cache_current_size(), 8u * 16384);  // past the limit, nothing lost
  for (int n = 0; n < 8; n++) EXPECT_TRUE(tile_holds(tm, n, guchar(100 + n))) << n;
  expect_consistent_cache();
  // The writer's failure keeps the tile on the dirty list.
  tile_cache_idle_write();
  EXPECT_EQ(tile_cache_dirty_size(), 8u * 16384);

  // Once writes work again the cache shrinks back to its limit.
  swap_.fail = false;
  fill_tile(tm, 0, 1);
  EXPECT_LE(tile_cache_current_size(), 65536u);
  EXPECT_TRUE(tile_holds(tm, 0, 1));
  for (int n = 1; n < 8; n++) EXPECT_TRUE(tile_holds(tm, n, guchar(100 + n))) << n;
  expect_consistent_cache();
  tile_manager_destroy(tm);
}

TEST_F(TileCacheTest, WithoutASwapFileTilesStayInMemory) {
  start(32768, false);
  TileManager* tm = tile_manager_new(4 * 64, 64, 4);
  for (int n = 0; n < 4; n++) fill_tile(tm, n, guchar(n + 1));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "could not find swap file for tile"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "cache: unable to find room for a tile"));
  for (int n = 0; n < 4; n++) EXPECT_TRUE(tile_holds(tm, n, guchar(n + 1)));
  tile_manager_destroy(tm);
}

TEST_F(TileCacheTest, ALimitBelowOneTileSwapsEveryReleasedTile) {
  start(1000);
  TileManager* tm = tile_manager_new(3 * 64, 64, 4);
  for (int n = 0; n < 3; n++) fill_tile(tm, n, guchar(n + 40));
  for (int n = 0; n < 3; n++) {
    EXPECT_EQ(tm->tiles[n]->data, nullptr);
    EXPECT_EQ(tm->tiles[n]->cache_list, TILE_CACHE_NONE);
  }
  EXPECT_EQ(tile_cache_current_size(), 0u);
  EXPECT_EQ(file_size(swap_name_), 3 * 16384);
  for (int n = 0; n < 3; n++) EXPECT_TRUE(tile_holds(tm, n, guchar(n + 40)));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
  tile_manager_destroy(tm);
}

TEST_F(TileCacheTest, CopyOnWriteOfASwappedOutTileReadsItBack) {
  start(16384);
  TileManager* a = tile_manager_new(64, 64, 4);
  TileManager* b = tile_manager_new(64, 64, 4);
  fill_tile(a, 0, 77);
  tile_manager_map(b, 0, a->tiles[0]);
  TileManager* c = tile_manager_new(64, 64, 4);
  fill_tile(c, 0, 5);  // pushes the shared tile out
  ASSERT_EQ(a->tiles[0]->data, nullptr);
  Tile* t = tile_manager_get(b, 0, true, true);
  for (int i = 0; i < 16384; i++) ASSERT_EQ(t->data[i], 77);
  memset(t->data, 78, 16384);
  tile_release(t, true);
  EXPECT_TRUE(tile_holds(a, 0, 77));
  EXPECT_TRUE(tile_holds(b, 0, 78));
  EXPECT_TRUE(tile_holds(c, 0, 5));
  tile_manager_destroy(a);
  tile_manager_destroy(b);
  tile_manager_destroy(c);
}

TEST_F(TileCacheTest, TheLimitIsReadOnceAndTheWriterRunsFromTheMainLoop) {
  start(65536, false);
  EXPECT_EQ(tile_cache_max_size(), 65536u);
  tile_cache_size = 1 << 20;
  EXPECT_EQ(tile_cache_max_size(), 65536u);
  // The writer is a timeout on the default main context.
  GSource* source = g_main_context_find_source_by_funcs_user_data(
      g_main_context_default(), &g_timeout_funcs, nullptr);
  EXPECT_NE(source, nullptr);
  tile_cache_reset();
  EXPECT_EQ(g_main_context_find_source_by_funcs_user_data(g_main_context_default(),
                                                          &g_timeout_funcs, nullptr),
            nullptr);
}

// Memory of whole tiles given back is handed to the next tiles of its size:
// zeroed again for a fresh tile (a closed image's pixels never show through),
// and never more kept than the limit leaves beside the cached tiles.
TEST_F(TileCacheTest, GivenBackTileMemoryIsReusedZeroedWithinTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "kept blocks would hide a use after free from the sanitizer";
#endif
  const size_t whole = 64 * 64 * 4, limit = 10 * whole;
  start(limit);
  auto within_limit = [&] {
    return tile_data_kept() + tile_cache_current_size() <= tile_cache_max_size();
  };
  // Four whole tiles and an edge tile 10 pixels wide, which is not kept.
  TileManager* a = tile_manager_new(4 * 64 + 10, 64, 4);
  fill_fn(a, pattern_of(3));
  std::set<guchar*> blocks;
  for (int n = 0; n < 4; n++) blocks.insert(tile_manager_get(a, n, false, false)->data);
  tile_manager_destroy(a);
  EXPECT_EQ(tile_cache_current_size(), 0u);
  EXPECT_EQ(tile_data_kept(), 4 * whole);

  TileManager* b = tile_manager_new(4 * 64, 64, 4);
  for (int n = 0; n < 4; n++) {
    TileLock lock = tile_manager_lock(b, n, false);
    EXPECT_EQ(blocks.count(lock->data), 1u) << n;
    EXPECT_TRUE(std::all_of(lock->data, lock->data + whole, [](guchar v) { return v == 0; })) << n;
  }
  EXPECT_EQ(tile_data_kept(), 0u);

  // Six more tiles cached beside b's four fill the limit; b's memory given
  // back is kept, then gives way to tiles of another size.
  TileManager* c = tile_manager_new(6 * 64, 64, 4);
  fill_fn(c, pattern_of(4));
  EXPECT_TRUE(within_limit());
  tile_manager_destroy(b);
  EXPECT_EQ(tile_data_kept(), 4 * whole);
  EXPECT_TRUE(within_limit());
  TileManager* d = tile_manager_new(3 * 64, 64, 3);
  for (int n = 0; n < 3; n++) {
    fill_tile(d, n, 5);
    EXPECT_TRUE(within_limit()) << n;
  }
  EXPECT_LT(tile_data_kept(), 4 * whole);
  EXPECT_EQ(count_differences(c, pattern_of(4)), 0);
  tile_manager_destroy(c);
  tile_manager_destroy(d);
  EXPECT_GT(tile_data_kept(), 0u);
  tile_cache_reset();
  EXPECT_EQ(tile_data_kept(), 0u);
}
