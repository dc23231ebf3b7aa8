// Fixtures of the display tests: images with a patterned layer, displays
// without windows drawing into an in-memory raster through the canvas
// surface, a recording shell port, and the renderer's oracle.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/settings.h"
#include "display/canvas_surface.h"
#include "display/display_ports.h"
#include "display/image_render.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_update.h"
#include "display/rgb_buffer.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/pdb_ports.h"
#include "pixel/pixel_region.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"
#include "widgets/widgets_ports.h"

namespace display_test {

using Bytes = std::vector<guchar>;

// The canvas background the raster fills margins with.
constexpr guchar kBackground[3] = {0xdc, 0xda, 0xd5};

// The pattern: every value and alpha class appears, and neighbours differ.
inline guchar pattern(int x, int y, int c) {
  static const guchar alphas[5] = {0, 64, 128, 200, 255};
  switch (c) {
    case 0: return guchar(x * 7 + y);
    case 1: return guchar(y * 5 + 3 * x);
    case 2: return guchar((x + y) * 3);
    default: return alphas[(x + 2 * y) % 5];
  }
}

// An image of one layer filled with the pattern (the grey image takes the
// first and the alpha byte).
inline KespImage* patterned_image(int w, int h, int base_type = RGB) {
  KespImage* im = qimage_new(w, h, base_type);
  int type = base_type == GRAY ? GRAYA_GIMAGE : RGBA_GIMAGE;
  KespLayer* layer = layer_new(im, w, h, type, "pattern", 255, 0);
  KespDrawable* d = KESP_DRAWABLE(layer);
  int bpp = d->bytes;
  Bytes row(size_t(w) * bpp);
  PixelRegion pr;
  pixel_region_init(&pr, d->tiles, 0, 0, w, h, true);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++)
      for (int c = 0; c < bpp; c++) row[size_t(x) * bpp + c] = pattern(x, y, c == bpp - 1 ? 3 : c);
    pixel_region_set_row(&pr, 0, y, w, row.data());
  }
  kesp_image_add_layer(im, layer, -1);
  return im;
}

// The projection's pixels, validated and read back.
inline Bytes projection_pixels(KespImage* im) {
  TileManager* tm = kesp_image_projection(im);
  return pixel_access::read_rect(tm, 0, 0, im->width, im->height);
}

// The source columns (or rows) a block starting at scaled coordinate `start`
// shows, by the renderer's single-precision stepping; held inside limit.
inline std::vector<int> source_columns(int start, int n, double factor, int limit) {
  float step = 1.0f / (float)factor;
  float e = start * step;
  e = e - ((int)e - step);
  int src = (int)(start / factor);
  std::vector<int> out;
  for (int i = 0; i < n; i++) {
    out.push_back(CLAMP(src, 0, limit - 1));
    int t = (int)e;
    e = e + step - t;
    src += t;
  }
  return out;
}
inline std::vector<int> source_rows(int start, int n, double factor, int limit) {
  float step = 1.0f / (float)factor;
  float e = start * step;
  e = e - ((int)e - step);
  int src = (int)(start / factor);
  std::vector<int> out;
  for (int i = 0; i < n; i++) {
    out.push_back(CLAMP(src, 0, limit - 1));
    if (e >= 1.0f) {
      src += (int)e;
      e = e - (int)e;
    }
    e = e + step;
  }
  return out;
}

inline const int kCheckColours[6][2] = {{204, 255}, {102, 153}, {0, 51}, {255, 255}, {127, 127}, {0, 0}};

// One output pixel: the projection pixel over the check at scaled (X, Y).
inline void oracle_pixel(const Bytes& proj, int width, int bpp, int sx, int sy, int X, int Y,
                         int check_type, int check_shift, guchar out[3]) {
  const guchar* p = &proj[(size_t(sy) * width + sx) * bpp];
  int a = p[bpp - 1];
  int c = (((Y >> check_shift) + (X >> check_shift)) & 1) ? kCheckColours[check_type][0]
                                                           : kCheckColours[check_type][1];
  for (int k = 0; k < 3; k++) {
    int v = bpp == 2 ? p[0] : p[k];
    out[k] = guchar((v * a + c * (255 - a)) / 255);
  }
}

// The expected block of the display at block position (x, y) (relative to
// the scaled image's origin), w × h, rows of w × 3 bytes.
inline Bytes oracle_block(QDisplay* d, const Bytes& proj, int x, int y, int w, int h,
                          int check_type, int check_shift) {
  KespImage* im = d->image;
  int bpp = kesp_image_projection_bytes(im);
  int X0 = x + d->offset_x, Y0 = y + d->offset_y;
  auto cols = source_columns(X0, w, qdisplay_scale_x(d), im->width);
  auto rows = source_rows(Y0, h, qdisplay_scale_y(d), im->height);
  Bytes out(size_t(w) * h * 3);
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++)
      oracle_pixel(proj, im->width, bpp, cols[i], rows[j], X0 + i, Y0 + j, check_type, check_shift,
                   &out[(size_t(j) * w + i) * 3]);
  return out;
}

// The staging buffer's top-left w × h block.
inline Bytes staged_block(int w, int h) {
  Bytes out(size_t(w) * h * 3);
  for (int j = 0; j < h; j++) memcpy(&out[size_t(j) * w * 3], rgb_buffer_data() + j * 768, size_t(w) * 3);
  return out;
}

// An in-memory canvas per display, and every put in order.
struct Raster {
  int width = 0, height = 0;
  Bytes pixels;
  void resize(int w, int h) {
    width = w, height = h;
    pixels.assign(size_t(w) * h * 3, 0);
  }
  const guchar* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * 3]; }
};
struct Put {
  QDisplay* display;
  int x, y, w, h;
  bool operator==(const Put&) const = default;
};
inline void PrintTo(const Put& p, std::ostream* os) {
  *os << "{#" << (p.display ? p.display->ID : 0) << " " << p.x << "," << p.y << " " << p.w << "×" << p.h << "}";
}

inline std::map<QDisplay*, Raster> rasters;
inline std::vector<Put> drawn;
inline std::vector<Put> fills;

inline void raster_put(QDisplay* d, int x, int y, int w, int h, const guchar* data, int stride, int, int) {
  drawn.push_back({d, x, y, w, h});
  Raster& r = rasters[d];
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++)
      if (x + i >= 0 && x + i < r.width && y + j >= 0 && y + j < r.height)
        memcpy(&r.pixels[(size_t(y + j) * r.width + x + i) * 3], data + j * stride + i * 3, 3);
}
inline void raster_fill(QDisplay* d, int x, int y, int w, int h) {
  fills.push_back({d, x, y, w, h});
  Raster& r = rasters[d];
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++)
      if (x + i >= 0 && x + i < r.width && y + j >= 0 && y + j < r.height)
        memcpy(&r.pixels[(size_t(y + j) * r.width + x + i) * 3], kBackground, 3);
}

// The shell's side of the port: a user context holding one display, and
// what was asked of it.
struct Copy {
  QDisplay* display;
  int sx, sy, dx, dy, w, h;
  bool operator==(const Copy&) const = default;
};
inline std::vector<Copy> copies;
inline gboolean raster_copy(QDisplay* d, int sx, int sy, int dx, int dy, int w, int h) {
  copies.push_back({d, sx, sy, dx, dy, w, h});
  Raster& r = rasters[d];
  Bytes before = r.pixels;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++)
      if (sx + i < r.width && sy + j < r.height && dx + i < r.width && dy + j < r.height)
        memcpy(&r.pixels[(size_t(dy + j) * r.width + dx + i) * 3],
               &before[(size_t(sy + j) * r.width + sx + i) * 3], 3);
  return FALSE;
}

inline QDisplay* context_display = nullptr;
inline std::vector<std::string> shell_calls;
inline std::function<void()> on_lc_flush;

// What the displays announce, as the shell's listeners would see it.
inline void displays_flushed(GtkObject*, gpointer) {
  shell_calls.push_back("lc flush");
  if (on_lc_flush) on_lc_flush();
}
inline void display_opened(GtkObject*, gpointer, gpointer) {
  shell_calls.push_back("lc preview dirty");
}

inline void install_ports() {
  static const CanvasSurface surface = {raster_put, raster_fill, raster_copy};
  canvas_surface_install(&surface);
  static const DisplayPorts shell = {
      .user_display = [] { return context_display; },
      .set_user_display =
          [](QDisplay* d) {
            // The context's handlers look at the display it lets go of.
            if (context_display)
              shell_calls.push_back(
                  std::string("context lets go; image alive ") +
                  (kesp_set_have(image_set, context_display->image) ? "yes" : "no"));
            context_display = d;
          },
      .tool_control =
          [](int action, QDisplay*) { shell_calls.push_back("tool " + std::to_string(action)); },
  };
  display_ports_install(shell);
  if (!g_signal_handler_find(qdisplays(), G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                             (gpointer)displays_flushed, nullptr)) {
    gtk_signal_connect(qdisplays(), "flushed", GTK_SIGNAL_FUNC(displays_flushed), nullptr);
    gtk_signal_connect(qdisplays(), "opened", GTK_SIGNAL_FUNC(display_opened), nullptr);
  }
}

class DisplayTest : public KespTest {
 protected:
  static void SetUpTestSuite() {
    if (!image_set) image_set_init();
  }
  void SetUp() override {
    KespTest::SetUp();
    install_ports();
    rasters.clear();
    drawn.clear();
    fills.clear();
    copies.clear();
    shell_calls.clear();
    context_display = nullptr;
    on_lc_flush = nullptr;
    render_setup(transparency_type, transparency_size);
  }
  void TearDown() override {
    qdisplays_delete();
    canvas_surface_install(nullptr);
    display_ports_install({});
    pdb_ports_install({});
    widgets_ports_install({});
    render_free();
    KespTest::TearDown();
  }
  // A windowless display with a canvas of w × h, completed as by its first
  // event.
  QDisplay* display(KespImage* im, int scale, int w, int h);
};

inline QDisplay* DisplayTest::display(KespImage* im, int scale, int w, int h) {
  QDisplay* d = qdisplay_new_without_window(im, scale);
  qdisplay_complete(d, nullptr, w, h);
  rasters[d].resize(w, h);
  return d;
}

}  // namespace display_test
