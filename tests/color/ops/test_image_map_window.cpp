// The image map on a real image window under the X server: once the idle
// pass has ended and the display has rendered, the canvas read back from
// the screen shows the mapped pixels.
#include "bench/support/model_port.h"
#include "color/ops/image_map.h"

#include "color/lut_funcs.h"
#include "tests/display/window_support.h"

using namespace display_test;

namespace {

class ImageMapWindowTest : public ImageWindowTest {
 protected:
  void SetUp() override {
    ImageWindowTest::SetUp();
    replace_model_port(&ModelPorts::display, qdisplays_model_port());
    qdisplays_follow_images();
  }
};

// An opaque colour at (x, y), so that the canvas shows it without checks.
guchar colour(int x, int y, int c) { return guchar(c == 0 ? x * 3 : c == 1 ? y * 5 : x + y); }

TEST_F(ImageMapWindowTest, TheCanvasShowsTheMappedPixelsWhenThePassEnds) {
  const int w = 200, h = 150;
  KespImage* im = qimage_new(w, h, RGB);
  KespLayer* layer = layer_new(im, w, h, RGB_GIMAGE, "L", 255, 0);
  KespDrawable* drawable = KESP_DRAWABLE(layer);
  PixelRegion pr;
  pixel_region_init(&pr, drawable->tiles, 0, 0, w, h, true);
  Bytes row(size_t(w) * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) row[size_t(x) * 3 + c] = colour(x, y, c);
    pixel_region_set_row(&pr, 0, y, w, row.data());
  }
  kesp_image_add_layer(im, layer, -1);
  QDisplay* d = qdisplay_new(im, 0x101);
  ASSERT_NE(d, nullptr);
  settle_display(d);
  hide_outline(d);  // the layer's box would cover the edge pixels
  ASSERT_GE(d->disp_width, w);
  ASSERT_GE(d->disp_height, h);

  // What the canvas shows at image pixel (x, y).
  auto shown = [&](const Bytes& canvas, int x, int y) {
    const guchar* p = &canvas[(size_t(y + d->disp_yoffset) * d->disp_width + x + d->disp_xoffset) * 3];
    return Bytes(p, p + 3);
  };
  const Bytes before = read_canvas(d);
  EXPECT_EQ(shown(before, 17, 33), (Bytes{colour(17, 33, 0), colour(17, 33, 1), colour(17, 33, 2)}));

  KespLut* invert = invert_lut_new(3);
  ImageMap* map = image_map_create(d, drawable);
  image_map_apply(map, kesp_lut_image_map_process, invert);
  for (int i = 0; i < 10000 && map->state == 1; i++) g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(map->state, 0);
  settle_display(d);
  const Bytes after = read_canvas(d);
  int wrong = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const Bytes want = {guchar(255 - colour(x, y, 0)), guchar(255 - colour(x, y, 1)),
                          guchar(255 - colour(x, y, 2))};
      if (shown(after, x, y) != want && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " shows " << int(shown(after, x, y)[0]);
    }
  EXPECT_EQ(wrong, 0);

  // Abort puts the pixels back; the caller's flush shows them again.
  image_map_abort(map);
  qdisplays_flush();
  settle_display(d);
  EXPECT_EQ(read_canvas(d), before);
  kesp_lut_free(invert);
  gtk_widget_destroy(d->shell);
}

}  // namespace
