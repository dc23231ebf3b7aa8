// The outline draw core on real windows of the X server: what it draws is
// exactly the inverted outline, and every stop, pause and restart leaves the
// window as it was.
#include <gtk/gtk.h>

#include <vector>

#include <gtest/gtest.h>

#include "tools/draw_core.h"
#include "tools/tools.h"

namespace {

using Pixels = std::vector<guint32>;

// Both extents count steps from the first pixel to the last, as in an unfilled GDK rectangle, so
// the shape is w + 1 pixels wide and h + 1 high: {10, 10, 30, 20} touches columns 10 to 40 and
// rows 10 to 30.
struct Outline {
  int x, y, w, h;
};
// A global, since the draw callback gets nothing but a Tool. The callback draws from it and the
// checks build their expected mask from it, so changing it while the outline is shown makes the
// next erase hit the wrong pixels.
Outline where = {10, 10, 30, 20};
// Drawing and erasing both count as one call. The value survives from test to test, so a test sets
// it to 0 before counting.
int draws = 0;
// The callback takes its window and context from here, so this must be set before the core is
// started.
DrawCore* current = nullptr;

// One routine both draws and erases: the context inverts, so a second pass over the same geometry
// brings the old pixels back.
void draw_rect(Tool*) {
  draws++;
  gdk_draw_rectangle(current->win, current->gc, FALSE, where.x, where.y, where.w, where.h);
}

class DrawCoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  // Popup windows are placed without a window manager, so x is where the window really lands. Two
  // windows open at once need x values at least 80 apart, or one would cover pixels read from the
  // other.
  GtkWidget* open_window(int x) {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(w), x, 0);
    GtkWidget* area = gtk_drawing_area_new();
    // With double buffering an expose would copy a background-filled buffer over what is drawn
    // straight to the window.
    gtk_widget_set_double_buffered(area, FALSE);
    gtk_widget_set_size_request(area, 80, 60);
    gtk_container_add(GTK_CONTAINER(w), area);
    gtk_widget_show_all(w);
    // Handles the first exposes now, before the pattern is drawn, so that they can't clear it
    // later.
    pump();
    // A pattern, so inverting shows on every pixel.
    GdkGC* gc = gdk_gc_new(area->window);
    for (int y = 0; y < 60; y += 4)
      for (int xx = 0; xx < 80; xx += 4) {
        GdkColor c = {};
        // Block (4, 8) gets 52, 28 and 16, which is 0x341C10. Further right the terms outgrow
        // eight bits and run into each other or past bit 23, which does no harm: read() drops the
        // top byte, and no 24-bit value equals its own inverse.
        c.pixel = guint32((xx * 3 + y * 5) << 16 | (xx * 7) << 8 | y * 2);
        gdk_gc_set_foreground(gc, &c);
        gdk_draw_rectangle(area->window, gc, TRUE, xx, y, 4, 4);
      }
    g_object_unref(gc);
    gdk_flush();
    windows.push_back(w);
    return area;
  }
  // Each test ends with its core stopped, so no outline is on show when the windows go. Clearing
  // the pointer keeps the next test from drawing through a freed core.
  void TearDown() override {
    for (GtkWidget* w : windows) gtk_widget_destroy(w);
    draw_core_free(current);
    current = nullptr;
  }
  // The sync makes the server finish earlier requests, so the events they cause have arrived
  // before the loop drains the queue without blocking.
  static void pump() {
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
  static Pixels read(GtkWidget* area) {
    gdk_display_sync(gdk_display_get_default());
    GdkImage* im = gdk_drawable_get_image(area->window, 0, 0, 80, 60);
    Pixels p(80 * 60);
    // Row by row, the same indexing as the mask. The top byte is masked off because it holds no
    // colour and could differ between two reads.
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 80; x++) p[y * 80 + x] = gdk_image_get_pixel(im, x, y) & 0xffffff;
    g_object_unref(im);
    return p;
  }
  // The pixels a thin rectangle outline covers.
  static std::vector<bool> outline_mask(Outline o) {
    std::vector<bool> m(80 * 60, false);
    // Both ends are inclusive to match GDK. For {10, 10, 30, 20} that marks 2 × 31 + 2 × 21 − 4 =
    // 100 pixels, the corners being shared. Nothing is clipped: the outline must fit in 80 × 60.
    for (int x = o.x; x <= o.x + o.w; x++) m[o.y * 80 + x] = m[(o.y + o.h) * 80 + x] = true;
    for (int y = o.y; y <= o.y + o.h; y++) m[y * 80 + o.x] = m[y * 80 + o.x + o.w] = true;
    return m;
  }
  static void expect_inverted_exactly(const Pixels& before, const Pixels& now, Outline o) {
    std::vector<bool> m = outline_mask(o);
    int wrong = 0;
    // Pixels off the outline are checked too, so a stray mark counts as much as a gap. A corner
    // inverted twice would be back at its old value and count as wrong. ~ also sets the top byte,
    // hence the mask: 0x341C10 must become 0xCBE3EF.
    for (size_t i = 0; i < now.size(); i++)
      wrong += now[i] != (m[i] ? (~before[i] & 0xffffff) : before[i]);
    EXPECT_EQ(wrong, 0);
  }
  std::vector<GtkWidget*> windows;
  Tool tool = {};
};

TEST_F(DrawCoreTest, StartDrawsTheInvertedOutlineAndStopRestores) {
  GtkWidget* area = open_window(0);
  Pixels before = read(area);
  current = draw_core_new(draw_rect);
  EXPECT_EQ(current->draw_state, DRAW_OFF);
  draws = 0;
  where = {10, 10, 30, 20};
  draw_core_start(current, area->window, &tool);
  EXPECT_EQ(current->draw_state, DRAW_ON);
  EXPECT_EQ(current->data, &tool);
  expect_inverted_exactly(before, read(area), where);
  draw_core_stop(current, &tool);
  EXPECT_EQ(read(area), before);
  draw_core_stop(current, &tool);  // already off: nothing
  // One call from the start and one from the first stop. A third would have put the outline back
  // on screen.
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(read(area), before);
}

TEST_F(DrawCoreTest, StartWhileOnLeavesNoGhost) {
  GtkWidget* area = open_window(0);
  Pixels before = read(area);
  current = draw_core_new(draw_rect);
  where = {10, 10, 30, 20};
  draw_core_start(current, area->window, &tool);
  // The geometry changes while shown: the restart must erase at the old
  // place, so the owner restarts before moving it.
  draw_core_stop(current, &tool);
  where = {20, 15, 40, 30};
  draw_core_start(current, area->window, &tool);
  // Started again while shown, at the same place. A single extra draw would invert the outline
  // back to nothing, so the core has to erase before it draws.
  draw_core_start(current, area->window, &tool);
  expect_inverted_exactly(before, read(area), where);
  draw_core_stop(current, &tool);
  EXPECT_EQ(read(area), before);
}

TEST_F(DrawCoreTest, NestedPausesDrawOnceEachWay) {
  GtkWidget* area = open_window(0);
  Pixels before = read(area);
  current = draw_core_new(draw_rect);
  where = {5, 5, 50, 40};
  draw_core_start(current, area->window, &tool);
  // Reset after the start, so that only the pauses and resumes are counted.
  draws = 0;
  draw_core_pause(current, &tool);
  draw_core_pause(current, &tool);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(current->draw_state, DRAW_OFF);
  EXPECT_EQ(read(area), before);
  draw_core_resume(current, &tool);
  // Two pauses need two resumes: after the first one the outline is still off.
  EXPECT_EQ(draws, 1);
  draw_core_resume(current, &tool);
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(current->draw_state, DRAW_ON);
  expect_inverted_exactly(before, read(area), where);
  draw_core_stop(current, &tool);
  EXPECT_EQ(read(area), before);
}

TEST_F(DrawCoreTest, OneContextAcrossWindowsAndLineAttributes) {
  GtkWidget* a = open_window(0);
  GtkWidget* b = open_window(100);
  Pixels before_a = read(a), before_b = read(b);
  current = draw_core_new(draw_rect);
  where = {10, 10, 30, 20};
  draw_core_start(current, a->window, &tool);
  // Kept to show that the move to the second window reuses this context.
  GdkGC* gc = current->gc;
  // Starting on another window erases on the first.
  draw_core_start(current, b->window, &tool);
  EXPECT_EQ(current->gc, gc);
  EXPECT_EQ(current->win, b->window);
  EXPECT_EQ(read(a), before_a);
  expect_inverted_exactly(before_b, read(b), where);
  draw_core_stop(current, &tool);
  // Changed while the outline is off, since a shown outline has to be erased at the width it was
  // drawn with. The next start applies it to the existing context.
  current->line_width = 3;
  draw_core_start(current, b->window, &tool);
  GdkGCValues v;
  gdk_gc_get_values(current->gc, &v);
  EXPECT_EQ(v.line_width, 3);
  EXPECT_EQ(v.function, GDK_INVERT);
  draw_core_stop(current, &tool);
  EXPECT_EQ(read(b), before_b);
  // Freeing a null core must be harmless.
  draw_core_free(nullptr);
}

}  // namespace
