// The selection grids' arithmetic and drawing on byte buffers: which item a
// click designates, the pattern cell size, where cells are drawn, the brush
// editor's reduced preview.
#include <gtest/gtest.h>

#include <vector>

#include "resources/select_grid.h"

namespace {

TEST(SelectGrid, ClickDesignatesItemOrNone) {
  // 5 columns of 24 in a preview 130 wide: x 120..129 is the right margin.
  const SelectGrid grid = {24, 24, 5, 3, 0};
  struct Case {
    int x, y, scroll, count, want;
  } cases[] = {
      {0, 0, 0, 12, 0},      {23, 23, 0, 12, 0},   {24, 0, 0, 12, 1},
      {119, 0, 0, 12, 4},    {125, 0, 0, 12, -1},  // the margin never wraps to the next row
      {0, 24, 0, 12, 5},     {24, 48, 0, 12, 11},  // the last item
      {72, 48, 0, 12, -1},   // past the last item in the last row
      {0, 72, 0, 12, -1},    // below the last row
      {0, 0, 24, 12, 5},     // scrolled by one row
      {-1, 0, 0, 12, -1},    {0, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SelectGrid g = grid;
    g.scroll_offset = c.scroll;
    EXPECT_EQ(select_grid_index_at(g, c.x, c.y, c.count), c.want) << c.x << "," << c.y;
  }
}

TEST(SelectGrid, VisibleRowsFollowTheScroll) {
  SelectGrid grid = {24, 24, 5, 200, 0};
  int first = 0, last = 0;
  select_grid_visible_rows(grid, 120, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 5);
  grid.scroll_offset = 30;  // rows 1 (partly) to 6 (partly)
  select_grid_visible_rows(grid, 120, &first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 7);
  grid.scroll_offset = 200 * 24 - 10;
  select_grid_visible_rows(grid, 120, &first, &last);
  EXPECT_EQ(last, 200);
  EXPECT_EQ(select_grid_rows_for(12, 5), 3);
  EXPECT_EQ(select_grid_rows_for(10, 5), 2);
  EXPECT_EQ(select_grid_rows_for(0, 5), 0);
}

TEST(SelectGrid, PatternCellSizeLeavesTheSmallestRemainder) {
  struct Case {
    int width, cell, columns;
  } cases[] = {{200, 40, 5}, {201, 40, 5}, {198, 33, 6}, {192, 32, 6}, {10, 32, 0}};
  for (const Case& c : cases) {
    const int cell = pattern_cell_size(c.width);
    EXPECT_EQ(cell, c.cell) << c.width;
    EXPECT_EQ(c.width / cell, c.columns) << c.width;
  }
}

TEST(SelectGrid, BrushCellCentredAndCropped) {
  std::vector<guchar> buf(size_t(48) * 48, 7);
  GridCanvas canvas = {buf.data(), 48, 48, 1};
  grid_canvas_fill(canvas, 255);
  const SelectGrid grid = {24, 24, 2, 2, 0};
  // A 4 × 2 mask of 200 lands at ((24-4)/2, (24-2)/2) = (10, 11) in cell (1, 0).
  std::vector<guchar> small(8, 200);
  brush_select_draw_brush(canvas, grid, small.data(), 4, 2, 0, 1);
  EXPECT_EQ(buf[size_t(24 + 11) * 48 + 10], 55);
  EXPECT_EQ(buf[size_t(24 + 12) * 48 + 13], 55);
  EXPECT_EQ(buf[size_t(24 + 13) * 48 + 10], 255);
  EXPECT_EQ(buf[size_t(24 + 11) * 48 + 14], 255);
  // A 30 × 10 mask shows its left 24 columns; column c holds value c.
  std::vector<guchar> wide(300);
  for (int i = 0; i < 300; ++i) wide[i] = guchar(i % 30);
  brush_select_draw_brush(canvas, grid, wide.data(), 30, 10, 1, 0);
  EXPECT_EQ(buf[size_t(7) * 48 + 24], 255 - 0);
  EXPECT_EQ(buf[size_t(7) * 48 + 47], 255 - 23);
  EXPECT_EQ(buf[size_t(6) * 48 + 30], 255);  // above the block
}

TEST(SelectGrid, PatternCellsKeepAMarginAndShowGrayOrRgb) {
  const int cell = 32;
  std::vector<guchar> buf(size_t(64) * 32 * 3);
  GridCanvas canvas = {buf.data(), 64, 32, 3};
  grid_canvas_fill(canvas, 255);
  const SelectGrid grid = {cell, cell, 2, 1, 0};
  std::vector<guchar> gray(16 * 16, 9);
  pattern_cell_draw(canvas, grid, gray.data(), 16, 16, 1, 0, 0);
  auto px = [&](int x, int y) { return &buf[(size_t(y) * 64 + x) * 3]; };
  EXPECT_EQ(px(8, 8)[0], 9);  // centred 16 × 16 at (8, 8)
  EXPECT_EQ(px(8, 8)[2], 9);
  EXPECT_EQ(px(7, 8)[0], 255);
  EXPECT_EQ(px(23, 23)[1], 9);
  EXPECT_EQ(px(24, 24)[1], 255);
  // 64 × 64 RGB shows its top-left 30 × 30 inside the one-pixel margin.
  std::vector<guchar> rgb(size_t(64) * 64 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 1, rgb[i + 1] = 2, rgb[i + 2] = 3;
  pattern_cell_draw(canvas, grid, rgb.data(), 64, 64, 3, 1, 0);
  EXPECT_EQ(px(32, 1)[0], 255);
  EXPECT_EQ(px(33, 1)[0], 1);
  EXPECT_EQ(px(33, 1)[2], 3);
  EXPECT_EQ(px(62, 30)[1], 2);
  EXPECT_EQ(px(63, 31)[1], 255);
}

TEST(SelectGrid, FrameIsTheCellOutlineClippedAndScrolled) {
  std::vector<guchar> buf(size_t(48) * 30, 255);
  GridCanvas canvas = {buf.data(), 48, 30, 1};
  SelectGrid grid = {24, 24, 2, 2, 10};
  select_grid_frame(canvas, grid, 1, 1, 0);
  // Row 1 starts at y 24 - 10 = 14; its bottom row (37) is off the canvas.
  for (int x = 24; x < 48; ++x) EXPECT_EQ(buf[size_t(14) * 48 + x], 0);
  EXPECT_EQ(buf[size_t(20) * 48 + 24], 0);
  EXPECT_EQ(buf[size_t(20) * 48 + 47], 0);
  EXPECT_EQ(buf[size_t(20) * 48 + 30], 255);
  EXPECT_EQ(buf[size_t(13) * 48 + 30], 255);
}

TEST(SelectGrid, BrushEditorReducesLargeMasks) {
  std::vector<guchar> buf(size_t(125) * 100);
  GridCanvas canvas = {buf.data(), 125, 100, 1};
  // 200 × 100: scale 2, drawn 100 × 50 at (62 - 50, 50 - 25) = (12, 25).
  std::vector<guchar> mask(size_t(200) * 100, 0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) mask[size_t(y) * 200 + x] = guchar(x % 2 ? 255 : 100);
  EXPECT_EQ(brush_edit_preview_draw(canvas, mask.data(), 200, 100), 2);
  EXPECT_EQ(buf[size_t(25) * 125 + 12], 155);  // even mask columns only
  EXPECT_EQ(buf[size_t(74) * 125 + 111], 155);
  EXPECT_EQ(buf[size_t(24) * 125 + 12], 255);
  EXPECT_EQ(buf[size_t(25) * 125 + 112], 255);
  EXPECT_EQ(buf[size_t(75) * 125 + 12], 255);
  std::vector<guchar> fits(size_t(11) * 11, 255);
  EXPECT_EQ(brush_edit_preview_draw(canvas, fits.data(), 11, 11), 1);
  EXPECT_EQ(buf[size_t(50) * 125 + 62], 0);
}

}  // namespace
