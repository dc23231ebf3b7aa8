// What the display draws over the image, read back from the screen: the
// selection outline's ants at phase 0 and the guides' dashes.
#include "display/qdisplay_guides.h"
#include "display/selection_outline.h"
#include "model/channel_ops.h"
#include "model/guides.h"
#include "tests/display/window_support.h"

using namespace display_test;

namespace {

// A fixture for tests that open a real window, let the main loop run and compare pixels read back
// from the canvas with exact colours. That needs an outline that stands still, so the marching
// speed, a global other tests share, is raised for each test and put back before the base class
// tears down.
class OverlayTest : public ImageWindowTest {
 protected:
  void SetUp() override {
    ImageWindowTest::SetUp();
    saved_speed_ = marching_speed;
    marching_speed = 1000000;  // phase 0 stays on the screen
  }
  void TearDown() override {
    marching_speed = saved_speed_;
    ImageWindowTest::TearDown();
  }
  // The inner loop dispatches whatever is pending without blocking, and the short sleep lets
  // timers come due without a busy wait. The closing sync waits until the X server has handled the
  // drawing requests, so a read-back sees their result.
  static void spin(int ms) {
    gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(1000);
    }
    gdk_display_sync(gdk_display_get_default());
  }
  // Keeps a picture of the canvas for looking at.
  static void keep(QDisplay* d, const char* name) {
    Bytes px = read_canvas(d);
    // The pixbuf borrows the bytes of px and gets no destroy function, so px must outlive it.
    GdkPixbuf* pb = gdk_pixbuf_new_from_data(px.data(), GDK_COLORSPACE_RGB, FALSE, 8, d->disp_width,
                                             d->disp_height, d->disp_width * 3, nullptr, nullptr);
    std::string path = std::string(g_get_tmp_dir()) + "/" + name;
    gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pb);
  }
  int saved_speed_ = 0;
};

const guchar* pixel(const Bytes& px, int w, int x, int y) { return &px[(size_t(y) * w + x) * 3]; }

TEST_F(OverlayTest, TheAntsAtPhaseZeroAreWhiteAndBlackByDiagonal) {
  KespImage* im = patterned_image(120, 90);
  channel_combine_rect(kesp_image_get_mask(im), 2 /* REPLACE */, 20, 15, 41, 30);
  QDisplay* d = open_window(im);
  spin(60);
  SelectionOutline* s = d->select;
  ASSERT_EQ(s->state, OUTLINE_MARCHING);
  ASSERT_EQ(s->index_in, 0);
  Bytes px = read_canvas(d);
  keep(d, "kesp-outline.png");
  int w = d->disp_width, checked = 0;
  for (int b = 0; b < kOutlineBuckets; b++)
    for (int i = 0; i < s->num_points_in[b]; i++) {
      GdkPoint p = s->points_in[b][i];
      if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= d->disp_height) continue;
      const guchar* c = pixel(px, w, p.x, p.y);
      // The mask also holds for negative differences: x - y = -3 gives 5, black, while 0 to 3 give
      // white.
      int want = ((p.x - p.y) & 7) < 4 ? 255 : 0;
      ASSERT_TRUE(c[0] == want && c[1] == want && c[2] == want)
          << p.x << "," << p.y << " shows " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
      checked++;
    }
  // 82 + 60 = 142 points, which also shows that none was skipped as lying off the canvas.
  EXPECT_EQ(checked, 2 * 41 + 2 * 30);
  gtk_widget_destroy(d->shell);
}

TEST_F(OverlayTest, GuidesAreDashedAcrossTheImageAfterEachFlush) {
  KespImage* im = patterned_image(120, 90);
  KespGuide* h = kesp_image_add_hguide(im);
  h->position = 40;
  KespGuide* v = kesp_image_add_vguide(im);
  v->position = 50;
  kesp_image_add_hguide(im);  // unplaced: not drawn
  QDisplay* d = open_window(im);
  qdisplays_update_full(im);
  qdisplays_flush();
  settle_display(d);
  spin(40);
  Bytes px = read_canvas(d);
  keep(d, "kesp-guides.png");
  const int w = d->disp_width;
  const int row = qdisplay_guide_screen_position(d, h), col = qdisplay_guide_screen_position(d, v);
  // Adding 120 and 90 unscaled takes the image to be shown whole at 1:1.
  int x1 = d->disp_xoffset, y1 = d->disp_yoffset, x2 = x1 + 120, y2 = y1 + 90;
  // The assertion leaves only the lambda, so later pixels are still checked.
  auto expect = [&](int x, int y, bool coloured) {
    const guchar* c = pixel(px, w, x, y);
    int r = 0, g = coloured ? 127 : 0, b = coloured ? 255 : 0;
    ASSERT_TRUE(c[0] == r && c[1] == g && c[2] == b)
        << x << "," << y << " shows " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
  };
  // The image's edge pixels carry the layer box; the crossing is left out.
  for (int x = x1 + 1; x < x2 - 1; x++)
    if (x != col) expect(x, row, x % 8 < 4);
  // Down the column the dashes run the other way: y = 13 gives 5, coloured, and y = 12 gives 4,
  // black. Both count from the canvas origin, not the image's edge.
  for (int y = y1 + 1; y < y2 - 1; y++) {
    int m = y % 8;
    if (y != row) expect(col, y, m == 0 || m >= 5);
  }
  // Not over the margin around the image.
  if (x1 > 0) {
    const guchar* c = pixel(px, w, x1 - 1, row);
    EXPECT_FALSE(c[0] == 0 && c[1] == 127 && c[2] == 255);
  }
  // Hidden guides go at the next redraw.
  d->draw_guides = FALSE;
  // Clearing the flag repaints nothing by itself; the old dashes go once the canvas is exposed and
  // flushed.
  qdisplay_expose_full(d);
  qdisplay_flush(d);
  settle_display(d);
  Bytes hidden = read_canvas(d);
  int coloured = 0;
  for (int x = x1 + 1; x < x2 - 1; x++) {
    const guchar* c = pixel(hidden, w, x, row);
    // Black dash pixels are not counted, since the image itself may be black there.
    coloured += c[0] == 0 && c[1] == 127 && c[2] == 255;
  }
  EXPECT_EQ(coloured, 0);
  gtk_widget_destroy(d->shell);
}

}  // namespace
