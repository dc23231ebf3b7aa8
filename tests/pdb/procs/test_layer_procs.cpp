// The "Layer" group through procedural_db_execute: creation and its checks,
// opacity round trips, linked moves in one undo step, flags, and deleting
// only what nobody else holds.
#include <functional>

#include "model/layer.h"
#include "model/undo.h"
#include "pdb/procs/proc_decl.h"
#include "tests/pdb/procs/procs_test_util.h"

namespace {

using namespace procs_test;

// Each test builds its own image, runs layer procedures by name through call(), and checks the
// status together with what the procedures or the model report afterwards. Layers from layer() are
// in the image's stack, while those from new_layer() and the ones procedures return stay outside
// it until they are added. A test that creates such an outside layer therefore has to delete it
// itself.
class LayerProcs : public Procs {
 protected:
  // Reads the position back through a procedure instead of from the model, as an x and y pair that
  // can be compared with std::make_pair in one expectation.
  std::pair<int, int> offsets(gint32 lay) {
    Reply r = call("kesp_drawable_offsets", {DRW(lay)});
    return {r.i(0), r.i(1)};
  }
};

TEST_F(LayerProcs, NewLayerChecksItsArguments) {
  gint32 img = image(16, 16);
  // The opacity goes in as a percentage and is stored on a scale of 0 to 255, with the fraction
  // cut off: 50 gives 127.5 and is kept as 127. Each refused row breaks a single argument, so its
  // status can be put down to that argument. The stored value of a refused row is never compared.
  struct Case {
    const char* what;
    int w, type, mode;
    const char* name;
    double opacity;
    gint32 status;
    int stored;
  } cases[] = {
      {"opacity 100", 8, 1, 0, "a", 100.0, PDB_SUCCESS, 255},
      {"opacity 50", 8, 1, 15, "a", 50.0, PDB_SUCCESS, 127},
      {"opacity 0", 8, 0, 0, "a", 0.0, PDB_SUCCESS, 0},
      {"opacity 100.5", 8, 1, 0, "a", 100.5, PDB_EXECUTION_ERROR, 0},
      {"opacity below 0", 8, 1, 0, "a", -0.1, PDB_EXECUTION_ERROR, 0},
      {"mode 16", 8, 1, 16, "a", 50.0, PDB_EXECUTION_ERROR, 0},
      {"type 6", 8, 6, 0, "a", 50.0, PDB_EXECUTION_ERROR, 0},
      {"no name", 8, 1, 0, nullptr, 50.0, PDB_EXECUTION_ERROR, 0},
      {"width 0", 0, 1, 0, "a", 50.0, PDB_EXECUTION_ERROR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = call("kesp_layer_new",
                   {IMG(img), I(c.w), I(8), I(c.type), S(c.name), F(c.opacity), I(c.mode)});
    EXPECT_EQ(r.status(), c.status);
    // A refused call made no layer, so there is no ID to look up.
    if (!r.ok()) continue;
    KespLayer* l = layer_get_ID(r.i(0));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->opacity, c.stored);
    EXPECT_EQ(l->mode, c.mode);
    // The new layer already belongs to the image it was made for, although it is not in that
    // image's stack.
    EXPECT_EQ(kesp_drawable_qimage(KESP_DRAWABLE(l)), pdb_id_to_image(img));
    // Nothing added the layer to the stack, so the test still owns it and has to free it in each
    // round.
    layer_delete(l);
  }
}

TEST_F(LayerProcs, OpacityRoundTrips) {
  gint32 img = image(8, 8);
  gint32 lay = layer(img, 8, 8);
  // Reading back gives the percentage of the stored integer, not the number written: 33.3 becomes
  // 84.915, is stored as 84 and reads as about 32.94. Only values that hit a whole step, such as 0
  // and 100, come back unchanged.
  struct Case {
    double written;
    int stored;
    double read;
  } cases[] = {{100.0, 255, 100.0}, {50.0, 127, 127 * 100.0 / 255.0}, {0.0, 0, 0.0},
               {33.3, 84, 84 * 100.0 / 255.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_TRUE(call("kesp_layer_set_opacity", {LAY(lay), F(c.written)}).ok());
    EXPECT_EQ(layer_get_ID(lay)->opacity, c.stored);
    EXPECT_DOUBLE_EQ(call("kesp_layer_get_opacity", {LAY(lay)}).f(0), c.read);
  }
  EXPECT_EQ(call("kesp_layer_set_opacity", {LAY(lay), F(100.01)}).status(), PDB_EXECUTION_ERROR);
  // The refused value must leave the opacity alone, so 84 from the last row of the table is still
  // there. A new last row would change this number.
  EXPECT_EQ(layer_get_ID(lay)->opacity, 84);
}

TEST_F(LayerProcs, FlagsModeLinkedAndName) {
  gint32 img = image(8, 8);
  gint32 lay = layer(img, 8, 8);
  const char* flags[] = {"visible", "preserve_trans", "apply_mask", "show_mask", "edit_mask"};
  // These five are stored as plain booleans, so 5 reads back as 1. The layer has no mask, and the
  // mask flags can still be set and read.
  for (const char* flag : flags) {
    SCOPED_TRACE(flag);
    std::string set = std::string("kesp_layer_set_") + flag, get = std::string("kesp_layer_get_") + flag;
    EXPECT_TRUE(call(set.c_str(), {LAY(lay), I(5)}).ok());
    EXPECT_EQ(call(get.c_str(), {LAY(lay)}).i(0), 1);
    EXPECT_TRUE(call(set.c_str(), {LAY(lay), I(0)}).ok());
    EXPECT_EQ(call(get.c_str(), {LAY(lay)}).i(0), 0);
  }
  // Unlike the flags above, the linked value is kept as given: 7 reads back as 7, not as 1.
  EXPECT_TRUE(call("kesp_layer_set_linked", {LAY(lay), I(7)}).ok());
  EXPECT_EQ(call("kesp_layer_get_linked", {LAY(lay)}).i(0), 7);
  EXPECT_TRUE(call("kesp_layer_set_mode", {LAY(lay), I(15)}).ok());
  EXPECT_EQ(call("kesp_layer_set_mode", {LAY(lay), I(16)}).status(), PDB_EXECUTION_ERROR);
  // The refused mode 16 left the earlier 15 in place.
  EXPECT_EQ(call("kesp_layer_get_mode", {LAY(lay)}).i(0), 15);
  EXPECT_EQ(call("kesp_layer_set_name", {LAY(lay), S(nullptr)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(call("kesp_layer_set_name", {LAY(lay), S("Sky")}).ok());
  EXPECT_STREQ(call("kesp_layer_get_name", {LAY(lay)}).s(0), "Sky");
  EXPECT_EQ(call("kesp_layer_is_floating_sel", {LAY(lay)}).i(0), 0);
  EXPECT_EQ(call("kesp_layer_mask", {LAY(lay)}).i(0), -1);
  EXPECT_NE(call("kesp_layer_get_tattoo", {LAY(lay)}).i(0), 0);
}

TEST_F(LayerProcs, CopyMaskAlphaScaleAndResize) {
  gint32 img = image(32, 32);
  // The layer starts without alpha, so the alpha seen on the copy, and later on the layer itself,
  // must come from the calls under test.
  gint32 rgb = layer(img, 20, 10, RGB_GIMAGE);
  Reply copy = call("kesp_layer_copy", {LAY(rgb), I(1)});
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(call("kesp_drawable_has_alpha", {DRW(copy.i(0))}).i(0), 1);
  layer_delete(layer_get_ID(copy.i(0)));
  // A mask type of 3 is out of range, while 2 is still accepted.
  EXPECT_EQ(call("kesp_layer_create_mask", {LAY(rgb), I(3)}).status(), PDB_EXECUTION_ERROR);
  Reply mask = call("kesp_layer_create_mask", {LAY(rgb), I(2)});
  ASSERT_TRUE(mask.ok());
  EXPECT_EQ(call("kesp_drawable_layer_mask", {DRW(mask.i(0))}).i(0), 1);
  // The mask was created but never attached to the layer, so the test has to free it.
  layer_mask_delete(layer_mask_get_ID(mask.i(0)));

  EXPECT_TRUE(call("kesp_layer_add_alpha", {LAY(rgb)}).ok());
  EXPECT_EQ(call("kesp_drawable_type", {DRW(rgb)}).i(0), RGBA_GIMAGE);
  // Adding alpha to a layer that already has it succeeds as well.
  EXPECT_TRUE(call("kesp_layer_add_alpha", {LAY(rgb)}).ok());

  KespImage* im = pdb_id_to_image(img);
  // The size goes from 20x10 to 40x20 by scaling and then to 10x10 by resizing. The undo steps
  // below come back in reverse order, so the first must land on 40x20 and not on the original
  // size.
  EXPECT_TRUE(call("kesp_layer_scale", {LAY(rgb), I(40), I(20), I(1)}).ok());
  EXPECT_EQ(call("kesp_drawable_width", {DRW(rgb)}).i(0), 40);
  EXPECT_TRUE(call("kesp_layer_resize", {LAY(rgb), I(10), I(10), I(-2), I(-3)}).ok());
  EXPECT_EQ(call("kesp_drawable_height", {DRW(rgb)}).i(0), 10);
  ASSERT_TRUE(undo_pop(im));  // one step undoes the resize
  EXPECT_EQ(call("kesp_drawable_width", {DRW(rgb)}).i(0), 40);
  EXPECT_EQ(call("kesp_drawable_height", {DRW(rgb)}).i(0), 20);
  ASSERT_TRUE(undo_pop(im));  // and one the scale
  EXPECT_EQ(call("kesp_drawable_width", {DRW(rgb)}).i(0), 20);
  EXPECT_EQ(call("kesp_layer_scale", {LAY(rgb), I(0), I(20), I(1)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_layer_resize", {LAY(rgb), I(5), I(-1), I(0), I(0)}).status(),
            PDB_EXECUTION_ERROR);
}

// The layer moves to (10, 10); the linked layers above and below it move by
// the same distance.
TEST_F(LayerProcs, SetOffsetsMovesLinkedLayersByTheSameDistance) {
  gint32 img = image(64, 64);
  gint32 below = layer(img, 8, 8), moved = layer(img, 8, 8), above = layer(img, 8, 8);
  gint32 unlinked = layer(img, 8, 8);
  // Both are placed while nothing is linked, so each call moves one layer only. Starting at (5, 5)
  // lets the test tell a shared distance from a shared position: the move by (10, 10) must give
  // (15, 15), not (10, 10).
  for (gint32 l : {below, above}) ASSERT_TRUE(call("kesp_layer_set_offsets", {LAY(l), I(5), I(5)}).ok());
  for (gint32 l : {below, above}) ASSERT_TRUE(call("kesp_layer_set_linked", {LAY(l), I(1)}).ok());
  EXPECT_TRUE(call("kesp_layer_set_offsets", {LAY(moved), I(10), I(10)}).ok());
  EXPECT_EQ(offsets(moved), std::make_pair(10, 10));
  EXPECT_EQ(offsets(below), std::make_pair(15, 15));
  EXPECT_EQ(offsets(above), std::make_pair(15, 15));
  EXPECT_EQ(offsets(unlinked), std::make_pair(0, 0));
}

TEST_F(LayerProcs, TranslateIsOneUndoStep) {
  gint32 img = image(64, 64);
  gint32 a = layer(img, 8, 8), linked = layer(img, 8, 8);
  ASSERT_TRUE(call("kesp_layer_set_linked", {LAY(linked), I(1)}).ok());
  EXPECT_TRUE(call("kesp_layer_translate", {LAY(a), I(3), I(-2)}).ok());
  EXPECT_EQ(offsets(a), std::make_pair(3, -2));
  EXPECT_EQ(offsets(linked), std::make_pair(3, -2));
  // A single pop must bring back both layers; with one record per layer, one of them would still
  // be at (3, -2).
  ASSERT_TRUE(undo_pop(pdb_id_to_image(img)));
  EXPECT_EQ(offsets(a), std::make_pair(0, 0));
  EXPECT_EQ(offsets(linked), std::make_pair(0, 0));

  // A layer not in the stack: the linked layers move, it does not.
  gint32 loose = new_layer(img, 8, 8);
  EXPECT_TRUE(call("kesp_layer_translate", {LAY(loose), I(4), I(4)}).ok());
  EXPECT_EQ(offsets(loose), std::make_pair(0, 0));
  EXPECT_EQ(offsets(linked), std::make_pair(4, 4));
  layer_delete(layer_get_ID(loose));
}

// Which layers move along with an unlinked layer of the stack, as the stack
// and the flags change: the image's count of linked layers must follow
// every way into and out of the stack (adding, removing, their undo and
// redo, copies, reordering) and every flag change. Each move is undone
// again, linked layers included.
TEST_F(LayerProcs, LinkedLayersFollowEveryChangeOfTheStack) {
  gint32 img = image(64, 64);
  KespImage* im = pdb_id_to_image(img);
  // The probe is the layer that gets moved in each round. b starts outside the stack, and c is -1
  // until a later step makes the copy.
  gint32 probe = layer(img, 8, 8), a = layer(img, 8, 8), b = new_layer(img, 8, 8), c = -1;
  // A failed ASSERT inside a lambda leaves only the lambda, so the loop below still goes on with
  // its checks.
  auto link = [&](gint32 l, int v) { ASSERT_TRUE(call("kesp_layer_set_linked", {LAY(l), I(v)}).ok()); };
  auto stack = [&](const char* proc, gint32 l) { ASSERT_TRUE(call(proc, {IMG(img), LAY(l)}).ok()); };
  // The steps build on each other, so their order matters. The expected layers are given as
  // addresses of the ID variables, because c has no ID yet when the table is built. They must be
  // listed in the order a, b, c, since the vectors are compared element by element.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<gint32*> along;
  };
  const std::vector<Step> steps = {
      {"nothing linked", [] {}, {}},
      {"a linked", [&] { link(a, 1); }, {&a}},
      {"b linked before it is added", [&] {
         // The flag is set while b is outside the stack, so adding b has to bring it into the
         // count.
         link(b, 1);
         ASSERT_TRUE(call("kesp_image_add_layer", {IMG(img), LAY(b), I(-1)}).ok());
       }, {&a, &b}},
      {"a unlinked", [&] { link(a, 0); }, {&b}},
      {"a linked as 7", [&] { link(a, 7); }, {&a, &b}},
      {"b removed", [&] { stack("kesp_image_remove_layer", b); }, {&a}},
      {"the removal undone", [&] { ASSERT_TRUE(undo_pop(im)); }, {&a, &b}},
      {"removed again, undone and redone", [&] {
         stack("kesp_image_remove_layer", b);
         ASSERT_TRUE(undo_pop(im));
         // The redo takes b out once more, which leaves a removal for the next step to undo.
         ASSERT_TRUE(undo_redo(im));
       }, {&a}},
      {"and undone again", [&] { ASSERT_TRUE(undo_pop(im)); }, {&a, &b}},
      {"b lowered to the bottom", [&] { stack("kesp_image_lower_layer_to_bottom", b); }, {&a, &b}},
      {"a copy of a added", [&] {
         // The copy takes over the linked value of a, so it moves along once it is in the stack
         // without being linked itself.
         c = call("kesp_layer_copy", {LAY(a), I(0)}).i(0);
         ASSERT_TRUE(call("kesp_image_add_layer", {IMG(img), LAY(c), I(0)}).ok());
       }, {&a, &b, &c}},
      {"the copy's adding undone", [&] { ASSERT_TRUE(undo_pop(im)); }, {&a, &b}},
      {"the probe linked too", [&] { link(probe, 1); }, {&a, &b}},
      {"only the probe linked", [&] { link(a, 0); link(b, 0); }, {}},
  };
  const std::vector<gint32*> others = {&a, &b, &c};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    std::vector<std::pair<int, int>> before;
    // A layer that does not exist yet gets a placeholder, which keeps the indexes of before in
    // line with those of others.
    for (gint32* l : others) before.push_back(*l < 0 ? std::make_pair(0, 0) : offsets(*l));
    ASSERT_TRUE(call("kesp_layer_translate", {LAY(probe), I(1), I(2)}).ok());
    // In the steps where the probe is itself linked, it must still move once, to (1, 2), and not a
    // second time as a linked layer.
    EXPECT_EQ(offsets(probe), std::make_pair(1, 2));
    std::vector<gint32*> along;
    for (size_t i = 0; i < others.size(); i++)
      if (*others[i] >= 0 && offsets(*others[i]) != before[i]) along.push_back(others[i]);
    EXPECT_EQ(along, step.along);
    // Besides testing the undo, this takes the move off the undo stack. Steps that pop a removal
    // or an adding rely on that record being on top again.
    ASSERT_TRUE(undo_pop(im));
    EXPECT_EQ(offsets(probe), std::make_pair(0, 0));
    for (size_t i = 0; i < others.size(); i++)
      if (*others[i] >= 0) EXPECT_EQ(offsets(*others[i]), before[i]);
  }
  // The copy's adding was undone, so it is outside the stack again and is left to the test to
  // delete.
  if (c >= 0) layer_delete(layer_get_ID(c));
}

// Alone or with linked layers, a move that would take a layer of the stack
// beyond the largest offset is refused and moves nothing; a layer outside
// the stack is not moved, and its call succeeds.
TEST_F(LayerProcs, AMoveTooFarMovesNothing) {
  gint32 img = image(64, 64);
  gint32 probe = layer(img, 8, 8), other = layer(img, 8, 8), loose = new_layer(img, 8, 8);
  // With 0 only the probe can hit the limit; with 1 the other layer stands at the limit too, and
  // neither may move.
  for (int linked : {0, 1}) {
    SCOPED_TRACE(linked);
    ASSERT_TRUE(call("kesp_layer_set_linked", {LAY(other), I(linked)}).ok());
    // The limit itself is an allowed offset. A linked layer starts from 0 and is carried to the
    // same place.
    ASSERT_TRUE(call("kesp_layer_set_offsets", {LAY(probe), I(PROC_MAX_OFFSET), I(0)}).ok());
    EXPECT_EQ(call("kesp_layer_translate", {LAY(probe), I(1), I(0)}).status(), PDB_EXECUTION_ERROR);
    EXPECT_EQ(offsets(probe), std::make_pair(PROC_MAX_OFFSET, 0));
    EXPECT_EQ(offsets(other), std::make_pair(linked ? PROC_MAX_OFFSET : 0, 0));
    ASSERT_TRUE(call("kesp_layer_set_offsets", {LAY(probe), I(0), I(0)}).ok());
    // Moving the probe back to 0 also returned a linked layer to 0, so this move takes it exactly
    // to the negative limit, which is still allowed.
    EXPECT_TRUE(call("kesp_layer_translate", {LAY(loose), I(-PROC_MAX_OFFSET), I(5)}).ok());
    EXPECT_EQ(offsets(loose), std::make_pair(0, 0));
    EXPECT_EQ(offsets(other), std::make_pair(linked ? -PROC_MAX_OFFSET : 0, linked ? 5 : 0));
    // Puts the other layer back at the origin, where the next round expects it to start.
    ASSERT_TRUE(call("kesp_layer_set_offsets", {LAY(other), I(0), I(0)}).ok());
  }
  layer_delete(layer_get_ID(loose));
}

// Only a layer that nobody else holds is deleted: a stacked layer, or one
// whose removal an undo record keeps, is refused.
TEST_F(LayerProcs, DeleteDropsOnlyTheCreatorsReference) {
  gint32 img = image(16, 16);
  gint32 stacked = layer(img, 8, 8), removed = layer(img, 8, 8);
  ASSERT_TRUE(call("kesp_image_remove_layer", {IMG(img), LAY(removed)}).ok());
  ASSERT_NE(layer_get_ID(removed), nullptr) << "the undo record keeps it";
  gint32 loose = new_layer(img, 8, 8);
  // The order of the last two rows matters: the first deletes the loose layer and the second calls
  // again with the same, now dead, ID.
  struct Case {
    const char* what;
    gint32 layer;
    gint32 status;
    bool remains;
  } cases[] = {
      {"in the stack", stacked, PDB_EXECUTION_ERROR, true},
      {"held by undo", removed, PDB_EXECUTION_ERROR, true},
      {"never added", loose, PDB_SUCCESS, false},
      {"already deleted", loose, PDB_EXECUTION_ERROR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call("kesp_layer_delete", {LAY(c.layer)}).status(), c.status);
    EXPECT_EQ(layer_get_ID(c.layer) != nullptr, c.remains);
  }
  // Undoing the removal shows that the refused delete left the undo record usable: the layer
  // returns and the stack holds two again.
  ASSERT_TRUE(undo_pop(pdb_id_to_image(img)));
  EXPECT_EQ(call("kesp_image_get_layers", {IMG(img)}).i(0), 2);
}

}  // namespace
