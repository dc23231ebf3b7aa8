// The editor as a user drives it: started with its interface, a new image
// made from the toolbox's File/New, a rectangle selected by dragging with
// pointer events the X server makes, filled from the image menu's Edit/Fill,
// undone and redone — with the canvas read back from the screen after each
// step.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/app_procs.h"
#include "app/dialog_handler.h"
#include "app/kesp_context.h"
#include "app/toolbox.h"
#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "dialogs/file_new_dialog.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_ops.h"
#include "model/channel_ops.h"
#include "model/image_mask.h"
#include "model/undo.h"
#include "resources/palettes.h"
#include "tests/app/startup_fixture.h"
#include "tests/display/window_support.h"
#include "tests/support/screenshot.h"
#include "tests/support/widget_tree.h"
#include "tests/support/x_input.h"
#include "tools/tools.h"

namespace {

void pump() {
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void settle(int ms) {
  gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) {
    pump();
    g_usleep(5000);
  }
}

using widget_tree::window_of_class;

void activate_menu(const char* path) {
  GtkItemFactory* factory = gtk_item_factory_from_path(path);
  ASSERT_NE(factory, nullptr) << path;
  GtkWidget* item = gtk_item_factory_get_item(factory, path);
  ASSERT_NE(item, nullptr) << path;
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  pump();
}

class EndToEndTest : public InterfaceStartupTest {
 protected:

  // The canvas as the screen shows it, at image pixel (x, y).
  static display_test::Bytes canvas;
  static const guchar* screen_at(QDisplay* d, int x, int y) {
    int sx, sy;
    qdisplay_transform_coords(d, x, y, &sx, &sy, FALSE);
    return &canvas[(size_t(sy) * d->disp_width + sx) * 3];
  }
  // How many image pixels inside / outside the rectangle differ from the
  // colours expected there. Two pixels along the rectangle and the image's
  // edges are left out: the selection outline and the layer's boundary run
  // there.
  static int wrong_pixels(QDisplay* d, int x0, int y0, int x1, int y1, const guchar inside[3],
                          const guchar outside[3]) {
    display_test::settle_display(d);
    canvas = display_test::read_canvas(d);
    int wrong = 0;
    for (int y = 2; y < d->image->height - 2; y += 3)
      for (int x = 2; x < d->image->width - 2; x += 3) {
        bool in = x >= x0 + 2 && x < x1 - 2 && y >= y0 + 2 && y < y1 - 2;
        bool out = x < x0 - 2 || x >= x1 + 2 || y < y0 - 2 || y >= y1 + 2;
        if (!in && !out) continue;
        const guchar* want = in ? inside : outside;
        wrong += memcmp(screen_at(d, x, y), want, 3) != 0;
      }
    return wrong;
  }
};
display_test::Bytes EndToEndTest::canvas;

TEST_F(EndToEndTest, NewImageSelectFillUndoRedo) {
  app_init();
  GtkWidget* toolbox = toolbox_window();
  ASSERT_NE(toolbox, nullptr);
  settle(200);
  ASSERT_EQ(active_tool->type, RECT_SELECT);
  // The native format's handlers are in the file-type menus.
  for (const char* path : {"<Load>/TVD", "<Save>/TVD"})
    EXPECT_NE(gtk_item_factory_get_widget(gtk_item_factory_from_path(path), path), nullptr)
        << path;

  // File/New in the toolbox; the proposed 256 × 256 RGB white image.
  activate_menu("<Toolbox>/File/New");
  GtkWidget* dialog = window_of_class("new_image");
  ASSERT_NE(dialog, nullptr);
  settle(100);
  ImageNewDialog* record = file_new_dialog_of(dialog);
  ASSERT_NE(record, nullptr);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(record->fill_type_w[2]), TRUE);  // White
  ASSERT_TRUE(gtk_test_widget_click(record->ok_button, 1, GdkModifierType(0)));
  settle(300);
  EXPECT_EQ(window_of_class("new_image"), nullptr);
  QDisplay* d = qdisplay_active();
  ASSERT_NE(d, nullptr);
  KespImage* image = d->image;
  EXPECT_EQ(image->width, 256);
  EXPECT_EQ(image->dirty, 0);
  gtk_window_move(GTK_WINDOW(d->shell), 200, 50);
  settle(300);
  const guchar white[3] = {255, 255, 255};
  const guchar red[3] = {200, 40, 40};
  EXPECT_EQ(wrong_pixels(d, 0, 0, 0, 0, white, white), 0);

  // Drag a rectangle with the server's pointer.
  int sx0, sy0, sx1, sy1;
  qdisplay_transform_coords(d, 40, 30, &sx0, &sy0, FALSE);
  qdisplay_transform_coords(d, 140, 110, &sx1, &sy1, FALSE);
  auto move = [&](int cx, int cy) {
    x_input::move_pointer(d->canvas->window, cx, cy);
    settle(20);
  };
  move(sx0, sy0);
  x_input::button(1, true);
  settle(20);
  move((sx0 + sx1) / 2, (sy0 + sy1) / 2);
  move(sx1, sy1);
  x_input::button(1, false);
  settle(100);
  int x1, y1, x2, y2;
  ASSERT_TRUE(qimage_mask_bounds(image, &x1, &y1, &x2, &y2));
  EXPECT_EQ(x1, 40);
  EXPECT_EQ(y1, 30);
  EXPECT_EQ(x2, 140);
  EXPECT_EQ(y2, 110);
  EXPECT_EQ(wrong_pixels(d, 40, 30, 140, 110, white, white), 0);

  // Edit/Fill with the background colour, as the colour area sets it.
  palette_set_background(red[0], red[1], red[2]);
  activate_menu("<Image>/Edit/Fill");
  EXPECT_EQ(wrong_pixels(d, 40, 30, 140, 110, red, white), 0);
  EXPECT_GT(image->dirty, 0);

  activate_menu("<Image>/Edit/Undo");
  EXPECT_EQ(wrong_pixels(d, 40, 30, 140, 110, white, white), 0);
  activate_menu("<Image>/Edit/Redo");
  EXPECT_EQ(wrong_pixels(d, 40, 30, 140, 110, red, white), 0);

  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/end-to-end.png"));

  // Tab hides the toolbox with the dialogs; closing the last image brings
  // it back, else no window would be left to go on from.
  dialog_toggle_all();
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(toolbox));
  qdisplay_close_window(d, TRUE);
  settle(100);
  EXPECT_EQ(qdisplay_active(), nullptr);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(toolbox)) << "back when the last image closed";

  app_exit(TRUE);
  EXPECT_TRUE(app_exit_finish_done());
  for (const std::string& t : log_.texts(G_LOG_LEVEL_CRITICAL)) ADD_FAILURE() << t;
}

}  // namespace
