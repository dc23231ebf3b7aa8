// The palette windows' grid and thumbnail: geometry, hit test, zoom steps
// and the drawn cells, on byte buffers.
#include <gtest/gtest.h>

#include <vector>

#include "resources/palette_grid.h"
#include "resources/palettes.h"

namespace {

// Red carries the colour's index, wrapping at 256, while green and blue stay fixed, so a pixel's
// red tells which cell was drawn. The caller frees the result with palette_free.
Palette* palette_of(int n) {
  Palette* p = g_new0(Palette, 1);
  p->name = g_strdup("p");
  for (int i = 0; i < n; ++i) palette_add_color(p, "c", i % 256, 100, 200);
  return p;
}

TEST(PaletteGrid, GeometryAndHits) {
  int w = 0, h = 0;
  palette_grid_size(1.0, 20, &w, &h);
  EXPECT_EQ(w, 209);
  EXPECT_EQ(h, 23);
  // With no colours there are no rows, and only the one-pixel top line is left.
  palette_grid_size(1.0, 0, &w, &h);
  EXPECT_EQ(h, 1);
  // Hits count from pixel 1 in steps of 13 by 11: (14, 12) gives column 13/13 = 1 and row 11/11 =
  // 1, so 16 + 1 = 17.
  struct Case {
    int x, y, want;
  } cases[] = {{14, 12, 17}, {1, 1, 0}, {0, 5, -1}, {208, 1, 15},
               {209, 1, -1},  // right of the 16th column: never the next row
               {60, 12, -1},  // past the last colour
               {1, 23, -1}};
  for (const Case& c : cases) EXPECT_EQ(palette_grid_index_at(1.0, c.x, c.y, 20), c.want) << c.x;
}

TEST(PaletteGrid, ZoomStepsEndOnWholeTenths) {
  double zoom = 1.0;
  for (int i = 0; i < 40; ++i) zoom = palette_grid_zoom_step(zoom, +1);
  EXPECT_EQ(zoom, 4.0);
  EXPECT_EQ(palette_grid_cell_width(zoom), 48);
  EXPECT_EQ(palette_grid_cell_height(zoom), 40);
  for (int i = 0; i < 60; ++i) zoom = palette_grid_zoom_step(zoom, -1);
  EXPECT_DOUBLE_EQ(zoom, 0.1);
  // A cell is 12 wide at zoom 1, so 1.2 is cut to 1 here.
  EXPECT_EQ(palette_grid_cell_width(zoom), 1);
}

TEST(PaletteGrid, DrawnCellsFrameAndThumbnail) {
  Palette* p = palette_of(20);
  int w = 0, h = 0;
  palette_grid_size(1.0, 20, &w, &h);
  // The filler 7 keeps pixels the drawing missed from passing as black.
  std::vector<guchar> buf(size_t(w) * h * 3, 7);
  GridCanvas canvas = {buf.data(), w, h, 3};
  palette_grid_draw(canvas, p, 1.0, 17);
  auto px = [&](int x, int y) { return &buf[(size_t(y) * w + x) * 3]; };
  EXPECT_EQ(px(0, 0)[0], 0);          // grid line
  EXPECT_EQ(px(1, 1)[1], 100);        // colour 0
  EXPECT_EQ(px(14, 12)[0], 17);       // colour 17 in row 1
  EXPECT_EQ(px(13, 11)[0], 255);      // its white frame
  EXPECT_EQ(px(60, 12)[0], 0);        // empty cell: black
  palette_free(p);

  // More colours than the thumbnail holds, so the drawing has to stop early.
  Palette* big = palette_of(400);
  std::vector<guchar> thumb(size_t(kPaletteThumbWidth) * kPaletteThumbHeight * 3, 7);
  GridCanvas t = {thumb.data(), kPaletteThumbWidth, kPaletteThumbHeight, 3};
  palette_thumbnail_draw(t, big);
  int painted = 0;
  for (int i = 0; i < kPaletteThumbColors + 10; ++i) {
    const int x = (i % 32) * 3 + 1, y = (i / 32) * 3 + 1;
    // The bounds test comes first because the ten extra positions may lie outside the buffer.
    if (x < kPaletteThumbWidth && y < kPaletteThumbHeight &&
        thumb[(size_t(y) * kPaletteThumbWidth + x) * 3 + 2] == 200)
      ++painted;
  }
  // 11 full rows of 32.
  EXPECT_EQ(painted, 352);
  EXPECT_EQ(thumb[0], 0);
  palette_free(big);
}

}  // namespace
