// Display colours and pixel conversion on real X servers of depth 8
// (pseudo-colour), 16 and 24, each an Xvfb of the test's own: the colour
// cube in the colormap, images converted, drawn and read back through the
// server (byte order, padded rows), colours drawn through a graphics context.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "bench/support/own_xvfb.h"
#include "libs/hox/hoxcolor.h"

namespace {

// The toolkit starts on a server of its own, which lives as long as the
// program; each test opens a second display on a server of its depth.
class ToolkitServer : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = std::make_unique<OwnXvfb>(64, 64, 24);
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    g_setenv("DISPLAY", server_->display().c_str(), TRUE);
    int argc = 0;
    ASSERT_TRUE(gtk_init_check(&argc, nullptr));
  }
  void TearDown() override {
    if (GdkDisplay* d = gdk_display_get_default()) gdk_display_close(d);
    server_.reset();
  }

 private:
  std::unique_ptr<OwnXvfb> server_;
};
[[maybe_unused]] ::testing::Environment* const toolkit_server =
    ::testing::AddGlobalTestEnvironment(new ToolkitServer);

class HoxDisplay : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<OwnXvfb>(320, 240, GetParam());
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    display_ = gdk_display_open(server_->display().c_str());
    ASSERT_NE(display_, nullptr);
    previous_ = gdk_display_get_default();
    gdk_display_manager_set_default_display(gdk_display_manager_get(), display_);
  }
  void TearDown() override {
    if (display_) {
      if (previous_ && previous_ != display_)
        gdk_display_manager_set_default_display(gdk_display_manager_get(), previous_);
      gdk_display_close(display_);
    }
    server_.reset();
  }

  // The image drawn into a pixmap of the screen and read back from the server.
  GdkImage* round_trip(GdkImage* image) {
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display_));
    GdkPixmap* pixmap = gdk_pixmap_new(root, image->width, image->height, image->depth);
    GdkGC* gc = gdk_gc_new(pixmap);
    gdk_draw_image(pixmap, gc, image, 0, 0, 0, 0, image->width, image->height);
    GdkImage* back = gdk_drawable_get_image(pixmap, 0, 0, image->width, image->height);
    g_object_unref(gc);
    g_object_unref(pixmap);
    return back;
  }

  std::unique_ptr<OwnXvfb> server_;
  GdkDisplay* display_ = nullptr;
  GdkDisplay* previous_ = nullptr;
};

// The pixel a true-colour visual shows for an 8-bit colour, from its masks.
guint32 true_color_pixel(GdkVisual* v, int r, int g, int b) {
  return guint32(r >> (8 - v->red_prec)) << v->red_shift |
         guint32(g >> (8 - v->green_prec)) << v->green_shift |
         guint32(b >> (8 - v->blue_prec)) << v->blue_shift;
}

TEST_P(HoxDisplay, VisualAndColourCube) {
  HoxVisualRecord* v = hox_visualinfo_new();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->visual->depth, GetParam());
  EXPECT_EQ(hox_visualinfo_get_dither(v), 1);
  if (GetParam() == 8) {
    ASSERT_EQ(v->visual->type, GDK_VISUAL_PSEUDO_COLOR);
    EXPECT_EQ(v->shades_r * 100 + v->shades_g * 10 + v->shades_b, 666);
    EXPECT_EQ(v->color_count, 218);
    // The colours stored in the colormap are those of the record.
    for (int i : {0, 1, 2, 50, 217}) {
      GdkColor c;
      gdk_colormap_query_color(v->colormap, v->colors[i].pixel, &c);
      EXPECT_EQ(c.red, v->colors[i].red) << i;
      EXPECT_EQ(c.green, v->colors[i].green) << i;
      EXPECT_EQ(c.blue, v->colors[i].blue) << i;
    }
    // 38 cells are left: a request of 7 x 7 x 7 shrinks until 3 x 4 x 3 + 2
    // fits exactly; then no cell is left for any cube, and that is reported.
    EXPECT_TRUE(hox_allocate_color_cube(v, 7, 7, 7));
    EXPECT_EQ(v->shades_r * 100 + v->shades_g * 10 + v->shades_b, 343);
    EXPECT_EQ(v->color_count, 38);
    EXPECT_FALSE(hox_allocate_color_cube(v, 7, 7, 7));
    EXPECT_EQ(v->color_count, 38);
    EXPECT_FALSE(hox_allocate_color_cube(v, 1, 6, 6));  // no cube below two shades
  } else {
    EXPECT_EQ(v->visual->type, GDK_VISUAL_TRUE_COLOR);
    EXPECT_EQ(v->color_count, 0);
  }
  hox_visualinfo_destroy(v);
}

using HoxPseudoColour = HoxDisplay;
TEST_P(HoxPseudoColour, CappedRequestOnAFreshColormap) {
  HoxVisualRecord* v = hox_visualinfo_new();
  ASSERT_NE(v, nullptr);
  g_object_unref(v->colormap);
  v->colormap = gdk_colormap_new(v->visual, FALSE);
  EXPECT_TRUE(hox_allocate_color_cube(v, 8, 8, 3));  // 7 x 7 x 3 at most
  EXPECT_EQ(v->shades_r * 100 + v->shades_g * 10 + v->shades_b, 773);
  EXPECT_EQ(v->color_count, 149);
  hox_create_8bit_rgb(v);
  EXPECT_EQ(v->cube_pixel[6][6][2], guint8(v->allocated_pixels[148]));
  hox_visualinfo_destroy(v);
}

TEST_P(HoxDisplay, ImagesReadBackFromTheServer) {
  HoxVisualRecord* v = hox_visualinfo_new();
  ASSERT_NE(v, nullptr);
  hox_visualinfo_set_dither(v, 0);
  // An odd width pads the rows of 8- and 16-bit images.
  const int w = 37, h = 9;
  std::vector<guchar> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) rgb[(size_t(y) * w + x) * 3 + c] = guchar(x * 7 + y * 29 + c * 90);
  GdkImage* image = gdk_image_new(GDK_IMAGE_NORMAL, v->visual, w, h);
  ASSERT_NE(image, nullptr);
  if (GetParam() != 24) EXPECT_GT(image->bpl, w * image->bpp);
  hox_rgb_to_gdkimage(v, rgb.data(), image, w, h);
  GdkImage* back = round_trip(image);
  ASSERT_NE(back, nullptr);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const guchar* in = &rgb[(size_t(y) * w + x) * 3];
      guint32 pixel = gdk_image_get_pixel(back, x, y);
      if (GetParam() == 8) {
        ASSERT_EQ(pixel, v->cube_pixel[v->level_r[in[0]]][v->level_g[in[1]]][v->level_b[in[2]]]);
        GdkColor c;
        gdk_colormap_query_color(v->colormap, pixel, &c);
        ASSERT_EQ(c.red >> 8, v->level_value_r[in[0]]) << x << "," << y;
        ASSERT_EQ(c.blue >> 8, v->level_value_b[in[2]]) << x << "," << y;
      } else {
        ASSERT_EQ(pixel, true_color_pixel(v->visual, in[0], in[1], in[2])) << x << "," << y;
      }
    }
  g_object_unref(back);
  // Dithered on 8 and 16 bits: every pixel one of the two neighbouring
  // shades of each channel.
  hox_visualinfo_set_dither(v, 1);
  hox_rgb_to_gdkimage(v, rgb.data(), image, w, h);
  back = round_trip(image);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const guchar* in = &rgb[(size_t(y) * w + x) * 3];
      guint32 pixel = gdk_image_get_pixel(back, x, y);
      GdkColor shown;
      gdk_colormap_query_color(v->colormap, pixel, &shown);
      // A shade apart at most (the server widens 5- and 6-bit channels).
      const int step = GetParam() == 8 ? 51 : GetParam() == 16 ? 16 : 1;
      ASSERT_LE(abs((shown.red >> 8) - in[0]), step) << x << "," << y;
      ASSERT_LE(abs((shown.green >> 8) - in[1]), step) << x << "," << y;
    }
  g_object_unref(back);
  g_object_unref(image);
  hox_visualinfo_destroy(v);
}

TEST_P(HoxDisplay, ColoursThroughAGraphicsContext) {
  HoxVisualRecord* v = hox_visualinfo_new();
  ASSERT_NE(v, nullptr);
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display_));
  GdkPixmap* pixmap = gdk_pixmap_new(root, 4, 4, v->visual->depth);
  GdkGC* gc = gdk_gc_new(pixmap);
  struct {
    int r, g, b;
  } colours[] = {{255, 0, 0}, {0, 255, 0}, {20, 40, 200}, {255, 255, 255}};
  for (auto& k : colours) {
    hox_gc_set_foreground(v, gc, k.r, k.g, k.b);
    gdk_draw_rectangle(pixmap, gc, TRUE, 0, 0, 4, 4);
    GdkImage* back = gdk_drawable_get_image(pixmap, 0, 0, 4, 4);
    GdkColor* expect = hox_rgb_to_gdkcolor(v, k.r, k.g, k.b);
    ASSERT_NE(expect, nullptr);
    EXPECT_EQ(gdk_image_get_pixel(back, 2, 2), expect->pixel);
    if (GetParam() != 8) EXPECT_EQ(expect->pixel, true_color_pixel(v->visual, k.r, k.g, k.b));
    GdkColor* own = hox_rgb_to_gdkcolor_r(v, k.r, k.g, k.b);
    EXPECT_EQ(own->pixel, expect->pixel);
    free(own);
    g_object_unref(back);
  }
  g_object_unref(gc);
  g_object_unref(pixmap);
  hox_visualinfo_destroy(v);
}

INSTANTIATE_TEST_SUITE_P(Depth8, HoxPseudoColour, ::testing::Values(8));
INSTANTIATE_TEST_SUITE_P(Depths, HoxDisplay, ::testing::Values(8, 16, 24),
                         [](const auto& info) { return "depth" + std::to_string(info.param); });

}  // namespace
