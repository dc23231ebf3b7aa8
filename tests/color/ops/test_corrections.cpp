// Desaturate, equalize and invert on drawables and from the Image menu's
// entry points, with "kesp_invert" run through the procedure database; and
// histograms of drawables at offsets under a selection.
#include "color/ops/corrections.h"

#include "color/histogram.h"
#include "color/ops/drawable_histogram.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/color_cmds.h"
#include "pdb/procs/proc_decl.h"
#include "tests/color/ops/color_ops_fixture.h"

namespace {

using namespace color_test;

// Adds the procedure database to the colour fixture, because image_invert() reaches the operation
// through the procedure "kesp_invert" and not by a direct call.
class CorrectionsTest : public ColorOpsTest {
 protected:
  static void SetUpTestSuite() {
    ColorOpsTest::SetUpTestSuite();
    // The suite's set-up can run more than once in a process, for instance when the tests are
    // repeated, and the procedures must not be registered twice. The base set-up stands before
    // this guard, so it still runs each time.
    static bool started = false;
    if (started) return;
    started = true;
    // The database has to exist before the colour procedures can be entered in it.
    procedural_db_init();
    color_procedures_register();
  }
  // The random byte values of layer_image() are overwritten, so a test can name one input pixel
  // and its exact result.
  KespDrawable* one_pixel(int type, const Bytes& px) {
    KespDrawable* d = layer_image(1, 1, type);
    put_pixel(d, 0, 0, px);
    return d;
  }
};

// Red shows which gray desaturate takes: halfway between the largest and smallest channel, 255 / 2
// cut to 127, where the mean of the three would be 85. The pixel 10, 20, 30 gives 20 either way.
// The alpha of 77 has to come through unchanged.
TEST_F(CorrectionsTest, PixelResults) {
  struct Case {
    const char* what;
    int type;
    Bytes in, out;
    void (*op)(KespDrawable*);
  } cases[] = {
      {"desaturate red", RGB_GIMAGE, {255, 0, 0}, {127, 127, 127}, desaturate_drawable},
      {"desaturate", RGB_GIMAGE, {10, 20, 30}, {20, 20, 20}, desaturate_drawable},
      {"desaturate keeps alpha", RGBA_GIMAGE, {10, 20, 30, 77}, {20, 20, 20, 77},
       desaturate_drawable},
      {"invert keeps alpha", RGBA_GIMAGE, {0, 128, 255, 77}, {255, 127, 0, 77}, invert_drawable},
      {"invert gray", GRAY_GIMAGE, {40}, {215}, invert_drawable},
  };
  for (const auto& c : cases) {
    KespDrawable* d = one_pixel(c.type, c.in);
    c.op(d);
    EXPECT_EQ(pixel_at(d, 0, 0), c.out) << c.what;
  }
}

TEST_F(CorrectionsTest, EqualizeOfOneValueGivesTheTop) {
  KespDrawable* d = layer_image(70, 70, GRAY_GIMAGE);
  // All pixels share the value 90, so the histogram has a single filled bin; the expected result
  // is 255 and not the old value. The 70 × 70 size makes the operation cross tile borders.
  write_all(d->tiles, Bytes(70 * 70, 90));
  equalize_drawable(image_, d, TRUE);
  EXPECT_EQ(pixels(d), Bytes(70 * 70, 255));
}

// Each operation with a selection: fully selected pixels take the result,
// unselected ones keep theirs, half-selected ones lie between; one undo
// step brings everything back.
TEST_F(CorrectionsTest, ASelectionLimitsTheChangeAndOneUndoStepRestores) {
  // The operations differ in their parameters, so captureless lambdas bring them to one signature.
  // The menu entry takes the image and finds the drawable itself, which also sends this case
  // through the procedure database.
  struct Case {
    const char* what;
    int type;
    void (*op)(KespImage*, KespDrawable*);
  } cases[] = {
      {"desaturate", RGBA_GIMAGE, [](KespImage*, KespDrawable* d) { desaturate_drawable(d); }},
      {"equalize", RGB_GIMAGE, [](KespImage* im, KespDrawable* d) { equalize_drawable(im, d, 0); }},
      {"invert", GRAYA_GIMAGE, [](KespImage*, KespDrawable* d) { invert_drawable(d); }},
      {"invert from the menu", RGB_GIMAGE,
       [](KespImage* im, KespDrawable*) { image_invert(im); }},
  };
  for (const auto& c : cases) {
    KespDrawable* d = layer_image(90, 80, c.type);
    const int b = d->bytes;
    const Bytes before = pixels(d);
    // The two rectangles touch: columns 20 to 59 are fully selected and 60 to 69 half, both over
    // rows 10 to 39. The test for "in" below covers their union.
    select(20, 10, 40, 30);
    select(60, 10, 10, 30, 128);
    c.op(image_, d);
    const Bytes after = pixels(d);
    // The depth is asserted before popping, so the pop takes back the operation as a whole and not
    // one of several partial steps.
    ASSERT_EQ(undo_depth(), 1) << c.what;
    EXPECT_TRUE(undo_pop(image_));
    EXPECT_EQ(pixels(d), before) << c.what;
    // Half-selected pixels are counted rather than checked one by one, because a random pixel may
    // well keep its value, such as a gray near 127 under invert. One change is enough to show that
    // the half-selected strip was reached.
    int changed_half = 0;
    for (int y = 0; y < 80; y++)
      for (int x = 0; x < 90; x++) {
        const Bytes was = pixel_of(before, 90, b, x, y), now = pixel_of(after, 90, b, x, y);
        const bool in = y >= 10 && y < 40 && x >= 20 && x < 70;
        if (!in) ASSERT_EQ(now, was) << c.what << " " << x << "," << y;
        if (in && x >= 60 && now != was) changed_half++;
      }
    EXPECT_GT(changed_half, 0) << c.what;
    EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0) << c.what;
  }
}

TEST_F(CorrectionsTest, HalfSelectedPixelsAreMixed) {
  KespDrawable* d = one_pixel(GRAY_GIMAGE, {0});
  select(0, 0, 1, 1, 128);
  invert_drawable(d);
  const int v = pixel_at(d, 0, 0)[0];
  // Inverting 0 gives 255, and a mask of 128 takes 255 × 128 / 255 = 128 of it. The range leaves
  // room for the rounding of the mix.
  EXPECT_GE(v, 126);
  EXPECT_LE(v, 129);
}

TEST_F(CorrectionsTest, TheMenuRefusesTheWrongDrawableTypes) {
  struct Case {
    int type;
    void (*op)(KespImage*);
    const char* message;
  } cases[] = {
      {GRAY_GIMAGE, image_desaturate, "Desaturate operates only on RGB color drawables."},
      {GRAYA_GIMAGE, image_desaturate, "Desaturate operates only on RGB color drawables."},
      {INDEXED_GIMAGE, image_desaturate, "Desaturate operates only on RGB color drawables."},
      {INDEXED_GIMAGE, image_equalize, "Equalize does not operate on indexed drawables."},
      {INDEXEDA_GIMAGE, image_invert, "Invert does not operate on indexed drawables."},
  };
  for (const auto& c : cases) {
    KespDrawable* d = layer_image(20, 20, c.type);
    const Bytes before = pixels(d);
    // Earlier cases have logged their refusals already; without clearing, the comparison with a
    // one-element list would fail from the second case on.
    log_.clear();
    c.op(image_);
    EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE), std::vector<std::string>{c.message});
    EXPECT_EQ(pixels(d), before);
    // A refusal must leave no undo step behind, as the user would otherwise have to undo a change
    // that never happened.
    EXPECT_EQ(undo_depth(), 0);
  }
}

TEST_F(CorrectionsTest, TheMenuRunsEachOnTheActiveDrawableAsOneUndoStep) {
  for (void (*op)(KespImage*) : {image_desaturate, image_equalize, image_invert}) {
    KespDrawable* d = layer_image(30, 30, RGB_GIMAGE);
    const Bytes before = pixels(d);
    op(image_);
    // The layer holds random colours, so each of the three operations is bound to alter some
    // pixel; equality would mean that nothing ran.
    EXPECT_NE(pixels(d), before);
    EXPECT_EQ(undo_depth(), 1);
    EXPECT_TRUE(undo_pop(image_));
    EXPECT_EQ(pixels(d), before);
  }
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

// A "kesp_invert" that refuses, put before the real one for one test.
constexpr ProcArg refusing_args[] = {arg::drawable("drawable", "The drawable")};
// Has to be a constexpr object at namespace scope, since proc_record takes it as a template
// argument. Its body returns false without touching the drawable, which is how a procedure reports
// failure.
constexpr ProcDecl refusing_invert = {"kesp_invert", "", "", "", refusing_args, {},
                                      [](ProcCall&) { return false; }};

TEST_F(CorrectionsTest, AFailedInvertProcedureIsReported) {
  KespDrawable* d = layer_image(20, 20, RGB_GIMAGE);
  const Bytes before = pixels(d);
  procedural_db_register(proc_record<refusing_invert>());
  image_invert(image_);
  // The database outlives this test, so the refusing record is taken out before the checks. The
  // same record expression is used for both calls, which leaves the real "kesp_invert" registered
  // for the tests that follow.
  procedural_db_unregister_record(proc_record<refusing_invert>());
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE), std::vector<std::string>{"Invert operation failed."});
  EXPECT_EQ(pixels(d), before);
  EXPECT_EQ(undo_depth(), 0);
}

TEST_F(CorrectionsTest, TheInvertProcedureRefusesIndexedDrawables) {
  for (int type : {INDEXED_GIMAGE, RGB_GIMAGE}) {
    KespDrawable* d = layer_image(8, 8, type);
    int n = 0;
    // The first returned argument is the status. The count in n leaves it out, which is why n + 1
    // arguments are destroyed.
    Argument* r = procedural_db_run_proc("kesp_invert", &n, PDB_DRAWABLE, drawable_ID(d), PDB_END);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0].value.pdb_int, type == RGB_GIMAGE ? PDB_SUCCESS : PDB_EXECUTION_ERROR);
    EXPECT_EQ(undo_depth(), type == RGB_GIMAGE ? 1 : 0);
    procedural_db_destroy_args(r, n + 1);
  }
  int n = 0;
  // An ID meant to match no drawable has to be turned down before the procedure body could use it;
  // the check accepts any status other than success.
  Argument* r = procedural_db_run_proc("kesp_invert", &n, PDB_DRAWABLE, 999999, PDB_END);
  EXPECT_NE(r[0].value.pdb_int, PDB_SUCCESS);
  procedural_db_destroy_args(r, n + 1);
}

// ---- histograms of drawables ----

TEST_F(CorrectionsTest, ADrawableHistogramReadsTheMaskAtTheDrawablesOffsets) {
  // A gray layer whose pixels hold their column, at (5, 7) in the image.
  KespDrawable* d = layer_image(20, 20, GRAY_GIMAGE, 5, 7, 40, 40);
  Bytes px;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++) px.push_back(guchar(x));
  // Pixel value and layer column are the same number, so a bin's count tells how many rows of that
  // column were selected.
  write_all(d->tiles, px);
  Histogram* h = histogram_new();

  histogram_calculate_drawable(h, d);  // no selection: everything, weight 1
  EXPECT_EQ(histogram_get_count(h, 0, 255), 400);

  select(10, 10, 6, 6);   // layer columns 5..10, rows 3..8
  select(16, 10, 2, 6, 128);  // columns 11 and 12 half
  // The histogram is reused without being cleared, so this call has to start from zero: adding to
  // the 400 pixels above would give 26 in bin 5 instead of 6.
  histogram_calculate_drawable(h, d);
  for (int bin = 0; bin < 20; bin++) {
    // Bins 5 to 10 count six full rows each. Bins 11 and 12 count six rows of weight 128 / 255,
    // about 3.01 together per bin, so the weights are fractions and not rounded to whole pixels.
    const double want = bin >= 5 && bin <= 10 ? 6 : bin <= 12 && bin > 10 ? 6 * 128 / 255.0 : 0;
    EXPECT_DOUBLE_EQ(histogram_get_value(h, 0, bin), want) << bin;
  }
  histogram_free(h);
}

}  // namespace
