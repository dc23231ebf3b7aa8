// The display procedures on real image windows under the X server: the
// display port installed and the images followed as at start-up, images
// made and drawn through the procedures, the canvas read back from the
// screen after a flush.
#include <gtk/gtk.h>

#include <string>

#include "bench/support/model_port.h"
#include "display/qdisplay.h"
#include "tests/display/window_support.h"
#include "tests/pdb/procs/procs_test_util.h"

using namespace procs_test;
using display_test::Bytes;

namespace {

inline Argument DSP(gint32 v) { return typed(PDB_DISPLAY, v); }

class DisplayProcsOnScreen : public Procs {
 protected:
  static void SetUpTestSuite() {
    Procs::SetUpTestSuite();
    // The canvases are read back from the screen.
    if (!gdk_display_get_default()) {
      ASSERT_TRUE(test_support::own_x_server()) << "could not start Xvfb";
    }
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    display_test::display_setup();
    render_setup(transparency_type, transparency_size);
    replace_model_port(&ModelPorts::display, qdisplays_model_port());
    qdisplays_follow_images();
  }
  void TearDown() override {
    qdisplays_delete();
    Procs::TearDown();
  }

  // A 64 × 48 RGB image with a white layer (its ID in *lay), named so that
  // its title is known.
  gint32 white_image(gint32* lay) {
    gint32 img = image(64, 48);
    *lay = layer(img, 64, 48, RGB_GIMAGE);
    EXPECT_TRUE(call("kesp_drawable_fill", {DRW(*lay), I(2)}).ok());
    EXPECT_TRUE(call("kesp_image_set_filename", {IMG(img), S("/tmp/drawn.tvd")}).ok());
    return img;
  }
};

int toplevel_count() {
  GList* l = gtk_window_list_toplevels();
  int n = int(g_list_length(l));
  g_list_free(l);
  return n;
}

// The colour the screen shows at image pixel (x, y) of a display at one to one.
const guchar* shown_at(const Bytes& canvas, QDisplay* d, int x, int y) {
  return &canvas[(size_t(d->disp_yoffset + y) * d->disp_width + d->disp_xoffset + x) * 3];
}
std::string hex(const guchar* p) {
  char buf[8];
  g_snprintf(buf, sizeof buf, "%02x%02x%02x", p[0], p[1], p[2]);
  return buf;
}

TEST_F(DisplayProcsOnScreen, OpenDrawFlushAndCloseARealWindow) {
  gint32 lay = 0;
  gint32 img = white_image(&lay);
  KespImage* im = pdb_id_to_image(img);
  ASSERT_EQ(im->ref_count, 0);

  Reply opened = call("kesp_display_new", {IMG(img)});
  ASSERT_TRUE(opened.ok());
  ASSERT_EQ(opened.value(0).arg_type, PDB_DISPLAY);
  QDisplay* d = qdisplay_get_by_ID(opened.i(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->image, im);
  EXPECT_EQ(im->ref_count, 1);
  ASSERT_NE(d->shell, nullptr);
  EXPECT_TRUE(gtk_widget_get_realized(d->shell));
  EXPECT_TRUE(gtk_widget_get_mapped(d->shell));
  EXPECT_TRUE(gtk_widget_get_mapped(d->canvas));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(d->shell))),
            "drawn.tvd-" + std::to_string(img) + ".0 (RGB)");
  EXPECT_EQ(d->scale, 0x101);
  display_test::settle_display(d);
  display_test::hide_outline(d);  // the layer's box would cover the edge pixels
  ASSERT_GE(d->disp_width, 64);
  ASSERT_GE(d->disp_height, 48);
  EXPECT_EQ(hex(shown_at(display_test::read_canvas(d), d, 20, 20)), "ffffff");

  // A red square, a blue corner pixel; the update is queued, not drawn.
  const guint8 red[3] = {0xff, 0, 0}, blue[3] = {0, 0, 0xff};
  for (int y = 10; y < 14; y++)
    for (int x = 10; x < 14; x++)
      ASSERT_TRUE(call("kesp_drawable_set_pixel", {DRW(lay), I(x), I(y), I(3), BYTES(red)}).ok());
  ASSERT_TRUE(call("kesp_drawable_set_pixel", {DRW(lay), I(63), I(47), I(3), BYTES(blue)}).ok());
  ASSERT_TRUE(call("kesp_drawable_update", {DRW(lay), I(0), I(0), I(64), I(48)}).ok());
  display_test::settle_display(d);
  EXPECT_EQ(hex(shown_at(display_test::read_canvas(d), d, 10, 10)), "ffffff");

  EXPECT_TRUE(call("kesp_displays_flush").ok());
  display_test::settle_display(d);
  Bytes canvas = display_test::read_canvas(d);
  struct Expect {
    int x, y;
    const char* colour;
  };
  for (Expect e : {Expect{10, 10, "ff0000"}, {13, 13, "ff0000"}, {9, 10, "ffffff"}, {14, 13, "ffffff"},
                   {63, 47, "0000ff"}, {62, 47, "ffffff"}, {0, 0, "ffffff"}})
    EXPECT_EQ(hex(shown_at(canvas, d, e.x, e.y)), e.colour) << e.x << "," << e.y;

  // Deleting destroys the window and lets go of the image, which goes with
  // it as the display was its only holder; the ID is gone.
  GtkWidget* shell = d->shell;
  g_object_add_weak_pointer(G_OBJECT(shell), reinterpret_cast<gpointer*>(&shell));
  EXPECT_TRUE(call("kesp_display_delete", {DSP(opened.i(0))}).ok());
  EXPECT_EQ(shell, nullptr);
  EXPECT_EQ(qdisplay_get_by_ID(opened.i(0)), nullptr);
  EXPECT_EQ(qdisplay_list(), nullptr);
  EXPECT_EQ(pdb_id_to_image(img), nullptr);
  EXPECT_EQ(call("kesp_display_delete", {DSP(opened.i(0))}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_display_delete", {DSP(7)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_display_new", {IMG(-3)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(call("kesp_displays_flush").ok());  // with none open
}

// Two windows on one image: closing one keeps the image for the other.
TEST_F(DisplayProcsOnScreen, TheImageStaysWhileAnotherDisplayHoldsIt) {
  gint32 lay = 0;
  gint32 img = white_image(&lay);
  Reply one = call("kesp_display_new", {IMG(img)});
  Reply two = call("kesp_display_new", {IMG(img)});
  ASSERT_TRUE(one.ok() && two.ok());
  EXPECT_NE(one.i(0), two.i(0));
  QDisplay* second = qdisplay_get_by_ID(two.i(0));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(second->shell))),
            "drawn.tvd-" + std::to_string(img) + ".1 (RGB)");
  EXPECT_TRUE(call("kesp_display_delete", {DSP(one.i(0))}).ok());
  EXPECT_EQ(qdisplay_get_by_ID(one.i(0)), nullptr);
  EXPECT_EQ(qdisplay_get_by_ID(two.i(0)), second);
  EXPECT_TRUE(gtk_widget_get_mapped(second->shell));
  ASSERT_NE(pdb_id_to_image(img), nullptr);
  EXPECT_EQ(pdb_id_to_image(img)->ref_count, 1);
  EXPECT_TRUE(call("kesp_displays_flush").ok());
  EXPECT_TRUE(call("kesp_display_delete", {DSP(two.i(0))}).ok());
  EXPECT_EQ(pdb_id_to_image(img), nullptr);
}

TEST_F(DisplayProcsOnScreen, AnImageWithoutLayersGetsNoWindowUntilItHasOne) {
  // Windows of the toolkit's own (or of earlier tests, still going) may
  // exist: the refusal must add none.
  const int toplevels_before = toplevel_count();
  gint32 bare = image(32, 32);
  Reply refused = call("kesp_display_new", {IMG(bare)});
  EXPECT_EQ(refused.status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(refused.cleared());
  EXPECT_EQ(qdisplay_list(), nullptr);
  EXPECT_EQ(toplevel_count(), toplevels_before);

  layer(bare, 32, 32);
  Reply opened = call("kesp_display_new", {IMG(bare)});
  ASSERT_TRUE(opened.ok());
  QDisplay* d = qdisplay_get_by_ID(opened.i(0));
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(gtk_widget_get_mapped(d->shell));
  EXPECT_TRUE(call("kesp_display_delete", {DSP(opened.i(0))}).ok());
  EXPECT_EQ(qdisplay_list(), nullptr);
}

}  // namespace
