// The indexed colormap window: the grid and the entry parsers without a
// display, then the window on the X server following the set of images,
// its entries, Add, the colour selection and the palette's pictures.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "dialogs/colormap_dialog.h"
#include "dialogs/colormap_grid.h"
#include "display/qdisplay.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/kesp_set.h"
#include "model/layer.h"
#include "pixel/paint_funcs.h"
#include "tests/display/window_support.h"
#include "bench/support/model_port.h"
#include "tests/support/pixel_access.h"
#include "tests/widgets/widget_driver.h"
#include "widgets/color_select.h"

namespace {

TEST(ColormapGrid, SizesOfTheWorkedCases) {
  struct Case {
    int width, height, n;
    ColormapGrid want;
  } cases[] = {
      {256, 256, 256, {16, 16, 16}},
      {256, 60, 10, {30, 8, 2}},
      {7, 7, 2, {4, 2, 1}},
      {256, 256, 5, {85, 3, 2}},
      {1, 1, 256, {4, 16, 16}},  // a first allocation: no division by zero
      {0, -3, 3, {4, 2, 2}},
      {256, 256, 0, {0, 0, 0}},
      {256, 256, 1, {256, 1, 1}},
  };
  for (const Case& c : cases) {
    ColormapGrid g = colormap_grid(c.width, c.height, c.n);
    EXPECT_EQ(g.cell_size, c.want.cell_size) << c.width << "x" << c.height << " n " << c.n;
    EXPECT_EQ(g.columns, c.want.columns) << c.width << "x" << c.height << " n " << c.n;
    EXPECT_EQ(g.rows, c.want.rows) << c.width << "x" << c.height << " n " << c.n;
  }
}

// The selected cell's frame at an odd and an even size, as rows of
// 'B'lack, 'W'hite and 'c'olour.
std::vector<std::string> frame_of(int size) {
  ColormapGrid g = {size, 1, 1};
  const guchar grey[3] = {100, 100, 100};
  std::vector<guchar> rgb(size_t(size) * size * 3);
  colormap_draw_cell(grey, g, 0, true, size, rgb.data());
  std::vector<std::string> rows;
  for (int y = 0; y < size; y++) {
    std::string r;
    for (int x = 0; x < size; x++) {
      const guchar v = rgb[(size_t(y) * size + x) * 3];
      r += v == 0 ? 'B' : v == 255 ? 'W' : 'c';
    }
    rows.push_back(r);
  }
  return rows;
}

TEST(ColormapGrid, SelectedFrameAtOddAndEvenSizes) {
  EXPECT_EQ(frame_of(5), (std::vector<std::string>{"BWBWB", "WcccW", "BcccB", "WcccW", "BWBWB"}));
  EXPECT_EQ(frame_of(6), (std::vector<std::string>{"BWBWBW", "WccccB", "BccccW", "WccccB",
                                                    "BccccW", "WWWWWW"}));
}

TEST(ColormapGrid, TailChecksAndClearHaveOppositePhases) {
  // 5 colours in 3 columns of 8: the last row's third cell is checks,
  // light where bit 2 of x equals bit 2 of y.
  ColormapGrid g = colormap_grid(24, 16, 5);
  ASSERT_EQ(g.cell_size, 8);
  ASSERT_EQ(g.columns, 3);
  std::vector<guchar> cmap(15, 7), rgb(size_t(24) * 16 * 3, 1);
  colormap_draw_grid(cmap.data(), 5, g, -1, 255, 204, rgb.data());
  auto at = [&](int x, int y) { return rgb[(size_t(y) * 24 + x) * 3]; };
  EXPECT_EQ(at(16, 8), 255);
  EXPECT_EQ(at(20, 8), 204);
  EXPECT_EQ(at(20, 12), 255);
  EXPECT_EQ(at(15, 15), 7) << "colour 4";
  std::vector<guchar> clear(size_t(8) * 8 * 3);
  colormap_clear_rows(8, 8, 255, 204, clear.data());
  EXPECT_EQ(clear[0], 204) << "dark at the top-left";
  EXPECT_EQ(clear[(size_t(0) * 8 + 4) * 3], 255);
  EXPECT_EQ(clear[(size_t(4) * 8 + 4) * 3], 204);
}

TEST(ColormapParsers, IndexAndHex) {
  struct IndexCase {
    const char* text;
    int n;
    bool ok;
    int want;
  } indexes[] = {
      {"0", 10, true, 0},      {"9", 10, true, 9},   {"10", 10, false, 0},
      {"-1", 10, false, 0},    {" 3x", 10, true, 3}, {"", 10, false, 0},
      {"abc", 10, false, 0},   {"300", 256, false, 0},
      {"99999999999999999999", 256, false, 0},       {"0", 0, false, 0},
  };
  for (const IndexCase& c : indexes) {
    int index = -7;
    EXPECT_EQ(bool(colormap_parse_index(c.text, c.n, &index)), c.ok) << c.text;
    EXPECT_EQ(index, c.ok ? c.want : -7) << c.text;
  }
  struct HexCase {
    const char* text;
    bool ok;
    guint32 want;
  } hexes[] = {
      {"#ff0000", true, 0xff0000}, {"#FF8", true, 0xff8},     {"# 1a2b3c", true, 0x1a2b3c},
      {"#1234567", true, 0x234567}, {"#0x10", true, 0x10},    {"ff0000", false, 0},
      {"#", false, 0},             {"#zz", false, 0},         {"", false, 0},
      {"#ffffffffffffffffffff", true, 0xffffff},
  };
  for (const HexCase& c : hexes) {
    guint32 rgb = 0xdead;
    EXPECT_EQ(bool(colormap_parse_hex(c.text, &rgb)), c.ok) << c.text;
    EXPECT_EQ(rgb, c.ok ? c.want : 0xdead) << c.text;
  }
}

using namespace display_test;

class ColormapDialogTest : public ImageWindowTest {
 protected:
  static void SetUpTestSuite() {
    // The palette is read back from the screen: a server no other test uses.
    ASSERT_TRUE(widget_driver::own_x_server());
    ImageWindowTest::SetUpTestSuite();
  }
  void SetUp() override {
    ImageWindowTest::SetUp();
    replace_model_port(&ModelPorts::display, qdisplays_model_port());  // "colormap_changed" reaches the displays
    selected_count = 0;
  }
  void TearDown() override {
    if (dialog_) gtk_widget_destroy(GTK_WIDGET(dialog_));
    dialog_ = nullptr;
    ImageWindowTest::TearDown();
  }
  // An indexed image of n colours, entry k = (k, 2k, 3k).
  KespImage* indexed(int n, int w = 32, int h = 32) {
    KespImage* im = qimage_new(w, h, INDEXED);
    if (!im->cmap) im->cmap = g_new0(guchar, COLORMAP_SIZE);
    im->num_cols = n;
    for (int k = 0; k < n; k++)
      for (int c = 0; c < 3; c++) im->cmap[3 * k + c] = guchar(k * (c + 1));
    return im;
  }
  KespColormapDialog* dialog() {
    dialog_ = kesp_colormap_dialog_create(image_set);
    kesp_colormap_dialog_connect_selected(
        [](KespColormapDialog*, void*) { selected_count++; }, nullptr, dialog_);
    kesp_colormap_dialog_show(dialog_);
    widget_driver::settle(100);
    return dialog_;
  }
  static std::string menu_text(KespColormapDialog* d) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(d->option_menu));
    return child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
  }
  static void enter(GtkWidget* entry, const char* text) {
    gtk_entry_set_text(GTK_ENTRY(entry), text);
    gtk_widget_activate(entry);
    widget_driver::pump();
  }
  static void press(KespColormapDialog* d, int x, int y, guint button) {
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = GDK_WINDOW(g_object_ref(d->palette->window));
    e->button.x = x;
    e->button.y = y;
    e->button.button = button;
    gtk_widget_event(d->palette, e);
    gdk_event_free(e);
    widget_driver::pump();
  }
  // Resizes the window so that the palette's area is w x h inside its frame.
  void area(KespColormapDialog* d, int w, int h) {
    GtkWidget* win = GTK_WIDGET(d);
    for (int i = 0; i < 3; i++) {
      const int fw = d->frame->style->xthickness * 2, fh = d->frame->style->ythickness * 2;
      const int dw = w + fw - d->area->allocation.width, dh = h + fh - d->area->allocation.height;
      if (dw == 0 && dh == 0) break;
      gtk_window_resize(GTK_WINDOW(win), win->allocation.width + dw, win->allocation.height + dh);
      widget_driver::settle(150);
    }
  }
  static inline int selected_count = 0;
  KespColormapDialog* dialog_ = nullptr;
};

TEST_F(ColormapDialogTest, NoneAndInsensitiveWithoutIndexedImages) {
  KespImage* rgb = qimage_new(16, 16, RGB);
  KespColormapDialog* d = dialog();
  EXPECT_STREQ(GTK_WINDOW(d)->wmclass_name, "indexed_color_palette");
  EXPECT_EQ(menu_text(d), "none");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(d->vbox));
  EXPECT_EQ(kesp_colormap_dialog_image(d), nullptr);

  // An image that becomes indexed appears; one converted away goes.
  KespImage* im = indexed(10);
  EXPECT_EQ(kesp_colormap_dialog_image(d), im);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(d->vbox));
  im->base_type = RGB;
  kesp_image_colormap_changed(im, -1);
  EXPECT_EQ(kesp_colormap_dialog_image(d), nullptr);
  EXPECT_EQ(menu_text(d), "none");
  qimage_delete(rgb);
  qimage_delete(im);
}

TEST_F(ColormapDialogTest, HexIndexAddAndTheDisplays) {
  KespImage* im = indexed(255);
  QDisplay* disp = open_window(im);
  KespColormapDialog* d = dialog();
  ASSERT_EQ(kesp_colormap_dialog_image(d), im);
  const int dirty = im->dirty;
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(d->hex_entry)), "#000000");

  // Index 300 of 255 is put back to the current index.
  enter(d->index_entry, "300");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(d->index_entry)), "0");
  enter(d->index_entry, "3");
  EXPECT_EQ(kesp_colormap_dialog_col_index(d), 3);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(d->hex_entry)), "#030609");

  // "#ff0000" and Enter: the entry red, the display repainted, the image dirty.
  settle_display(disp);
  enter(d->hex_entry, "#ff0000");
  EXPECT_EQ(im->cmap[9], 255);
  EXPECT_EQ(im->cmap[10], 0);
  EXPECT_GT(im->dirty, dirty) << "an edit the user could lose";
  enter(d->hex_entry, "garbage");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(d->hex_entry)), "#ff0000");

  // Add at 255 gives 256 and makes Add insensitive; Add at 256 is refused.
  ASSERT_TRUE(GTK_WIDGET_SENSITIVE(d->add_item));
  gtk_menu_item_activate(GTK_MENU_ITEM(d->add_item));
  EXPECT_EQ(im->num_cols, 256);
  EXPECT_EQ(im->cmap[3 * 255], 255) << "a copy of the selected entry";
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(d->add_item));
  log_.clear();
  gtk_menu_item_activate(GTK_MENU_ITEM(d->add_item));
  EXPECT_EQ(im->num_cols, 256);

  // A left click picks a cell and emits "selected".
  const int s = d->grid.cell_size;
  ASSERT_GT(s, 0);
  press(d, s + 1, 1, 1);
  EXPECT_EQ(kesp_colormap_dialog_col_index(d), 1);
  EXPECT_EQ(selected_count, 1);
  press(d, d->grid.columns * s + 5, 1, 1);  // outside the grid
  EXPECT_EQ(selected_count, 1);
}

// An entry typed into "Hex Triplet:" and confirmed with Return shows on the
// canvas at once, without any other redraw (a zoom) asked for.
TEST_F(ColormapDialogTest, AnEditedEntryRedrawsTheCanvas) {
  KespImage* im = indexed(10, 40, 30);
  KespLayer* layer = layer_new(im, 40, 30, INDEXED_GIMAGE, "bg", 255, NORMAL_MODE);
  pixel_access::fill_rect(KESP_DRAWABLE(layer)->tiles, 0, 0, 40, 30, {6});
  kesp_image_add_layer(im, layer, -1);
  QDisplay* disp = open_window(im);
  auto centre = [&] {
    settle_display(disp);
    const Bytes canvas = read_canvas(disp);
    int sx, sy;
    qdisplay_transform_coords(disp, 20, 15, &sx, &sy, FALSE);
    const guchar* p = &canvas[(size_t(sy) * disp->disp_width + sx) * 3];
    return (int(p[0]) << 16) | (int(p[1]) << 8) | p[2];
  };
  ASSERT_EQ(centre(), (6 << 16) | (12 << 8) | 18) << "entry 6 before the edit";

  KespColormapDialog* d = dialog();
  // Beside the image window, whose canvas is read back from the screen.
  GtkWidget* image_window = gtk_widget_get_toplevel(disp->canvas);
  gint wx, wy;
  gdk_window_get_origin(image_window->window, &wx, &wy);
  gtk_window_move(GTK_WINDOW(d), wx + image_window->allocation.width + 20, 0);
  widget_driver::settle(100);
  widget_driver::window_focus(GTK_WIDGET(d), true);
  for (auto [entry, text] : {std::pair{d->index_entry, "6"}, std::pair{d->hex_entry, "#FF0000"}}) {
    gtk_widget_grab_focus(entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    widget_driver::type(entry, text);
    widget_driver::key(entry, GDK_Return);
  }
  ASSERT_EQ(kesp_colormap_dialog_col_index(d), 6);
  ASSERT_EQ(im->cmap[18], 255);
  EXPECT_EQ(centre(), 0xff0000) << "the canvas still shows the old colour";
  widget_driver::screenshot("colormap_edited_canvas.png");
}

TEST_F(ColormapDialogTest, EmptyColormapChangesNothing) {
  KespImage* im = indexed(0);
  KespColormapDialog* d = dialog();
  ASSERT_EQ(kesp_colormap_dialog_image(d), im);
  const int dirty = im->dirty;
  enter(d->hex_entry, "#ff0000");
  gtk_menu_item_activate(GTK_MENU_ITEM(d->add_item));
  press(d, 1, 1, 3);
  EXPECT_EQ(im->num_cols, 0);
  EXPECT_EQ(im->cmap[0], 0);
  EXPECT_EQ(im->dirty, dirty);
  EXPECT_EQ(d->color_select, nullptr);
  for (const std::string& t : log_.texts(G_LOG_LEVEL_CRITICAL)) ADD_FAILURE() << t;
  qimage_delete(im);
}

// A rename rebuilds the menu and moves the selection to 0; the open colour
// selection still writes the image and index it was opened on.
TEST_F(ColormapDialogTest, OpenColourSelectionKeepsItsTarget) {
  KespImage* a = indexed(8);
  KespImage* b = indexed(8);  // newest: shown
  KespColormapDialog* d = dialog();
  ASSERT_EQ(kesp_colormap_dialog_image(d), b);
  enter(d->index_entry, "5");
  press(d, 5 % d->grid.columns * d->grid.cell_size + 1, 5 / d->grid.columns * d->grid.cell_size + 1,
        3);
  ASSERT_NE(d->color_select, nullptr);
  gtk_option_menu_set_history(GTK_OPTION_MENU(d->option_menu), 1);
  gtk_menu_item_activate(GTK_MENU_ITEM(gtk_menu_get_active(GTK_MENU(d->image_menu))));
  ASSERT_EQ(kesp_colormap_dialog_image(d), a);
  EXPECT_EQ(kesp_colormap_dialog_col_index(d), 0);
  d->color_select->callback(1, 2, 3, NOTEBOOK_STATE_OK, d->color_select->client_data);
  EXPECT_EQ(b->cmap[15], 1);
  EXPECT_EQ(b->cmap[17], 3);
  EXPECT_EQ(a->cmap[0], 0) << "the shown image's entry 0 untouched";
  // The target image closes: the selection hides and writes nowhere.
  qimage_delete(b);
  widget_driver::pump();
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(d->color_select->shell));
  d->color_select->callback(9, 9, 9, NOTEBOOK_STATE_OK, d->color_select->client_data);
  EXPECT_EQ(a->cmap[0], 0);
  qimage_delete(a);
}

TEST_F(ColormapDialogTest, PicturesOfTenColoursAndTheEmptyPalette) {
  KespImage* im = indexed(10);
  for (int k = 0; k < 10; k++) {
    im->cmap[3 * k] = guchar(25 * k);
    im->cmap[3 * k + 1] = guchar(255 - 25 * k);
    im->cmap[3 * k + 2] = 128;
  }
  KespColormapDialog* d = dialog();
  area(d, 256, 60);
  int w, h;
  w = d->area->allocation.width - 2 * d->frame->style->xthickness;
  h = d->area->allocation.height - 2 * d->frame->style->ythickness;
  if (w == 256 && h == 60) {
    EXPECT_EQ(d->grid.cell_size, 30);
    EXPECT_EQ(d->grid.columns, 8);
    EXPECT_EQ(d->grid.rows, 2);
  }
  const ColormapGrid g = colormap_grid(w, h, 10);
  EXPECT_EQ(d->grid.cell_size, g.cell_size);
  gtk_widget_queue_draw(GTK_WIDGET(d));
  widget_driver::settle(300);
  widget_driver::screenshot("colormap_10_colours.png");
  // The window read back: cell 1's colour, the tail's checks in their phase.
  const int s = d->grid.cell_size;
  // The display's check shades (the fixture's check type).
  const int light = render_blend_light_check[0] * 0x010101, dark = render_blend_dark_check[0] * 0x010101;
  GdkPixbuf* pb = gdk_pixbuf_get_from_drawable(nullptr, d->palette->window, nullptr, 0, 0, 0, 0,
                                               d->palette->allocation.width,
                                               d->palette->allocation.height);
  ASSERT_NE(pb, nullptr);
  auto px = [&](int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * 3;
    return (int(p[0]) << 16) | (int(p[1]) << 8) | p[2];
  };
  const int ox = (d->palette->allocation.width - d->grid.columns * s) / 2;
  const int oy = (d->palette->allocation.height - d->grid.rows * s) / 2;
  EXPECT_EQ(px(ox + s + s / 2, oy + s / 2), (25 << 16) | (230 << 8) | 128);
  const int tx = ox + 2 * s + 1, ty = oy + s;  // the tail after colour 9 (row 1)
  if (d->grid.columns > 2) {
    const int lx = (2 * s + 1), ly = s;
    const int want = ((lx & 4) == (ly & 4)) ? light : dark;
    EXPECT_EQ(px(tx, ty), want);
  }
  g_object_unref(pb);

  // No indexed image left: the other phase, dark at the top-left.
  im->base_type = RGB;
  kesp_image_colormap_changed(im, -1);
  widget_driver::settle(100);
  widget_driver::screenshot("colormap_empty.png");
  pb = gdk_pixbuf_get_from_drawable(nullptr, d->palette->window, nullptr, 0, 0, 0, 0, 8, 8);
  ASSERT_NE(pb, nullptr);
  const int cx = (d->palette->allocation.width - d->pixels_width) / 2;
  const int cy = (d->palette->allocation.height - d->pixels_height) / 2;
  if (cx == 0 && cy == 0) {
    EXPECT_EQ(px(0, 0), dark);
    EXPECT_EQ(px(4, 0), light);
  }
  g_object_unref(pb);
  qimage_delete(im);
}

}  // namespace
