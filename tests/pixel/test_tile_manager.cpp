// Tiles and tile managers: geometry, locking, sharing, copy-on-write,
// validation, mapping and their refusals.
#include <functional>

#include "pixel/pixel_region.h"
#include "tests/pixel/tile_fixture.h"

using pixel_access::Bytes;

namespace {
int validate_calls = 0;
void counting_validate(TileManager*, Tile* tile) {
  validate_calls++;
  memset(tile->data, 0x5a, tile_size(tile));
}

class TileManagerTest : public TileTest {
 protected:
  void SetUp() override {
    TileTest::SetUp();
    start();
    validate_calls = 0;
  }
};
}  // namespace

TEST_F(TileManagerTest, GridGeometry) {
  struct Case {
    int w, h;
    int rows, cols, last_ew, last_eh;
  } cases[] = {{0, 0, 0, 0, 0, 0},       {1, 1, 1, 1, 1, 1},      {64, 64, 1, 1, 64, 64},
               {65, 1, 1, 2, 1, 1},       {129, 130, 3, 3, 1, 2},  {200, 64, 1, 4, 8, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    TileManager* tm = tile_manager_new(c.w, c.h, 3);
    EXPECT_EQ(tm->ntile_rows, c.rows);
    EXPECT_EQ(tm->ntile_cols, c.cols);
    EXPECT_EQ(tile_manager_tile_number(tm, -1, 0), -1);
    EXPECT_EQ(tile_manager_tile_number(tm, 0, -1), -1);
    EXPECT_EQ(tile_manager_tile_number(tm, c.w, 0), -1);
    EXPECT_EQ(tile_manager_tile_number(tm, 0, c.h), -1);
    if (c.rows == 0) {
      EXPECT_EQ(tile_manager_get(tm, 0, true, false), nullptr);
      EXPECT_EQ(tile_manager_get_tile(tm, 0, 0, true, true), nullptr);
    } else {
      EXPECT_EQ(tile_manager_tile_number(tm, c.w - 1, c.h - 1), c.rows * c.cols - 1);
      EXPECT_EQ(tile_manager_get(tm, c.rows * c.cols, false, false), nullptr);
      Tile* last = tile_manager_get_tile(tm, c.w - 1, c.h - 1, false, false);
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(tile_ewidth(last), c.last_ew);
      EXPECT_EQ(tile_eheight(last), c.last_eh);
      EXPECT_EQ(tile_size(last), c.last_ew * c.last_eh * 3);
      Tile* first = tile_manager_get(tm, 0, false, false);
      EXPECT_EQ(tile_ewidth(first), c.cols == 1 ? c.last_ew : 64);
      EXPECT_EQ(tile_eheight(first), c.rows == 1 ? c.last_eh : 64);
      int x = -1, y = -1;
      tile_manager_get_tile_coordinates(tm, last, &x, &y);
      EXPECT_EQ(x, (c.cols - 1) * 64);
      EXPECT_EQ(y, (c.rows - 1) * 64);
    }
    tile_manager_destroy(tm);
  }
  TileManager* tm = tile_manager_new(150, 150, 1);
  int x = 0, y = 0;
  tile_manager_get_tile_coordinates(tm, tile_manager_get(tm, 5, false, false), &x, &y);
  EXPECT_EQ(x, 128);
  EXPECT_EQ(y, 64);
  tile_manager_destroy(tm);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
}

TEST_F(TileManagerTest, FirstLockMakesAValidZeroedTile) {
  TileManager* tm = tile_manager_new(70, 70, 4);
  Tile* t = tile_manager_get(tm, 3, false, false);
  EXPECT_EQ(t->data, nullptr);  // records only until the first lock
  EXPECT_FALSE(tile_is_valid(t));
  Tile* locked = tile_manager_get(tm, 3, true, false);
  ASSERT_EQ(locked, t);
  EXPECT_EQ(t->ref_count, 1);
  EXPECT_TRUE(tile_is_valid(t));
  ASSERT_NE(t->data, nullptr);
  std::vector<guchar> zero(tile_size(t), 0);
  EXPECT_EQ(memcmp(t->data, zero.data(), zero.size()), 0);
  EXPECT_EQ(tile_data_pointer(t, 5, 2), t->data + (2 * 6 + 5) * 4);
  tile_release(t, false);
  EXPECT_EQ(t->ref_count, 0);
  EXPECT_EQ(t->cache_list, TILE_CACHE_DIRTY);  // never written to swap
  tile_manager_destroy(tm);
}

// The overwrite lock skips zeroing only for a tile with nothing in it yet:
// pixels in memory, in swap or shared with another manager are the writer's
// to start from, as with any write lock.
TEST_F(TileManagerTest, AnOverwriteLockKeepsPixelsATileAlreadyHas) {
  enum Start { FRESH, IN_MEMORY, SWAPPED_OUT, SHARED };
  for (Start start : {FRESH, IN_MEMORY, SWAPPED_OUT, SHARED}) {
    SCOPED_TRACE(int(start));
    TileManager* tm = tile_manager_new(100, 70, 4);
    TileManager* other = tile_manager_new(100, 70, 4);
    if (start != FRESH) fill_fn(tm, pattern_of(2));
    if (start == SWAPPED_OUT) {
      while (tile_cache_evict_one()) {
      }
      ASSERT_EQ(tile_manager_get(tm, 3, false, false)->data, nullptr);
    }
    Tile* before = tile_manager_get(tm, 3, false, false);
    if (start == SHARED) tile_manager_map(other, 3, before);
    {
      TileLock lock = tile_manager_lock_for_overwrite(tm, 3);
      ASSERT_TRUE(lock);
      EXPECT_EQ(lock.get() != before, start == SHARED);  // a private copy
      EXPECT_TRUE(tile_is_valid(lock.get()));
      EXPECT_TRUE(lock->dirty);
      EXPECT_EQ(lock->write_count, 1);
      EXPECT_EQ(lock->share_count, 1);
      ASSERT_NE(lock->data, nullptr);
      if (start != FRESH)  // the 36 × 6 bottom-right tile
        EXPECT_EQ(count_differences(tm, pattern_of(2), 64, 64, 36, 6), 0);
      memset(lock->data, 7, tile_size(lock.get()));
    }
    EXPECT_EQ(tile_manager_get(tm, 3, false, false)->write_count, 0);
    std::vector<guchar> seven(36 * 6 * 4, 7);
    Tile* back = tile_manager_get(tm, 3, true, false);
    EXPECT_EQ(memcmp(back->data, seven.data(), seven.size()), 0);
    tile_release(back, false);
    if (start == SHARED) EXPECT_EQ(count_differences(other, pattern_of(2), 64, 64, 36, 6), 0);
    EXPECT_FALSE(tile_manager_lock_for_overwrite(tm, 4));  // past the last slot
    tile_manager_destroy(tm);
    tile_manager_destroy(other);
  }
}

TEST_F(TileManagerTest, GetWithoutReadChangesNothing) {
  TileManager* tm = tile_manager_new(64, 64, 1);
  Tile* t = tile_manager_get(tm, 0, false, false);
  EXPECT_EQ(t->ref_count, 0);
  EXPECT_EQ(t->write_count, 0);
  EXPECT_EQ(t->share_count, 1);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
  Tile* w = tile_manager_get(tm, 0, false, true);
  EXPECT_EQ(w, t);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "WRITE-ONLY TILE... OUCHIE"));
  EXPECT_EQ(t->ref_count, 0);
  EXPECT_FALSE(t->dirty);
  EXPECT_EQ(t->write_count, 0);
  tile_manager_destroy(tm);
}

TEST_F(TileManagerTest, DirtyReleaseResetsOnlyTheRowsOfTheTile) {
  TileManager* tm = tile_manager_new(64, 74, 4);
  Tile* t = tile_manager_get(tm, 1, true, true);  // the edge tile: 64 × 10
  ASSERT_EQ(tile_eheight(t), 10);
  EXPECT_EQ(t->write_count, 1);
  EXPECT_TRUE(t->dirty);
  for (int r = 0; r < 64; r++) EXPECT_EQ(tile_get_row_hint(t, r), ROW_HINT_UNKNOWN);
  for (int r = 0; r < 64; r++) tile_set_row_hint(t, r, ROW_HINT_OPAQUE);
  tile_release(t, false);  // a clean release keeps the hints
  for (int r = 0; r < 64; r++) EXPECT_EQ(tile_get_row_hint(t, r), ROW_HINT_OPAQUE);
  t = tile_manager_get(tm, 1, true, true);
  tile_release(t, true);
  EXPECT_EQ(t->write_count, 1);  // one write lock still open from the first get
  for (int r = 0; r < 10; r++) EXPECT_EQ(tile_get_row_hint(t, r), ROW_HINT_UNKNOWN) << r;
  for (int r = 10; r < 64; r++) EXPECT_EQ(tile_get_row_hint(t, r), ROW_HINT_OPAQUE) << r;
  tile_manager_destroy(tm);
}

// The copy a write makes of a shared tile takes its hints, and the write's
// end resets the copy's alone.
TEST_F(TileManagerTest, AWriteResetsTheHintsOfTheCopyItMade) {
  TileManager* a = tile_manager_new(64, 64, 1);
  TileManager* b = tile_manager_new(64, 64, 1);
  Tile* t = tile_manager_get(a, 0, true, true);
  tile_release(t, true);
  for (int r = 0; r < 64; r++) tile_set_row_hint(t, r, ROW_HINT_OPAQUE);
  tile_manager_map(b, 0, t);
  Tile* copy = tile_manager_get(a, 0, true, true);
  ASSERT_NE(copy, t);
  EXPECT_EQ(tile_get_row_hint(copy, 63), ROW_HINT_OPAQUE);
  tile_release(copy, true);
  for (int r = 0; r < 64; r++) EXPECT_EQ(tile_get_row_hint(copy, r), ROW_HINT_UNKNOWN) << r;
  EXPECT_EQ(tile_get_row_hint(t, 63), ROW_HINT_OPAQUE);
  tile_manager_destroy(a);
  tile_manager_destroy(b);
}

TEST_F(TileManagerTest, ATileLockReleasesOnceWithItsDirtyFlag) {
  TileManager* tm = tile_manager_new(64, 64, 1);
  const int base = tile_lock_balance();
  Tile* t = tile_manager_get(tm, 0, false, false);
  for (int r = 0; r < 64; r++) tile_set_row_hint(t, r, ROW_HINT_OPAQUE);
  {
    TileLock clean = tile_manager_lock(tm, 0, false);
    ASSERT_EQ(clean.get(), t);
    EXPECT_EQ(tile_lock_balance(), base + 1);
    TileLock moved = std::move(clean);  // the lock moves, it is not doubled
    EXPECT_FALSE(clean);
    EXPECT_EQ(tile_lock_balance(), base + 1);
  }
  EXPECT_EQ(tile_lock_balance(), base);
  EXPECT_EQ(tile_get_row_hint(t, 0), ROW_HINT_OPAQUE);  // released clean
  {
    TileLock writer = tile_manager_lock_tile(tm, 5, 5, true);
    EXPECT_EQ(t->write_count, 1);
  }
  EXPECT_EQ(t->write_count, 0);  // released dirty: the write ended
  EXPECT_EQ(tile_get_row_hint(t, 0), ROW_HINT_UNKNOWN);
  {
    TileLock writer = tile_manager_lock(tm, 0, true);
    writer.set_dirty(false);
    TileLock other = TileLock::lock(t, false);
    EXPECT_EQ(t->ref_count, 2);
    other = std::move(writer);  // the lock other held is released now
    EXPECT_EQ(t->ref_count, 1);
    other.release();
    EXPECT_EQ(t->ref_count, 0);
    other.release();  // an empty holder releases nothing
  }
  EXPECT_EQ(tile_lock_balance(), base);
  EXPECT_EQ(t->write_count, 1);  // the writer's lock went clean, as set
  EXPECT_FALSE(tile_manager_lock_tile(tm, 64, 0, false));  // outside: empty
  EXPECT_EQ(tile_lock_balance(), base);
  tile_manager_destroy(tm);
}

TEST_F(TileManagerTest, DestroyAndDetachRefusals) {
  TileManager* tm = tile_manager_new(64, 64, 2);
  Tile* t = tile_manager_get(tm, 0, true, false);
  tile_destroy(t);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "tried to destroy a ref'd tile"));
  tile_release(t, false);
  tile_destroy(t);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "tried to destroy an attached tile"));
  EXPECT_EQ(t->share_count, 1);
  TileManager* other = tile_manager_new(64, 64, 2);
  tile_detach(t, other, 0);
  tile_detach(t, tm, 1);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 4);
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_WARNING)[3], "Tried to detach a nonattached tile");
  EXPECT_EQ(t->share_count, 1);
  // The tile is intact and still usable.
  t = tile_manager_get(tm, 0, true, true);
  t->data[0] = 9;
  tile_release(t, true);
  tile_manager_destroy(other);
  tile_manager_destroy(tm);
}

TEST_F(TileManagerTest, ADetachedLockedTileLivesUntilItsRelease) {
  TileManager* tm = tile_manager_new(64, 64, 1);
  TileManager* src = tile_manager_new(64, 64, 1);
  Tile* t = tile_manager_get(tm, 0, true, true);
  memset(t->data, 7, tile_size(t));
  // Mapping another tile over the slot detaches the locked one.
  tile_manager_map(tm, 0, tile_manager_get(src, 0, false, false));
  EXPECT_EQ(t->share_count, 0);
  EXPECT_EQ(t->data[4095], 7);  // still alive: under ASan a freed tile would show here
  tile_release(t, true);         // the last release destroys it (no leak under LSan)
  // Detaching the last attachment of an unlocked tile destroys it at once.
  tile_manager_destroy(src);
  EXPECT_EQ(tm->tiles[0]->share_count, 1);
  tile_manager_destroy(tm);
}

TEST_F(TileManagerTest, CopyOnWriteGivesTheWriterAPrivateCopy) {
  TileManager* a = tile_manager_new(100, 64, 3);
  TileManager* b = tile_manager_new(100, 64, 3);
  fill_fn(a, pattern_of(1));
  Tile* shared = tile_manager_get(a, 1, false, false);
  tile_manager_map(b, 1, shared);
  EXPECT_EQ(shared->share_count, 2);
  Tile* t = tile_manager_get(a, 1, true, false);
  for (int r = 0; r < 64; r++) tile_set_row_hint(t, r, r % 2 ? ROW_HINT_MIXED : ROW_HINT_OPAQUE);
  tile_release(t, false);

  Tile* copy = tile_manager_get(b, 1, true, true);
  EXPECT_NE(copy, shared);
  EXPECT_EQ(shared->share_count, 1);
  EXPECT_EQ(copy->share_count, 1);
  EXPECT_EQ(tile_manager_get(b, 1, false, false), copy);
  EXPECT_EQ(tile_manager_get(a, 1, false, false), shared);
  EXPECT_EQ(tile_ewidth(copy), 36);
  EXPECT_TRUE(tile_is_valid(copy));
  for (int r = 0; r < 64; r++) EXPECT_EQ(tile_get_row_hint(copy, r), tile_get_row_hint(shared, r));
  Tile* orig = tile_manager_get(a, 1, true, false);
  EXPECT_EQ(memcmp(copy->data, orig->data, tile_size(copy)), 0);
  memset(copy->data, 0, tile_size(copy));
  tile_release(orig, false);
  tile_release(copy, true);
  EXPECT_EQ(count_differences(a, pattern_of(1)), 0);
  EXPECT_GT(count_differences(b, pattern_of(1), 64, 0, 36, 64), 0);
  EXPECT_GT(count_differences(b, pattern_of(1), 0, 0, 64, 64), 64 * 64 * 3 / 2);  // slot 0 of b was never written
  // A mapped tile survives the destruction of its source manager.
  tile_manager_map(b, 0, tile_manager_get(a, 0, false, false));
  tile_manager_destroy(a);
  EXPECT_EQ(count_differences(b, pattern_of(1), 0, 0, 64, 64), 0);
  tile_manager_destroy(b);
}

TEST_F(TileManagerTest, ValidationRunsOnceOnFirstUse) {
  TileManager* tm = tile_manager_new(64, 64, 1);
  tile_manager_set_validate_proc(tm, counting_validate);
  Tile* t = tile_manager_get(tm, 0, true, false);
  Tile* again = tile_manager_get(tm, 0, true, false);
  EXPECT_EQ(validate_calls, 1);
  EXPECT_EQ(t->data[100], 0x5a);
  tile_release(again, false);
  tile_release(t, false);
  t = tile_manager_get(tm, 0, true, false);
  tile_release(t, false);
  EXPECT_EQ(validate_calls, 1);
  tile_manager_destroy(tm);
}

TEST_F(TileManagerTest, InvalidationThrowsContentsAway) {
  TileManager* tm = tile_manager_new(128, 64, 1);
  TileManager* other = tile_manager_new(128, 64, 1);
  tile_manager_set_validate_proc(tm, counting_validate);

  // Not valid yet: nothing happens.
  tile_manager_invalidate_tile(tm, 0, 0);
  EXPECT_EQ(tm->tiles, nullptr);  // no grid, no work
  Tile* t = tile_manager_get(tm, 0, true, true);
  EXPECT_EQ(validate_calls, 1);
  memset(t->data, 1, tile_size(t));
  tile_set_row_hint(t, 0, ROW_HINT_OPAQUE);
  tile_release(t, true);
  tile_set_row_hint(t, 0, ROW_HINT_OPAQUE);
  tile_manager_invalidate_tile(tm, 10, 10);
  EXPECT_FALSE(tile_is_valid(t));
  EXPECT_EQ(t->data, nullptr);
  EXPECT_EQ(t->cache_list, TILE_CACHE_NONE);
  EXPECT_EQ(tile_get_row_hint(t, 0), ROW_HINT_UNKNOWN);
  tile_manager_invalidate_tile(tm, 10, 10);  // already invalid
  t = tile_manager_get(tm, 0, true, false);
  EXPECT_EQ(validate_calls, 2);
  EXPECT_EQ(t->data[0], 0x5a);
  tile_release(t, false);

  // A shared tile is replaced in this manager only.
  Tile* shared = tile_manager_get(other, 1, true, true);
  memset(shared->data, 3, tile_size(shared));
  tile_release(shared, true);
  tile_manager_map(tm, 1, shared);
  tile_manager_invalidate_tile(tm, 64, 0);
  EXPECT_NE(tm->tiles[1], shared);
  EXPECT_EQ(shared->share_count, 1);
  t = tile_manager_get(other, 1, true, false);
  EXPECT_EQ(t->data[0], 3);
  tile_release(t, false);
  t = tile_manager_get(tm, 1, true, false);
  EXPECT_EQ(t->data[0], 0x5a);
  tile_release(t, false);

  // A locked tile keeps its memory for its holder and is validated again on
  // its next lock.
  t = tile_manager_get(tm, 0, true, false);
  guchar* data = t->data;
  tile_manager_invalidate_tile(tm, 0, 0);
  EXPECT_EQ(t->data, data);
  Tile* t2 = tile_manager_get(tm, 0, true, false);
  EXPECT_EQ(validate_calls, 4);
  tile_release(t2, false);
  tile_release(t, false);
  tile_manager_invalidate_tile(tm, -1, 0);  // outside: nothing
  tile_manager_destroy(other);
  tile_manager_destroy(tm);
}

TEST_F(TileManagerTest, MapRefusalsAndWarnings) {
  TileManager* tm = tile_manager_new(100, 100, 2);
  TileManager* src = tile_manager_new(100, 100, 2);
  TileManager* rgb = tile_manager_new(100, 100, 3);
  Tile* t0 = tile_manager_get(src, 0, false, false);

  tile_manager_map(tm, 0, t0);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "tile_manager_map: empty tile level - init'ing."));
  EXPECT_EQ(tm->tiles[0], t0);
  log_.clear();

  tile_manager_map(tm, 4, t0);
  tile_manager_map(tm, -1, t0);
  tile_manager_map_tile(tm, 100, 0, t0);
  tile_manager_map_tile(tm, 0, -1, t0);
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_WARNING),
            (std::vector<std::string>{"tile_manager_map: tile out of range.",
                                      "tile_manager_map: tile out of range.",
                                      "tile_manager_map_tile: tile co-ord out of range.",
                                      "tile_manager_map_tile: tile co-ord out of range."}));
  log_.clear();

  // Another size or another bpp is refused: the slot keeps its tile.
  Tile* old1 = tm->tiles[1];
  tile_manager_map(tm, 1, t0);  // 64 wide into the 36-wide column
  tile_manager_map(tm, 0, tile_manager_get(rgb, 0, false, false));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 2);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "tile_manager_map: nonconformant map ("));
  EXPECT_EQ(tm->tiles[1], old1);
  EXPECT_EQ(tm->tiles[0], t0);
  log_.clear();

  // Mapping a tile over itself keeps it.
  tile_manager_map(src, 0, t0);
  tile_manager_map(tm, 0, t0);
  EXPECT_EQ(t0->share_count, 2);
  EXPECT_EQ(src->tiles[0], t0);

  // map_tile by pixel; map_over_tile through the attachment.
  Tile* t3 = tile_manager_get(src, 3, false, false);
  tile_manager_map_tile(tm, 99, 99, t3);
  EXPECT_EQ(tm->tiles[3], t3);
  Tile* t2 = tile_manager_get(src, 2, false, false);
  tile_manager_map_over_tile(tm, tm->tiles[2], t2);
  EXPECT_EQ(tm->tiles[2], t2);
  EXPECT_EQ(t2->share_count, 2);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);

  Tile* foreign = tile_manager_get(rgb, 1, false, false);
  tile_manager_map_over_tile(tm, foreign, t2);
  int x = -7, y = -7;
  tile_manager_get_tile_coordinates(tm, foreign, &x, &y);
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_WARNING),
            (std::vector<std::string>{
                "tile_manager_map_over_tile: tile not attached to manager",
                "tile_manager_get_tile_coordinates: tile not attached to manager"}));
  EXPECT_EQ(x, -7);
  EXPECT_EQ(y, -7);
  tile_manager_destroy(rgb);
  tile_manager_destroy(src);
  tile_manager_destroy(tm);
}

TEST_F(TileManagerTest, MappingATileOverItselfKeepsIt) {
  TileManager* tm = tile_manager_new(128, 64, 2);
  fill_tile(tm, 1, 0x42);
  Tile* t = tile_manager_get(tm, 1, false, false);
  ASSERT_EQ(t->share_count, 1);
  tile_manager_map(tm, 1, t);  // its only holder: detaching first would destroy it
  EXPECT_EQ(tile_manager_get(tm, 1, false, false), t);
  EXPECT_EQ(t->share_count, 1);
  EXPECT_TRUE(tile_holds(tm, 1, 0x42));
  tile_manager_map_over_tile(tm, t, t);
  EXPECT_TRUE(tile_holds(tm, 1, 0x42));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
  tile_manager_destroy(tm);
}

// One tile in every slot of a 16384 x 16384 manager and of a copy of it:
// closing either first (every slot detached, in slot order) frees the tile
// once the last slot lets go, without walking its list of slots each time.
TEST_F(TileManagerTest, ClosingManagersOfOneSharedTileFreesIt) {
  constexpr int kSide = 16384;
  for (bool copy_first : {false, true}) {
    SCOPED_TRACE(copy_first);
    const size_t before = tile_cache_current_size();
    TileManager* a = tile_manager_new(kSide, kSide, 3);
    TileManager* b = tile_manager_new(kSide, kSide, 3);
    fill_tile(a, 0, 0x42);
    Tile* shared = tile_manager_get(a, 0, false, false);
    const int n = a->ntile_rows * a->ntile_cols;
    ASSERT_EQ(n, 65536);
    for (int i = 1; i < n; i++) tile_manager_map(a, i, shared);
    tile_manager_get(b, 0, false, false);  // makes its grid
    for (int i = 0; i < n; i++) tile_manager_map(b, i, shared);
    ASSERT_EQ(shared->share_count, 2 * n);
    // A write into one slot of the copy gives it a tile of its own.
    fill_tile(b, n - 1, 0x17);
    EXPECT_EQ(shared->share_count, 2 * n - 1);
    EXPECT_TRUE(tile_holds(a, n - 1, 0x42));
    EXPECT_TRUE(tile_holds(b, n - 1, 0x17));
    tile_manager_destroy(copy_first ? b : a);
    EXPECT_EQ(shared->share_count, copy_first ? n : n - 1);
    EXPECT_TRUE(tile_holds(copy_first ? a : b, n / 2, 0x42));
    tile_manager_destroy(copy_first ? a : b);
    EXPECT_EQ(tile_cache_current_size(), before);
    EXPECT_EQ(tile_lock_balance(), 0);
    EXPECT_EQ(log_.texts(G_LOG_LEVEL_WARNING), std::vector<std::string>{});
  }
}

TEST_F(TileManagerTest, AttachingAnInvalidSharedTileValidatesItFirst) {
  TileManager* tm = tile_manager_new(64, 64, 1);
  TileManager* other = tile_manager_new(64, 64, 1);
  tile_manager_set_validate_proc(tm, counting_validate);
  Tile* t = tile_manager_get(tm, 0, false, false);
  ASSERT_FALSE(tile_is_valid(t));
  tile_manager_map(other, 0, t);
  EXPECT_EQ(validate_calls, 1);
  EXPECT_TRUE(tile_is_valid(t));
  Tile* seen = tile_manager_get(other, 0, true, false);
  EXPECT_EQ(seen->data[0], 0x5a);
  tile_release(seen, false);
  tile_manager_destroy(other);
  tile_manager_destroy(tm);
}

TEST_F(TileManagerTest, UserDataAndAccessors) {
  TileManager* tm = tile_manager_new(10, 20, 4);
  int word = 0;
  tile_manager_set_user_data(tm, &word);
  EXPECT_EQ(tile_manager_get_user_data(tm), &word);
  EXPECT_EQ(tile_manager_width(tm), 10);
  EXPECT_EQ(tile_manager_height(tm), 20);
  EXPECT_EQ(tile_manager_bpp(tm), 4);
  EXPECT_EQ(tm->x, 0);
  EXPECT_EQ(tm->y, 0);
  tile_manager_destroy(tm);
}

// A sparse manager makes a slot's tile only when it is used, and otherwise
// behaves as the ordinary one: the same geometry, zeroed first reads, writes,
// maps, invalidation and a clean destroy.
TEST_F(TileManagerTest, ASparseManagerMakesSlotsOnFirstUseAndBehavesAlike) {
  for (bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "sparse" : "dense");
    TileManager* tm = sparse ? tile_manager_new_sparse(200, 130, 2) : tile_manager_new(200, 130, 2);
    TileManager* src = tile_manager_new(200, 130, 2);
    {
      TileLock t = tile_manager_lock(tm, 5, true);
      ASSERT_TRUE(t);
      EXPECT_EQ(t->data[0], 0);
      memset(t->data, 7, tile_size(t.get()));
    }
    // Slot 11 is the last one, 8 wide and 2 high.
    Tile* last = tile_manager_get(tm, 11, false, false);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(tile_ewidth(last), 8);
    EXPECT_EQ(tile_eheight(last), 2);
    if (sparse) {
      EXPECT_EQ(tm->tiles[0], nullptr);
      EXPECT_EQ(tm->tiles[7], nullptr);
    }
    // Never-used slots: invalidation is a no-op, a map puts the tile in.
    tile_manager_invalidate_tile(tm, 64 * 3, 64);  // slot 7
    Tile* t2 = tile_manager_get(src, 2, false, false);
    tile_manager_map(tm, 2, t2);
    EXPECT_EQ(tm->tiles[2], t2);
    int x = -1, y = -1;
    tile_manager_get_tile_coordinates(tm, t2, &x, &y);
    EXPECT_EQ(x, 128);
    EXPECT_EQ(y, 0);
    {
      TileLock t = tile_manager_lock(tm, 5, false);
      EXPECT_EQ(t->data[tile_size(t.get()) - 1], 7);
    }
    tile_manager_invalidate_tile(tm, 64, 64);  // slot 5 loses its pixels
    {
      TileLock t = tile_manager_lock(tm, 5, false);
      EXPECT_EQ(t->data[0], 0);
    }
    tile_manager_destroy(tm);
    tile_manager_destroy(src);
  }
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
}

namespace {
// Pixel (2x, 2y) of the manager for every pixel of its half-size copy.
Bytes decimated(TileManager* tm) {
  const int bpp = tile_manager_bpp(tm), w = tile_manager_width(tm), h = tile_manager_height(tm);
  const Bytes all = pixel_access::read_all(tm);
  Bytes out;
  for (int y = 0; y < h; y += 2)
    for (int x = 0; x < w; x += 2)
      out.insert(out.end(), all.begin() + (size_t(y) * w + x) * bpp,
                 all.begin() + (size_t(y) * w + x + 1) * bpp);
  return out;
}
// The whole half-size copy, asked for until it is current (at most three
// times; *calls says how many it took), as rows without padding.
Bytes half_copy(TileManager* tm, int* calls = nullptr) {
  const int bpp = tile_manager_bpp(tm);
  const int hw = (tile_manager_width(tm) + 1) / 2, hh = (tile_manager_height(tm) + 1) / 2;
  int stride = 0;
  const guchar* data = nullptr;
  int n = 0;
  while (!data && n < 3) {
    data = tile_manager_half_area(tm, 0, 0, hw, hh, &stride);
    n++;
  }
  if (calls) *calls = n;
  if (!data) return {};
  Bytes out;
  for (int y = 0; y < hh; y++) out.insert(out.end(), data + y * stride, data + y * stride + hw * bpp);
  return out;
}
int validations = 0;
void numbered_validate(TileManager*, Tile* tile) { memset(tile->data, 0x30 + ++validations, tile_size(tile)); }
}  // namespace

// The half-size copy the displays read at 1:2 follows every way a tile's
// pixels change: a change makes the next call send the caller to the tiles,
// and the one after copies again.
TEST_F(TileManagerTest, TheHalfCopyFollowsEveryWayPixelsChange) {
  struct Change {
    const char* what;
    std::function<void(TileManager* tm, TileManager* other)> apply;
    int calls;  // until the copy is current again
  } changes[] = {
      {"a row written through a region",
       [](TileManager* tm, TileManager*) {
         // Row 64, that tile row's copy brought up to date (which locks its
         // tiles in row order), then row 66, which goes without locks.
         PixelRegion pr;
         pixel_region_init(&pr, tm, 0, 0, tm->width, tm->height, true);
         Bytes row(size_t(tm->width) * tm->bpp, 0xee);
         pixel_region_set_row(&pr, 0, 64, tm->width, row.data());
         int stride = 0;
         tile_manager_half_area(tm, 0, 32, (tm->width + 1) / 2, 32, &stride);
         row.assign(row.size(), 0xef);
         pixel_region_set_row(&pr, 0, 66, tm->width, row.data());
       },
       2},
      {"a locked write", [](TileManager* tm, TileManager*) { fill_tile(tm, 3, 0x11); }, 2},
      {"an overwrite lock",
       [](TileManager* tm, TileManager*) {
         TileLock t = tile_manager_lock_for_overwrite(tm, 1);
         memset(t.get()->data, 0x22, tile_size(t.get()));
       },
       2},
      {"invalidated and validated again",
       [](TileManager* tm, TileManager*) { tile_manager_invalidate_tile(tm, 70, 70); },
       2},
      {"another tile mapped into a slot",
       [](TileManager* tm, TileManager* other) {
         fill_tile(other, 0, 0x44);
         tile_manager_map(tm, 0, tile_manager_get(other, 0, false, false));
       },
       2},
      {"a shared tile written by its other manager, then by this one",
       [](TileManager* tm, TileManager* other) {
         tile_manager_map(other, 2, tile_manager_get(tm, 2, false, false));
         fill_tile(other, 2, 0x55);  // copy-on-write: this manager keeps its pixels
         fill_tile(tm, 2, 0x66);
       },
       2},
      {"swapped out and back in",
       [](TileManager* tm, TileManager*) {
         while (tile_cache_evict_one()) {
         }
       },
       1},
  };
  for (int bpp : {4, 3, 1}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(testing::Message() << change.what << ", " << bpp << " bytes");
      // 150 × 131: edge tiles 22 × 3, halves of odd size.
      TileManager* tm = tile_manager_new(150, 131, bpp);
      TileManager* other = tile_manager_new(150, 131, bpp);
      tile_manager_set_validate_proc(tm, numbered_validate);
      fill_fn(tm, pattern_of(bpp));
      ASSERT_EQ(half_copy(tm), decimated(tm));
      change.apply(tm, other);
      int calls = 0;
      const Bytes want = decimated(tm);  // validates what was invalidated
      EXPECT_EQ(half_copy(tm, &calls), want);
      EXPECT_EQ(calls, change.calls);
      tile_manager_destroy(other);
      tile_manager_destroy(tm);
    }
  }
}

// A tile open for writing is not copied until the write ends; a tile that
// changes at every call is never copied; areas outside the copy, sparse
// managers and copies too big for the cache are refused.
TEST_F(TileManagerTest, TheHalfCopyWaitsForOpenWritesAndRefusesWhatItCannotHold) {
  TileManager* tm = tile_manager_new(150, 131, 4);
  fill_fn(tm, pattern_of(1));
  Tile* open = tile_manager_get(tm, 0, true, true);
  memset(open->data, 0x77, 256);
  int stride = 0;
  for (int i = 0; i < 3; i++) EXPECT_EQ(tile_manager_half_area(tm, 0, 0, 64, 32, &stride), nullptr);
  // The neighbour was copied meanwhile.
  const guchar* data = tile_manager_half_area(tm, 32, 0, 32, 32, &stride);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(stride, 75 * 4);
  memset(open->data, 0x78, 256);
  tile_release(open, true);
  EXPECT_EQ(tile_manager_half_area(tm, 0, 0, 1, 1, &stride), nullptr);
  data = tile_manager_half_area(tm, 0, 0, 1, 1, &stride);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 0x78);
  EXPECT_EQ(half_copy(tm), decimated(tm));
  for (int i = 0; i < 3; i++) {
    fill_tile(tm, 0, guchar(i));
    EXPECT_EQ(tile_manager_half_area(tm, 0, 0, 1, 1, &stride), nullptr);
  }

  EXPECT_EQ(tile_manager_half_area(tm, 0, 0, 76, 1, &stride), nullptr);
  EXPECT_EQ(tile_manager_half_area(tm, 0, 66, 1, 1, &stride), nullptr);
  EXPECT_EQ(tile_manager_half_area(tm, -1, 0, 1, 1, &stride), nullptr);
  EXPECT_EQ(tile_manager_half_area(tm, 0, 0, 0, 1, &stride), nullptr);
  EXPECT_NE(tile_manager_half_area(tm, 74, 65, 1, 1, &stride), nullptr);
  tile_manager_destroy(tm);

  TileManager* sparse = tile_manager_new_sparse(150, 131, 4);
  EXPECT_EQ(tile_manager_half_area(sparse, 0, 0, 1, 1, &stride), nullptr);
  tile_manager_destroy(sparse);
  // A quarter of the cache's 4 MB limit holds 1024 × 1024 bytes.
  TileManager* big = tile_manager_new(2050, 2050, 1);
  EXPECT_EQ(tile_manager_half_area(big, 0, 0, 1, 1, &stride), nullptr);
  tile_manager_destroy(big);
}
