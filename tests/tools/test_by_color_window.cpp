// By Color Select on real image windows: the press points the dialog at the
// image and the release selects by the colour under the press point, with
// the operation from the modifiers; button 3 cancels; the dialog's preview
// and a click into it; an image closed meanwhile left alone; an undo in a
// marked image bringing the dialog there.
#include <string>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "bench/support/gui_events.h"
#include "tests/support/pixel_access.h"
#include "tests/support/screenshot.h"
#include "tests/support/tool_window.h"
#include "tools/by_color_select.h"
#include "tools/select/by_color.h"
#include "tools/tools.h"

using namespace display_test;

namespace {

class ByColorWindowTest : public tools_test::ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    tools_select(BY_COLOR_SELECT);
    dialog = by_color_select_dialog();
    ASSERT_NE(dialog, nullptr);
  }
  // w × h, red on the left half, blue on the right.
  static KespImage* halves(int w, int h) {
    KespImage* im = qimage_new(w, h, RGB);
    KespLayer* l = layer_new(im, w, h, RGB_GIMAGE, "halves", 255, 0);
    kesp_image_add_layer(im, l, -1);
    pixel_access::fill_rect(KESP_DRAWABLE(l)->tiles, 0, 0, w / 2, h, {200, 0, 0});
    pixel_access::fill_rect(KESP_DRAWABLE(l)->tiles, w / 2, 0, w - w / 2, h, {0, 0, 200});
    return im;
  }
  static void at(QDisplay* d, int ix, int iy, int* sx, int* sy) {
    qdisplay_transform_coords(d, ix, iy, sx, sy, FALSE);
  }
  // Press at one image point, release at another.
  static void click(QDisplay* d, int ix, int iy, guint mods, int rx = -1, int ry = -1,
                    guint release_state = GDK_BUTTON1_MASK) {
    int x, y, x1, y1;
    at(d, ix, iy, &x, &y);
    at(d, rx < 0 ? ix : rx, ry < 0 ? iy : ry, &x1, &y1);
    canvas_motion(d, x, y, mods);
    canvas_button(d, GDK_BUTTON_PRESS, 1, x, y, mods);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, x1, y1, mods | release_state);
    run_pending();
  }
  // Which halves are selected: "L", "R", "LR" or "".
  static std::string selected(KespImage* im) {
    KespChannel* m = kesp_image_get_mask(im);
    std::string s;
    if (channel_value(m, 1, 1) == 255) s += "L";
    if (channel_value(m, im->width - 2, 1) == 255) s += "R";
    return s;
  }
  int preview_value(int x, int y) {
    GtkPreview* p = GTK_PREVIEW(dialog->preview);
    return p->buffer[y * p->rowstride + x * p->bpp];
  }
  void preview_click(int x, int y, guint state) {
    gui_events::deliver(gui_events::button_event(GDK_BUTTON_PRESS, dialog->preview->window, x, y,
                                                 1, state));
    run_pending();
  }
  ByColorDialog* dialog = nullptr;
};

TEST_F(ByColorWindowTest, PressPointsTheDialogReleaseSelects) {
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(dialog->shell));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog->shell)), "By Color Selection");
  QDisplay* d = open_window(halves(120, 90));
  struct Case {
    const char* what;
    int x;  // press point's column; the release is on the other half
    guint mods;
    const char* expect;
  } cases[] = {
      {"plain: replace with the press point's colour", 10, 0, "L"},
      {"Shift adds", 100, GDK_SHIFT_MASK, "LR"},
      {"Control subtracts", 10, GDK_CONTROL_MASK, "R"},
      {"both intersect", 10, GDK_SHIFT_MASK | GDK_CONTROL_MASK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    click(d, c.x, 40, c.mods, c.x < 60 ? 100 : 10, 40);
    EXPECT_EQ(selected(d->image), c.expect);
    EXPECT_EQ(dialog->image, d->image);
    EXPECT_TRUE(d->image->by_color_select_shown);
    EXPECT_EQ(active_tool->state, INACTIVE);
  }
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(dialog->image_name)), "Untitled");
  // A release with button 3 held changes nothing.
  click(d, 100, 40, 0, -1, -1, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);
  EXPECT_EQ(selected(d->image), "");
  click(d, 100, 40, 0);
  EXPECT_EQ(selected(d->image), "R");
  // The preview shows the mask one to one.
  EXPECT_EQ(dialog->preview_width, 120);
  EXPECT_EQ(dialog->preview_height, 90);
  EXPECT_EQ(preview_value(100, 40), 255);
  EXPECT_EQ(preview_value(10, 40), 0);
  gtk_window_move(GTK_WINDOW(dialog->shell), 400, 0);
  gui_events::settle(200, 10);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/by-color-selection.png"));

  // A click into the preview selects by that pixel's colour.
  preview_click(10, 40, 0);
  EXPECT_EQ(selected(d->image), "L");
  EXPECT_EQ(preview_value(10, 40), 255);
  preview_click(100, 40, GDK_SHIFT_MASK);
  EXPECT_EQ(selected(d->image), "LR");
  // "Reset" clears the selection and the preview turns black.
  GList* kids = gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(dialog->shell)->action_area));
  gtk_button_clicked(GTK_BUTTON(kids->data));
  g_list_free(kids);
  EXPECT_EQ(selected(d->image), "");
  EXPECT_EQ(preview_value(100, 40), 0);
}

TEST_F(ByColorWindowTest, ScaledPreview) {
  KespImage* im = halves(1000, 500);
  by_color_select_set_image(im);
  EXPECT_EQ(dialog->preview_width, 256);
  EXPECT_EQ(dialog->preview_height, 128);
  EXPECT_EQ(preview_value(200, 60), 0);  // empty: black
  const guchar blue[3] = {0, 0, 200};
  by_color_select(im, kesp_image_active_drawable(im), blue, 0, REPLACE, FALSE, FALSE, 0, FALSE);
  by_color_select_render(dialog, im);
  EXPECT_EQ(preview_value(200, 60), 255);
  EXPECT_EQ(preview_value(50, 60), 0);
  by_color_select_close(dialog);
  EXPECT_EQ(dialog->image, nullptr);
  EXPECT_FALSE(im->by_color_select_shown);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(dialog->shell));
  qimage_delete(im);
}

// The dialog's image closed meanwhile: a preview click and the next press
// leave it alone.
TEST_F(ByColorWindowTest, ClosedImageLeftAlone) {
  QDisplay* d = open_window(halves(120, 90));
  KespImage* gone = halves(64, 64);
  by_color_select_set_image(gone);
  ASSERT_EQ(dialog->image, gone);
  qimage_delete(gone);
  preview_click(10, 10, 0);  // nothing to select in
  click(d, 10, 40, 0);
  EXPECT_EQ(dialog->image, d->image);
  EXPECT_EQ(selected(d->image), "L");
}

// An undo of a selection change in a marked image brings the dialog there.
TEST_F(ByColorWindowTest, UndoInAMarkedImage) {
  QDisplay* a = open_window(halves(120, 90));
  QDisplay* b = open_window(halves(80, 60));
  click(a, 10, 40, 0);
  by_color_select_set_image(b->image);  // a stays marked
  EXPECT_EQ(dialog->image, b->image);
  EXPECT_TRUE(a->image->by_color_select_shown);
  ASSERT_TRUE(undo_pop(a->image));
  EXPECT_EQ(dialog->image, a->image);
  EXPECT_EQ(selected(a->image), "");
}

}  // namespace
