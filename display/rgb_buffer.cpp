/*
 * Keeps the one pixel block that rendering fills and rgb_buffer_put draws, with a second block,
 * made on demand, for when the shared one does not exist.
 */
#include "display/rgb_buffer.h"

#include "display/display_colours.h"

namespace {
constexpr int kSize = 256;
RgbBuffer* shared = nullptr;
// Rendering without an interface (no visual) still needs somewhere to go.
guchar* headless = nullptr;
}  // namespace

RgbBuffer* rgb_buffer_new(GdkVisual* visual, int width, int height) {
  RgbBuffer* b = g_new0(RgbBuffer, 1);
  b->visual = visual;
  // The cast makes the product a gsize, so large sizes do not overflow an int. The pixels start at
  // zero.
  b->data = g_new0(guchar, (gsize)width * height * 3);
  return b;
}

void rgb_buffer_free(RgbBuffer* buffer) {
  if (!buffer) return;
  if (buffer->gc) g_object_unref(buffer->gc);
  g_free(buffer->data);
  g_free(buffer);
}

void rgb_buffer_init() {
  // A second call keeps the existing buffer, so pointers from rgb_buffer_data stay valid until
  // rgb_buffer_exit.
  if (!shared) shared = rgb_buffer_new(display_visual(), kSize, kSize);
}

void rgb_buffer_exit() {
  rgb_buffer_free(shared);
  shared = nullptr;
  g_free(headless);
  headless = nullptr;
}

guchar* rgb_buffer_data() {
  if (shared) return shared->data;
  if (!headless) headless = g_new0(guchar, kSize * kSize * 3);
  return headless;
}
int rgb_buffer_bytes() { return 3; }
int rgb_buffer_rowstride() { return kSize * 3; }
int rgb_buffer_byte_order() { return 1; }

void rgb_buffer_put(GdkWindow* window, int x, int y, int w, int h, int xdith, int ydith) {
  // Pixels in the headless block are not drawn: without the shared buffer the call does nothing.
  if (!window || !shared || w <= 0 || h <= 0) return;
  if (!shared->gc) {
    shared->gc = gdk_gc_new(window);
    gdk_gc_set_exposures(shared->gc, TRUE);
  }
  gdk_draw_rgb_image_dithalign(window, shared->gc, x, y, w, h, GDK_RGB_DITHER_MAX, shared->data,
                               rgb_buffer_rowstride(), xdith, ydith);
}
