// On a 16-bit server of its own: the staging buffer is dithered with the
// display's scroll offsets as the dither origin, so scrolling by one pixel
// moves the pattern with the image.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "display/qdisplay_update.h"
#include "tests/display/window_support.h"

using namespace display_test;

namespace {

GPid server = 0;

// Starts Xvfb at 16 bits on a free display number and points DISPLAY at it.
bool start_server() {
  for (int n = 140; n < 200; n++) {
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (g_file_test(lock.c_str(), G_FILE_TEST_EXISTS)) continue;
    std::string name = ":" + std::to_string(n);
    const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0", "1024x768x16", "-dpi", "100",
                          "-nolisten", "tcp", nullptr};
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &server, nullptr))
      return false;
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    for (int i = 0; i < 200 && !g_file_test(socket.c_str(), G_FILE_TEST_EXISTS); i++) g_usleep(20000);
    g_usleep(100000);
    setenv("DISPLAY", name.c_str(), 1);
    return true;
  }
  return false;
}

class DitherTest : public DisplayTest {
 protected:
  static void SetUpTestSuite() {
    DisplayTest::SetUpTestSuite();
    ASSERT_TRUE(start_server());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    display_setup();
  }
  static void TearDownTestSuite() {
    if (server) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
      server = 0;
    }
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
