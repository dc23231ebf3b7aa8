// What every internal procedure shares, shown on the Image, Layer and
// Drawable groups: the shape of a failure, calling errors for wrong types,
// non-finite floats, oversized sizes and too few arguments (nothing runs),
// execution errors for stale IDs and bad ranges, and the returned copies.
#include <math.h>
#include <string.h>

#include "model/image_stacks.h"
#include "model/layer.h"
#include "pdb/procs/proc_decl.h"
#include "tests/pdb/procs/procs_test_util.h"

namespace {

using namespace procs_test;

class Conventions : public Procs {};

int open_images() {
  Reply r = call("kesp_list_images");
  return r.i(0);
}

TEST_F(Conventions, AFailureIsItsStatusAndEveryValueSlotInt32Zero) {
  gint32 img = image(20, 10);
  gint32 gone = image(4, 4);
  ASSERT_TRUE(call("kesp_image_delete", {IMG(gone)}).ok());
  struct Case {
    const char* what;
    Reply reply;
    gint32 status;
  };
  Case cases[] = {
      {"deleted image", call("kesp_image_get_resolution", {IMG(gone)}), PDB_EXECUTION_ERROR},
      {"deleted image, five values", call("kesp_image_thumbnail", {IMG(gone), I(8), I(8)}),
       PDB_EXECUTION_ERROR},
      {"range", call("kesp_image_new", {I(64), I(48), I(3)}), PDB_EXECUTION_ERROR},
      {"no active drawable", call("kesp_image_active_drawable", {IMG(img)}),
       PDB_EXECUTION_ERROR},
      {"declared type differs", call("kesp_image_width", {I(img)}), PDB_CALLING_ERROR},
      {"success, for contrast", call("kesp_image_get_layers", {IMG(img)}), PDB_SUCCESS},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.reply.ran());
    EXPECT_EQ(c.reply.status(), c.status);
    if (c.status != PDB_SUCCESS) EXPECT_TRUE(c.reply.cleared());
  }
  // The worked example: 64 x 48 GRAY gives an IMAGE slot with the new ID.
  Reply made = call("kesp_image_new", {I(64), I(48), I(1)});
  ASSERT_TRUE(made.ok());
  adopt(made.i(0));
  EXPECT_EQ(made.value(0).arg_type, PDB_IMAGE);
  EXPECT_NE(pdb_id_to_image(made.i(0)), nullptr);
}

TEST_F(Conventions, AProcedureWithoutValuesReturnsOneSlot) {
  gint32 img = image(8, 8);
  Argument* r = procedural_db_execute("kesp_image_clean_all", std::vector<Argument>{IMG(img)}.data());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].arg_type, PDB_STATUS);
  EXPECT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
  procedural_db_destroy_args(r, 1);
  EXPECT_EQ(procedural_db_lookup("kesp_image_clean_all")->num_values, 0);
}

// Non-finite floats and sizes beyond the cap are calling errors, and
// nothing runs: no image, no layer, no stored value.
TEST_F(Conventions, NonFiniteFloatsAndOversizedSizesAreCallingErrors) {
  gint32 img = image(16, 16);
  KespImage* im = pdb_id_to_image(img);
  kesp_image_set_resolution(im, 72, 72);
  gint32 lay = layer(img, 16, 16);
  const int before = open_images();
  const double nan = NAN, inf = INFINITY;
  struct Case {
    const char* what;
    Reply reply;
  } cases[] = {
      {"NaN resolution", call("kesp_image_set_resolution", {IMG(img), F(nan), F(300)})},
      {"infinite resolution", call("kesp_image_set_resolution", {IMG(img), F(300), F(-inf)})},
      {"NaN opacity", call("kesp_layer_set_opacity", {LAY(lay), F(nan)})},
      {"NaN opacity of a new layer",
       call("kesp_layer_new", {IMG(img), I(8), I(8), I(1), S("n"), F(nan), I(0)})},
      {"width beyond the cap", call("kesp_image_new", {I(PROC_MAX_SIZE + 1), I(1), I(0)})},
      {"height beyond the cap", call("kesp_image_new", {I(1), I(G_MAXINT32), I(0)})},
      {"layer beyond the cap",
       call("kesp_layer_new", {IMG(img), I(PROC_MAX_SIZE + 1), I(8), I(1), S("n"), F(50), I(0)})},
      {"resize beyond the cap", call("kesp_image_resize", {IMG(img), I(16), I(PROC_MAX_SIZE + 1), I(0), I(0)})},
      {"layer scale beyond the cap", call("kesp_layer_scale", {LAY(lay), I(PROC_MAX_SIZE + 1), I(4), I(1)})},
      {"NaN progress", call("kesp_progress_update", {F(nan)})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.reply.status(), PDB_CALLING_ERROR);
    EXPECT_TRUE(c.reply.cleared());
  }
  EXPECT_EQ(open_images(), before);
  double x, y;
  kesp_image_get_resolution(im, &x, &y);
  EXPECT_EQ(x, 72);
  EXPECT_EQ(y, 72);
  EXPECT_EQ(layer_get_ID(lay)->opacity, 255);
  EXPECT_EQ(kesp_drawable_width(KESP_DRAWABLE(layer_get_ID(lay))), 16);
  EXPECT_EQ(im->height, 16);
  // The cap itself and sizes below 1 are not calling errors.
  Reply at_cap = call("kesp_image_new", {I(PROC_MAX_SIZE), I(1), I(0)});
  EXPECT_TRUE(at_cap.ok());
  adopt(at_cap.i(0));
  EXPECT_EQ(call("kesp_image_new", {I(0), I(1), I(0)}).status(), PDB_EXECUTION_ERROR);
}

// The caller that counts its arguments (the plug-in host) gets a calling
// error for too few, and nothing runs.
TEST_F(Conventions, TooFewArgumentsAreACallingError) {
  const int before = open_images();
  Argument two[] = {I(10), I(10)};
  Argument* r = procedural_db_execute_n("kesp_image_new", two, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].value.pdb_int, PDB_CALLING_ERROR);
  EXPECT_EQ(r[1].arg_type, PDB_INT32);
  EXPECT_EQ(r[1].value.pdb_int, 0);
  procedural_db_destroy_args(r, 2);
  EXPECT_EQ(open_images(), before);
}

TEST_F(Conventions, IdsOfTheWrongKind) {
  gint32 img = image(16, 16);
  gint32 lay = layer(img, 16, 16);
  Reply mask = call("kesp_layer_create_mask", {LAY(lay), I(0)});
  ASSERT_TRUE(mask.ok());
  gint32 mask_id = mask.i(0);
  struct Case {
    const char* what;
    Reply reply;
    gint32 status;
  } cases[] = {
      // Typed as LAYER where CHANNEL is declared: the database refuses.
      {"LAYER typed for CHANNEL", call("kesp_image_raise_channel", {IMG(img), LAY(lay)}),
       PDB_CALLING_ERROR},
      // Typed as CHANNEL but naming a layer: the look-up fails.
      {"CHANNEL naming a layer", call("kesp_image_raise_channel", {IMG(img), CHN(lay)}),
       PDB_EXECUTION_ERROR},
      {"IMAGE naming a layer", call("kesp_image_width", {IMG(lay)}), PDB_EXECUTION_ERROR},
      {"LAYER naming a mask", call("kesp_layer_get_name", {LAY(mask_id)}), PDB_EXECUTION_ERROR},
      // A layer mask is a channel and a drawable.
      {"mask as DRAWABLE", call("kesp_drawable_type", {DRW(mask_id)}), PDB_SUCCESS},
      {"mask as a channel", call("kesp_drawable_channel", {DRW(mask_id)}),
       PDB_SUCCESS},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.reply.status(), c.status);
  }
  layer_mask_delete(layer_mask_get_ID(mask_id));
}

// Copies handed out are the caller's: editing them changes nothing in the
// model, and freeing them (with the sanitizers watching) leaks nothing.
TEST_F(Conventions, ReturnedCopiesAreTheCallers) {
  gint32 img = image(70, 40, INDEXED);
  KespImage* im = pdb_id_to_image(img);
  const guint8 cmap[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(call("kesp_image_set_cmap", {IMG(img), I(6), BYTES(cmap)}).ok());
  gint32 lay = layer(img, 70, 40, INDEXEDA_GIMAGE);
  gint32 rgb = image(70, 40);
  gint32 rgb_layer = layer(rgb, 70, 40);
  ASSERT_TRUE(call("kesp_drawable_fill", {DRW(rgb_layer), I(2)}).ok());
  kesp_image_set_filename(im, "/tmp/x.kesp");

  struct Case {
    const char* what;
    const char* proc;
    std::vector<Argument> args;
    int value;  // the copied value
    int count;  // bytes to edit
  } cases[] = {
      {"colormap", "kesp_image_get_cmap", {IMG(img)}, 1, 6},
      {"layer list", "kesp_image_get_layers", {IMG(img)}, 1, 4},
      {"image list", "kesp_list_images", {}, 1, 4},
      {"file name", "kesp_image_get_filename", {IMG(img)}, 0, 3},
      {"layer name", "kesp_layer_get_name", {LAY(lay)}, 0, 3},
      {"pixel", "kesp_drawable_get_pixel", {DRW(rgb_layer), I(69), I(39)}, 1, 4},
      {"image thumbnail", "kesp_image_thumbnail", {IMG(rgb), I(16), I(16)}, 4, 16},
      {"drawable thumbnail", "kesp_drawable_thumbnail", {DRW(rgb_layer), I(16), I(16)}, 4, 16},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Argument> args = c.args;
    if (args.empty()) args.push_back(I(0));
    ProcedureRecord* rec = procedural_db_lookup(c.proc);
    auto run = [&] { return Reply(procedural_db_execute(c.proc, args.data()), rec->num_values + 1); };
    Reply first = run();
    ASSERT_TRUE(first.ok());
    auto* p = static_cast<guint8*>(first.value(c.value).value.pdb_pointer);
    ASSERT_NE(p, nullptr);
    std::vector<guint8> before(p, p + c.count);
    memset(p, 0xEE, size_t(c.count));
    Reply again = run();
    ASSERT_TRUE(again.ok());
    auto* q = static_cast<guint8*>(again.value(c.value).value.pdb_pointer);
    EXPECT_NE(q, p);
    EXPECT_EQ(std::vector<guint8>(q, q + c.count), before);
  }
  EXPECT_EQ(memcmp(im->cmap, cmap, 6), 0);
  EXPECT_STREQ(layer_get_name(layer_get_ID(lay)), "layer");
}

}  // namespace
