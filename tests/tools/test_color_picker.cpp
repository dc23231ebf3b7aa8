// The Color Picker: color_picker_pick and the window's texts without a
// display (the values, averaging, outside the drawable, the palette
// modes), then the tool on a real image window driven by synthesized
// events (Shift drags into the palette editor, the averaging outline
// erased exactly, the information window kept or rebuilt).
#include <string.h>

#include <string>

#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "resources/palette_dialog.h"
#include "resources/palettes.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"
#include "tests/support/screenshot.h"
#include "tests/support/tool_window.h"
#include "tools/color_picker.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/info_dialog.h"

using namespace display_test;

namespace {

std::string text(int which) { return color_picker_text(which); }

// An image of one layer of w × h in type, its pixels px.
KespImage* image_of(int base, int type, int w, int h, const Bytes& px, KespLayer** out = nullptr) {
  KespImage* im = qimage_new(w, h, base);
  KespLayer* l = layer_new(im, w, h, type, "L", 255, 0);
  kesp_image_add_layer(im, l, -1);
  pixel_access::write_rect(KESP_DRAWABLE(l)->tiles, 0, 0, w, h, px);
  if (out) *out = l;
  return im;
}

guchar foreground_red() {
  guchar r, g, b;
  palette_get_foreground(&r, &g, &b);
  return r;
}

class ColorPickTest : public KespTest {
 protected:
  void TearDown() override {
    if (image) qimage_delete(image);
    palette_set_default_colors();
    KespTest::TearDown();
  }
  gboolean pick(int x, int y, gboolean average = FALSE, double radius = 1, gboolean merged = FALSE) {
    return color_picker_pick(image, kesp_image_active_drawable(image), x, y, merged, average,
                             radius, 2);
  }
  KespImage* image = nullptr;
};

TEST_F(ColorPickTest, ValuesAndTextsByType) {
  struct Case {
    const char* what;
    int base, type;
    Bytes px;
    const char *red, *green, *blue, *alpha, *index, *intensity, *hex;
  } cases[] = {
      {"RGB", RGB, RGB_GIMAGE, {10, 20, 30}, "10", "20", "30", "N/A", nullptr, nullptr, "#0a141e"},
      {"RGBA", RGB, RGBA_GIMAGE, {255, 0, 171, 40}, "255", "0", "171", "40", nullptr, nullptr, "#ff00ab"},
      {"GRAY", GRAY, GRAY_GIMAGE, {128}, nullptr, nullptr, nullptr, "N/A", nullptr, "128", "#808080"},
      {"GRAYA", GRAY, GRAYA_GIMAGE, {7, 9}, nullptr, nullptr, nullptr, "9", nullptr, "7", "#070707"},
      {"INDEXED", INDEXED, INDEXED_GIMAGE, {1}, "200", "100", "50", "N/A", "1", nullptr, "#c86432"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 7; i++) color_picker_info_update(nullptr, FALSE);
    image = image_of(c.base, c.type, 1, 1, c.px);
    if (c.base == INDEXED) {
      if (!image->cmap) image->cmap = static_cast<guchar*>(g_malloc0(768));
      image->num_cols = 2;
      const guchar e[3] = {200, 100, 50};
      memcpy(image->cmap + 3, e, 3);
    }
    ASSERT_TRUE(pick(0, 0));
    color_picker_info_update(nullptr, TRUE);
    auto check = [](int which, const char* want) {
      EXPECT_EQ(text(which), want ? want : "N/A") << which;
    };
    check(TEXT_RED, c.red);
    check(TEXT_GREEN, c.green);
    check(TEXT_BLUE, c.blue);
    check(TEXT_ALPHA, c.alpha);
    check(TEXT_INDEX, c.index);
    check(TEXT_INTENSITY, c.intensity);
    check(TEXT_HEX, c.hex);
    EXPECT_EQ(foreground_red(), c.base == GRAY ? c.px[0] : c.base == INDEXED ? 200 : c.px[0]);
    qimage_delete(image);
    image = nullptr;
  }
}

// Red holds 10 × x + y: sums over known blocks.
Bytes ramp(int w, int h) {
  Bytes px;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px.insert(px.end(), {guchar(10 * x + y), 0, 0});
  return px;
}

TEST_F(ColorPickTest, AveragesOnlyThePixelsThatExist) {
  image = image_of(RGB, RGB_GIMAGE, 7, 7, ramp(7, 7));
  // Radius 1 at the corner: (0,0) (1,0) (0,1) (1,1) → (0 + 10 + 1 + 11) / 4.
  ASSERT_TRUE(pick(0, 0, TRUE, 1));
  EXPECT_EQ(col_value[PICK_RED], 22 / 4);
  // Radius 2.7 counts as 2: the 5 × 5 block around (3, 3), mean 33.
  ASSERT_TRUE(pick(3, 3, TRUE, 2.7));
  EXPECT_EQ(col_value[PICK_RED], 33);
  // Radius 3 would reach the whole 7 × 7: mean 33 too, so take a corner.
  ASSERT_TRUE(pick(6, 6, TRUE, 2.7));
  EXPECT_EQ(col_value[PICK_RED], (40 + 50 + 60) * 3 / 9 + (4 + 5 + 6) * 3 / 9);
}

TEST_F(ColorPickTest, OutsideShowsNAAndKeepsTheColour) {
  KespLayer* l = nullptr;
  image = image_of(RGB, RGB_GIMAGE, 4, 4, ramp(4, 4), &l);
  KESP_DRAWABLE(l)->offset_x = 2;
  ASSERT_TRUE(pick(3, 0));  // drawable (1, 0): red 10
  EXPECT_EQ(foreground_red(), 10);
  EXPECT_FALSE(pick(1, 0));  // left of the layer
  EXPECT_FALSE(pick(6, 0));
  color_picker_info_update(nullptr, FALSE);
  for (int i = 0; i < 7; i++) EXPECT_EQ(text(i), "N/A") << i;
  EXPECT_EQ(foreground_red(), 10);
  EXPECT_FALSE(color_picker_pick(image, nullptr, 0, 0, FALSE, FALSE, 1, 2));
  // Merged reads the composite in image coordinates.
  EXPECT_TRUE(color_picker_pick(image, nullptr, 3, 0, TRUE, FALSE, 1, 2));
  EXPECT_EQ(foreground_red(), 10);
}

TEST_F(ColorPickTest, PaletteModes) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));  // the editor is a window
  image = image_of(RGB, RGB_GIMAGE, 4, 1, ramp(4, 1));
  Palette* p = g_new0(Palette, 1);
  p->name = g_strdup("Picks");
  palette_editor_open(p);  // the picks reach only an editor on the screen
  PaletteDialog& editor = *palette_edit_dialog;
  KespDrawable* d = kesp_image_active_drawable(image);
  color_picker_pick(image, d, 1, 0, FALSE, FALSE, 1, 0);
  color_picker_pick(image, d, 2, 0, FALSE, FALSE, 1, 1);
  ASSERT_EQ(p->n_colors, 1);
  EXPECT_EQ(editor.color->red, 20);
  color_picker_pick(image, d, 3, 0, FALSE, FALSE, 1, 2);
  EXPECT_EQ(p->n_colors, 1);
  EXPECT_EQ(editor.color->red, 20);
  EXPECT_EQ(foreground_red(), 30);
  palette_dialogs_free();
  palette_free(p);
}

// ---- The tool on an image window ----

class ColorPickerWindowTest : public tools_test::ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    tools_select(COLOR_PICKER);
  }
  void tools_released() override {
    palette_dialogs_free();
    palette_set_default_colors();
  }
  static ToolOptions* options() { return tool_info[COLOR_PICKER].options; }
  // The options record's widgets are the page's children in order.
  static void set_average(bool on, double radius) {
    GtkWidget* vbox = options()->main_vbox;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(vbox));
    GtkWidget* table = GTK_WIDGET(g_list_nth_data(kids, 1));
    g_list_free(kids);
    GList* cells = gtk_container_get_children(GTK_CONTAINER(table));
    for (GList* c = cells; c; c = c->next) {
      if (GTK_IS_CHECK_BUTTON(c->data)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->data), on);
      if (GTK_IS_RANGE(c->data)) gtk_range_set_value(GTK_RANGE(c->data), radius);
    }
    g_list_free(cells);
  }
  // Image points on the canvas.
  static void at(QDisplay* d, int ix, int iy, int* sx, int* sy) {
    qdisplay_transform_coords(d, ix, iy, sx, sy, FALSE);
  }
  // A drag between two image points.
  static void drag(QDisplay* d, int ix0, int iy0, int ix1, int iy1, guint mods) {
    int x0, y0, x1, y1;
    at(d, ix0, iy0, &x0, &y0);
    at(d, ix1, iy1, &x1, &y1);
    canvas_motion(d, x0, y0, mods);
    canvas_button(d, GDK_BUTTON_PRESS, 1, x0, y0, mods);
    canvas_motion(d, (x0 + x1) / 2, (y0 + y1) / 2, mods | GDK_BUTTON1_MASK);
    canvas_motion(d, x1, y1, mods | GDK_BUTTON1_MASK);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, x1, y1, mods | GDK_BUTTON1_MASK);
    run_pending();
  }
  // The red of the layer's pixel at an image point.
  static int red_at(QDisplay* d, int x, int y) {
    guchar* c = kesp_drawable_get_color_at(kesp_image_active_drawable(d->image), x, y);
    int r = c ? c[0] : -1;
    g_free(c);
    return r;
  }
};

TEST_F(ColorPickerWindowTest, ShiftDragAddsOneEntryThenUpdatesIt) {
  QDisplay* d = open_window(patterned_image(100, 80));
  Palette* p = g_new0(Palette, 1);
  p->name = g_strdup("Picks");
  palette_editor_open(p);
  PaletteDialog& editor = *palette_edit_dialog;

  drag(d, 10, 10, 40, 30, GDK_SHIFT_MASK);
  ASSERT_EQ(p->n_colors, 1);
  EXPECT_EQ(editor.color->red, red_at(d, 40, 30));
  EXPECT_EQ(foreground_red(), red_at(d, 40, 30));
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_FALSE(gdk_pointer_is_grabbed());

  // A plain drag only sets the colour.
  PaletteColor* entry = editor.color;
  drag(d, 50, 20, 60, 25, 0);
  EXPECT_EQ(p->n_colors, 1);
  EXPECT_EQ(editor.color, entry);
  EXPECT_NE(entry->red, red_at(d, 60, 25));
  EXPECT_EQ(foreground_red(), red_at(d, 60, 25));
  palette_dialogs_free();
  palette_free(p);
}

TEST_F(ColorPickerWindowTest, AverageOutlineDrawnAndErasedExactly) {
  QDisplay* d = open_window(patterned_image(100, 80));
  set_average(true, 5);
  // The information window first, out of the canvas's way.
  drag(d, 5, 5, 5, 5, 0);
  ASSERT_NE(color_picker_info, nullptr);
  gtk_window_move(GTK_WINDOW(color_picker_info->shell), 800, 600);
  gui_events::settle(100, 10);
  int x0, y0, x1, y1;
  at(d, 40, 30, &x0, &y0);
  at(d, 50, 35, &x1, &y1);
  const Bytes before = read_canvas(d);
  canvas_button(d, GDK_BUTTON_PRESS, 1, x0, y0, 0);
  run_pending();
  const Bytes during = read_canvas(d);
  EXPECT_NE(during, before);
  canvas_motion(d, x1, y1, GDK_BUTTON1_MASK);
  run_pending();
  EXPECT_NE(read_canvas(d), during);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, x1, y1, GDK_BUTTON1_MASK);
  run_pending();
  EXPECT_EQ(read_canvas(d), before);
  set_average(false, 1);
}

// The window stays between drags on one display and drawable; another
// display rebuilds it.
TEST_F(ColorPickerWindowTest, WindowKeptBetweenDragsRebuiltForAnotherDisplay) {
  QDisplay* d = open_window(patterned_image(100, 80));
  drag(d, 10, 10, 20, 20, 0);
  InfoDialog* first = color_picker_info;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(first->shell));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(first->shell)), "Color Picker");
  EXPECT_EQ(first->nfields, 5);
  gui_events::settle(100, 10);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/color-picker-info.png"));
  drag(d, 30, 10, 35, 20, 0);
  EXPECT_EQ(color_picker_info, first);

  QDisplay* other = open_window(patterned_image(60, 40, GRAY));
  drag(other, 10, 10, 20, 20, 0);
  ASSERT_NE(color_picker_info, nullptr);
  EXPECT_EQ(color_picker_info->nfields, 3);  // Intensity, Alpha, Hex Triplet
  EXPECT_EQ(picker_drawable, kesp_image_active_drawable(other->image));
  // Picking off the image shows N/A.
  drag(other, 70, 50, 70, 50, 0);
  EXPECT_EQ(text(TEXT_INTENSITY), "N/A");
}

}  // namespace
