// Image, drawable and display IDs across the procedure interface, with the
// real image model: the database gives image IDs as images enter the image
// set, procedures turn IDs into objects and back, and stale IDs are refused.
#include <gtest/gtest.h>

#include <vector>

#include "model/channel.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "pdb/procedural_db.h"
#include "tests/support/kesp_test.h"
#include "tests/support/fake_display.h"

namespace {

// Displays are not built yet: a tiny table of display records stands in.
std::vector<FakeDisplay*> displays;
QDisplay* display_by_ID(int id) {
  for (FakeDisplay* d : displays)
    if (d->ID == id) return d->display();
  return nullptr;
}

ProcedureArgDef id_defs[] = {{PDB_IMAGE, "image", "The image"},
                             {PDB_DRAWABLE, "drawable", "The drawable"},
                             {PDB_DISPLAY, "display", "The display"}};
ProcedureRecord ids_proc;

// Turns the three IDs into objects and the objects back into IDs, as every
// marshal of the internal procedures does.
Argument* ids_marshal(Argument* args) {
  KespImage* image = pdb_id_to_image(args[0].value.pdb_int);
  KespDrawable* drawable = kesp_drawable_get_by_ID(args[1].value.pdb_int);
  QDisplay* display = display_by_ID(args[2].value.pdb_int);
  bool success = image && drawable && display;
  Argument* r = procedural_db_return_args(&ids_proc, success);
  if (success) {
    r[1].value.pdb_int = pdb_image_to_id(image);
    r[2].value.pdb_int = drawable_ID(drawable);
    r[3].value.pdb_int = fake_display_ID(display);
  }
  return r;
}

class PdbIds : public KespTest {
 protected:
  static void SetUpTestSuite() {
    image_set_init();
    procedural_db_init();  // connects to the image set once
    ids_proc = {"t_ids", "", "", "", "", "", INTERNAL, 3, id_defs, 3, id_defs, {ids_marshal}};
  }
  void SetUp() override {
    KespTest::SetUp();
    procedural_db_register(&ids_proc);
  }
  void TearDown() override {
    procedural_db_unregister_record(&ids_proc);
    displays.clear();
    KespTest::TearDown();
  }
  static KespImage* open_image() {
    KespImage* im = qimage_new(16, 8, RGB);
    im->ref_count++;  // one holder, as a display would be
    return im;
  }
  static void close_image(KespImage* im) { qimage_delete(im); }

  // Runs t_ids; returns the status and fills out[] with the values.
  gint32 run(gint32 image, gint32 drawable, gint32 display, gint32 out[3]) {
    int n = 0;
    Argument* r = procedural_db_run_proc("t_ids", &n, PDB_IMAGE, image, PDB_DRAWABLE, drawable,
                                         PDB_DISPLAY, display, PDB_END);
    EXPECT_NE(r, nullptr);
    if (!r) return -1;
    gint32 status = r[0].value.pdb_int;
    for (int i = 0; i < 3; i++) out[i] = r[i + 1].value.pdb_int;
    procedural_db_destroy_args(r, n + 1);
    return status;
  }
};

TEST_F(PdbIds, ImagesGetIdsFromTheImageSetAndLoseThemOnDestruction) {
  KespImage* a = open_image();
  KespImage* b = open_image();
  gint32 ida = pdb_image_to_id(a);
  gint32 idb = pdb_image_to_id(b);
  ASSERT_GE(ida, 0);
  EXPECT_EQ(idb, ida + 1);
  EXPECT_EQ(pdb_id_to_image(ida), a);
  EXPECT_EQ(qimage_get_ID(idb), b);  // the model reads the same ID

  close_image(a);
  EXPECT_EQ(pdb_id_to_image(ida), nullptr);
  KespImage* c = open_image();
  EXPECT_EQ(pdb_image_to_id(c), idb + 1);  // never reused
  close_image(b);
  close_image(c);
}

TEST_F(PdbIds, ProceduresConvertIdsBothWaysAndRefuseStaleOnes) {
  KespImage* im = open_image();
  KespChannel* ch = channel_new(im, 16, 8, "c", 255, nullptr);
  FakeDisplay display{7, im};
  displays.push_back(&display);
  gint32 image_id = pdb_image_to_id(im);
  gint32 drawable_id = drawable_ID(KESP_DRAWABLE(ch));

  gint32 out[3];
  EXPECT_EQ(run(image_id, drawable_id, 7, out), PDB_SUCCESS);
  EXPECT_EQ(out[0], image_id);
  EXPECT_EQ(out[1], drawable_id);
  EXPECT_EQ(out[2], 7);

  EXPECT_EQ(run(image_id, drawable_id, 8, out), PDB_EXECUTION_ERROR);  // no such display
  for (gint32 v : out) EXPECT_EQ(v, 0);

  channel_delete(ch);  // the drawable's ID goes stale
  EXPECT_EQ(run(image_id, drawable_id, 7, out), PDB_EXECUTION_ERROR);
  ch = channel_new(im, 16, 8, "d", 255, nullptr);
  gint32 new_drawable = drawable_ID(KESP_DRAWABLE(ch));
  EXPECT_NE(new_drawable, drawable_id);
  EXPECT_EQ(run(image_id, new_drawable, 7, out), PDB_SUCCESS);

  channel_delete(ch);
  ch = channel_new(nullptr, 4, 4, "e", 255, nullptr);
  new_drawable = drawable_ID(KESP_DRAWABLE(ch));
  close_image(im);  // the image's ID goes stale
  EXPECT_EQ(run(image_id, new_drawable, 7, out), PDB_EXECUTION_ERROR);
  for (gint32 v : out) EXPECT_EQ(v, 0);
  channel_delete(ch);

  // An ID of the wrong declared kind never reaches the marshal.
  int n = 0;
  Argument* r = procedural_db_run_proc("t_ids", &n, PDB_IMAGE, 0, PDB_LAYER, 1, PDB_DISPLAY, 7,
                                       PDB_END);
  EXPECT_EQ(r, nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "should be a PDB_DRAWABLE, but got passed a PDB_LAYER"));
}

}  // namespace
