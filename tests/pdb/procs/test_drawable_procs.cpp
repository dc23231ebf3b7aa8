// The "Drawable procedures" group through procedural_db_execute: pixels
// across tile edges and at the bottom-right of a drawable whose size is no
// multiple of 64, neutral answers for unknown IDs, kinds of drawables,
// fills, selection bounds, thumbnails and moving drawables between images.
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/layer.h"
#include "tests/pdb/procs/procs_test_util.h"

namespace {

using namespace procs_test;

// Reads and writes single pixels through the procedures themselves, so a test that sets a pixel
// and gets it back covers both calls and the tile lookup behind them.
class DrawableProcs : public Procs {
 protected:
  // The reply holds the number of channels first and the bytes second, so the length of the result
  // follows the drawable's type. The check is an EXPECT because gtest's ASSERT macros cannot be
  // used in a function that returns a value.
  std::vector<int> pixel(gint32 d, int x, int y) {
    Reply r = call("kesp_drawable_get_pixel", {DRW(d), I(x), I(y)});
    EXPECT_TRUE(r.ok()) << x << "," << y;
    return r.byte_values(1, r.i(0));
  }
  // The channel count sent is the size of the vector, so the caller must pass as many bytes as the
  // drawable has channels. The status is returned unchecked and left to the caller.
  gint32 set_pixel(gint32 d, int x, int y, std::vector<guint8> bytes) {
    return call("kesp_drawable_set_pixel",
                {DRW(d), I(x), I(y), I(int(bytes.size())), BYTES(bytes.data())})
        .status();
  }
};

TEST_F(DrawableProcs, PixelsAcrossTileEdges) {
  // With tiles of 64 this makes three columns and two rows; the last column is 2 pixels wide and
  // the last row 36 high.
  gint32 img = image(130, 100);
  gint32 d = layer(img, 130, 100);  // RGBA; 130 and 100 are no multiples of 64
  ASSERT_TRUE(call("kesp_drawable_fill", {DRW(d), I(2)}).ok());  // white
  struct Case {
    // The positions lie around the tile edges: (63, 63) is the last pixel of the first tile and
    // (64, 64) the first of the tile diagonally below it.
    int x, y;
    std::vector<guint8> value;
  } cases[] = {
      {70, 3, {1, 2, 3, 4}},    {63, 63, {5, 6, 7, 8}},    {64, 64, {9, 10, 11, 12}},
      {129, 99, {13, 14, 15, 16}},  // the bottom-right pixel
      {0, 0, {0, 0, 0, 0}},
  };
  // Every pixel is written before one is read back, so a write that landed on another case's pixel
  // would be noticed.
  for (const Case& c : cases) ASSERT_EQ(set_pixel(d, c.x, c.y, c.value), PDB_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(pixel(d, c.x, c.y), std::vector<int>(c.value.begin(), c.value.end()));
  }
  // Position (3, 70) is (70, 3) with the coordinates swapped, and (128, 99) is the left neighbour
  // of the corner pixel. Both must still be white from the fill, which rules out swapped axes and
  // writes that run over.
  EXPECT_EQ(pixel(d, 3, 70), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(d, 128, 99), (std::vector<int>{255, 255, 255, 255}));

  struct Refusal {
    const char* what;
    int x, y, n;
  } refusals[] = {{"x = width", 130, 0, 4}, {"y = height", 0, 100, 4}, {"x < 0", -1, 0, 4},
                  {"three channels of RGBA", 1, 1, 3}, {"five channels", 1, 1, 5}};
  // Long enough for the largest count in the table, so five channels are refused for the count and
  // not for want of data.
  const guint8 bytes[5] = {};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(call("kesp_drawable_set_pixel", {DRW(d), I(r.x), I(r.y), I(r.n), BYTES(bytes)}).status(),
              PDB_EXECUTION_ERROR);
    // Reading takes no channel count. The rows with a wrong count use the valid position (1, 1),
    // where a read would succeed, so only the rows with bad coordinates are repeated.
    if (r.n == 4)
      EXPECT_EQ(call("kesp_drawable_get_pixel", {DRW(d), I(r.x), I(r.y)}).status(),
                PDB_EXECUTION_ERROR);
  }
  EXPECT_EQ(call("kesp_drawable_set_pixel", {DRW(d), I(1), I(1), I(4), BYTES(nullptr)}).status(),
            PDB_EXECUTION_ERROR);
  // Three refused writes were aimed at this pixel, with three channels, five channels and no data,
  // and it must still be white.
  EXPECT_EQ(pixel(d, 1, 1), (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(DrawableProcs, UnknownIdsGetNeutralAnswers) {
  const gint32 none = 999999;
  struct Case {
    const char* proc;
    // The expected return values in order, starting with the first value after the status. Flags
    // answer 0, while sizes answer -1, which no real drawable can have.
    std::vector<int> values;
  } cases[] = {
      {"kesp_drawable_has_alpha", {0}},     {"kesp_drawable_type_with_alpha", {0}},
      {"kesp_drawable_color", {0}},         {"kesp_drawable_gray", {0}},
      {"kesp_drawable_indexed", {0}},       {"kesp_drawable_bytes", {-1}},
      {"kesp_drawable_width", {-1}},        {"kesp_drawable_height", {-1}},
      {"kesp_drawable_offsets", {0, 0}},    {"kesp_drawable_layer", {0}},
      {"kesp_drawable_layer_mask", {0}},    {"kesp_drawable_channel", {0}},
      {"kesp_drawable_mask_bounds", {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proc);
    Reply r = call(c.proc, {DRW(none)});
    // An unknown ID is no error for these procedures, so a caller has to look at the values and
    // not at the status.
    ASSERT_TRUE(r.ok());
    for (size_t i = 0; i < c.values.size(); i++) EXPECT_EQ(r.i(int(i)), c.values[i]) << i;
  }
  EXPECT_TRUE(call("kesp_drawable_update", {DRW(none), I(0), I(0), I(5), I(5)}).ok());
  // These two have no neutral answer and report an error instead, as does the fill below, which
  // would have to change pixels.
  for (const char* proc : {"kesp_drawable_type", "kesp_drawable_image"})
    EXPECT_EQ(call(proc, {DRW(none)}).status(), PDB_EXECUTION_ERROR) << proc;
  EXPECT_EQ(call("kesp_drawable_fill", {DRW(none), I(0)}).status(), PDB_EXECUTION_ERROR);
}

TEST_F(DrawableProcs, KindsAndTypes) {
  gint32 img = image(16, 16, GRAY);
  // Only 8 rows in an image of 16, so the height checked at the end must come from the layer and
  // not from its image.
  gint32 gray = layer(img, 16, 8, GRAY_GIMAGE);
  // The mask is created for a layer but not added to it in this test, so the test deletes it
  // itself at the end.
  gint32 mask = call("kesp_layer_create_mask", {LAY(layer(img, 16, 16, GRAYA_GIMAGE)), I(0)}).i(0);
  gint32 selection = call("kesp_image_get_selection", {IMG(img)}).i(0);
  struct Case {
    gint32 d;
    // The last three columns overlap: a layer mask counts as a channel too, while the selection is
    // a channel but no layer mask.
    int type, with_alpha, has_alpha, color, grayish, indexed, bytes, is_layer, is_mask, is_channel;
  } cases[] = {
      {gray, GRAY_GIMAGE, GRAYA_GIMAGE, 0, 0, 1, 0, 1, 1, 0, 0},
      {mask, GRAY_GIMAGE, GRAYA_GIMAGE, 0, 0, 1, 0, 1, 0, 1, 1},
      {selection, GRAY_GIMAGE, GRAYA_GIMAGE, 0, 0, 1, 0, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(call("kesp_drawable_type", {DRW(c.d)}).i(0), c.type);
    EXPECT_EQ(call("kesp_drawable_type_with_alpha", {DRW(c.d)}).i(0), c.with_alpha);
    EXPECT_EQ(call("kesp_drawable_has_alpha", {DRW(c.d)}).i(0), c.has_alpha);
    EXPECT_EQ(call("kesp_drawable_color", {DRW(c.d)}).i(0), c.color);
    EXPECT_EQ(call("kesp_drawable_gray", {DRW(c.d)}).i(0), c.grayish);
    EXPECT_EQ(call("kesp_drawable_indexed", {DRW(c.d)}).i(0), c.indexed);
    EXPECT_EQ(call("kesp_drawable_bytes", {DRW(c.d)}).i(0), c.bytes);
    EXPECT_EQ(call("kesp_drawable_layer", {DRW(c.d)}).i(0), c.is_layer);
    EXPECT_EQ(call("kesp_drawable_layer_mask", {DRW(c.d)}).i(0), c.is_mask);
    EXPECT_EQ(call("kesp_drawable_channel", {DRW(c.d)}).i(0), c.is_channel);
    EXPECT_EQ(call("kesp_drawable_image", {DRW(c.d)}).i(0), img);
  }
  EXPECT_EQ(call("kesp_drawable_width", {DRW(gray)}).i(0), 16);
  EXPECT_EQ(call("kesp_drawable_height", {DRW(gray)}).i(0), 8);
  layer_mask_delete(layer_mask_get_ID(mask));
}

TEST_F(DrawableProcs, FillTypes) {
  gint32 img = image(8, 8);
  gint32 d = layer(img, 8, 8);
  struct Case {
    int fill;
    gint32 status;
    // The pixel expected after the call. The refused fills 5 and -1 expect the transparent pixel
    // left by the row before them, so the order of the rows matters.
    std::vector<int> pixel;
  } cases[] = {
      {2, PDB_SUCCESS, {255, 255, 255, 255}}, {3, PDB_SUCCESS, {0, 0, 0, 0}},
      {4, PDB_SUCCESS, {0, 0, 0, 0}},         {5, PDB_EXECUTION_ERROR, {0, 0, 0, 0}},
      {-1, PDB_EXECUTION_ERROR, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    EXPECT_EQ(call("kesp_drawable_fill", {DRW(d), I(c.fill)}).status(), c.status);
    EXPECT_EQ(pixel(d, 7, 7), c.pixel);
  }
}

TEST_F(DrawableProcs, MaskBoundsInDrawableCoordinates) {
  gint32 img = image(100, 100);
  gint32 d = layer(img, 60, 60, RGB_GIMAGE);
  ASSERT_TRUE(call("kesp_layer_set_offsets", {LAY(d), I(10), I(10)}).ok());
  // Without a selection the first value is 0 and the bounds are the whole drawable, 60 by 60, not
  // the image's 100 by 100.
  Reply whole = call("kesp_drawable_mask_bounds", {DRW(d)});
  EXPECT_EQ(whole.i(0), 0);
  EXPECT_EQ(whole.i(3), 60);
  EXPECT_EQ(whole.i(4), 60);
  // The selection covers 0 to 50 in the image. Less the layer's offset of 10 that is -10 to 40,
  // and cut to the layer it becomes 0 to 40, as expected below.
  channel_combine_rect(pdb_id_to_image(img)->selection_mask, ADD, 0, 0, 50, 50);
  Reply r = call("kesp_drawable_mask_bounds", {DRW(d)});
  EXPECT_EQ((std::vector<int>{r.i(0), r.i(1), r.i(2), r.i(3), r.i(4)}),
            (std::vector<int>{1, 0, 0, 40, 40}));
  EXPECT_EQ(call("kesp_drawable_offsets", {DRW(d)}).i(0), 10);
}

TEST_F(DrawableProcs, Thumbnails) {
  gint32 img = image(100, 50);
  gint32 d = layer(img, 100, 50);
  gint32 mask = call("kesp_layer_create_mask", {LAY(d), I(0)}).i(0);
  struct Case {
    gint32 d;
    int w, h;
    gint32 status;
    // The result keeps the proportions of 100 by 50 inside the requested box: 64 by 64 gives 64 by
    // 32, and 20 by 20 gives 20 by 10. The request for 129 succeeds with an empty thumbnail, while
    // a width of 0 is an error.
    int tw, th, bpp;
  } cases[] = {
      {d, 64, 64, PDB_SUCCESS, 64, 32, 4},
      {d, 129, 10, PDB_SUCCESS, 0, 0, 0},
      {d, 0, 10, PDB_EXECUTION_ERROR, 0, 0, 0},
      {mask, 20, 20, PDB_SUCCESS, 20, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.d << " " << c.w << "x" << c.h);
    Reply r = call("kesp_drawable_thumbnail", {DRW(c.d), I(c.w), I(c.h)});
    ASSERT_EQ(r.status(), c.status);
    // The fourth value is the length of the data, width times height times bytes per pixel: 64 *
    // 32 * 4 = 8192 for the layer and 20 * 10 * 1 = 200 for the mask.
    EXPECT_EQ((std::vector<int>{r.i(0), r.i(1), r.i(2), r.i(3)}),
              (std::vector<int>{c.tw, c.th, c.bpp, c.tw * c.th * c.bpp}));
    // An empty thumbnail has no data at all, so a caller must check the size before reading the
    // bytes.
    EXPECT_EQ(r.bytes(4) != nullptr, c.tw > 0);
  }
  layer_mask_delete(layer_mask_get_ID(mask));
}

// A drawable that its image holds is not moved to another image; a loose
// one is.
TEST_F(DrawableProcs, SetImageRefusesDrawablesTheirImageHolds) {
  gint32 a = image(8, 8), b = image(8, 8);
  gint32 stacked = layer(a, 8, 8);
  // Created for image a but not put into its stack, which is what separates it from the stacked
  // layer above.
  gint32 loose = new_layer(a, 8, 8);
  gint32 selection = call("kesp_image_get_selection", {IMG(a)}).i(0);
  EXPECT_EQ(call("kesp_drawable_set_image", {DRW(stacked), IMG(b)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_drawable_set_image", {DRW(selection), IMG(b)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_drawable_image", {DRW(stacked)}).i(0), a);
  // Naming the image that already holds the drawable is accepted, since nothing has to move.
  EXPECT_TRUE(call("kesp_drawable_set_image", {DRW(stacked), IMG(a)}).ok());
  EXPECT_TRUE(call("kesp_drawable_set_image", {DRW(loose), IMG(b)}).ok());
  EXPECT_EQ(call("kesp_drawable_image", {DRW(loose)}).i(0), b);
  // Shows that the move was complete: image b accepts the layer into its stack, which also leaves
  // no loose layer at the end of the test.
  EXPECT_TRUE(call("kesp_image_add_layer", {IMG(b), LAY(loose), I(0)}).ok());
}

TEST_F(DrawableProcs, ShadowMergeAndUpdate) {
  gint32 img = image(8, 8);
  gint32 d = layer(img, 8, 8);
  // Succeeds although the test has drawn nothing into the shadow beforehand. The unknown ID below
  // is refused, unlike in kesp_drawable_update, which accepts one.
  EXPECT_TRUE(call("kesp_drawable_merge_shadow", {DRW(d), I(1)}).ok());
  EXPECT_TRUE(call("kesp_drawable_update", {DRW(d), I(0), I(0), I(8), I(8)}).ok());
  EXPECT_EQ(call("kesp_drawable_merge_shadow", {DRW(-3), I(1)}).status(), PDB_EXECUTION_ERROR);
}

}  // namespace
