// The colour and conversion procedures in process, against models written
// here: the corrections with and without a selection (one undo step gives
// the pixels back), their refusals, the histogram without any widget, and
// the conversions equal to the conversion driver's own, undone in one step.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "bench/support/pixel_access.h"
#include "color/color_transfer.h"
#include "color/convert/convert.h"
#include "model/channel_ops.h"
#include "model/undo.h"
#include "resources/palettes.h"
#include "tests/pdb/procs/procs_test_util.h"
#include "tests/pdb/procs/resource_files.h"

namespace {

using namespace procs_test;
using pixel_access::Bytes;

// Both sizes pass 64 without being multiples of it, so the right column of tiles is 16 pixels wide
// and the bottom row 6 high. Every test that starts from ramp() therefore also covers partly
// filled tiles.
constexpr int W = 80, H = 70;  // two tiles across, two down

class ColorProcs : public Procs {
 protected:
  static void SetUpTestSuite() {
    Procs::SetUpTestSuite();
    color_transfer_init();
  }
  // An image with one layer of the type, its pixels a ramp of every byte.
  gint32 ramp(int type, gint32* img_out = nullptr) {
    // The two gray layer types get a GRAY image and everything else an RGB one, so this helper
    // does not suit an indexed layer. ArgumentRefusals builds its indexed image by hand for that
    // reason.
    gint32 img = image(W, H, type == GRAY_GIMAGE || type == GRAYA_GIMAGE ? GRAY : RGB);
    gint32 id = layer(img, W, H, type);
    KespDrawable* d = kesp_drawable_get_by_ID(id);
    const int bpp = kesp_drawable_bytes(d);
    Bytes px(size_t(W) * H * bpp);
    // Neighbouring bytes differ by 7, and the i / 97 term adds one more step every 97 bytes so the
    // pattern shifts along the buffer: byte 96 is 672 % 256 = 160 and byte 97 is 680 % 256 = 168.
    // Alpha bytes get the same varied values, which lets the tests notice a procedure that touches
    // alpha.
    for (size_t i = 0; i < px.size(); i++) px[i] = guchar((i * 7 + i / 97) % 256);
    pixel_access::write_all(d->tiles, px);
    if (img_out) *img_out = img;
    return id;
  }
  // Looks the drawable up by ID on each call, so it reads the tiles the layer has at that moment,
  // also after a conversion or an undo.
  static Bytes pixels(gint32 id) { return pixel_access::read_all(kesp_drawable_get_by_ID(id)->tiles); }
  static int bpp(gint32 id) { return kesp_drawable_bytes(kesp_drawable_get_by_ID(id)); }
};

// The model of a correction: every colour byte through f, alpha kept, or
// the whole pixel through g when given.
using ByteModel = std::function<int(int)>;
// Works on a copy of the input, so the bytes skipped by the loop keep their old value. With 2 or 4
// bytes per pixel the last one is alpha: at bpp 4, byte 7 has 7 % 4 = 3 and stays as it was.
Bytes model(const Bytes& in, int bpp, const ByteModel& f) {
  Bytes out = in;
  const bool alpha = bpp == 2 || bpp == 4;
  for (size_t i = 0; i < in.size(); i++)
    if (!alpha || int(i % bpp) != bpp - 1) out[i] = guchar(f(in[i]));
  return out;
}
// Within one level of the model: the tables round floats.
::testing::AssertionResult near(const Bytes& got, const Bytes& want) {
  // want is indexed by the length of got, so both must be equally long; model() keeps the length
  // of its input. The first byte that is off by more than one ends the comparison and is named in
  // the message.
  for (size_t i = 0; i < got.size(); i++)
    if (abs(int(got[i]) - int(want[i])) > 1)
      return ::testing::AssertionFailure() << "byte " << i << ": " << int(got[i]) << " for " << int(want[i]);
  return ::testing::AssertionSuccess();
}

// Rounds halves upwards before limiting the range: 99.5 becomes 100, 268 becomes 255 and -38
// becomes 0.
int clamp255(double v) { return int(std::clamp(floor(v + 0.5), 0.0, 255.0)); }

TEST_F(ColorProcs, CorrectionsAgainstTheirModels) {
  const guint8 curve[256] = {};
  std::vector<guint8> table(256);
  // Runs from 100 at v = 0 to 127 + 100 = 227 at v = 255, so no entry overflows a byte and none of
  // the results can come from clipping.
  for (int v = 0; v < 256; v++) table[v] = guint8(v / 2 + 100);
  struct Case {
    const char* what;
    int type;
    // Receives the layer's ID and makes the whole procedure call, so each case carries its own
    // argument list and the loop below stays the same for all of them.
    std::function<Reply(gint32)> run;
    // Gives the expected output for one colour byte. For the levels case, input 40 maps to 10 and
    // 240 to 250; 255 gives 215 / 200 * 240 + 10 = 268 and ends at 255, while 0 gives -38 and ends
    // at 0. For brightness 64, input 100 gives 100 + 155 * 64 / 127, about 178.
    ByteModel byte;
    // True where the model is a whole-number mapping that must match byte for byte; false where it
    // computes in floating point, and a difference of one level is then accepted by near().
    bool exact;
  } cases[] = {
      {"invert", RGBA_GIMAGE, [](gint32 d) { return call("kesp_invert", {DRW(d)}); },
       [](int v) { return 255 - v; }, true},
      {"invert gray", GRAY_GIMAGE, [](gint32 d) { return call("kesp_invert", {DRW(d)}); },
       [](int v) { return 255 - v; }, true},
      // Brightness over 127, as scripts rely on: 64 is about half-way to white.
      {"brightness", RGB_GIMAGE,
       [](gint32 d) { return call("kesp_brightness_contrast", {DRW(d), I(64), I(0)}); },
       [](int v) { return clamp255(v + (255 - v) * (64 / 127.0)); }, false},
      {"darker", GRAYA_GIMAGE,
       [](gint32 d) { return call("kesp_brightness_contrast", {DRW(d), I(-127), I(0)}); },
       [](int) { return 0; }, true},
      {"levels value", RGB_GIMAGE,
       [](gint32 d) { return call("kesp_levels", {DRW(d), I(0), I(40), I(240), F(1.0), I(10), I(250)}); },
       // Inputs beyond the range go on linearly; only the result is clamped.
       [](int v) { return clamp255((v - 40) / 200.0 * 240 + 10); }, false},
      {"levels gamma gray", GRAY_GIMAGE,
       [](gint32 d) { return call("kesp_levels", {DRW(d), I(0), I(0), I(255), F(2.0), I(0), I(255)}); },
       [](int v) { return clamp255(pow(v / 255.0, 0.5) * 255); }, false},
      {"posterize 2", GRAY_GIMAGE, [](gint32 d) { return call("kesp_posterize", {DRW(d), I(2)}); },
       [](int v) { return v < 128 ? 0 : 255; }, true},
      {"curves explicit", RGBA_GIMAGE,
       [&](gint32 d) { return call("kesp_curves_explicit", {DRW(d), I(0), I(256), BYTES(table.data())}); },
       [&](int v) { return table[v]; }, true},
      {"curves explicit zero", GRAY_GIMAGE,
       [&](gint32 d) { return call("kesp_curves_explicit", {DRW(d), I(0), I(256), BYTES(curve)}); },
       [](int) { return 0; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh layer for each case keeps one correction from working on the output of another.
    const gint32 d = ramp(c.type);
    const Bytes before = pixels(d);
    Reply r = c.run(d);
    ASSERT_TRUE(r.ok());
    // Built from the pixels saved before the call; reading the layer here would apply the
    // correction twice to the expected values.
    const Bytes want = model(before, bpp(d), c.byte);
    if (c.exact)
      EXPECT_EQ(pixels(d), want);
    else
      EXPECT_TRUE(near(pixels(d), want));
  }
}

// Threshold on colour pixels looks at max(r, g, b); desaturate gives
// (max + min) / 2; both keep alpha.
TEST_F(ColorProcs, ThresholdAndDesaturateOnWholePixels) {
  const gint32 d = ramp(RGBA_GIMAGE);
  const Bytes before = pixels(d);
  // Both bounds belong to the range, and the two values 127 and 128 are all it holds. A pixel (10,
  // 128, 40) has the maximum 128 and turns white, while (10, 129, 40) turns black.
  ASSERT_TRUE(call("kesp_threshold", {DRW(d), I(127), I(128)}).ok());
  Bytes want = before;
  // Steps by whole RGBA pixels and writes only the first three bytes, so the fourth keeps the
  // alpha copied from before.
  for (size_t i = 0; i < want.size(); i += 4) {
    const int m = std::max({before[i], before[i + 1], before[i + 2]});
    want[i] = want[i + 1] = want[i + 2] = m >= 127 && m <= 128 ? 255 : 0;
  }
  EXPECT_EQ(pixels(d), want);
  // Equal bounds are refused, although bounds one apart were accepted above. The layer must still
  // hold the result of that first call, which is why want is compared again.
  EXPECT_EQ(call("kesp_threshold", {DRW(d), I(128), I(128)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(pixels(d), want) << "a refusal changes nothing";

  const gint32 e = ramp(RGB_GIMAGE);
  const Bytes src = pixels(e);
  ASSERT_TRUE(call("kesp_desaturate", {DRW(e)}).ok());
  Bytes gray = src;
  // An RGB layer has no alpha, hence the step of 3. The integer division drops the half: (10, 20,
  // 31) gives 41 / 2 = 20 in all three channels.
  for (size_t i = 0; i < gray.size(); i += 3) {
    const int mx = std::max({src[i], src[i + 1], src[i + 2]}), mn = std::min({src[i], src[i + 1], src[i + 2]});
    gray[i] = gray[i + 1] = gray[i + 2] = guchar((mx + mn) / 2);
  }
  EXPECT_EQ(pixels(e), gray);
  // A gray layer is refused with an error, not accepted as a call that has nothing to do.
  EXPECT_EQ(call("kesp_desaturate", {DRW(ramp(GRAY_GIMAGE))}).status(), PDB_EXECUTION_ERROR);
}

// With a selection only the selected pixels change, and one undo step
// gives them all back; the refusals change nothing.
TEST_F(ColorProcs, OnlyTheSelectionChangesAndOneUndoRestores) {
  gint32 img = 0;
  const gint32 d = ramp(RGB_GIMAGE, &img);
  KespImage* im = pdb_id_to_image(img);
  // The rectangle is x, y, width, height: it covers columns 10 to 69 and rows 5 to 54, so the
  // selection crosses the tile edge at column 64. The test for in below must describe the same
  // area.
  channel_combine_rect(im->selection_mask, ADD, 10, 5, 60, 50);
  // The mask was changed directly through the channel code, so the image is told about it before a
  // procedure works with the selection.
  qimage_mask_invalidate(im);
  const Bytes before = pixels(d);
  // Pairs of position and value, (0, 255) and (255, 0): a falling curve, so dark and light change
  // places.
  const guint8 pts[] = {0, 255, 255, 0};
  // All five procedures run on the same layer, one after another. Each relies on the undo at the
  // end of the previous round, because before is read only once.
  for (auto run : std::vector<std::function<Reply()>>{
           [&] { return call("kesp_invert", {DRW(d)}); },
           [&] { return call("kesp_curves_spline", {DRW(d), I(0), I(4), BYTES(pts)}); },
           [&] { return call("kesp_hue_saturation", {DRW(d), I(0), F(90), F(0), F(0)}); },
           [&] { return call("kesp_color_balance", {DRW(d), I(1), I(1), F(50), F(0), F(-50)}); },
           [&] { return call("kesp_equalize", {DRW(d), I(1)}); }}) {
    ASSERT_TRUE(run().ok());
    const Bytes after = pixels(d);
    long inside = 0, outside = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // Offset of the pixel's first byte, three bytes per pixel: (10, 5) lies at (5 * 80 + 10) *
        // 3 = 1230.
        const size_t i = (size_t(y) * W + x) * 3;
        const bool in = x >= 10 && x < 70 && y >= 5 && y < 55;
        // A pixel counts as changed when at least one of its three bytes differs.
        const bool changed = !std::equal(&after[i], &after[i] + 3, &before[i]);
        (in ? inside : outside) += changed;
      }
    // The selection holds 60 * 50 = 3000 pixels. The limit is lower because a correction may map
    // some pixels to themselves, for instance a hue shift on a pixel with three equal channels.
    EXPECT_GT(inside, 2000);
    EXPECT_EQ(outside, 0);
    // Only one step is taken back, so a procedure that recorded its work in several steps would
    // fail the comparison that follows. The assertion stops the test here, since later rounds need
    // the restored pixels.
    ASSERT_TRUE(undo_pop(im));
    EXPECT_EQ(pixels(d), before);
  }
}

TEST_F(ColorProcs, ArgumentRefusals) {
  // These two layers are shared by the cases. The accepted calls do change them, which does no
  // harm because only the replies are checked.
  const gint32 rgb = ramp(RGB_GIMAGE), gray = ramp(GRAY_GIMAGE);
  gint32 ix_img = image(8, 8, INDEXED);
  const gint32 indexed = layer(ix_img, 8, 8, INDEXED_GIMAGE);
  // The spline cases read a prefix of this array: six values are the points (0, 0), (200, 100) and
  // (255, 255). The case with 34 values passes the 256-byte curve instead, so the count never
  // exceeds the data.
  const guint8 pts[8] = {0, 0, 200, 100, 255, 255, 10, 10};
  std::vector<guint8> curve(256, 0);
  struct Case {
    const char* what;
    // The call is made while the table is being built, so all procedures have run, in the order of
    // the rows, before the loop looks at the first reply.
    Reply r;
    // Accepted rows sit beside refused ones to mark where a limit lies. Channel limits depend on
    // the procedure and the layer: on the RGB layer, channel 4 is refused by kesp_levels but
    // accepted by kesp_curves_spline, which in turn refuses it on the gray layer.
    bool ok;
  } cases[] = {
      {"levels gray channel 1", call("kesp_levels", {DRW(gray), I(1), I(0), I(255), F(1), I(0), I(255)}), false},
      {"levels gray channel 0", call("kesp_levels", {DRW(gray), I(0), I(0), I(255), F(1), I(0), I(255)}), true},
      {"levels channel 4", call("kesp_levels", {DRW(rgb), I(4), I(0), I(255), F(1), I(0), I(255)}), false},
      {"levels gamma 0.05", call("kesp_levels", {DRW(rgb), I(0), I(0), I(255), F(0.05), I(0), I(255)}), false},
      {"curves 3 values", call("kesp_curves_spline", {DRW(rgb), I(0), I(3), BYTES(pts)}), false},
      {"curves 5 values", call("kesp_curves_spline", {DRW(rgb), I(0), I(5), BYTES(pts)}), false},
      {"curves 6 values", call("kesp_curves_spline", {DRW(rgb), I(4), I(6), BYTES(pts)}), true},
      {"curves 34 values", call("kesp_curves_spline", {DRW(rgb), I(0), I(34), BYTES(curve.data())}), false},
      {"curves gray alpha", call("kesp_curves_spline", {DRW(gray), I(4), I(4), BYTES(pts)}), false},
      {"explicit 255 bytes", call("kesp_curves_explicit", {DRW(rgb), I(0), I(255), BYTES(curve.data())}), false},
      {"threshold 127/128", call("kesp_threshold", {DRW(rgb), I(127), I(128)}), true},
      {"posterize 1", call("kesp_posterize", {DRW(rgb), I(1)}), false},
      {"brightness 128", call("kesp_brightness_contrast", {DRW(rgb), I(128), I(0)}), false},
      {"balance mode 3", call("kesp_color_balance", {DRW(rgb), I(3), I(0), F(0), F(0), F(0)}), false},
      {"hue range 7", call("kesp_hue_saturation", {DRW(rgb), I(7), F(0), F(0), F(0)}), false},
      {"hue offset 181", call("kesp_hue_saturation", {DRW(rgb), I(0), F(181), F(0), F(0)}), false},
      {"invert indexed", call("kesp_invert", {DRW(indexed)}), false},
      {"equalize indexed", call("kesp_equalize", {DRW(indexed), I(0)}), false},
      {"levels indexed", call("kesp_levels", {DRW(indexed), I(0), I(0), I(255), F(1), I(0), I(255)}), false},
      {"histogram indexed", call("kesp_histogram", {DRW(indexed), I(0), I(0), I(255)}), false},
      {"histogram gray red", call("kesp_histogram", {DRW(gray), I(1), I(0), I(255)}), false},
      {"histogram start above end", call("kesp_histogram", {DRW(rgb), I(0), I(200), I(100)}), false},
      {"histogram one bin", call("kesp_histogram", {DRW(rgb), I(0), I(100), I(100)}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.r.ok(), c.ok) << c.what;
    // An error status alone is not enough: the other values of a refused reply must be cleared as
    // well.
    if (!c.ok) EXPECT_TRUE(c.r.cleared()) << c.what;
  }
}

// A control byte of 200 is the position 200: the spline through (0, 0),
// (200, 100) and (255, 255) maps 200 to 100.
TEST_F(ColorProcs, ControlPointBytesAreUnsigned) {
  const gint32 d = ramp(GRAY_GIMAGE);
  // Most of the layer holds the value under test, and pixels 1 and 2 hold the two ends of the
  // curve. Read as a signed char, 200 would be -56 and the middle point would be lost.
  Bytes px(size_t(W) * H, 200);
  px[1] = 0;
  px[2] = 255;
  pixel_access::write_all(kesp_drawable_get_by_ID(d)->tiles, px);
  const guint8 pts[] = {0, 0, 200, 100, 255, 255};
  ASSERT_TRUE(call("kesp_curves_spline", {DRW(d), I(0), I(6), BYTES(pts)}).ok());
  const Bytes out = pixels(d);
  // A spline passes through its control points, so these three values are compared exactly,
  // without the tolerance of near().
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 255);
}

// The statistics the histogram dialog shows, from the counts alone.
TEST_F(ColorProcs, HistogramStatistics) {
  gint32 img = 0;
  const gint32 d = ramp(GRAYA_GIMAGE, &img);
  Bytes px(size_t(W) * H * 2);
  for (int i = 0; i < W * H; i++) {
    // The 5600 pixels split evenly, 2800 of value 50 and 2800 of value 100. The mean is 75 and
    // every pixel lies 25 away from it. Up to bin 50 the count is exactly half and not past it, so
    // the median is 100.
    px[2 * i] = guchar(i % 2 ? 100 : 50);
    px[2 * i + 1] = 255;
  }
  pixel_access::write_all(kesp_drawable_get_by_ID(d)->tiles, px);
  Reply all = call("kesp_histogram", {DRW(d), I(0), I(0), I(255)});
  ASSERT_TRUE(all.ok());
  EXPECT_DOUBLE_EQ(all.f(0), 75.0);   // mean
  EXPECT_DOUBLE_EQ(all.f(1), 25.0);   // standard deviation
  EXPECT_DOUBLE_EQ(all.f(2), 100.0);  // median: the first bin past half
  EXPECT_DOUBLE_EQ(all.f(3), W * H);
  EXPECT_DOUBLE_EQ(all.f(4), W * H);
  EXPECT_DOUBLE_EQ(all.f(5), 1.0);
  // The range 0 to 60 takes in only the pixels of value 50, so the mean drops to 50. The count is
  // 2800, and its share of all 5600 pixels is 0.5.
  Reply low = call("kesp_histogram", {DRW(d), I(0), I(0), I(60)});
  EXPECT_DOUBLE_EQ(low.f(0), 50.0);
  EXPECT_DOUBLE_EQ(low.f(4), W * H / 2);
  EXPECT_DOUBLE_EQ(low.f(5), 0.5);

  // Weighted by the selection.
  KespImage* im = pdb_id_to_image(img);
  // Selects the pixels (0, 0) and (1, 0), one of each value. The mean stays 75 as for the whole
  // layer, so it is the total of 2 that shows the selection was used.
  channel_combine_rect(im->selection_mask, ADD, 0, 0, 2, 1);
  qimage_mask_invalidate(im);
  Reply sel = call("kesp_histogram", {DRW(d), I(0), I(0), I(255)});
  EXPECT_DOUBLE_EQ(sel.f(3), 2.0);
  EXPECT_DOUBLE_EQ(sel.f(0), 75.0);
}

// Each conversion gives what the conversion driver gives on an equal image,
// and one undo step restores the image.
TEST_F(ColorProcs, ConversionsEqualTheDriversAndUndoInOneStep) {
  struct Case {
    const char* what;
    int from_type;
    // Takes the arguments in the procedure's order, dithering before the number of colours: I(1),
    // I(16) here stands against 16, 1 in the driver's call. In the palette cases, type 2 must
    // match WEB_PALETTE and type 3 MONO_PALETTE.
    std::function<Reply(gint32)> run;
    std::function<gboolean(KespImage*)> driver;
  } cases[] = {
      {"grayscale", RGB_GIMAGE, [](gint32 i) { return call("kesp_convert_grayscale", {IMG(i)}); },
       [](KespImage* im) { return convert_image(im, GRAY, 0, 0, 0); }},
      {"rgb", GRAY_GIMAGE, [](gint32 i) { return call("kesp_convert_rgb", {IMG(i)}); },
       [](KespImage* im) { return convert_image(im, RGB, 0, 0, 0); }},
      {"indexed 16 dithered", RGB_GIMAGE,
       [](gint32 i) { return call("kesp_convert_indexed", {IMG(i), I(1), I(16)}); },
       [](KespImage* im) { return convert_image(im, INDEXED, 16, 1, MAKE_PALETTE); }},
      {"indexed web", RGB_GIMAGE,
       [](gint32 i) { return call("kesp_convert_indexed_palette", {IMG(i), I(0), I(2), I(0), S("")}); },
       [](KespImage* im) { return convert_image(im, INDEXED, 0, 0, WEB_PALETTE); }},
      {"indexed mono", GRAY_GIMAGE,
       [](gint32 i) { return call("kesp_convert_indexed_palette", {IMG(i), I(0), I(3), I(0), S("")}); },
       [](KespImage* im) { return convert_image(im, INDEXED, 0, 0, MONO_PALETTE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gint32 a = 0, b = 0;
    // Two separate images with the same pixels: the procedure converts the first and the driver
    // the second, so neither sees the other's result.
    const gint32 la = ramp(c.from_type, &a), lb = ramp(c.from_type, &b);
    const Bytes before = pixels(la);
    // Has to be read before the conversion, as the check after the undo compares against it.
    const int type_before = pdb_id_to_image(a)->base_type;
    ASSERT_TRUE(c.run(a).ok());
    ASSERT_TRUE(c.driver(pdb_id_to_image(b)));
    KespImage *ia = pdb_id_to_image(a), *ib = pdb_id_to_image(b);
    EXPECT_EQ(ia->base_type, ib->base_type);
    // Both layers are still found under the IDs they had before, so a conversion must keep a
    // layer's ID while it replaces its pixels.
    EXPECT_EQ(pixels(la), pixels(lb));
    EXPECT_EQ(ia->num_cols, ib->num_cols);
    // Only an indexed result has colours to compare, three bytes for each entry.
    if (ia->base_type == INDEXED)
      EXPECT_TRUE(std::equal(ia->cmap, ia->cmap + 3 * ia->num_cols, ib->cmap));
    // Already of that type: refused, unchanged.
    Reply again = c.run(a);
    // The refused call must not record an undo step either: the single pop below has to take back
    // the first conversion.
    EXPECT_EQ(again.status(), PDB_EXECUTION_ERROR);
    ASSERT_TRUE(undo_pop(ia));
    EXPECT_EQ(ia->base_type, type_before);
    EXPECT_EQ(pixels(la), before);
  }
}

// A custom palette is found by name in the palette files, read first when
// none are loaded; the image takes its colours.
TEST_F(ColorProcs, ConversionToACustomPalette) {
  TempDir dir;
  ASSERT_TRUE(write_resource_files(dir));
  // Empties the palette list, whatever earlier tests left in it, so that the conversion itself has
  // to read the files. The assertion below confirms this starting point.
  palettes_save_and_free();
  ASSERT_EQ(palettes_list, nullptr);
  gint32 img = 0;
  ramp(RGB_GIMAGE, &img);
  // Type 4 selects the palette by name. The number of colours is passed as 0, yet the image ends
  // up with the single colour of the palette.
  ASSERT_TRUE(call("kesp_convert_indexed_palette", {IMG(img), I(0), I(4), I(0), S("Pal")}).ok());
  KespImage* im = pdb_id_to_image(img);
  EXPECT_EQ(im->base_type, INDEXED);
  // Stops the test on a wrong count, because the next check reads three bytes of the colour map.
  ASSERT_EQ(im->num_cols, 1);
  EXPECT_EQ(std::vector<int>(im->cmap, im->cmap + 3), (std::vector<int>{1, 2, 3}));
  // Drops the palettes read from the temporary directory, so later tests do not find them in the
  // list.
  palettes_save_and_free();
}

TEST_F(ColorProcs, ConversionRefusals) {
  const gint32 img = image(8, 8, RGB);
  layer(img, 8, 8, RGB_GIMAGE);
  // A NULL palette is refused for every palette type, the unused ones too.
  for (int type = 0; type <= 4; type++)
    EXPECT_EQ(call("kesp_convert_indexed_palette", {IMG(img), I(0), I(type), I(8), S(nullptr)}).status(),
              PDB_EXECUTION_ERROR)
        << type;
  struct Case {
    const char* what;
    // As in ArgumentRefusals, the calls run while the table is built. They share one image, which
    // works only because each is refused and leaves it RGB.
    Reply r;
  } cases[] = {
      {"rgb of rgb", call("kesp_convert_rgb", {IMG(img)})},
      {"0 colours", call("kesp_convert_indexed", {IMG(img), I(0), I(0)})},
      {"257 colours", call("kesp_convert_indexed", {IMG(img), I(0), I(257)})},
      {"make 0", call("kesp_convert_indexed_palette", {IMG(img), I(0), I(0), I(0), S("")})},
      {"type 5", call("kesp_convert_indexed_palette", {IMG(img), I(0), I(5), I(8), S("")})},
      {"unknown custom", call("kesp_convert_indexed_palette", {IMG(img), I(0), I(4), I(8), S("Nowhere")})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.r.status(), PDB_EXECUTION_ERROR) << c.what;
  // Checked once after all the refusals, so a conversion that reported an error but still changed
  // the image's type would show here.
  EXPECT_EQ(pdb_id_to_image(img)->base_type, RGB);
}

}  // namespace
