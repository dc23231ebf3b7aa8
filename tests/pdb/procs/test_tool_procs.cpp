// The "Tool procedures" group through procedural_db_execute: strokes
// against the brush mask, the selection procedures against models of their
// masks, crop, the transforms against moved pixels, the picker, and the
// fills, selections and strokes that work on pixels; the calling checks of
// floats and coordinate arrays.
#include <math.h>

#include <vector>

#include "bench/support/model_port.h"
#include "model/channel.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "paint/paint_core.h"
#include "resources/brushes.h"
#include "resources/palettes.h"
#include "tests/paint/paint_fixture.h"
#include "tests/pdb/procs/procs_test_util.h"
#include "tests/support/pixel_access.h"

namespace {

using namespace procs_test;
using pixel_access::Bytes;

// Only the data pointer travels, without a length. Each call below gives the count in the integer
// argument just before the array, and it counts doubles, not points: {8, 8, 24, 20} goes with 4
// and describes two points.
inline Argument FA(const std::vector<double>& v) { return P(PDB_FLOATARRAY, v.data()); }
inline Argument COLOR(const guint8* rgb) { return P(PDB_COLOR, rgb); }

// Each test gets the state of Procs plus a black on white palette and an active brush of known
// shape, so expected pixels can be worked out by hand. The tests call procedures by name and then
// read tiles and the selection mask directly, which keeps the check independent of the procedures
// that read pixels.
class ToolProcs : public Procs {
 protected:
  void SetUp() override {
    Procs::SetUp();
    palette_set_default_colors();  // black on white
    // Connects the model's colour queries to the real palette, so the colours set above are the
    // ones it sees. The table is static and therefore outlives this function.
    static const ModelContextPort palette = {.foreground = palette_get_foreground,
                                            .background = palette_get_background};
    replace_model_port(&ModelPorts::context, palette);
    // A 5 × 5 hard square brush, spacing 25 %.
    brush_ = paint_test::make_brush(5, 5, paint_test::flat_mask(5, 5, 255), 25);
    brushes_set_active(brush_);
  }
  // The order matters: the paint core is cleaned up while the brush still exists, and the active
  // brush is cleared before the brush is dropped, so the active pointer is not left on a dropped
  // brush.
  void TearDown() override {
    paint_core_cleanup(&non_interactive_paint_core);
    Procs::TearDown();
    brushes_set_active(nullptr);
    paint_test::drop_brush(brush_);
  }
  static KespDrawable* D(gint32 id) { return kesp_drawable_get_by_ID(id); }
  // Dereferences the lookup without a check, so the ID must belong to a drawable that still
  // exists.
  static TileManager* tiles(gint32 id) { return D(id)->tiles; }
  // A transparent RGBA layer of the image's size on a new image.
  gint32 clear_layer(gint32* img, int w = 32, int h = 32) {
    *img = image(w, h);
    // The failure check below is an EXPECT because an ASSERT returns without a value and would not
    // compile in a function that returns an ID.
    gint32 lay = layer(*img, w, h);
    EXPECT_TRUE(call("kesp_drawable_fill", {DRW(lay), I(3)}).ok());
    return lay;
  }
  // Takes every fourth byte starting at offset 3, so it only fits drawables of four bytes a pixel.
  // The result is in row order: pixel (x, y) is at y * width + x.
  Bytes alpha(gint32 id) {
    const Bytes px = pixel_access::read_all(tiles(id));
    Bytes a;
    for (size_t i = 3; i < px.size(); i += 4) a.push_back(px[i]);
    return a;
  }
  // The selection mask of the image, one byte a pixel.
  Bytes selection(gint32 img) {
    return pixel_access::read_all(KESP_DRAWABLE(pdb_id_to_image(img)->selection_mask)->tiles);
  }
  // Made anew for each test and dropped in TearDown.
  KespBrush* brush_ = nullptr;
};

// ---- Strokes ----

TEST_F(ToolProcs, TwoAndThreeStrokeValuesPaintOneMarkEqualToTheBrushMask) {
  // With 2 values there is exactly one point. With 3 the third value is half a point and must be
  // ignored rather than paired with whatever follows it in the array.
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    gint32 img;
    gint32 lay = clear_layer(&img);
    const std::vector<double> pts = {10, 12, 25, 25};  // only the first point counts
    ASSERT_TRUE(call("kesp_pencil", {DRW(lay), I(n), FA(pts)}).ok());
    // The mark is the 5 × 5 mask, opaque, centred on (10, 12).
    const Bytes a = alpha(lay);
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++) {
        // Five pixels centred on 10 run from 8 to 12, and centred on 12 from 10 to 14. The hard
        // mask has no soft edge, so each alpha is exactly 0 or 255.
        const bool inside = x >= 8 && x < 13 && y >= 10 && y < 15;
        ASSERT_EQ(a[size_t(y) * 32 + x], inside ? 255 : 0) << x << "," << y;
      }
  }
}

// Both strokes start from a fresh transparent layer, so their results can be compared byte for
// byte. The pressure argument is checked for range but does not change the paint: 10 and 90 give
// the same pixels.
TEST_F(ToolProcs, AirbrushPaintsWithTheToolsPressureAndRefusesPressureAbove100) {
  std::vector<Bytes> painted;
  const std::vector<double> pts = {8, 8, 24, 20};
  for (double pressure : {10.0, 90.0}) {
    gint32 img;
    gint32 lay = clear_layer(&img);
    ASSERT_TRUE(call("kesp_airbrush", {DRW(lay), F(pressure), I(4), FA(pts)}).ok());
    painted.push_back(pixel_access::read_all(tiles(lay)));
  }
  EXPECT_EQ(painted[0], painted[1]);
  // Two untouched layers would also be equal, so the comparison above proves something only if
  // paint arrived.
  EXPECT_NE(painted[0], Bytes(painted[0].size(), 0)) << "something was sprayed";
  gint32 img;
  gint32 lay = clear_layer(&img);
  EXPECT_EQ(call("kesp_airbrush", {DRW(lay), F(101), I(4), FA(pts)}).status(),
            PDB_EXECUTION_ERROR);
  // One value does not make a point, so the stroke is refused although its pressure of 50 is in
  // range.
  EXPECT_EQ(call("kesp_airbrush", {DRW(lay), F(50), I(1), FA(pts)}).status(),
            PDB_EXECUTION_ERROR);
}

TEST_F(ToolProcs, EraserClearsAlphaAndPaintbrushPaints) {
  gint32 img = image(32, 32);
  gint32 lay = layer(img, 32, 32);
  ASSERT_TRUE(call("kesp_drawable_fill", {DRW(lay), I(2)}).ok());  // opaque white
  // A level stroke along row 16. The 5 pixel brush reaches about two rows to either side, so row 2
  // serves as the untouched reference in both halves of this test.
  const std::vector<double> pts = {4, 16, 28, 16};
  ASSERT_TRUE(call("kesp_eraser", {DRW(lay), I(4), FA(pts), I(0), I(0)}).ok());
  EXPECT_EQ(pixel_access::read_pixel(tiles(lay), 16, 16)[3], 0);
  EXPECT_EQ(pixel_access::read_pixel(tiles(lay), 16, 2)[3], 255);
  // The same stroke with 2 in the first option after the array, which accepts 0 above, is refused.
  EXPECT_EQ(call("kesp_eraser", {DRW(lay), I(4), FA(pts), I(2), I(0)}).status(),
            PDB_EXECUTION_ERROR);

  gint32 img2;
  gint32 lay2 = clear_layer(&img2);
  ASSERT_TRUE(
      call("kesp_paintbrush", {DRW(lay2), F(0), I(4), FA(pts), I(0), F(0)}).ok());
  // Black is the foreground that SetUp put in the palette, and the hard brush leaves it fully
  // opaque.
  EXPECT_EQ(pixel_access::read_pixel(tiles(lay2), 16, 16), (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(pixel_access::read_pixel(tiles(lay2), 16, 2)[3], 0);
  EXPECT_EQ(call("kesp_paintbrush", {DRW(lay2), F(-1), I(4), FA(pts), I(0), F(0)}).status(),
            PDB_EXECUTION_ERROR);
}

TEST_F(ToolProcs, CloneCopiesTheSourceAndConvolveSoftensAnEdge) {
  gint32 img = image(32, 32);
  gint32 src = layer(img, 32, 32);
  // The values change with both x and y, so a copy taken from a wrong offset would not match.
  pixel_access::fill_fn(tiles(src), [](int x, int y, int c) { return c == 3 ? 255 : (x * 7 + y) & 255; });
  gint32 dst = layer(img, 32, 32);
  ASSERT_TRUE(call("kesp_drawable_fill", {DRW(dst), I(3)}).ok());
  // At a pixel's centre the 5 × 5 mark covers whole pixels.
  const std::vector<double> pts = {16.5, 16.5};
  // The source point (6.5, 6.5) belongs to the stroke's (16.5, 16.5).
  ASSERT_TRUE(
      call("kesp_clone", {DRW(dst), DRW(src), I(0), F(6.5), F(6.5), I(2), FA(pts)}).ok());
  // The source lies 10 pixels left of and above the stroke. The mark at 16.5 covers 14 to 18, and
  // 6.5 covers 4 to 8, hence the 5 × 5 squares at (14, 14) and (4, 4).
  EXPECT_TRUE(pixel_access::same_rect(tiles(dst), 14, 14, tiles(src), 4, 4, 5, 5));
  // No drawable has the ID -5, so the source cannot be resolved and the call fails.
  EXPECT_EQ(call("kesp_clone", {DRW(dst), DRW(-5), I(0), F(6), F(6), I(2), FA(pts)}).status(),
            PDB_EXECUTION_ERROR);

  gint32 img2 = image(32, 32);
  gint32 lay = layer(img2, 32, 32);
  // Black up to column 15 and white from column 16, so the stroke down x = 16 runs along the edge
  // with both sides under the brush.
  pixel_access::fill_fn(tiles(lay), [](int x, int, int c) { return c == 3 ? 255 : x < 16 ? 0 : 255; });
  const Bytes before = pixel_access::read_all(tiles(lay));
  const std::vector<double> line = {16, 4, 16, 28};
  ASSERT_TRUE(call("kesp_convolve", {DRW(lay), F(100), I(0), I(4), FA(line)}).ok());
  // Column 15 was 0 before the stroke. A value strictly between 0 and 255 shows that the two sides
  // were mixed, not that one replaced the other.
  const Bytes edge = pixel_access::read_pixel(tiles(lay), 15, 16);
  EXPECT_GT(edge[0], 0) << "the dark side took light from the edge";
  EXPECT_LT(edge[0], 255);
  // The slice holds the four bytes of pixel (2, 16) as they were: (16 * 32 + 2) * 4 = 2056 up to
  // 2060. It is far from the stroke and must not change.
  EXPECT_EQ(pixel_access::read_pixel(tiles(lay), 2, 16), Bytes(before.begin() + (16 * 32 + 2) * 4,
                                                              before.begin() + (16 * 32 + 3) * 4));
  EXPECT_EQ(call("kesp_convolve", {DRW(lay), F(50), I(2), I(4), FA(line)}).status(),
            PDB_EXECUTION_ERROR);
}

// ---- Selections ----

// The selection after a 10 × 10 square at (4, 4) and then the shape with op.
Bytes combined(const Bytes& a, const Bytes& b, int op) {
  // Both masks must have the same size. Any non-zero value counts as selected and the result is
  // only 0 or 255, so this model fits hard-edged selections, not feathered ones.
  Bytes r(a.size());
  for (size_t i = 0; i < a.size(); i++) {
    const bool x = a[i] != 0, y = b[i] != 0;
    // Operation 0 adds, 1 subtracts, 2 replaces and every other value intersects. A pixel in both
    // masks gives 255, 0, 255, 255 for operations 0 to 3; one only in the first gives 255, 255, 0,
    // 0.
    const bool v = op == 0 ? x || y : op == 1 ? x && !y : op == 2 ? y : x && y;
    r[i] = v ? 255 : 0;
  }
  return r;
}

// The rectangle is half open: 10 × 8 at (8, 9) fills columns 8 to 17 and rows 9 to 16. Parts
// beyond the mask are dropped, so corners outside it are allowed.
Bytes rect_model(int w, int h, int x0, int y0, int rw, int rh) {
  Bytes m(size_t(w) * h, 0);
  for (int y = y0; y < y0 + rh; y++)
    for (int x = x0; x < x0 + rw; x++)
      if (x >= 0 && y >= 0 && x < w && y < h) m[size_t(y) * w + x] = 255;
  return m;
}

TEST_F(ToolProcs, SelectionShapesCombineByTheirFourOperations) {
  const Bytes first = rect_model(24, 24, 4, 4, 10, 10);
  // The second shape: 10.7 × 8.9 at (8.5, 9.2) cuts to 10 × 8 at (8, 9).
  const Bytes rect = rect_model(24, 24, 8, 9, 10, 8);
  // Filled in the first pass from a selection made by replacement, then reused as the second
  // operand for all four operations. Only its shape is checked on its own; the combinations are
  // checked against it.
  Bytes ellipse;
  // Cutting 8.9 to 8 and 9.5 to 9 leaves the corners (8, 9), (18, 9), (18, 17) and (8, 17), the
  // same 10 × 8 rectangle as above, so one model serves both shapes.
  const std::vector<double> poly = {8.9, 9.5, 18, 9, 18, 17, 8, 17};  // vertices cut
  for (int op = 0; op < 4; op++) {
    SCOPED_TRACE(op);
    gint32 img = image(24, 24);
    // Replaces the selection with the first square, so that every shape starts from the same mask
    // although the image is shared. An ASSERT in here leaves only the lambda, not the test.
    auto start = [&] {
      ASSERT_TRUE(call("kesp_rect_select", {IMG(img), F(4), F(4), F(10), F(10), I(2), I(0), F(0)}).ok());
      ASSERT_EQ(selection(img), first);
    };
    start();
    ASSERT_TRUE(
        call("kesp_rect_select", {IMG(img), F(8.5), F(9.2), F(10.7), F(8.9), I(op), I(0), F(0)}).ok());
    EXPECT_EQ(selection(img), combined(first, rect, op)) << "rect";

    if (ellipse.empty()) {
      ASSERT_TRUE(call("kesp_ellipse_select",
                       {IMG(img), F(2), F(3), F(20), F(16), I(2), I(0), I(0), F(0)}).ok());
      ellipse = selection(img);
      // Inscribed in its box: the centre in, the box's corners out, symmetric.
      EXPECT_EQ(ellipse[size_t(11) * 24 + 12], 255);
      // The box runs from (2, 3) to (21, 18), because 2 + 20 - 1 = 21 and 3 + 16 - 1 = 18. Its
      // corners lie outside an inscribed ellipse. Mirrored columns add up to 2 + 21 = 23, which
      // the loop below uses.
      EXPECT_EQ(ellipse[size_t(3) * 24 + 2], 0);
      EXPECT_EQ(ellipse[size_t(18) * 24 + 21], 0);
      for (int y = 3; y < 19; y++)
        for (int x = 2; x < 22; x++)
          EXPECT_EQ(ellipse[size_t(y) * 24 + x], ellipse[size_t(y) * 24 + (23 - x)]) << x << "," << y;
    }
    start();
    ASSERT_TRUE(call("kesp_ellipse_select",
                     {IMG(img), F(2), F(3), F(20), F(16), I(op), I(0), I(0), F(0)}).ok());
    EXPECT_EQ(selection(img), combined(first, ellipse, op)) << "ellipse";

    start();
    ASSERT_TRUE(call("kesp_free_select", {IMG(img), I(8), FA(poly), I(op), I(0), I(0), F(0)}).ok());
    EXPECT_EQ(selection(img), combined(first, rect_model(24, 24, 8, 9, 10, 8), op)) << "free";
  }
  gint32 img = image(24, 24);
  // Three refusals: a rectangle of zero width, operation 4 where 0 to 3 exist, and a polygon given
  // by a single value.
  EXPECT_EQ(call("kesp_rect_select", {IMG(img), F(0), F(0), F(0), F(5), I(2), I(0), F(0)}).status(),
            PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_ellipse_select", {IMG(img), F(0), F(0), F(5), F(5), I(4), I(0), I(0), F(0)})
                .status(),
            PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_free_select", {IMG(img), I(1), FA(poly), I(2), I(0), I(0), F(0)}).status(),
            PDB_EXECUTION_ERROR);
}

TEST_F(ToolProcs, FuzzyAndByColorSelectTheColouredSquare) {
  gint32 img = image(32, 32);
  gint32 lay = layer(img, 32, 32);
  pixel_access::fill_rect(tiles(lay), 0, 0, 32, 32, {255, 255, 255, 255});
  pixel_access::fill_rect(tiles(lay), 5, 6, 8, 7, {200, 0, 0, 255});
  pixel_access::fill_rect(tiles(lay), 22, 22, 4, 4, {200, 0, 0, 255});  // not connected
  // The seed (7, 8) lies inside the first square. White differs from its colour by far more than
  // the tolerance of 10, so the region stops at the square's border and never reaches the equal
  // square further away.
  ASSERT_TRUE(call("kesp_fuzzy_select",
                   {DRW(lay), F(7), F(8), I(10), I(2), I(0), I(0), F(0), I(0)}).ok());
  EXPECT_EQ(selection(img), rect_model(32, 32, 5, 6, 8, 7));

  const guint8 red[3] = {200, 0, 0};
  // There is no seed here: matching goes by colour alone, so the separate square is selected too.
  ASSERT_TRUE(call("kesp_by_color_select",
                   {DRW(lay), COLOR(red), I(10), I(2), I(0), I(0), F(0), I(0)}).ok());
  Bytes both = rect_model(32, 32, 5, 6, 8, 7);
  const Bytes small = rect_model(32, 32, 22, 22, 4, 4);
  // The masks hold only 0 and 255, so a bitwise OR is their union.
  for (size_t i = 0; i < both.size(); i++) both[i] |= small[i];
  EXPECT_EQ(selection(img), both);
  EXPECT_EQ(call("kesp_fuzzy_select",
                 {DRW(lay), F(7), F(8), I(256), I(2), I(0), I(0), F(0), I(0)}).status(),
            PDB_EXECUTION_ERROR);
}

// ---- Fills ----

TEST_F(ToolProcs, BucketFillAndBlendPaintTheLayer) {
  gint32 img = image(32, 32);
  gint32 lay = layer(img, 32, 32);
  // White with a blue row from edge to edge. A fill seeded at (3, 3) cannot get round that row, so
  // black above it and white below it show that the fill follows connected pixels.
  pixel_access::fill_rect(tiles(lay), 0, 0, 32, 32, {255, 255, 255, 255});
  pixel_access::fill_rect(tiles(lay), 0, 16, 32, 1, {0, 0, 255, 255});  // a wall
  ASSERT_TRUE(
      call("kesp_bucket_fill", {DRW(lay), I(0), I(0), F(100), F(0), I(0), F(3), F(3)}).ok());
  EXPECT_EQ(pixel_access::read_pixel(tiles(lay), 30, 10), (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(pixel_access::read_pixel(tiles(lay), 30, 20), (Bytes{255, 255, 255, 255}));

  // Foreground (black) to background (white) from the left edge to the right.
  ASSERT_TRUE(call("kesp_blend", {DRW(lay), I(0), I(0), I(0), F(100), F(0), I(0), I(0), I(0),
                                  F(0), F(0), F(0), F(32), F(0)}).ok());
  const Bytes left = pixel_access::read_pixel(tiles(lay), 0, 5);
  const Bytes right = pixel_access::read_pixel(tiles(lay), 31, 5);
  // The ramp is 32 pixels long. Column 31 reaches at least 255 * 31 / 32, about 247, and column 0
  // at most 255 * 0.5 / 32, about 4, so the limits hold whether pixels are sampled at their corner
  // or their centre.
  EXPECT_LT(left[0], 10);
  EXPECT_GT(right[0], 245);
  // Supersampling checks its own ranges.
  EXPECT_EQ(call("kesp_blend", {DRW(lay), I(0), I(0), I(0), F(100), F(0), I(0), I(1), I(10),
                                F(0), F(0), F(0), F(32), F(0)}).status(),
            PDB_EXECUTION_ERROR);
  // Supersampling is off in this call, so the refusal comes from the third option, 11.
  EXPECT_EQ(call("kesp_blend", {DRW(lay), I(0), I(0), I(11), F(100), F(0), I(0), I(0), I(0),
                                F(0), F(0), F(0), F(32), F(0)}).status(),
            PDB_EXECUTION_ERROR);
}

// ---- Crop and transforms ----

TEST_F(ToolProcs, CropKeepsItsBounds) {
  // On a 40 × 30 image a crop must be non-empty, start at 0 or later and end inside. 10 wide at 30
  // ends exactly at 40 and passes; at 31 it ends at 41 and fails. Likewise 22 + 8 = 30 passes and
  // 23 + 8 = 31 fails.
  struct Case {
    int w, h, x, y;
    bool ok;
  } cases[] = {{10, 8, 0, 0, true}, {40, 30, 0, 0, true}, {41, 30, 0, 0, false},
               {10, 8, 31, 0, false}, {10, 8, 30, 22, true}, {10, 8, 0, 23, false},
               {0, 8, 0, 0, false}, {10, 8, -1, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + "+" + std::to_string(k.x) +
                 "+" + std::to_string(k.y));
    gint32 img = image(40, 30);
    layer(img, 40, 30);
    Reply r = call("kesp_crop", {IMG(img), I(k.w), I(k.h), I(k.x), I(k.y)});
    EXPECT_EQ(r.ok(), k.ok);
    // A refused crop has to leave the image at its old size, so the size is checked for both
    // outcomes.
    EXPECT_EQ(call("kesp_image_width", {IMG(img)}).i(0), k.ok ? k.w : 40);
    EXPECT_EQ(call("kesp_image_height", {IMG(img)}).i(0), k.ok ? k.h : 30);
  }
}

TEST_F(ToolProcs, ScaleKeepsTheTopLeftCornerAndRefusesAnEmptyBox) {
  gint32 img = image(200, 200);
  gint32 lay = layer(img, 40, 30);
  ASSERT_TRUE(call("kesp_layer_set_offsets", {LAY(lay), I(50), I(20)}).ok());
  // The box is given by two corners in image coordinates: (50, 20) to (150, 120) is 100 × 100. Its
  // first corner is the layer's current offset, which therefore stays.
  Reply r = call("kesp_scale", {DRW(lay), I(0), F(50), F(20), F(150), F(120)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.i(0), lay);
  EXPECT_EQ(D(lay)->offset_x, 50);
  EXPECT_EQ(D(lay)->offset_y, 20);
  EXPECT_EQ(D(lay)->width, 100);
  EXPECT_EQ(D(lay)->height, 100);
  // Both x values are 50, so the box has no width.
  Reply empty = call("kesp_scale", {DRW(lay), I(0), F(50), F(20), F(50), F(120)});
  EXPECT_EQ(empty.status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(empty.cleared());
}

TEST_F(ToolProcs, FlipReversesRowsOrColumns) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    gint32 img = image(24, 16);
    gint32 lay = layer(img, 24, 16);
    // The value depends on the column, the row and the channel, so a flip along the wrong axis or
    // a mixed-up channel shows as differences.
    auto fn = [](int x, int y, int c) { return c == 3 ? 255 : (x * 10 + y * 3 + c) & 255; };
    pixel_access::fill_fn(tiles(lay), fn);
    Reply r = call("kesp_flip", {DRW(lay), I(type)});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.i(0), lay);
    // Type 0 mirrors columns, so column 0 now holds what was in column 23. Type 1 mirrors rows, so
    // row 0 holds what was in row 15.
    EXPECT_EQ(pixel_access::count_differences(tiles(lay), [&](int x, int y, int c) {
                return type == 0 ? fn(23 - x, y, c) : fn(x, 15 - y, c);
              }),
              0);
  }
  gint32 img = image(8, 8);
  EXPECT_EQ(call("kesp_flip", {DRW(layer(img, 8, 8)), I(2)}).status(), PDB_EXECUTION_ERROR);
}

TEST_F(ToolProcs, RotateByAQuarterTurnAboutTheCentre) {
  gint32 img = image(32, 32);
  gint32 lay = layer(img, 32, 32);
  auto fn = [](int x, int y, int c) { return c == 3 ? 255 : (x * 8 + y * 3 + c * 50) & 255; };
  pixel_access::fill_fn(tiles(lay), fn);
  // The angle is in radians. A square layer covers its own outline after a quarter turn, so
  // neither its size nor its offsets may change, and each pixel lands on a whole pixel.
  Reply r = call("kesp_rotate", {DRW(lay), I(0), F(G_PI / 2)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.i(0), lay);
  EXPECT_EQ(D(lay)->width, 32);
  EXPECT_EQ(D(lay)->offset_x, 0);
  EXPECT_EQ(D(lay)->offset_y, 0);
  // Clockwise on the screen: the pixel at (x, y) came from (y, 31 − x).
  EXPECT_EQ(pixel_access::count_differences(tiles(lay),
                                            [&](int x, int y, int c) { return fn(y, 31 - x, c); }),
            0);
}

TEST_F(ToolProcs, ATransformOfASelectionFloatsAsOneUndoStep) {
  gint32 img = image(32, 32);
  gint32 lay = layer(img, 32, 32);
  // The largest value is (31 + 31) * 4 = 248, so the ramp fits a byte without wrapping.
  pixel_access::fill_fn(tiles(lay), [](int x, int y, int c) { return c == 3 ? 255 : (x + y) * 4; });
  const Bytes before = pixel_access::read_all(tiles(lay));
  // Making the selection records its own undo step, which is the one the second undo below takes
  // back.
  ASSERT_TRUE(call("kesp_rect_select", {IMG(img), F(8), F(8), F(8), F(8), I(2), I(0), F(0)}).ok());
  KespImage* im = pdb_id_to_image(img);
  Reply r = call("kesp_rotate", {DRW(lay), I(0), F(0.3)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.i(0), lay) << "the drawable passed in, not the floating layer";
  gint32 floating = call("kesp_image_floating_selection", {IMG(img)}).i(0);
  ASSERT_NE(floating, -1);
  EXPECT_STREQ(call("kesp_layer_get_name", {LAY(floating)}).s(0), "Transformation");
  EXPECT_EQ(call("kesp_image_floating_sel_attached_to", {IMG(img)}).i(0), lay);
  // One step gives back the layer and the selection; the next one the
  // selection's own.
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(call("kesp_image_floating_selection", {IMG(img)}).i(0), -1);
  EXPECT_EQ(pixel_access::read_all(tiles(lay)), before);
  EXPECT_EQ(selection(img), rect_model(32, 32, 8, 8, 8, 8));
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(selection(img), Bytes(32 * 32, 0));
}

// A shear of 10 widens a 20 pixel layer to 30 and keeps its height. The perspective call lists the
// corners as top left, top right, bottom left, bottom right, so the target box is 40 × 20.
TEST_F(ToolProcs, ShearAndPerspectiveMoveTheCorners) {
  gint32 img = image(64, 64);
  gint32 lay = layer(img, 20, 10);
  ASSERT_TRUE(call("kesp_layer_set_offsets", {LAY(lay), I(20), I(20)}).ok());
  ASSERT_TRUE(call("kesp_shear", {DRW(lay), I(0), I(0), F(10)}).ok());
  EXPECT_EQ(D(lay)->width, 30);
  EXPECT_EQ(D(lay)->height, 10);
  gint32 lay2 = layer(img, 10, 10);
  ASSERT_TRUE(call("kesp_perspective", {DRW(lay2), I(0), F(0), F(0), F(40), F(0), F(0), F(20),
                                        F(40), F(20)}).ok());
  EXPECT_EQ(D(lay2)->width, 40);
  EXPECT_EQ(D(lay2)->height, 20);
  // Every corner at one point: no mapping.
  EXPECT_EQ(call("kesp_perspective", {DRW(lay2), I(0), F(5), F(5), F(5), F(5), F(5), F(5), F(5),
                                      F(5)}).status(),
            PDB_EXECUTION_ERROR);
  // Only the shear direction, 2, is out of range here.
  EXPECT_EQ(call("kesp_shear", {DRW(lay2), I(0), I(2), F(10)}).status(), PDB_EXECUTION_ERROR);
}

// ---- The picker ----

TEST_F(ToolProcs, ThePickerSetsTheActiveColourAndSampleMergedIgnoresTheDrawable) {
  gint32 img = image(16, 16);
  gint32 lay = layer(img, 16, 16);
  pixel_access::fill_rect(tiles(lay), 0, 0, 16, 16, {10, 120, 230, 255});
  // The whole layer has one colour, so the test does not depend on how 3.9 is turned into a pixel
  // column.
  Reply r = call("kesp_color_picker", {IMG(img), DRW(lay), F(3.9), F(4), I(0), I(0), F(0), I(0)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.byte_values(0, 3), (std::vector<int>{10, 120, 230}));
  guchar fg[3];
  palette_get_foreground(&fg[0], &fg[1], &fg[2]);
  EXPECT_EQ(std::vector<int>(fg, fg + 3), (std::vector<int>{10, 120, 230}));

  palette_set_default_colors();
  Reply merged =
      call("kesp_color_picker", {IMG(img), DRW(-7), F(3), F(4), I(1), I(0), F(0), I(0)});
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(merged.byte_values(0, 3), (std::vector<int>{10, 120, 230}));
  EXPECT_EQ(call("kesp_color_picker", {IMG(img), DRW(-7), F(3), F(4), I(0), I(0), F(0), I(0)})
                .status(),
            PDB_EXECUTION_ERROR);
  // A drawable of another image is not this image's.
  gint32 other = image(16, 16);
  // This ID is valid, but its layer belongs to the other image, so existence alone is not enough
  // when a single drawable is sampled.
  gint32 foreign = layer(other, 16, 16);
  EXPECT_EQ(call("kesp_color_picker",
                 {IMG(img), DRW(foreign), F(3), F(4), I(0), I(0), F(0), I(0)}).status(),
            PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_color_picker", {IMG(img), DRW(lay), F(3), F(4), I(0), I(1), F(0), I(0)})
                .status(),
            PDB_EXECUTION_ERROR)
      << "an average needs a radius";
}

// ---- Calling checks ----

TEST_F(ToolProcs, NonFiniteAndFarValuesAreRefusedBeforeAnythingRuns) {
  gint32 img;
  gint32 lay = clear_layer(&img);
  const Bytes before = pixel_access::read_all(tiles(lay));
  // 4e9 is finite but above 2147483647, the largest signed 32-bit integer, so converting it to
  // such a coordinate would be undefined.
  const double nan = NAN, inf = INFINITY, far = 4e9;
  // The bad value is in the second point, so checking only the first one would miss it.
  const std::vector<double> nan_pts = {4, 4, nan, 8}, far_pts = {4, 4, far, 8};
  struct Case {
    const char* what;
    Reply reply;
  };
  // All the calls run while this array is built, on one layer and one image. The loop then looks
  // at each reply, and the pixel and selection checks after it cover all of the calls together.
  Case cases[] = {
      {"NaN stroke", call("kesp_pencil", {DRW(lay), I(4), FA(nan_pts)})},
      {"far stroke", call("kesp_paintbrush", {DRW(lay), F(0), I(4), FA(far_pts), I(0), F(0)})},
      {"inf angle", call("kesp_rotate", {DRW(lay), I(0), F(inf)})},
      {"far angle", call("kesp_rotate", {DRW(lay), I(0), F(far)})},
      {"NaN corner", call("kesp_perspective", {DRW(lay), I(0), F(0), F(0), F(nan), F(0), F(0),
                                               F(1), F(1), F(1)})},
      {"far scale", call("kesp_scale", {DRW(lay), I(0), F(0), F(0), F(far), F(10)})},
      {"far selection", call("kesp_rect_select", {IMG(img), F(-far), F(0), F(5), F(5), I(2),
                                                  I(0), F(0)})},
      {"NaN polygon", call("kesp_free_select", {IMG(img), I(4), FA(nan_pts), I(2), I(0), I(0),
                                                F(0)})},
      {"NaN seed", call("kesp_bucket_fill", {DRW(lay), I(0), I(0), F(100), F(0), I(0), F(nan),
                                             F(3)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A calling error, unlike the execution errors elsewhere in these tests, means that the
    // arguments were refused before the procedure ran.
    EXPECT_EQ(c.reply.status(), PDB_CALLING_ERROR);
    EXPECT_TRUE(c.reply.cleared());
  }
  EXPECT_EQ(pixel_access::read_all(tiles(lay)), before);
  EXPECT_EQ(selection(img), Bytes(32 * 32, 0));
  // Within range, a rectangle whose far edge leaves the coordinate range.
  EXPECT_EQ(call("kesp_rect_select", {IMG(img), F(1e9), F(0), F(1e9), F(5), I(2), I(0), F(0)})
                .status(),
            PDB_EXECUTION_ERROR);
}

}  // namespace
