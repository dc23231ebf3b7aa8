// Both blurs run by the plug-in host over real pipes: a run equals the core
// on the drawable's pixels and undoes in one step; the refusals with their
// messages and statuses; stored settings read with their size checked, then
// validated.
#include <gtest/gtest.h>

#include <cmath>

#include "bench/support/plug_in_host.h"
#include "plug-ins/blurrun/rle_blur.h"
#include "plug-ins/blurwave/core/blur_core.h"
#include "tests/support/kesp_test.h"

namespace {

using pixel_access::Bytes;

// Cells 7 pixels wide and 5 high alternate between 0 and 180, which gives hard edges, and a ramp
// of 0 to 63 that depends on x and the channel is added on top. The sum stays at 243 or below, so
// the cast to guchar loses nothing: x 7, y 0, c 1 gives 180 + 61 = 241.
guchar pattern(int x, int y, int c) { return guchar(((x / 7 + y / 5) % 2) * 180 + ((x * 3 + c * 40) & 63)); }

struct Program {
  const char* name;
  const char* prefix;
  // Picks the core filter that expected() builds; when false, Refusals also adds the cases for the
  // radius limit.
  bool iir;
};
const Program programs[] = {{"plug_in_blurwave", "blurwave", true}, {"plug_in_blurrun", "blurrun", false}};

class BlurHost : public KespTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(hosttest::init({KESP_BLURWAVE_PATH, KESP_BLURRUN_PATH})); }
  void TearDown() override {
    plug_in_kill();
    KespTest::TearDown();
  }
  // Mode 1 takes the radius and directions given here; mode 2 works from the stored record or the
  // defaults instead.
  int run(const char* proc, int mode, KespLayer* layer, double radius, int h, int v) {
    int n = 0;
    return hosttest::status_of(
        procedural_db_run_proc(proc, &n, PDB_INT32, mode, PDB_IMAGE, hosttest::image_id(layer),
                               PDB_DRAWABLE, hosttest::id(layer), PDB_FLOAT, radius, PDB_INT32, h,
                               PDB_INT32, v, PDB_END),
        n);
  }
  // The size is passed apart from the data so that a test can store fewer or more bytes than the
  // record has. The data must have at least that many readable bytes.
  void store(const char* key, const void* data, int size) {
    int n = 0;
    hosttest::status_of(procedural_db_run_proc("kesp_procedural_db_set_data", &n, PDB_STRING, key,
                                               PDB_INT32, size, PDB_INT8ARRAY, data, PDB_END),
                        n);
  }
  // The core's blur of the layer's pixels as they are now.
  static Bytes expected(const Program& p, KespLayer* layer, double radius, bool h, bool v) {
    KespDrawable* d = KESP_DRAWABLE(layer);
    const Bytes in = hosttest::pixels(d);
    Bytes out(in.size());
    const double s = blur_std_dev(radius);
    // One filter serves both rows and columns, so it is made for the longer side: 150 for a 150 x
    // 70 layer.
    const int longest = std::max(d->width, d->height);
    std::unique_ptr<BlurLineFilter> f;
    if (p.iir)
      f = std::make_unique<IirBlurFilter>(s, longest, d->bytes);
    else
      f = std::make_unique<RleBlurFilter>(s, longest, d->bytes);
    blur_buffer(in.data(), out.data(), d->width, d->height, d->bytes, kesp_drawable_has_alpha(d), h, v, *f);
    return out;
  }
};

TEST_F(BlurHost, ARunEqualsTheCoreAndUndoesInOneStep) {
  for (const Program& p : programs)
    for (int type : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << p.name << " type " << type);
      // 150 x 70: lines across tile borders, a last tile that is not full.
      KespLayer* layer = hosttest::image_with_layer(150, 70, 150, 70, type, 0, 0, pattern);
      // This copy and the expected result have to be taken before the run, which changes the layer
      // in place.
      const Bytes before = hosttest::pixels(KESP_DRAWABLE(layer));
      const Bytes want = expected(p, layer, 3.0, true, true);
      ASSERT_EQ(run(p.name, 1, layer, 3.0, 1, 1), PDB_SUCCESS);
      EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(layer)) == want);
      // A single pop must bring every pixel back; a run that split its change over several undo
      // steps would still differ from the first copy.
      ASSERT_TRUE(undo_pop(kesp_drawable_qimage(KESP_DRAWABLE(layer))));
      EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(layer)) == before);
    }
}

TEST_F(BlurHost, Refusals) {
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    KespLayer* rgb = hosttest::image_with_layer(20, 10, 20, 10, 0, 0, 0, pattern);
    KespLayer* indexed = hosttest::image_with_layer(20, 10, 20, 10, 4, 0, 0, pattern);
    const Bytes before = hosttest::pixels(KESP_DRAWABLE(rgb));
    struct Case {
      KespLayer* layer;
      double radius;
      int h, v;
      int status;
      std::string message;
    };
    std::vector<Case> cases = {
        {rgb, 0.5, 1, 1, PDB_CALLING_ERROR, ""},
        {rgb, NAN, 1, 1, PDB_CALLING_ERROR, ""},
        {rgb, 5.0, 0, 0, PDB_CALLING_ERROR,
         std::string(p.prefix) + ": you must specify either horizontal or vertical (or both)"},
        {indexed, 5.0, 1, 1, PDB_EXECUTION_ERROR,
         std::string(p.prefix) + ": cannot operate on indexed color images"},
    };
    // The run-length blur's work grows with the radius: no more than twice
    // the longer side (20) is taken.
    if (!p.iir)
      for (auto [radius, shown] : {std::pair{40.5, "40.5"}, {1e9, "1e+09"}, {1e300, "1e+300"}})
        cases.push_back({rgb, radius, 1, 1, PDB_CALLING_ERROR,
                         std::string(p.prefix) + ": a radius of " + shown +
                             " is more than the drawable can use (at most 40)"});
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "radius " << c.radius << " h " << c.h << " v " << c.v);
      log_.clear();
      EXPECT_EQ(run(p.name, 1, c.layer, c.radius, c.h, c.v), c.status);
      const auto messages = log_.texts(G_LOG_LEVEL_MESSAGE);
      // The streamed text is evaluated only when the check fails, so messages[0] is not read from
      // an empty list.
      if (c.message.empty())
        EXPECT_TRUE(messages.empty()) << messages[0];
      else
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
    // One comparison after the loop covers all the refusals on this layer, and shows that the blur
    // below starts from unchanged pixels.
    EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(rgb)) == before);
    // The largest radius taken blurs as the core does.
    const Bytes want = expected(p, rgb, 40.0, true, true);
    // 40 is twice the longer side of 20, the last value the run-length blur takes; 40.5 is already
    // refused above.
    EXPECT_EQ(run(p.name, 1, rgb, 40.0, 1, 1), PDB_SUCCESS);
    EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(rgb)) == want);
  }
}

// WITH_LAST_VALUES takes a stored record only when it has the record's 16
// bytes and a usable radius; otherwise the defaults (radius 5, both ways).
TEST_F(BlurHost, StoredSettingsAreCheckedThenValidated) {
  struct Stored {
    double radius;
    gint32 h, v;
    // Brings the struct to 24 bytes: 8 for the radius, 4 each for h and v, and 8 here. The "too
    // long" case can then store 24 bytes without reading past the object.
    gint32 extra[2];
  };
  struct Case {
    const char* what;
    Stored data;
    int size;
    // The settings the run is expected to use. A bad record is dropped whole: radius 0.25 with h 0
    // gives radius 5 and both directions, not radius 5 with the stored h.
    double radius;
    bool h, v;
  } cases[] = {
      {"fits", {2.0, 1, 0, {0, 0}}, 16, 2.0, true, false},
      {"too long", {2.0, 1, 0, {0, 0}}, 24, 5.0, true, true},
      {"too short", {2.0, 1, 0, {0, 0}}, 8, 5.0, true, true},
      {"radius below 1", {0.25, 0, 1, {0, 0}}, 16, 5.0, true, true},
      {"radius not finite", {INFINITY, 0, 1, {0, 0}}, 16, 5.0, true, true},
  };
  for (const Program& p : programs)
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << p.name << " " << c.what);
      KespLayer* layer = hosttest::image_with_layer(40, 30, 40, 30, 0, 0, 0, pattern);
      store(p.name, &c.data, c.size);
      const Bytes want = expected(p, layer, c.radius, c.h, c.v);
      // Mode 1 would refuse these arguments, since both directions are off, so success shows that
      // they are not used.
      ASSERT_EQ(run(p.name, 2, layer, 0, 0, 0), PDB_SUCCESS);
      EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(layer)) == want);
    }
}

}  // namespace
