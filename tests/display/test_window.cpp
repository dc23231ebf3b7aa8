// Real image windows under the X server (24-bit TrueColor): the layout,
// the canvas read back equal to the oracle after flush and idle rendering
// with margins around the image, exposes drawn at once, clicks making the
// display active.
#include <string>

#include "display/image_window.h"
#include "display/qdisplay_update.h"
#include "pdb/procedural_db.h"
#include "tests/app/gui_support.h"
#include "display/selection_outline.h"
#include "tests/display/window_support.h"

using namespace display_test;

namespace {

class WindowTest : public ImageWindowTest {
 protected:
  void SetUp() override {
    ImageWindowTest::SetUp();
  }
};

// The expected canvas: the oracle of one block per 256 × 256 tile of the
// canvas, the margins in the canvas style's background.
Bytes expected_canvas(QDisplay* d) {
  const Bytes proj = projection_pixels(d->image);
  int sw = qdisplay_scaled_width(d), sh = qdisplay_scaled_height(d);
  GdkColor bg = d->canvas->style->bg[GTK_STATE_NORMAL];
  const guchar back[3] = {guchar(bg.red >> 8), guchar(bg.green >> 8), guchar(bg.blue >> 8)};
  Bytes out(size_t(d->disp_width) * d->disp_height * 3);
  for (int y = 0; y < d->disp_height; y++)
    for (int x = 0; x < d->disp_width; x++)
      memcpy(&out[(size_t(y) * d->disp_width + x) * 3], back, 3);
  int x0 = d->disp_xoffset, y0 = d->disp_yoffset;
  int x1 = MIN(d->disp_width, x0 + sw), y1 = MIN(d->disp_height, y0 + sh);
  for (int i = y0; i < y1; i += 256)
    for (int j = x0; j < x1; j += 256) {
      int w = MIN(256, x1 - j), h = MIN(256, y1 - i);
      Bytes block = oracle_block(d, proj, j - x0, i - y0, w, h, transparency_type, transparency_size + 2);
      for (int r = 0; r < h; r++)
        memcpy(&out[(size_t(i + r) * d->disp_width + j) * 3], &block[size_t(r) * w * 3], size_t(w) * 3);
    }
  return out;
}

int first_difference(const Bytes& a, const Bytes& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    if (a[i] != b[i]) return int(i / 3);
  return a.size() == b.size() ? -1 : int(MIN(a.size(), b.size()) / 3);
}

}  // namespace

TEST_F(WindowTest, TheCanvasEqualsTheOracleWithMarginsAfterFlushAndIdle) {
  KespImage* im = patterned_image(300, 200);
  kesp_image_set_filename(im, "/tmp/pattern.tvd");
  QDisplay* d = qdisplay_new(im, 0x101);
  ASSERT_NE(d, nullptr);
  // Layout: rulers, origin, scrollbars and the status area with the title.
  EXPECT_TRUE(gtk_widget_get_visible(d->hrule));
  EXPECT_TRUE(gtk_widget_get_visible(d->vrule));
  EXPECT_TRUE(gtk_widget_get_visible(d->origin));
  EXPECT_TRUE(gtk_widget_get_visible(d->statusarea));
  EXPECT_FALSE(gtk_widget_get_sensitive(d->cancelbutton));
  EXPECT_FALSE(gtk_widget_get_double_buffered(d->canvas));
  std::string title = "pattern.tvd-" + std::to_string(pdb_image_to_id(im)) + "." +
                      std::to_string(d->instance) + " (RGB)";
  EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(d->shell)), title);
  // A canvas larger than the image: margins all round.
  gtk_window_resize(GTK_WINDOW(d->shell), 460, 360);
  for (int i = 0; i < 500 && d->disp_width == 300; i++) {
    settle_display(d);
    g_usleep(2000);
  }
  ASSERT_GT(d->disp_width, 300 + 1);
  ASSERT_GT(d->disp_height, 200 + 1);
  // The image alone: the layer box of the outline would cover its edges.
  d->select->hidden = TRUE;
  EXPECT_EQ(d->disp_width, d->canvas->allocation.width);
  EXPECT_EQ(d->disp_xoffset, (d->disp_width - 300) / 2);
  EXPECT_EQ(d->disp_yoffset, (d->disp_height - 200) / 2);
  qdisplays_update_full(im);
  qdisplays_flush();
  settle_display(d);
  Bytes shown = read_canvas(d);
  RecordProperty("canvas", std::to_string(d->disp_width) + "x" + std::to_string(d->disp_height));
  Bytes want = expected_canvas(d);
  EXPECT_EQ(first_difference(shown, want), -1);
  gui_test::screenshot(gui_test::screenshot_dir() + "/image-window-margins.png");

  // An expose is drawn without any other flush.
  gdk_draw_rectangle(d->canvas->window, d->canvas->style->black_gc, TRUE, 50, 50, 100, 80);
  ASSERT_NE(first_difference(read_canvas(d), want), -1);
  GdkRectangle r = {50, 50, 100, 80};
  gdk_window_invalidate_rect(d->canvas->window, &r, FALSE);
  for (int i = 0; i < 50; i++) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (first_difference(read_canvas(d), want) == -1) break;
    g_usleep(2000);
  }
  EXPECT_EQ(first_difference(read_canvas(d), want), -1);

  // At 3:7 the blocks are where the canvas cuts them.
  d->scale = 0x307;
  d->disp_xoffset = (d->disp_width - qdisplay_scaled_width(d)) / 2;
  d->disp_yoffset = (d->disp_height - qdisplay_scaled_height(d)) / 2;
  qdisplay_expose_full(d);
  qdisplay_flush(d);
  settle_display(d);
  EXPECT_EQ(first_difference(read_canvas(d), expected_canvas(d)), -1);
  gui_test::screenshot(gui_test::screenshot_dir() + "/image-window-3-7.png");
  gtk_widget_destroy(d->shell);
  EXPECT_EQ(qdisplay_list(), nullptr);
}

TEST_F(WindowTest, AClickMakesTheDisplayActiveAndClosingEmptiesTheContext) {
  KespImage* one = patterned_image(64, 48);
  KespImage* two = patterned_image(64, 48);
  QDisplay* a = qdisplay_new(one, 0x201);
  QDisplay* b = qdisplay_new(two, 0x101);
  settle_display(a);
  settle_display(b);
  EXPECT_GE(a->disp_width, 128);  // the status area may make it wider
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(b->canvas->window));
  press->button.button = 1;
  press->button.x = press->button.y = 5;
  press->button.time = GDK_CURRENT_TIME;
  gtk_main_do_event(press);
  EXPECT_EQ(context_display, b);
  gdk_event_free(press);
  gtk_widget_destroy(b->shell);
  EXPECT_EQ(context_display, nullptr);
  EXPECT_EQ(qdisplay_list()->data, a);
  qdisplays_delete();
  EXPECT_EQ(qdisplay_list(), nullptr);
}

TEST(ImageWindowFit, TheZoomIsLoweredUntilTheImageFitsTheScreen) {
  struct Case {
    int scale, width, height, screen_w, screen_h, fitted;
  } cases[] = {
      {0x101, 4000, 3000, 1024, 768, 0x104},
      {0x201, 1000, 500, 1280, 1024, 0x101},
      {0x1001, 640, 480, 1024, 768, 0x101},
      {0x101, 100, 100, 1024, 768, 0x101},
      {0x101, 1000000, 10, 1024, 768, 0x1ff},  // stops at 1:255
  };
  for (const Case& c : cases)
    EXPECT_EQ(qdisplay_fit_scale(c.scale, c.width, c.height, c.screen_w, c.screen_h), c.fitted)
        << c.width << "×" << c.height;
}
