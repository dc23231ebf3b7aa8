// Cursors as the X server shows them, read back with XFixes: the program's
// own bitmaps with their sizes, hot spots and pixels, the override over the
// tool cursor, and the busy watch until the program is idle.
#include "display/cursor_util.h"
#include "tests/display/window_support.h"

// After the test headers: Xlib's None macro clashes with theirs.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <gdk/gdkx.h>

using namespace display_test;

namespace {

struct Shown {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<unsigned long> argb;
};

std::vector<std::string> dialog_calls;

class CursorTest : public ImageWindowTest {
 protected:
  static void SetUpTestSuite() {
    ImageWindowTest::SetUpTestSuite();
    if (HasFatalFailure()) return;
    int event_base, error_base;
    ASSERT_TRUE(XFixesQueryExtension(dpy(), &event_base, &error_base));
  }
  void SetUp() override {
    ImageWindowTest::SetUp();
    dialog_calls.clear();
    WidgetsPorts port = widgets_ports();
    port.dialogs.busy_cursor = [](gboolean busy) {
      dialog_calls.push_back(busy ? "busy" : "idle");
    };
    widgets_ports_install(port);
  }
  static Display* dpy() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
  QDisplay* open() {
    QDisplay* d = open_window(patterned_image(100, 80));
    point_at(d);
    return d;
  }
  static void point_at(QDisplay* d) {
    int ox, oy;
    gdk_window_get_origin(d->canvas->window, &ox, &oy);
    gdk_display_warp_pointer(gdk_display_get_default(), gdk_screen_get_default(), ox + 30, oy + 30);
    shown();
  }
  // The cursor the server shows now, under the pointer.
  static Shown shown() {
    // The toolkit puts a window's cursor on the server once it has seen
    // the pointer there.
    for (int i = 0; i < 3; i++) {
      gdk_display_sync(gdk_display_get_default());
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    }
    Shown s;
    XFixesCursorImage* im = XFixesGetCursorImage(dpy());
    if (!im) return s;
    s = {im->width, im->height, im->xhot, im->yhot,
         std::vector<unsigned long>(im->pixels, im->pixels + size_t(im->width) * im->height)};
    XFree(im);
    return s;
  }
};

TEST_F(CursorTest, OwnCursorsShowWithTheirSizesHotSpotsAndPictures) {
  QDisplay* d = open();
  struct Case {
    int type, width, height, xhot, yhot;
  } cases[] = {
      {155, 14, 17, 1, 1}, {156, 14, 17, 1, 1}, {157, 14, 17, 1, 1}, {158, 13, 17, 1, 1},
      {159, 50, 50, 23, 25}, {160, 22, 22, 2, 20}, {161, 14, 17, 1, 1}, {162, 14, 17, 1, 1},
      {163, 14, 17, 1, 1}, {164, 14, 17, 1, 1}, {165, 14, 17, 1, 1}, {166, 14, 17, 1, 1},
  };
  for (const Case& c : cases) {
    change_win_cursor(d->canvas->window, c.type);
    Shown s = shown();
    EXPECT_EQ(s.width, c.width) << c.type;
    EXPECT_EQ(s.height, c.height) << c.type;
    EXPECT_EQ(s.xhot, c.xhot) << c.type;
    EXPECT_EQ(s.yhot, c.yhot) << c.type;
    // Black on source bits, white elsewhere under the mask, clear outside.
    BitmapCursor* b = kesp_bitmap_cursor(c.type);
    ASSERT_NE(b, nullptr);
    if (s.width != b->width || s.height != b->height) continue;
    int stride = (b->width + 7) / 8, black = 0;
    for (int y = 0; y < b->height; y++)
      for (int x = 0; x < b->width; x++) {
        bool src = b->bits[y * stride + x / 8] >> (x & 7) & 1, msk = b->mask[y * stride + x / 8] >> (x & 7) & 1;
        unsigned long want = !msk ? 0 : src ? 0xff000000 : 0xffffffff;
        ASSERT_EQ(s.argb[size_t(y) * s.width + x] & 0xffffffff, want) << c.type << " at " << x << "," << y;
        black += msk && src;
      }
    EXPECT_GT(black, 10) << c.type;
  }
  // Past the last type: the assertion, and the cursor stays.
  Shown before = shown();
  change_win_cursor(d->canvas->window, 167);
  change_win_cursor(d->canvas->window, 154);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 2);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "file cursorutil: line"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL,
                            "(kesp_change_win_cursor): assertion `curtype < KESP_LAST_CURSOR_ENTRY' failed."));
  Shown after = shown();
  EXPECT_EQ(after.argb, before.argb);
  gtk_widget_destroy(d->shell);
}

TEST_F(CursorTest, TheBusyWatchHidesToolCursorsUntilRemovedAndSkipsNewDisplays) {
  QDisplay* d = open();
  qdisplay_install_tool_cursor(d, 155);
  EXPECT_EQ(shown().width, 14);
  kesp_add_busy_cursors();
  EXPECT_EQ(dialog_calls, std::vector<std::string>{"busy"});
  Shown busy = shown();
  EXPECT_NE(busy.width == 14 && busy.height == 17, true);
  qdisplay_install_tool_cursor(d, 160);  // recorded only
  EXPECT_EQ(shown().argb, busy.argb);
  EXPECT_EQ(d->current_cursor, 160);
  QDisplay* later = qdisplay_new(patterned_image(30, 30), 0x101);
  settle_display(later);
  EXPECT_FALSE(later->using_override_cursor);
  gtk_widget_destroy(later->shell);  // it opened under the pointer
  point_at(d);
  kesp_remove_busy_cursors(nullptr);
  Shown s = shown();
  EXPECT_EQ(s.width, 22);
  EXPECT_EQ(s.yhot, 20);
  EXPECT_FALSE(d->using_override_cursor);
  gtk_widget_destroy(d->shell);
}

TEST_F(CursorTest, BusyUntilIdleGoesOnOnceAndOffBeforeOtherIdleWork) {
  QDisplay* d = open();
  kesp_add_busy_cursors_until_idle();
  kesp_add_busy_cursors_until_idle();
  EXPECT_TRUE(d->using_override_cursor);
  static gboolean busy_seen_by_idle;
  busy_seen_by_idle = TRUE;
  g_idle_add_full(300, [](gpointer data) -> gboolean {
    busy_seen_by_idle = static_cast<QDisplay*>(data)->using_override_cursor;
    return FALSE;
  }, d, nullptr);
  for (int i = 0; i < 20; i++) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(busy_seen_by_idle);
  EXPECT_FALSE(d->using_override_cursor);
  EXPECT_EQ(dialog_calls, (std::vector<std::string>{"busy", "idle"}));
  // Idle again: the next call puts them on anew.
  kesp_add_busy_cursors_until_idle();
  EXPECT_TRUE(d->using_override_cursor);
  kesp_remove_busy_cursors(nullptr);
  gtk_widget_destroy(d->shell);
}

}  // namespace
