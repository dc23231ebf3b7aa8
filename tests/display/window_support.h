// Image windows under the X server: opening one for an image, waiting until
// it is drawn, and reading its canvas back from the server.
#pragma once

#include <gtk/gtk.h>

#include "bench/support/canvas_events.h"
#include "display/image_render.h"
#include "tests/display/display_fixture.h"
#include "tests/support/own_x_server.h"
#include "tests/support/screen_pixels.h"

namespace display_test {

// Tests of image windows on the X server: the toolkit and the program's
// display set-up once per program, the canvases drawing on the real
// windows (not into the in-memory raster of DisplayTest). On an X server of
// the program's own: on a shared one, the windows of other test programs can
// cover the canvas these tests read back.
class ImageWindowTest : public DisplayTest {
 protected:
  static void SetUpTestSuite() {
    DisplayTest::SetUpTestSuite();
    // The toolkit keeps its first connection for the whole program.
    if (!gdk_display_get_default()) {
      ASSERT_TRUE(test_support::own_x_server()) << "could not start Xvfb";
    }
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    display_setup();
  }
  void SetUp() override {
    DisplayTest::SetUp();
    canvas_surface_install(nullptr);
  }
};

// A window on the image (which it takes over), drawn and settled.
inline QDisplay* open_window(KespImage* im) {
  QDisplay* d = qdisplay_new(im, 0x101);
  settle_display(d);
  return d;
}

// The canvas's pixels as R G B, as the screen shows them, decoded through
// the canvas's visual, once an outline about to be drawn is drawn.
inline Bytes read_canvas(QDisplay* d) {
  settle_outline(d);
  return screen_pixels::read_rgb(d->canvas->window, 0, 0, d->disp_width, d->disp_height,
                                 gdk_drawable_get_visual(d->canvas->window));
}

}  // namespace display_test
