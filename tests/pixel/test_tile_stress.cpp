// A photo-sized image under the default 4 MiB cache: everything goes through
// the swap file and comes back identical; a copy-on-write share diverges
// only where written; no lock is left and the swap file is truncated and
// deleted at the end.
#include "tests/pixel/tile_fixture.h"

namespace {
class TileStressTest : public TileTest {};
}  // namespace

TEST_F(TileStressTest, FourThousandByThreeThousandThroughTheSwapFile) {
  start(4194304);
  const int W = 4000, H = 3000;
  TileManager* tm = tile_manager_new(W, H, 4);
  fill_fn(tm, pattern_of(0));
  SwapFileSpace* space = tile_swap_get_space(swap_num_);
  ASSERT_NE(space, nullptr);
  EXPECT_GT(file_size(swap_name_), 40 * 1024 * 1024);  // most of the 48 MB is on disk
  EXPECT_LE(tile_cache_current_size(), 4194304u);
  EXPECT_EQ(count_differences(tm, pattern_of(0)), 0);

  // Share every tile into a second manager, then write a rectangle there.
  TileManager* copy = tile_manager_new(W, H, 4);
  for (int n = 0; n < tm->ntile_rows * tm->ntile_cols; n++)
    tile_manager_map(copy, n, tile_manager_get(tm, n, false, false));
  const int rx = 1000, ry = 500, rw = 300, rh = 200;
  fill_fn(copy, pattern_of(9), rx, ry, rw, rh);

  EXPECT_EQ(count_differences(tm, pattern_of(0)), 0);
  EXPECT_EQ(count_differences(copy, pattern_of(9), rx, ry, rw, rh), 0);
  EXPECT_EQ(count_differences(copy, pattern_of(0), 0, 0, W, ry), 0);
  EXPECT_EQ(count_differences(copy, pattern_of(0), 0, ry + rh, W, H - ry - rh), 0);
  EXPECT_EQ(count_differences(copy, pattern_of(0), 0, ry, rx, rh), 0);
  EXPECT_EQ(count_differences(copy, pattern_of(0), rx + rw, ry, W - rx - rw, rh), 0);
  int private_tiles = 0;
  for (int n = 0; n < copy->ntile_rows * copy->ntile_cols; n++)
    private_tiles += copy->tiles[n]->share_count == 1;
  EXPECT_EQ(private_tiles, 6 * 4);  // columns 15..20, rows 7..10: only the written tiles

  EXPECT_EQ(tile_lock_balance(), balance_at_start_);
  tile_manager_destroy(copy);
  tile_manager_destroy(tm);
  EXPECT_EQ(space->file_end, 0);
  EXPECT_TRUE(space->gaps.empty());
  EXPECT_EQ(file_size(swap_name_), 0);
  tile_swap_exit();
  EXPECT_FALSE(file_exists(swap_name_));
  // The only report: the second manager got its grid from a map.
  EXPECT_EQ(log_.texts(GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE)),
            std::vector<std::string>{"tile_manager_map: empty tile level - init'ing."});
}
