// tintwarp run by the plug-in host over real pipes: signed byte arguments,
// alpha copied, one undo step, a gray drawable refused without a message,
// stored settings read with their size checked, then validated.
#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <cmath>

#include "bench/support/plug_in_host.h"
#include "plug-ins/tintwarp/tintwarp_core.h"
#include "tests/support/kesp_test.h"

namespace {

using pixel_access::Bytes;

// Wraps modulo 256, so x 129, y 69, channel 0 gives 852 - 768 = 84. The step of 50 keeps a pixel's
// channels different, so swapped channels show.
guchar pattern(int x, int y, int c) { return guchar(x * 5 + y * 3 + c * 50); }

class TintwarpHost : public KespTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(hosttest::init({KESP_TINTWARP_PATH})); }
  // Plug-ins are shut down before the base fixture takes its own state apart.
  void TearDown() override {
    plug_in_kill();
    KespTest::TearDown();
  }
  // v holds the red, green and blue stretches, then the three modes in the same colour order. The
  // argument list is variadic: each value needs its type tag before it, and PDB_END closes the
  // list.
  int run(int mode, KespLayer* layer, std::array<int, 6> v) {
    int n = 0;
    return hosttest::status_of(
        procedural_db_run_proc("plug_in_tintwarp", &n, PDB_INT32, mode, PDB_IMAGE,
                               hosttest::image_id(layer), PDB_DRAWABLE, hosttest::id(layer),
                               PDB_INT8, v[0], PDB_INT8, v[1], PDB_INT8, v[2], PDB_INT8, v[3],
                               PDB_INT8, v[4], PDB_INT8, v[5], PDB_END),
        n);
  }
  // Computes the expected pixels with the plug-in's own map_line, so these tests check arguments
  // and pixel transfer, not the curves. It reads the layer's current pixels and must be called
  // before run changes them.
  static Bytes mapped(KespLayer* layer, const MapSettings& s) {
    KespDrawable* d = KESP_DRAWABLE(layer);
    Bytes in = hosttest::pixels(d), out(in.size());
    map_line(in.data(), out.data(), d->width * d->height, d->bytes, s);
    return out;
  }
};

TEST_F(TintwarpHost, SignedByteArgumentsAlphaAndOneUndoStep) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    KespLayer* layer = hosttest::image_with_layer(130, 70, 130, 70, type, 0, 0, pattern);
    const Bytes before = hosttest::pixels(KESP_DRAWABLE(layer));
    // Bytes of 200 and 128 are -56 and -128; modes sine, cosine, none.
    const Bytes want = mapped(layer, MapSettings{-56, -128, 100, 0, 1, 2});
    ASSERT_EQ(run(1, layer, {200, 128, 100, 0, 1, 2}), PDB_SUCCESS);
    EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(layer)) == want);
    // A single pop must bring back every original pixel; had the run pushed several steps, one pop
    // would restore only part of its work.
    ASSERT_TRUE(undo_pop(kesp_drawable_qimage(KESP_DRAWABLE(layer))));
    EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(layer)) == before);
  }
}

TEST_F(TintwarpHost, AGrayDrawableIsRefusedWithoutAMessage) {
  KespLayer* layer = hosttest::image_with_layer(20, 10, 20, 10, 2, 0, 0, pattern);
  const Bytes before = hosttest::pixels(KESP_DRAWABLE(layer));
  EXPECT_EQ(run(1, layer, {128, 128, 128, 0, 0, 0}), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(layer)) == before);
  EXPECT_TRUE(log_.texts(G_LOG_LEVEL_MESSAGE).empty());
}

// Run mode 2 takes its settings from the stored block. Unusable blocks must not fail the run: it
// still succeeds, using MAP_DEFAULTS.
TEST_F(TintwarpHost, StoredSettingsAreCheckedThenValidated) {
  struct Case {
    const char* what;
    MapSettings data;
    // The size stored, which need not match the struct: 36 is three 8-byte doubles plus three
    // 4-byte modes, without padding at the end.
    int size;
    MapSettings used;
  } cases[] = {
      {"fits", {10, 20, 30, 0, 0, 1}, 36, {10, 20, 30, 0, 0, 1}},
      {"too long", {10, 20, 30, 0, 0, 1}, 40, MAP_DEFAULTS},
      {"too short", {10, 20, 30, 0, 0, 1}, 32, MAP_DEFAULTS},
      {"mode out of range", {10, 20, 30, 0, 7, 1}, 36, MAP_DEFAULTS},
      {"stretch not finite", {NAN, 20, 30, 0, 0, 1}, 36, MAP_DEFAULTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KespLayer* layer = hosttest::image_with_layer(30, 20, 30, 20, 0, 0, 0, pattern);
    std::vector<guint8> block(size_t(c.size), 0);
    // The smaller size bounds the copy on both sides: at 40 the last four bytes stay zero, and at
    // 32 the blue mode is cut off.
    memcpy(block.data(), &c.data, std::min<size_t>(block.size(), sizeof c.data));
    int n = 0;
    hosttest::status_of(procedural_db_run_proc("kesp_procedural_db_set_data", &n, PDB_STRING,
                                               "plug_in_tintwarp", PDB_INT32, c.size,
                                               PDB_INT8ARRAY, block.data(), PDB_END),
                        n);
    const Bytes want = mapped(layer, c.used);
    // The zero arguments are decoys: stretch 0 with mode 0 would make every colour byte 0, so
    // using them in place of the stored block would show.
    ASSERT_EQ(run(2, layer, {0, 0, 0, 0, 0, 0}), PDB_SUCCESS);
    EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(layer)) == want);
  }
}

}  // namespace
