// On a 16-bit server of its own: the staging buffer is dithered with the
// display's scroll offsets as the dither origin, so scrolling by one pixel
// moves the pattern with the image.
#include <stdlib.h>

#include "bench/support/own_xvfb.h"
#include "display/qdisplay_update.h"
#include "tests/display/window_support.h"

using namespace display_test;

namespace {

// The 16-bit server of this program, for its whole run.
OwnXvfb* server = nullptr;

class DitherTest : public DisplayTest {
 protected:
  static void SetUpTestSuite() {
    DisplayTest::SetUpTestSuite();
    server = new OwnXvfb(1024, 768, 16);
    ASSERT_FALSE(server->display().empty());
    setenv("DISPLAY", server->display().c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    display_setup();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    DisplayTest::SetUp();
    canvas_surface_install(nullptr);
  }
};

}  // namespace

TEST_F(DitherTest, ScrollingByOnePixelKeepsTheDitherOnTheImage) {
  ASSERT_EQ(gdk_visual_get_system()->depth, 16);
  KespImage* im = qimage_new(400, 300, RGB);
  KespLayer* layer = layer_new(im, 400, 300, RGBA_GIMAGE, "flat", 255, 0);
  kesp_drawable_fill(KESP_DRAWABLE(layer), 101, 77, 203, 255);  // between 16-bit levels
  kesp_image_add_layer(im, layer, -1);
  QDisplay* d = qdisplay_new(im, 0x101);
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 500 && d->disp_width != 400; i++) settle_display(d);
  ASSERT_EQ(d->disp_width, 400);
  hide_outline(d);  // the layer's box would scroll with the image
  qdisplay_expose_full(d);
  qdisplay_flush(d);
  settle_display(d);
  Bytes a = read_canvas(d);
  int w = d->disp_width, h = d->disp_height;
  // The colour is dithered: neighbours differ somewhere.
  bool dithered = false;
  for (int x = 1; x < w && !dithered; x++) dithered = memcmp(&a[0], &a[size_t(x) * 3], 3) != 0;
  ASSERT_TRUE(dithered);

  d->offset_x += 1;
  qdisplay_expose_full(d);
  qdisplay_flush(d);
  settle_display(d);
  Bytes b = read_canvas(d);
  for (int y = 0; y < h; y++)
    for (int x = 0; x + 1 < w; x++)
      ASSERT_EQ(memcmp(&b[(size_t(y) * w + x) * 3], &a[(size_t(y) * w + x + 1) * 3], 3), 0)
          << "at " << x << "," << y;
  gtk_widget_destroy(d->shell);
}
