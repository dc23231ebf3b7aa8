// The "Edit procedures", "Floating selections" and "QDisplay procedures"
// groups through procedural_db_execute: the shared cut buffer, floating
// selections and their ownership checks, and the display procedures
// without an interface.
#include <string>
#include <vector>

#include "base/flags.h"
#include "model/global_edit.h"
#include "model/layer.h"
#include "model/undo.h"
#include "tests/pdb/procs/procs_test_util.h"

namespace {

using namespace procs_test;

inline Argument DSP(gint32 v) { return typed(PDB_DISPLAY, v); }

class EditProcs : public Procs {
 protected:
  void SetUp() override {
    Procs::SetUp();
    global_edit_free();  // every test starts before any cut or copy
  }
  gint32 floating_of(gint32 img) { return call("kesp_image_floating_selection", {IMG(img)}).i(0); }
  int pixel(gint32 drawable, int x, int y) {
    Reply r = call("kesp_drawable_get_pixel", {DRW(drawable), I(x), I(y)});
    return r.ok() ? r.bytes(1)[0] : -1;
  }
  void select_all(gint32 img) { ASSERT_TRUE(call("kesp_selection_all", {IMG(img)}).ok()); }
};

TEST_F(EditProcs, PasteBeforeAnyCopyFailsThenCopyPasteAnchors) {
  gint32 img = image(32, 32);
  gint32 lay = layer(img, 32, 32);
  EXPECT_EQ(call("kesp_edit_paste", {DRW(lay), I(0)}).status(), PDB_EXECUTION_ERROR);
  ASSERT_TRUE(call("kesp_drawable_fill", {DRW(lay), I(2)}).ok());  // white
  ASSERT_TRUE(call("kesp_edit_copy", {DRW(lay)}).ok());
  Reply pasted = call("kesp_edit_paste", {DRW(lay), I(0)});
  ASSERT_TRUE(pasted.ok());
  EXPECT_EQ(call("kesp_layer_is_floating_sel", {LAY(pasted.i(0))}).i(0), 1);
  EXPECT_EQ(floating_of(img), pasted.i(0));
  EXPECT_STREQ(call("kesp_layer_get_name", {LAY(pasted.i(0))}).s(0), "Pasted Layer");
  EXPECT_EQ(call("kesp_image_floating_sel_attached_to", {IMG(img)}).i(0), lay);
  EXPECT_TRUE(call("kesp_floating_sel_anchor", {LAY(pasted.i(0))}).ok());
  EXPECT_EQ(floating_of(img), -1);
  EXPECT_EQ(call("kesp_image_get_layers", {IMG(img)}).i(0), 1);
}

TEST_F(EditProcs, CutClearAndFillWorkOnTheSelection) {
  gint32 img = image(32, 32);
  gint32 lay = layer(img, 32, 32);
  ASSERT_TRUE(call("kesp_drawable_fill", {DRW(lay), I(2)}).ok());
  // Without a selection Clear takes the whole layer: transparency on alpha.
  EXPECT_TRUE(call("kesp_edit_clear", {DRW(lay)}).ok());
  EXPECT_EQ(call("kesp_drawable_get_pixel", {DRW(lay), I(31), I(31)}).bytes(1)[3], 0);
  EXPECT_TRUE(call("kesp_edit_fill", {DRW(lay)}).ok());
  EXPECT_EQ(call("kesp_drawable_get_pixel", {DRW(lay), I(0), I(0)}).bytes(1)[3], 255);

  // A layer wholly outside the selection: nothing to clear.
  gint32 away = layer(img, 4, 4);
  ASSERT_TRUE(call("kesp_layer_set_offsets", {LAY(away), I(28), I(28)}).ok());
  ASSERT_TRUE(call("kesp_image_set_active_layer", {IMG(img), LAY(lay)}).ok());
  ASSERT_TRUE(call("kesp_selection_all", {IMG(img)}).ok());
  ASSERT_TRUE(call("kesp_selection_shrink", {IMG(img), I(10)}).ok());  // 10..22
  EXPECT_EQ(call("kesp_edit_clear", {DRW(away)}).status(), PDB_EXECUTION_ERROR);

  EXPECT_TRUE(call("kesp_edit_cut", {DRW(lay)}).ok());
  EXPECT_EQ(call("kesp_drawable_get_pixel", {DRW(lay), I(15), I(15)}).bytes(1)[3], 0);
  EXPECT_EQ(call("kesp_drawable_get_pixel", {DRW(lay), I(2), I(2)}).bytes(1)[3], 255);
  ASSERT_TRUE(undo_pop(pdb_id_to_image(img)));  // one step restores the cut
  EXPECT_EQ(call("kesp_drawable_get_pixel", {DRW(lay), I(15), I(15)}).bytes(1)[3], 255);
  Reply into = call("kesp_edit_paste", {DRW(lay), I(1)});
  EXPECT_TRUE(into.ok());
  EXPECT_EQ(call("kesp_selection_is_empty", {IMG(img)}).i(0), 0) << "paste into keeps it";

}

// Stroking needs a selection, and a brush (none here: the paint port's
// default refuses).
TEST_F(EditProcs, StrokeNeedsASelectionAndABrush) {
  gint32 img = image(16, 16);
  gint32 lay = layer(img, 16, 16);
  EXPECT_EQ(call("kesp_edit_stroke", {DRW(lay)}).status(), PDB_EXECUTION_ERROR);
  ASSERT_TRUE(call("kesp_selection_all", {IMG(img)}).ok());
  ASSERT_TRUE(call("kesp_selection_shrink", {IMG(img), I(4)}).ok());
  EXPECT_EQ(call("kesp_edit_stroke", {DRW(lay)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "No brushes available"));
}

// An ordinary layer is no floating selection: every procedure that takes
// one refuses it and changes nothing.
TEST_F(EditProcs, FloatingSelectionProceduresRefuseOrdinaryLayers) {
  gint32 img = image(16, 16);
  gint32 lay = layer(img, 16, 16);
  const std::vector<std::pair<const char*, std::vector<Argument>>> calls = {
      {"kesp_floating_sel_remove", {LAY(lay)}},     {"kesp_floating_sel_anchor", {LAY(lay)}},
      {"kesp_floating_sel_to_layer", {LAY(lay)}},   {"kesp_floating_sel_rigor", {LAY(lay), I(1)}},
      {"kesp_floating_sel_relax", {LAY(lay), I(1)}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    std::vector<Argument> a = args;
    Argument* r = procedural_db_execute(name, a.data());
    EXPECT_EQ(r[0].value.pdb_int, PDB_EXECUTION_ERROR);
    procedural_db_destroy_args(r, 1);
  }
  EXPECT_EQ(call("kesp_image_get_layers", {IMG(img)}).i(0), 1);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

TEST_F(EditProcs, RemoveToLayerRigorAndRelax) {
  gint32 img = image(16, 16);
  gint32 lay = layer(img, 16, 16);
  ASSERT_TRUE(call("kesp_drawable_fill", {DRW(lay), I(2)}).ok());
  ASSERT_TRUE(call("kesp_edit_copy", {DRW(lay)}).ok());
  gint32 fs = call("kesp_edit_paste", {DRW(lay), I(0)}).i(0);
  EXPECT_TRUE(call("kesp_floating_sel_relax", {LAY(fs), I(1)}).ok());
  EXPECT_TRUE(call("kesp_floating_sel_rigor", {LAY(fs), I(0)}).ok());
  EXPECT_TRUE(call("kesp_floating_sel_to_layer", {LAY(fs)}).ok());
  EXPECT_EQ(call("kesp_layer_is_floating_sel", {LAY(fs)}).i(0), 0);
  EXPECT_EQ(call("kesp_image_get_layers", {IMG(img)}).i(0), 2);

  gint32 again = call("kesp_edit_paste", {DRW(lay), I(0)}).i(0);
  EXPECT_TRUE(call("kesp_floating_sel_remove", {LAY(again)}).ok());
  EXPECT_EQ(floating_of(img), -1);
  EXPECT_EQ(call("kesp_image_get_layers", {IMG(img)}).i(0), 2);

  // Floating on a channel cannot become a layer: the operation says so and
  // the call still succeeds.
  Reply ch = call("kesp_selection_save", {IMG(img)});
  ASSERT_TRUE(ch.ok());
  gint32 on_channel = call("kesp_edit_paste", {DRW(ch.i(0)), I(0)}).i(0);
  ASSERT_GT(on_channel, 0);
  EXPECT_TRUE(call("kesp_floating_sel_to_layer", {LAY(on_channel)}).ok());
  EXPECT_EQ(call("kesp_layer_is_floating_sel", {LAY(on_channel)}).i(0), 1);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Cannot create a new layer"));
}

// Attaching takes a new layer of the drawable's image onto a drawable that
// is part of it; anything else is refused before the image's floating
// selection is anchored.
TEST_F(EditProcs, AttachChecksOwnership) {
  gint32 img = image(16, 16), other = image(16, 16);
  gint32 base = layer(img, 16, 16), stacked = layer(img, 16, 16);
  gint32 fresh = new_layer(img, 8, 8), foreign = new_layer(other, 8, 8);
  gint32 other_base = layer(other, 16, 16);
  gint32 loose_drawable = new_layer(img, 8, 8);
  // A gray layer floats in a colour image only over a channel or a mask.
  gint32 gray = new_layer(img, 8, 8, GRAYA_GIMAGE), indexed = new_layer(img, 8, 8, INDEXED_GIMAGE);
  ASSERT_TRUE(call("kesp_drawable_fill", {DRW(base), I(2)}).ok());
  ASSERT_TRUE(call("kesp_edit_copy", {DRW(base)}).ok());
  gint32 current = call("kesp_edit_paste", {DRW(base), I(0)}).i(0);
  struct Case {
    const char* what;
    gint32 layer, drawable;
  } refused[] = {
      {"a layer of another image", foreign, base},
      {"a drawable of another image", fresh, other_base},
      {"a layer already in the stack", stacked, base},
      {"a drawable outside the stack", fresh, loose_drawable},
      {"the selection mask", fresh, call("kesp_image_get_selection", {IMG(img)}).i(0)},
      {"itself", fresh, fresh},
      {"a gray layer over a layer of a colour image", gray, stacked},
      {"an indexed layer in a colour image", indexed, stacked},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    log_.clear();
    EXPECT_EQ(call("kesp_floating_sel_attach", {LAY(c.layer), DRW(c.drawable)}).status(),
              PDB_EXECUTION_ERROR);
    EXPECT_EQ(floating_of(img), current) << "the floating selection stays";
    EXPECT_EQ(log_.contains(G_LOG_LEVEL_MESSAGE, "This layer cannot float there"),
              c.layer == gray || c.layer == indexed);
  }
  EXPECT_TRUE(call("kesp_floating_sel_attach", {LAY(fresh), DRW(stacked)}).ok());
  EXPECT_EQ(floating_of(img), fresh) << "the old one was anchored first";
  EXPECT_EQ(call("kesp_image_floating_sel_attached_to", {IMG(img)}).i(0), stacked);
  EXPECT_EQ(call("kesp_layer_delete", {LAY(fresh)}).status(), PDB_EXECUTION_ERROR)
      << "a floating selection is not deleted";
  // The image's own type floats over a channel too, and a gray layer there.
  const guchar red[3] = {255, 0, 0};
  gint32 ch = call("kesp_channel_new", {IMG(img), I(16), I(16), S("c"), F(50), P(PDB_COLOR, red)}).i(0);
  ASSERT_TRUE(call("kesp_image_add_channel", {IMG(img), CHN(ch), I(0)}).ok());
  gint32 colour = new_layer(img, 8, 8);
  EXPECT_TRUE(call("kesp_floating_sel_attach", {LAY(colour), DRW(ch)}).ok());
  EXPECT_TRUE(call("kesp_floating_sel_attach", {LAY(gray), DRW(ch)}).ok());
  EXPECT_EQ(call("kesp_image_floating_sel_attached_to", {IMG(img)}).i(0), ch);
  for (gint32 l : {foreign, loose_drawable, indexed}) layer_delete(layer_get_ID(l));
}

// Without an interface the display procedures open nothing (the windows
// themselves are tested on the X server, tests/display/test_display_procs.cpp).
TEST_F(EditProcs, WithoutAnInterfaceNoDisplayOpensAndFlushingSucceeds) {
  no_interface = TRUE;
  gint32 img = image(8, 8);
  layer(img, 8, 8);
  EXPECT_EQ(call("kesp_display_new", {IMG(img)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_display_delete", {DSP(1)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(call("kesp_displays_flush").ok());
  no_interface = FALSE;
}

}  // namespace
