// Sizes, offsets and coordinates near the limits of 32 bits: the procedures
// refuse them (a calling error) or refuse a position they would make beyond
// what the model adds safely (an execution error, nothing changed); what
// they accept leaves a selection whose bounds are in order. Run under the
// sanitizer build, an overflow anywhere on the way stops the test.
#include <limits.h>

#include <functional>

#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/procs/proc_decl.h"
#include "tests/pdb/procs/procs_test_util.h"

namespace {

using namespace procs_test;

// Runs selection, layer, image and drawable procedures through the database with coordinates at
// and around their limits. Each case builds its own 100 x 50 image with a 40 x 30 layer at (10, 5)
// and a full selection, makes one call, then checks the reply's status, the layer's x offset and
// the selection bounds. The set-up must come before the call, because the expected offsets are
// worked out from a layer that starts at x = 10.
class OffsetProcs : public Procs {};

// An argument beyond PROC_MAX_OFFSET is refused as a calling error. One within it can still give a
// position beyond it: 10 + kFar is an execution error, while 10 + (kFar - 10) lands exactly on
// kFar and succeeds.
TEST_F(OffsetProcs, LargeOffsetsAreRefusedBeforeTheModel) {
  constexpr gint32 kMax = INT_MAX, kMin = INT_MIN, kFar = PROC_MAX_OFFSET;
  // The arguments come from a function because the image and layer IDs they hold do not exist
  // until the loop has created them.
  struct Case {
    const char* name;
    const char* proc;
    std::function<std::vector<Argument>(gint32 img, gint32 lay)> args;
    gint32 status;
    // Refused calls must leave 10. An accepted image resize adds its offset, 10 + (-30) = -20.
    int layer_x;  // the layer's x offset afterwards (it starts at 10)
  };
  const Case cases[] = {
      {"translate the selection by the most", "kesp_selection_translate",
       [&](gint32 i, gint32) { return std::vector{IMG(i), I(kMax), I(0)}; }, PDB_CALLING_ERROR, 10},
      {"translate the selection by the least", "kesp_selection_translate",
       [&](gint32 i, gint32) { return std::vector{IMG(i), I(0), I(kMin)}; }, PDB_CALLING_ERROR, 10},
      {"translate the selection far off", "kesp_selection_translate",
       [&](gint32 i, gint32) { return std::vector{IMG(i), I(kFar), I(-kFar)}; }, PDB_SUCCESS, 10},
      {"translate the selection a little", "kesp_selection_translate",
       [&](gint32 i, gint32) { return std::vector{IMG(i), I(-60), I(7)}; }, PDB_SUCCESS, 10},
      {"float by the most", "kesp_selection_float",
       [&](gint32, gint32 l) { return std::vector{DRW(l), I(kMax), I(0)}; }, PDB_CALLING_ERROR, 10},
      {"resize the image by the most", "kesp_image_resize",
       [&](gint32 i, gint32) { return std::vector{IMG(i), I(100), I(50), I(kMax), I(0)}; },
       PDB_CALLING_ERROR, 10},
      {"resize the image moving a layer too far", "kesp_image_resize",
       [&](gint32 i, gint32) { return std::vector{IMG(i), I(100), I(50), I(kFar), I(0)}; },
       PDB_EXECUTION_ERROR, 10},
      {"resize the image", "kesp_image_resize",
       [&](gint32 i, gint32) { return std::vector{IMG(i), I(120), I(60), I(-30), I(5)}; },
       PDB_SUCCESS, -20},
      {"resize a layer by the least", "kesp_layer_resize",
       [&](gint32, gint32 l) { return std::vector{LAY(l), I(40), I(30), I(kMin), I(0)}; },
       PDB_CALLING_ERROR, 10},
      {"resize a layer moving it too far", "kesp_layer_resize",
       [&](gint32, gint32 l) { return std::vector{LAY(l), I(40), I(30), I(-kFar), I(0)}; },
       PDB_EXECUTION_ERROR, 10},
      {"resize a layer larger than any", "kesp_layer_resize",
       [&](gint32, gint32 l) { return std::vector{LAY(l), I(PROC_MAX_SIZE + 1), I(30), I(0), I(0)}; },
       PDB_CALLING_ERROR, 10},
      {"translate a layer by the most", "kesp_layer_translate",
       [&](gint32, gint32 l) { return std::vector{LAY(l), I(kMax), I(0)}; }, PDB_CALLING_ERROR, 10},
      {"translate a layer too far", "kesp_layer_translate",
       [&](gint32, gint32 l) { return std::vector{LAY(l), I(kFar), I(0)}; }, PDB_EXECUTION_ERROR,
       10},
      {"translate a layer to the farthest", "kesp_layer_translate",
       [&](gint32, gint32 l) { return std::vector{LAY(l), I(kFar - 10), I(0)}; }, PDB_SUCCESS, kFar},
      {"set a layer's offsets to the least", "kesp_layer_set_offsets",
       [&](gint32, gint32 l) { return std::vector{LAY(l), I(kMin), I(0)}; }, PDB_CALLING_ERROR, 10},
      {"set a layer's offsets to the farthest", "kesp_layer_set_offsets",
       [&](gint32, gint32 l) { return std::vector{LAY(l), I(-kFar), I(kFar)}; }, PDB_SUCCESS, -kFar},
      {"update beyond the most", "kesp_drawable_update",
       [&](gint32, gint32 l) { return std::vector{DRW(l), I(kMax), I(0), I(kMax), I(1)}; },
       PDB_CALLING_ERROR, 10},
      {"pick at the least", "kesp_image_pick_correlate_layer",
       [&](gint32 i, gint32) { return std::vector{IMG(i), I(kMin), I(0)}; }, PDB_CALLING_ERROR, 10},
      {"a selection value at the most", "kesp_selection_value",
       [&](gint32 i, gint32) { return std::vector{IMG(i), I(0), I(kMax)}; }, PDB_CALLING_ERROR, 10},
      {"grow by more than any size", "kesp_selection_grow",
       [&](gint32 i, gint32) { return std::vector{IMG(i), I(kMax)}; }, PDB_EXECUTION_ERROR, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh image for each case keeps an earlier move or resize out of the next sum.
    const gint32 img = image(100, 50);
    const gint32 lay = layer(img, 40, 30);
    ASSERT_TRUE(call("kesp_layer_set_offsets", {LAY(lay), I(10), I(5)}).ok());
    ASSERT_TRUE(call("kesp_selection_all", {IMG(img)}).ok());
    std::vector<Argument> args = c.args(img, lay);
    // The reply holds the status slot ahead of the declared values, hence num_values + 1.
    Reply r(procedural_db_execute(c.proc, args.data()), procedural_db_lookup(c.proc)->num_values + 1);
    EXPECT_EQ(r.status(), c.status);
    // The layer is looked up again by its ID, so the offset read is the one the model holds after
    // the call.
    KespDrawable* d = KESP_DRAWABLE(layer_get_ID(lay));
    EXPECT_EQ(d->offset_x, c.layer_x);
    Reply b = call("kesp_selection_bounds", {IMG(img)});
    ASSERT_TRUE(b.ok());
    // Values 1 and 2 are the upper left corner, 3 and 4 the lower right. Equal edges pass, which
    // leaves room for a selection moved wholly off the image.
    EXPECT_LE(b.i(1), b.i(3));
    EXPECT_LE(b.i(2), b.i(4));
    KespImage* im = pdb_id_to_image(img);
    EXPECT_GE(b.i(1), 0);
    // The width is read after the call because a resize changes it: the accepted one makes it 120,
    // not 100.
    EXPECT_LE(b.i(3), im->width);
  }
}

}  // namespace
