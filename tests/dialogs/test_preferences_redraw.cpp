// The check size chosen on the preferences' Display page redraws every
// image window at once, and Cancel redraws them with the old size.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "base/settings.h"
#include "dialogs/preferences_dialog.h"
#include "display/qdisplay.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "tests/display/window_support.h"
#include "bench/support/gui_events.h"
#include "tests/support/widget_tree.h"
#include "tests/widgets/widget_driver.h"

using namespace display_test;

namespace {

class PreferencesRedrawTest : public ImageWindowTest {
 protected:
  static void SetUpTestSuite() {
    // The canvases are read back from the screen: a server no other test uses.
    ASSERT_TRUE(widget_driver::own_x_server());
    ImageWindowTest::SetUpTestSuite();
  }
};

// The image's first row on the canvas, where the checks alternate.
Bytes first_row(QDisplay* d) {
  return screen_pixels::read_rgb(d->canvas->window, d->disp_xoffset, d->disp_yoffset, 64, 1,
                                 gdk_drawable_get_visual(d->canvas->window));
}

TEST_F(PreferencesRedrawTest, CheckSizeThenCancelRedrawsEveryWindow) {
  QDisplay* views[2];
  for (QDisplay*& d : views) {
    KespImage* im = qimage_new(64, 64, RGB);
    KespLayer* layer = layer_new(im, 64, 64, RGBA_GIMAGE, "clear", 255, 0);
    kesp_drawable_fill(KESP_DRAWABLE(layer), 0, 0, 0, 0);
    kesp_image_add_layer(im, layer, -1);
    d = open_window(im);
    hide_outline(d);  // the layer's box runs along the first row
  }
  const Bytes medium = first_row(views[0]);
  // Medium checks: 8 pixels of one shade, then the other.
  ASSERT_EQ(medium[7 * 3], medium[0]);
  ASSERT_NE(medium[8 * 3], medium[0]);

  file_pref_cmd_callback(nullptr, nullptr, 0);
  // Off the image windows: the screen is read back.
  gtk_window_move(GTK_WINDOW(file_prefs_dialog()), 1024 - 560, 768 - 380);
  gui_events::settle(100, 5);
  GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(file_prefs_notebook()), 1);
  GtkWidget* check_size = nullptr;
  for (GtkWidget* w : widget_tree::all_widgets(page))
    if (GTK_IS_OPTION_MENU(w) && widget_tree::label_of(w) == "Medium") check_size = w;
  ASSERT_NE(check_size, nullptr);
  GList* items =
      gtk_container_get_children(GTK_CONTAINER(gtk_option_menu_get_menu(GTK_OPTION_MENU(check_size))));
  gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, 2)));  // "Large"
  g_list_free(items);
  for (QDisplay* d : views) {
    settle_display(d);
    const Bytes large = first_row(d);
    EXPECT_EQ(large[15 * 3], large[0]) << "16-pixel checks";
    EXPECT_NE(large[16 * 3], large[0]);
  }
  file_prefs_cancel_callback(nullptr, file_prefs_dialog());
  EXPECT_EQ(transparency_size, 1);
  for (QDisplay* d : views) {
    settle_display(d);
    EXPECT_EQ(first_row(d), medium) << "redrawn with the old size";
  }
}

}  // namespace
