// The resize and scale dialog with real widgets: the four kinds, typing
// sizes and ratios, the canvas preview dragged with the pointer, the print
// size, and the dialog closing as Cancel when its image or layer dies.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/kespunit.h"
#include "bench/support/gui_events.h"
#include "dialogs/resize.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "tests/support/kesp_test.h"
#include "tests/support/widget_tree.h"
#include "tests/widgets/widget_driver.h"

namespace {

using widget_driver::pump;
using widget_driver::settle;

// The tests pass a pointer to this as the dialog's callback data, so each handler can count its
// own call. With free_on_cancel set, the cancel handler also destroys the dialog, as a caller may
// do while the signal that led to the cancel is still being emitted.
struct Calls {
  int ok = 0, cancel = 0, close = 0;
  ResizeDialog* dialog = nullptr;
  bool free_on_cancel = false;
};
void on_ok(GtkWidget*, gpointer d) { static_cast<Calls*>(d)->ok++; }
void on_cancel(GtkWidget*, gpointer d) {
  auto* c = static_cast<Calls*>(d);
  c->cancel++;
  if (c->free_on_cancel) {
    resize_widget_free(c->dialog);
    // Cleared at once, because TearDown frees whatever pointer it still finds here.
    c->dialog = nullptr;
  }
}
void on_close(GtkWidget*, gpointer d) { static_cast<Calls*>(d)->close++; }

// Values are set as the user types them (in pixels here): the entry's
// "value_changed" runs.
KespSizeEntry* size_se(ResizeDialog* r) { return KESP_SIZE_ENTRY(r->private_part->size_se); }
// The scale kinds have no offset entry, so use this only on a dialog made with ResizeWidget.
KespSizeEntry* offset_se(ResizeDialog* r) { return KESP_SIZE_ENTRY(r->private_part->offset_se); }

class ResizeDialogTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. The server has to be in place before gtk_init_check, because
  // GTK connects to its display there.
  static void SetUpTestSuite() {
    // Pointer grabs and screen read-backs: a server no other test uses.
    ASSERT_TRUE(widget_driver::own_x_server());
    int argc = 0;
    ASSERT_TRUE(gtk_init_check(&argc, nullptr)) << "needs an X display";
  }
  // Keeps the new dialog in calls_, where TearDown and the cancel handler find it. There is room
  // for one dialog only: a test that wants a second must free the first before it calls this
  // again. By default both resolutions are 72 and dot-for-dot is on, so typed values are pixels.
  ResizeDialog* make(int type, int target, GtkObject* object, int w, int h, double rx = 72,
                     double ry = 72, int unit = UNIT_INCH, gboolean dot = TRUE) {
    calls_.dialog = resize_widget_new(type, target, object, w, h, rx, ry, unit, dot, on_ok,
                                      on_cancel, on_close, &calls_);
    return calls_.dialog;
  }
  void TearDown() override {
    if (calls_.dialog) resize_widget_free(calls_.dialog);
    pump();
  }
  Calls calls_;
};

TEST_F(ResizeDialogTest, TitlesAndParts) {
  struct Case {
    int type, target;
    const char* title;
    const char* wmclass;
    // offset stands for the canvas preview too, since the offset entry and the drawing area are
    // expected together or not at all.
    bool offset, print;
  } cases[] = {
      {ScaleWidget, ResizeImage, "Image Scale", "image_scale", false, true},
      {ScaleWidget, ResizeLayer, "Scale Layer", "scale_layer", false, false},
      {ResizeWidget, ResizeImage, "Image Resize", "image_resize", true, false},
      {ResizeWidget, ResizeLayer, "Resize Layer", "resize_layer", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ResizeDialog* r = make(c.type, c.target, nullptr, 640, 480);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(r->shell))), c.title);
    EXPECT_EQ(std::string(GTK_WINDOW(r->shell)->wmclass_name), c.wmclass);
    EXPECT_EQ(r->private_part->offset_se != nullptr, c.offset);
    EXPECT_EQ(r->private_part->drawing_area != nullptr, c.offset);
    EXPECT_EQ(r->private_part->printsize_se != nullptr, c.print);
    EXPECT_EQ(r->width, 640);
    EXPECT_EQ(r->height, 480);
    EXPECT_EQ(kesp_size_entry_get_unit(size_se(r)), UNIT_PIXEL) << "dot for dot";
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(r->private_part->orig_width_label)), "640");
    resize_widget_free(r);
    // The dialog was freed by hand, so the stale pointer must go before TearDown can see it.
    calls_.dialog = nullptr;
  }
  // Without dot-for-dot the entries start in the given unit.
  ResizeDialog* r = make(ResizeWidget, ResizeImage, nullptr, 100, 100, 72, 72, UNIT_INCH, FALSE);
  EXPECT_EQ(kesp_size_entry_get_unit(size_se(r)), UNIT_INCH);
  EXPECT_EQ(kesp_size_entry_get_unit(offset_se(r)), UNIT_INCH);
}

TEST_F(ResizeDialogTest, TypedSizesAndRatiosCouple) {
  ResizeDialog* r = make(ScaleWidget, ResizeImage, nullptr, 640, 480);
  // The chain starts linked, so 320 of 640 gives ratio 0.5 and the height becomes 480 * 0.5 = 240.
  // The handlers run inside this call, which is why the results can be read without handling
  // events first.
  kesp_size_entry_set_value(size_se(r), 0, 320);
  EXPECT_EQ(r->width, 320);
  EXPECT_EQ(r->height, 240);
  EXPECT_DOUBLE_EQ(r->ratio_x, 0.5);
  EXPECT_DOUBLE_EQ(r->ratio_y, 0.5);
  // The height field itself has to follow, not only the number stored in the dialog.
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(size_se(r), 1), 240);
  // Ratios refer to the original 640 x 480 and not to the current 320 x 240, so 2.0 gives 1280 x
  // 960.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(r->private_part->ratio_y_adj), 2.0);
  EXPECT_EQ(r->width, 1280);
  EXPECT_EQ(r->height, 960);
  EXPECT_DOUBLE_EQ(GTK_ADJUSTMENT(r->private_part->ratio_x_adj)->value, 2.0);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(KESP_SIZE_ENTRY(r->private_part->printsize_se), 0),
                   1280);

  // With the chain open each side moves alone: height 100 leaves the width at 1280, and ratio x
  // 0.5 then gives 640 * 0.5 = 320 with the height still 100.
  kesp_chain_button_set_active(KESP_CHAIN_BUTTON(r->private_part->constrain), FALSE);
  kesp_size_entry_set_value(size_se(r), 1, 100);
  EXPECT_EQ(r->width, 1280);
  EXPECT_EQ(r->height, 100);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(r->private_part->ratio_x_adj), 0.5);
  EXPECT_EQ(r->width, 320);
  EXPECT_EQ(r->height, 100);
}

TEST_F(ResizeDialogTest, PrintSizeAndResolution) {
  ResizeDialog* r = make(ScaleWidget, ResizeImage, nullptr, 100, 100, 72, 72, UNIT_INCH, FALSE);
  auto* print = KESP_SIZE_ENTRY(r->private_part->printsize_se);
  // 100 pixels at 72 per inch are 1.3889 inches; the tolerance accepts a value rounded to two
  // decimals, 1.39.
  EXPECT_NEAR(kesp_size_entry_get_value(print, 0), 100.0 / 72, 0.005);
  EXPECT_TRUE(kesp_chain_button_get_active(KESP_CHAIN_BUTTON(r->private_part->equal_res)));
  // 100 pixels spread over 2 inches are 50 per inch, and the linked resolution chain carries that
  // to y although only the x size was typed.
  kesp_size_entry_set_value(print, 0, 2.0);
  EXPECT_DOUBLE_EQ(r->resolution_x, 50);
  EXPECT_DOUBLE_EQ(r->resolution_y, 50);
  EXPECT_EQ(r->width, 100) << "the pixel size stays";
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(size_se(r), 0), 100);

  // Resolution typed: pixel size stays, the print size follows.
  auto* res = KESP_SIZE_ENTRY(r->private_part->resolution_se);
  // This time the y field is typed, to show that the link works in both directions. 100 pixels at
  // 100 per inch then print 1 inch wide.
  kesp_size_entry_set_value(res, 1, 100);  // pixels per inch
  EXPECT_DOUBLE_EQ(r->resolution_x, 100);
  EXPECT_DOUBLE_EQ(r->resolution_y, 100);
  EXPECT_EQ(r->width, 100);
  EXPECT_NEAR(kesp_size_entry_get_value(print, 0), 1.0, 1e-9);
  resize_widget_free(r);

  // Different resolutions start unlinked.
  r = make(ScaleWidget, ResizeImage, nullptr, 100, 100, 72, 72.1);
  EXPECT_FALSE(kesp_chain_button_get_active(KESP_CHAIN_BUTTON(r->private_part->equal_res)));
}

TEST_F(ResizeDialogTest, CanvasOffsetsByEntryAndByDrag) {
  ResizeDialog* r = make(ResizeWidget, ResizeImage, nullptr, 100, 100);
  // Unlinked, so that the width can grow to 150 while the height shrinks to 80; the offsets then
  // have a positive range on x, 0 to 50, and a negative one on y, -20 to 0.
  kesp_chain_button_set_active(KESP_CHAIN_BUTTON(r->private_part->constrain), FALSE);
  kesp_size_entry_set_value(size_se(r), 0, 150);
  kesp_size_entry_set_value(size_se(r), 1, 80);
  EXPECT_EQ(r->private_part->area_width, 200);
  EXPECT_EQ(r->private_part->area_height, 160);
  kesp_size_entry_set_value(offset_se(r), 0, 30);
  kesp_size_entry_set_value(offset_se(r), 1, -10);
  EXPECT_EQ(r->offset_x, 30);
  EXPECT_EQ(r->offset_y, -10);

  // The drag needs a realized window: the allocation is settled only once the dialog is shown, and
  // the events below carry area->window.
  gtk_widget_show(r->shell);
  settle(150);
  GtkWidget* area = r->private_part->drawing_area;
  ASSERT_TRUE(GTK_WIDGET_DRAWABLE(area));
  EXPECT_EQ(area->allocation.width, 200);
  EXPECT_EQ(area->allocation.height, 160);
  widget_driver::screenshot("resize_canvas.png");

  // Drag right by 40 preview pixels (30 image pixels) and up by 200: x
  // stops at its bound 50, y at -20.
  auto send = [&](GdkEventType type, double x, double y) {
    GdkEvent* e = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      // gdk_event_free drops a reference to the event's window, so each event must own one;
      // without it the drawing area's window would be released too early.
      e->motion.window = GDK_WINDOW(g_object_ref(area->window));
      e->motion.x = x;
      e->motion.y = y;
      e->motion.state = GDK_BUTTON1_MASK;
      e->motion.time = GDK_CURRENT_TIME;
    } else {
      e->button.window = GDK_WINDOW(g_object_ref(area->window));
      e->button.x = x;
      e->button.y = y;
      e->button.button = 1;
      e->button.time = GDK_CURRENT_TIME;
    }
    // Hands the event straight to the widget without a trip through the X server. The pointer grab
    // made by its handler is nevertheless real, as the check after the press shows.
    gtk_widget_event(area, e);
    gdk_event_free(e);
  };
  send(GDK_BUTTON_PRESS, 50, 50);
  EXPECT_TRUE(gdk_pointer_is_grabbed());
  send(GDK_MOTION_NOTIFY, 58, 50);  // 8 / (4/3) = 6
  EXPECT_EQ(r->offset_x, 36);
  EXPECT_EQ(r->offset_y, -10);
  // The pointer is now 40 right of the press, 40 / (4/3) = 30, so x would be 30 + 30 = 60 and is
  // held at 50. On y, -200 / (4/3) = -150 would lead to -160, held at -20.
  send(GDK_MOTION_NOTIFY, 90, -150);
  EXPECT_EQ(r->offset_x, 50);
  EXPECT_EQ(r->offset_y, -20);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(offset_se(r), 0), 50);
  send(GDK_BUTTON_RELEASE, 90, -150);
  pump();
  EXPECT_FALSE(gdk_pointer_is_grabbed());

  // A smaller size clamps the stored offsets into the new range.
  kesp_size_entry_set_value(size_se(r), 0, 120);
  EXPECT_EQ(r->offset_x, 20);
}

TEST_F(ResizeDialogTest, ButtonsAndWindowClose) {
  ResizeDialog* r = make(ScaleWidget, ResizeLayer, nullptr, 10, 10);
  gtk_widget_show(r->shell);
  settle(50);
  // Closing the window only reports to the close callback. The shell has to survive it, since the
  // rest of the test presses the buttons of the same dialog.
  gui_events::deliver(gui_events::delete_event(r->shell->window));
  pump();
  EXPECT_EQ(calls_.close, 1);
  EXPECT_TRUE(GTK_IS_WINDOW(r->shell)) << "the caller frees it";
  std::vector<GtkWidget*> buttons;
  for (GtkWidget* w : widget_tree::all_widgets(GTK_DIALOG(r->shell)->action_area))
    if (GTK_IS_BUTTON(w)) buttons.push_back(w);
  // Must stop the test on a mismatch, because the entries are indexed below.
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(widget_tree::label_of(buttons[0]), "OK");
  EXPECT_EQ(widget_tree::label_of(buttons[1]), "Cancel");
  EXPECT_EQ(GTK_WINDOW(r->shell)->default_widget, buttons[0]);
  gtk_button_clicked(GTK_BUTTON(buttons[0]));
  gtk_button_clicked(GTK_BUTTON(buttons[1]));
  EXPECT_EQ(calls_.ok, 1);
  EXPECT_EQ(calls_.cancel, 1);
}

TEST_F(ResizeDialogTest, DyingObjectActsAsCancel) {
  // The image destroyed.
  KespImage* image = kesp_image_new(64, 64, RGB);
  calls_.free_on_cancel = true;
  make(ScaleWidget, ResizeImage, GTK_OBJECT(image), 64, 64);
  // Drops the only reference the test holds, so the image is destroyed here and the cancel handler
  // frees the dialog from within that destruction.
  gtk_object_unref(GTK_OBJECT(image));
  EXPECT_EQ(calls_.cancel, 1);
  EXPECT_EQ(calls_.dialog, nullptr);

  // The layer removed from its image.
  image = kesp_image_new(64, 64, RGB);
  KespLayer* layer = layer_new(image, 64, 64, 1, "a", 255, 0);
  kesp_image_add_layer(image, layer, 0);
  // Resetting also clears the dialog pointer, which loses nothing only because the previous dialog
  // has already been freed.
  calls_ = {};
  calls_.free_on_cancel = true;
  make(ResizeWidget, ResizeLayer, GTK_OBJECT(layer), 64, 64);
  kesp_image_remove_layer(image, layer);
  EXPECT_EQ(calls_.cancel, 1);
  EXPECT_EQ(calls_.dialog, nullptr);

  // A layer that dies with its image; a caller that keeps the dialog open
  // still frees it later without touching the dead objects.
  layer = layer_new(image, 64, 64, 1, "b", 255, 0);
  kesp_image_add_layer(image, layer, 0);
  // free_on_cancel is off again, so this dialog outlives its layer and is left for TearDown to
  // free.
  calls_ = {};
  make(ResizeWidget, ResizeLayer, GTK_OBJECT(layer), 64, 64);
  gtk_object_unref(GTK_OBJECT(image));
  EXPECT_EQ(calls_.cancel, 1);
  EXPECT_EQ(calls_.dialog->private_part->object, nullptr);
}

}  // namespace
