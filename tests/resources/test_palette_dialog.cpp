// The palette window, the palette editor and the import dialog with real
// widgets on the test X server, on palette files in a private directory:
// grids read back from the screen, clicks that choose colours without
// changing their palette, the colour operations, New/Delete/Save/Refresh/
// Merge, names kept byte for byte, the picker reaching only a shown editor,
// and imports from gradients and images.
#include <glib/gstdio.h>

#include <deque>
#include <string>
#include <vector>

#include "base/settings.h"
#include "model/drawable_names.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/procedural_db.h"
#include "pixel/paint_funcs.h"
#include "resources/gradients.h"
#include "resources/palette_dialog.h"
#include "resources/palette_grid.h"
#include "resources/palette_import_dialog.h"
#include "resources/palettes.h"
#include "bench/support/model_port.h"
#include "widgets/widgets_ports.h"
#include "tests/support/model_recorder.h"
#include "tests/support/pixel_access.h"
#include "tests/support/screen_pixels.h"
#include "tests/widgets/widget_driver.h"
#include "widgets/color_select.h"

namespace {

using namespace widget_driver;

int active = 0;                  // the colour area's active colour
std::deque<std::string> answers;  // what the next query boxes are answered
std::vector<std::string> asked;   // their titles
std::vector<std::string> window_calls;  // the dialog list and session places

GtkWidget* answer_query(const char* title, const char*, const char*, GtkObject*, const char*,
                        void (*callback)(GtkWidget*, gpointer, gpointer), gpointer data) {
  asked.push_back(title);
  if (answers.empty()) return nullptr;
  char* value = g_strdup(answers.front().c_str());
  answers.pop_front();
  callback(nullptr, data, value);
  return nullptr;
}

std::string colours_text(int n, int base) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += std::to_string(base + i) + " " + std::to_string(i * 10) + " 7\tc" +
            std::to_string(i) + "\n";
  return text;
}

class PaletteDialogTest : public WidgetTest {
 protected:
  static void SetUpTestSuite() {
    WidgetTest::SetUpTestSuite();
    paint_funcs_setup();
    if (!image_set) image_set_init();
  }
  void SetUp() override {
    WidgetTest::SetUp();
    kesp_model_recorder_install();
    ModelContextPort context = model_ports().context;
    context.active_color = [] { return active; };
    replace_model_port(&ModelPorts::context, context);
    WidgetsPorts ports = {};
    ports.query.string_box = answer_query;
    ports.dialogs.add = [](GtkWidget* w) {
      window_calls.push_back(std::string("register ") + gtk_window_get_title(GTK_WINDOW(w)));
    };
    ports.places.restore = [](GtkWidget*, WindowPlace which) {
      window_calls.push_back("place " + std::to_string(which));
    };
    ports.places.record = [](GtkWidget*, WindowPlace which, int, int) {
      window_calls.push_back("remember " + std::to_string(which));
    };
    window_calls.clear();
    widgets_ports_install(ports);
    active = 0;
    answers.clear();
    asked.clear();
    dir = dir_.file("palettes");
    g_mkdir_with_parents(dir.c_str(), 0700);
    write("Alpha", "KESP Palette\n# shipped comment\n" + colours_text(20, 100));
    write("Beta", "KESP Palette\n1 2 3\tCaf\xe9 cr\xe8me\n4 5 6\tplain\n7 8 9\tlast\n");
    write("Five", "KESP Palette\n" + colours_text(5, 50));
    g_free(palette_path);
    palette_path = g_strdup(dir.c_str());
    g_free(default_palette);
    default_palette = g_strdup("Alpha");
    palettes_init(FALSE);
  }
  void TearDown() override {
    palette_dialogs_free();
    palettes_free();
    for (KespImage* im : images) qimage_delete(im);
    images.clear();
    g_free(palette_path);
    palette_path = nullptr;
    g_free(default_palette);
    default_palette = nullptr;
    if (gradient) {
      if (current_gradient == gradient) current_gradient = nullptr;
      grad_free_gradient(gradient);
      gradient = nullptr;
    }
    widgets_ports_install({});
    palette_set_default_colors();
    WidgetTest::TearDown();
  }
  void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(write_file(dir + "/" + name, text));
  }
  std::string file(const std::string& name) { return read_file(dir + "/" + name); }
  static Palette* find(const char* name) {
    for (GSList* l = palettes_list; l; l = l->next)
      if (strcmp(static_cast<Palette*>(l->data)->name, name) == 0) return static_cast<Palette*>(l->data);
    return nullptr;
  }
  static int rows(PaletteDialog* d) { return GTK_CLIST(d->clist)->rows; }
  static std::string cell(PaletteDialog* d, int row, int column) {
    char* text = nullptr;
    gtk_clist_get_text(GTK_CLIST(d->clist), row, column, &text);
    return text ? text : "";
  }
  static Palette* row_palette(PaletteDialog* d, int row) {
    return static_cast<Palette*>(gtk_clist_get_row_data(GTK_CLIST(d->clist), row));
  }
  static std::string entry(GtkWidget* e) { return gtk_entry_get_text(GTK_ENTRY(e)); }
  static void grid_click(PaletteDialog* d, int x, int y, int button = 1) {
    gui_events::deliver(gui_events::button_event(GDK_BUTTON_PRESS, d->color_area->window, x, y,
                                                 guint(button), 0));
    pump();
    gui_events::deliver(gui_events::button_event(GDK_BUTTON_RELEASE, d->color_area->window, x, y,
                                                 guint(button), 0));
    pump();
  }
  // The middle of colour i's cell at zoom 1.
  static void click_colour(PaletteDialog* d, int i, int button = 1) {
    grid_click(d, 1 + (i % 16) * 13 + 6, 1 + (i / 16) * 11 + 5, button);
  }
  static void activate(GtkWidget* menu, int index) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, guint(index))));
    g_list_free(items);
    gtk_menu_popdown(GTK_MENU(menu));
    pump();
  }
  static void fg(guchar* rgb) { palette_get_foreground(&rgb[0], &rgb[1], &rgb[2]); }
  PaletteDialog* editor_on(const char* name) {
    palette_editor_open(find(name));
    settle(100);
    return palette_edit_dialog;
  }
  KespImage* image_of(int w, int h) {
    KespImage* im = qimage_new(w, h, RGB);
    im->ref_count++;
    images.push_back(im);
    KespLayer* layer = layer_new(im, w, h, RGB_GIMAGE, "l", 255, NORMAL_MODE);
    im->layers = g_slist_append(im->layers, layer_ref(layer));
    drawable_names_added(im, KESP_DRAWABLE(layer));
    return im;
  }
  Gradient* black_to_white(const char* name) {
    gradient = grad_create_default_gradient();
    gradient->name = g_strdup(name);
    current_gradient = gradient;
    return gradient;
  }

  std::string dir;
  std::vector<KespImage*> images;
  Gradient* gradient = nullptr;
};

TEST_F(PaletteDialogTest, WindowShowsTheGridAndAClickNeverChangesThePalette) {
  const std::string shipped = file("Alpha");
  palette_dialog_create();
  PaletteDialog* d = palette_main_dialog;
  ASSERT_NE(d, nullptr);
  settle(200);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d->shell)), "Color Palette");
  ASSERT_EQ(rows(d), 3);
  EXPECT_EQ(cell(d, 0, 2), "Alpha");
  EXPECT_EQ(cell(d, 0, 1), "20");
  EXPECT_EQ(cell(d, 1, 2), "Beta");
  EXPECT_EQ(cell(d, 2, 1), "5");
  Palette* alpha = find("Alpha");
  ASSERT_EQ(d->palette, alpha);
  EXPECT_EQ(d->grid_width, 209);
  EXPECT_EQ(d->grid_height, 23);
  EXPECT_EQ(entry(d->color_name), "Undefined");

  // The grid as the screen shows it: black lines, colour 17 at its cell.
  auto grid = screen_pixels::read_rgb(d->color_area->window, 0, 0, 209, 23);
  auto at = [&](int x, int y, int k) { return int(grid[(size_t(y) * 209 + x) * 3 + k]); };
  EXPECT_EQ(at(0, 0, 0), 0);
  EXPECT_EQ(at(1 + 13 + 5, 12 + 4, 0), 117);  // colour 17: red 100 + 17
  EXPECT_EQ(at(1 + 13 + 5, 12 + 4, 1), 170);
  EXPECT_EQ(at(200, 18, 0), 0);  // no colour there

  // (14, 12) is colour 17; choosing it paints with it and changes nothing.
  grid_click(d, 14, 12);
  ASSERT_NE(d->color, nullptr);
  EXPECT_EQ(d->color->position, 17);
  guchar rgb[3];
  fg(rgb);
  EXPECT_EQ(rgb[0], 117);
  EXPECT_EQ(entry(d->color_name), "c17");
  EXPECT_FALSE(alpha->changed);
  settle(60);
  grid = screen_pixels::read_rgb(d->color_area->window, 0, 0, 209, 23);
  EXPECT_EQ(at(13, 11, 0), 255);  // the chosen cell is framed white
  EXPECT_TRUE(screenshot("palette_window.png"));
  // The background when that is the active colour; the margin chooses none.
  active = 1;
  click_colour(d, 2);
  guchar br, bg, bb;
  palette_get_background(&br, &bg, &bb);
  EXPECT_EQ(br, 102);
  grid_click(d, 208 + 1, 5);
  EXPECT_EQ(d->color->position, 2);
  palettes_save_changed();
  EXPECT_EQ(file("Alpha"), shipped);  // the comment is still there

  // The list's other palette shows in the grid.
  gtk_clist_select_row(GTK_CLIST(d->clist), 2, -1);
  pump();
  EXPECT_EQ(d->palette, find("Five"));
  EXPECT_EQ(d->color, nullptr);
  EXPECT_EQ(d->grid_height, 12);
  EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(d->color_name)));

  // Close hides; the menu command shows it again; Edit opens the editor.
  click(d->close_button);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(d->shell));
  palette_dialog_create();
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(d->shell));
  click(d->edit_button);
  ASSERT_NE(palette_edit_dialog, nullptr);
  EXPECT_EQ(palette_edit_dialog->palette, find("Five"));
  EXPECT_EQ(toolkit_complaints(), 0);
  // Shut-down remembers the palette window's place.
  palette_dialogs_free();
  EXPECT_EQ(palette_main_dialog, nullptr);
  EXPECT_EQ(palette_edit_dialog, nullptr);
  const std::vector<std::string> expected = {"place 2", "register Color Palette", "remember 2"};
  EXPECT_EQ(window_calls, expected);
}

TEST_F(PaletteDialogTest, ZoomStopsAtFourAndThumbnailsShowTheColours) {
  palette_dialog_create();
  PaletteDialog* d = palette_main_dialog;
  settle(100);
  for (int i = 0; i < 40; ++i) click(d->zoom_in);
  EXPECT_DOUBLE_EQ(d->zoom_factor, 4.0);
  EXPECT_EQ(d->grid_width, 49 * 16 + 1);
  EXPECT_EQ(d->grid_height, 2 * 41 + 1);
  for (int i = 0; i < 50; ++i) click(d->zoom_out);
  EXPECT_DOUBLE_EQ(d->zoom_factor, 0.1);
  EXPECT_EQ(d->grid_width, 2 * 16 + 1);
  // The thumbnail pixmap of "Alpha": colour 1 at (4, 1).
  auto* pixmap = static_cast<GdkPixmap*>(find("Alpha")->preview);
  ASSERT_NE(pixmap, nullptr);
  GdkPixbuf* shown = gdk_pixbuf_get_from_drawable(nullptr, pixmap, gdk_drawable_get_colormap(d->shell->window), 0, 0, 0, 0,
                                                  kPaletteThumbWidth, kPaletteThumbHeight);
  ASSERT_NE(shown, nullptr);
  const guchar* px = gdk_pixbuf_get_pixels(shown);
  const int stride = gdk_pixbuf_get_rowstride(shown), n = gdk_pixbuf_get_n_channels(shown);
  EXPECT_EQ(px[1 * stride + 4 * n], 101);
  EXPECT_EQ(px[0], 0);
  g_object_unref(shown);
}

TEST_F(PaletteDialogTest, EditorAddsEditsAndDeletesColoursDownToBlack) {
  PaletteDialog* d = editor_on("Five");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d->shell)), "Color Palette Edit");
  Palette* five = find("Five");
  EXPECT_EQ(d->palette, five);
  // A right click on an empty cell offers only "New"; it adds the
  // foreground under "Untitled".
  palette_set_foreground(9, 8, 7);
  click_colour(d, 7, 3);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(d->popup_small_menu));
  activate(d->popup_small_menu, 0);
  ASSERT_EQ(five->n_colors, 6);
  EXPECT_STREQ(d->color->name, "Untitled");
  EXPECT_EQ(d->color->position, 5);
  EXPECT_EQ(d->color->red, 9);
  EXPECT_TRUE(five->changed);
  EXPECT_EQ(cell(d, 2, 1), "6");
  EXPECT_TRUE(screenshot("palette_editor.png"));

  // Edit: the colour dialog's OK stores the colour; Cancel keeps it.
  click_colour(d, 1, 3);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(d->popup_menu));
  activate(d->popup_menu, 0);
  ASSERT_NE(d->color_select, nullptr);
  settle(60);
  EXPECT_TRUE(screenshot("palette_editor_colour_dialog.png"));
  d->color_select->callback(200, 100, 50, NOTEBOOK_STATE_CANCEL, d->color_select->client_data);
  EXPECT_EQ(d->color->red, 51);
  activate(d->popup_menu, 0);
  d->color_select->callback(200, 100, 50, NOTEBOOK_STATE_OK, d->color_select->client_data);
  EXPECT_EQ(d->color->red, 200);
  EXPECT_FALSE(d->color_select_active);
  guchar rgb[3];
  fg(rgb);
  EXPECT_EQ(rgb[0], 200);
  // Typing a name renames the chosen colour.
  gtk_entry_set_text(GTK_ENTRY(d->color_name), "renamed");
  EXPECT_STREQ(d->color->name, "renamed");

  // Deleting the second selects the one that moved up; the last selects
  // the new last; the only one leaves "Black".
  click_colour(d, 1, 3);
  activate(d->popup_menu, 2);
  EXPECT_EQ(five->n_colors, 5);
  EXPECT_STREQ(d->color->name, "c2");
  EXPECT_EQ(d->color->position, 1);
  click_colour(d, 4, 3);
  activate(d->popup_menu, 2);
  EXPECT_EQ(d->color->position, 3);
  EXPECT_STREQ(d->color->name, "c4");
  while (five->n_colors > 1 || strcmp(d->color->name, "Black") != 0) {
    click_colour(d, 0, 3);
    activate(d->popup_menu, 2);
  }
  EXPECT_EQ(five->n_colors, 1);
  EXPECT_EQ(d->color->red, 0);
  EXPECT_EQ(cell(d, 2, 1), "1");
  palettes_save_changed();
  EXPECT_EQ(file("Five"), "KESP Palette\n# Five -- KESP Palette file\n0 0 0\tBlack\n");
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(PaletteDialogTest, NamesThatAreNotUtf8AreShownReadableAndSavedByteForByte) {
  palette_dialog_create();
  PaletteDialog* d = palette_main_dialog;
  gtk_clist_select_row(GTK_CLIST(d->clist), 1, -1);
  settle(60);
  click_colour(d, 0);
  EXPECT_EQ(entry(d->color_name), "Caf\xc3\xa9 cr\xc3\xa8me");
  Palette* beta = find("Beta");
  EXPECT_FALSE(beta->changed);
  EXPECT_STREQ(d->color->name, "Caf\xe9 cr\xe8me");
  // Another colour edited: the Latin-1 name goes back unchanged.
  click_colour(d, 2);
  gtk_entry_set_text(GTK_ENTRY(d->color_name), "end");
  palettes_save_changed();
  EXPECT_EQ(file("Beta"),
            "KESP Palette\n# Beta -- KESP Palette file\n1 2 3\tCaf\xe9 cr\xe8me\n4 5 6\tplain\n7 8 9\tend\n");
  // A palette named in Latin-1 is listed readable.
  write("Gr\xfcn", "KESP Palette\n0 0 0\tx\n");
  palettes_refresh();
  ASSERT_EQ(rows(d), 4);
  EXPECT_EQ(cell(d, 3, 2), "Gr\xc3\xbcn");
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(PaletteDialogTest, NewDeleteSaveAndRefresh) {
  palette_dialog_create();
  PaletteDialog* d = editor_on("Alpha");
  // A name holding "/" is refused with a message; nothing is made.
  answers = {"../escape"};
  click(d->new_button);
  EXPECT_EQ(asked.back(), "New Palette");
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "cannot be named \"../escape\""));
  EXPECT_EQ(rows(d), 3);
  EXPECT_FALSE(g_file_test((dir_.path() + "/escape").c_str(), G_FILE_TEST_EXISTS));
  // A name whose file exists is refused too.
  answers = {"Beta"};
  click(d->new_button);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "exists already"));
  EXPECT_EQ(rows(d), 3);

  answers = {"Gamma"};
  click(d->new_button);
  Palette* gamma = find("Gamma");
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(d->palette, gamma);
  EXPECT_EQ(file("Gamma"), "KESP Palette\n# Gamma -- KESP Palette file\n");
  ASSERT_EQ(rows(d), 4);
  EXPECT_EQ(row_palette(d, 3), gamma);
  EXPECT_EQ(GPOINTER_TO_INT(GTK_CLIST(d->clist)->selection->data), 3);
  EXPECT_EQ(rows(palette_main_dialog), 4);
  EXPECT_EQ(row_palette(palette_main_dialog, 3), gamma);

  // Save writes what changed.
  palette_set_foreground(1, 1, 1);
  click_colour(d, 0, 3);
  activate(d->popup_small_menu, 0);
  click(d->save_button);
  EXPECT_EQ(file("Gamma"), "KESP Palette\n# Gamma -- KESP Palette file\n1 1 1\tUntitled\n");
  EXPECT_FALSE(gamma->changed);

  // Delete removes the file and the palette from both windows.
  click(d->delete_button);
  EXPECT_FALSE(g_file_test((dir + "/Gamma").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(find("Gamma"), nullptr);
  EXPECT_EQ(rows(d), 3);
  EXPECT_EQ(rows(palette_main_dialog), 3);
  EXPECT_EQ(d->palette, find("Alpha"));  // the default palette

  // Refresh reads files that appeared and keeps no selection.
  write("Zeta", "KESP Palette\n1 1 1\tz\n");
  click_colour(d, 3);
  click(d->refresh_button);
  EXPECT_EQ(rows(d), 4);
  EXPECT_EQ(rows(palette_main_dialog), 4);
  EXPECT_EQ(d->palette, find("Alpha"));
  EXPECT_EQ(d->color, nullptr);
  EXPECT_EQ(palette_main_dialog->palette, static_cast<Palette*>(palettes_list->data));
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(PaletteDialogTest, RefreshWhileWindowsHoldColoursLeavesNothingDangling) {
  palette_dialog_create();
  PaletteDialog* main = palette_main_dialog;
  PaletteDialog* d = editor_on("Beta");
  click_colour(main, 4);
  click_colour(d, 1, 3);
  activate(d->popup_menu, 0);  // the colour dialog is open on Beta's colour
  ASSERT_TRUE(d->color_select_active);
  // The procedure's refresh: every palette freed and read again.
  palettes_refresh();
  EXPECT_FALSE(d->color_select_active);
  EXPECT_EQ(d->color, nullptr);
  EXPECT_EQ(main->color, nullptr);
  EXPECT_EQ(d->palette, find("Alpha"));
  EXPECT_EQ(rows(d), 3);
  EXPECT_EQ(rows(main), 3);
  for (int r = 0; r < 3; ++r) EXPECT_NE(g_slist_find(palettes_list, row_palette(main, r)), nullptr);
  // The windows work on the new records.
  click_colour(d, 2);
  EXPECT_EQ(d->color->red, 102);
  click_colour(main, 0);
  settle(30);
  // A colour dialog answering late finds nothing to write into.
  activate(d->popup_small_menu, 0);
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(PaletteDialogTest, AColourDeletedInOneWindowIsLetGoByTheOther) {
  palette_dialog_create();
  PaletteDialog* main = palette_main_dialog;
  gtk_clist_select_row(GTK_CLIST(main->clist), 2, -1);  // Five
  PaletteDialog* d = editor_on("Five");
  click_colour(d, 1);
  click_colour(main, 1, 3);
  activate(main->popup_menu, 2);  // Delete in the palette window
  EXPECT_EQ(find("Five")->n_colors, 4);
  EXPECT_EQ(d->color, nullptr);
  EXPECT_EQ(entry(d->color_name), "Undefined");
  EXPECT_EQ(d->grid_height, 12);
  gtk_entry_set_text(GTK_ENTRY(d->color_name), "typed");  // renames nothing
  EXPECT_STREQ(main->color->name, "c2");
  click_colour(d, 1);
  EXPECT_STREQ(d->color->name, "c2");
}

TEST_F(PaletteDialogTest, MergeJoinsTheSelectedPalettesInSelectionOrder) {
  PaletteDialog* d = editor_on("Five");
  GtkCList* clist = GTK_CLIST(d->clist);
  gtk_clist_unselect_all(clist);
  gtk_clist_select_row(clist, 2, -1);  // Five
  gtk_clist_select_row(clist, 1, -1);  // then Beta
  pump();
  answers = {"Both"};
  click(d->merge_button);
  EXPECT_EQ(asked.back(), "Merge Palette");
  Palette* both = find("Both");
  ASSERT_NE(both, nullptr);
  ASSERT_EQ(both->n_colors, 8);
  auto nth = [&](int i) { return static_cast<PaletteColor*>(g_slist_nth_data(both->colors, guint(i))); };
  EXPECT_STREQ(nth(0)->name, "c0");
  EXPECT_EQ(nth(4)->red, 54);
  EXPECT_STREQ(nth(5)->name, "Caf\xe9 cr\xe8me");
  EXPECT_STREQ(nth(7)->name, "last");
  EXPECT_EQ(d->palette, both);
  EXPECT_EQ(cell(d, 2, 1), "8");  // "Both" sorts before "Five"
  EXPECT_EQ(file("Both"), "KESP Palette\n# Both -- KESP Palette file\n");  // colours at the next save
}

TEST_F(PaletteDialogTest, PickerReachesTheEditorOnlyWhileShown) {
  Palette* five = find("Five");
  PaletteDialog* d = editor_on("Five");
  palette_set_active_color(1, 2, 3, 0);
  EXPECT_EQ(five->n_colors, 6);
  EXPECT_EQ(d->color->red, 1);
  EXPECT_EQ(cell(d, 2, 1), "6");
  palette_set_active_color(4, 5, 6, 1);
  EXPECT_EQ(d->color->red, 4);
  EXPECT_EQ(five->n_colors, 6);
  click(d->close_button);
  palette_set_active_color(7, 8, 9, 0);
  palette_set_active_color(7, 8, 9, 1);
  EXPECT_EQ(five->n_colors, 6);
  EXPECT_EQ(d->color->red, 4);
  guchar rgb[3];
  fg(rgb);
  EXPECT_EQ(rgb[0], 7);  // the active colour follows all the same
}

// ---- the import dialog ----

TEST_F(PaletteDialogTest, GradientImport) {
  black_to_white("Ramp");
  PaletteDialog* d = editor_on("Alpha");
  click(d->import_button);
  PaletteImportDialog* imp = palette_import_dialog;
  ASSERT_NE(imp, nullptr);
  settle(100);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(imp->dialog)), "Import Palette");
  EXPECT_EQ(entry(imp->entry), "Ramp");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(imp->image_item));  // no image open
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(imp->interval_scale));
  // The preview: black at the left, white at the right.
  auto px = screen_pixels::read_rgb(imp->preview->window, 0, 0, 80, 80);
  EXPECT_EQ(px[(40 * 80 + 0) * 3], 0);
  EXPECT_GE(px[(40 * 80 + 79) * 3], 254);  // the position adds up 1/79 steps
  EXPECT_TRUE(screenshot("palette_import_gradient.png"));
  gtk_adjustment_set_value(GTK_ADJUSTMENT(imp->sample_size), 2);
  click(imp->import_button);
  EXPECT_EQ(palette_import_dialog, nullptr);
  Palette* ramp = find("Ramp");
  ASSERT_NE(ramp, nullptr);
  ASSERT_EQ(ramp->n_colors, 2);
  auto* first = static_cast<PaletteColor*>(ramp->colors->data);
  auto* last = static_cast<PaletteColor*>(ramp->colors->next->data);
  EXPECT_EQ(first->red, 0);
  EXPECT_EQ(last->red, 255);
  EXPECT_EQ(last->blue, 255);
  EXPECT_EQ(d->palette, ramp);

  // The default sample size gives 256 colours.
  palette_import_open(d);
  gtk_entry_set_text(GTK_ENTRY(palette_import_dialog->entry), "");  // "tmp"
  click(palette_import_dialog->import_button);
  ASSERT_NE(find("tmp"), nullptr);
  EXPECT_EQ(find("tmp")->n_colors, 256);
}

TEST_F(PaletteDialogTest, ImportingTheDefaultGradientLeavesTheDefaultPaletteFileAlone) {
  write("Default", "KESP Palette\n# mine\n1 2 3\tkeep me\n");
  palettes_refresh();
  const std::string before = file("Default");
  black_to_white("Default");
  PaletteDialog* d = editor_on("Alpha");
  click(d->import_button);
  ASSERT_NE(palette_import_dialog, nullptr);
  EXPECT_EQ(entry(palette_import_dialog->entry), "Default");
  click(palette_import_dialog->import_button);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "exists already"));
  EXPECT_NE(palette_import_dialog, nullptr);  // kept for another name
  palettes_save_changed();
  EXPECT_EQ(file("Default"), before);
  int defaults = 0;
  for (GSList* l = palettes_list; l; l = l->next)
    defaults += strcmp(static_cast<Palette*>(l->data)->name, "Default") == 0;
  EXPECT_EQ(defaults, 1);
  // The gradient chosen in the gradient selection dialog shows and names.
  Gradient* other = grad_create_default_gradient();
  other->name = g_strdup("Other");
  palette_import_gradient_update(other);
  EXPECT_EQ(entry(palette_import_dialog->entry), "Other");
  click(palette_import_dialog->close_button);
  EXPECT_EQ(palette_import_dialog, nullptr);
  palette_import_gradient_update(other);  // no dialog: nothing
  grad_free_gradient(other);
}

TEST_F(PaletteDialogTest, ImageImportFollowsTheImageList) {
  black_to_white("Ramp");
  PaletteDialog* d = editor_on("Alpha");
  click(d->import_button);
  PaletteImportDialog* imp = palette_import_dialog;
  KespImage* im = image_of(15, 10);
  kesp_image_set_filename(im, "/somewhere/shot.png");
  KespDrawable* layer = KESP_DRAWABLE(im->layers->data);
  pixel_access::fill_rect(layer->tiles, 0, 0, 10, 10, {10, 10, 10});
  pixel_access::fill_rect(layer->tiles, 10, 0, 5, 10, {200, 0, 0});
  kesp_image_construct(im, 0, 0, 15, 10);
  palette_import_image_new(im);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(imp->image_item));
  choose_by_keys(imp->type_menu, 1);  // the source menu's "Image"
  settle(60);
  ASSERT_NE(imp->image_menu, nullptr);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(imp->interval_scale));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(imp->select_button));
  const std::string label = "shot.png-" + std::to_string(pdb_image_to_id(im));
  EXPECT_EQ(entry(imp->entry), label);
  EXPECT_EQ(imp->preview_width, 15);  // never wider than the image
  EXPECT_EQ(imp->preview_height, 10);
  EXPECT_TRUE(screenshot("palette_import_image.png"));

  // A second image joins the menu; the shown one stays chosen.
  KespImage* other = image_of(4, 4);
  palette_import_image_new(other);
  EXPECT_EQ(imp->image, im);
  EXPECT_EQ(entry(imp->entry), label);
  // Choosing the other entry shows that image; then back to the first.
  auto entry_of = [&](KespImage* image) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(imp->image_menu_menu));
    int index = -1, i = 0;
    for (GList* l = items; l; l = l->next, ++i)
      if (g_object_get_data(G_OBJECT(l->data), "image") == image) index = i;
    g_list_free(items);
    return index;
  };
  ASSERT_EQ(entry_of(im) + entry_of(other), 1);
  choose_by_keys(imp->image_menu, entry_of(other));
  EXPECT_EQ(imp->image, other);
  EXPECT_EQ(imp->preview_width, 4);
  EXPECT_EQ(entry(imp->entry), "Untitled-" + std::to_string(pdb_image_to_id(other)));
  choose_by_keys(imp->image_menu, entry_of(im));
  EXPECT_EQ(imp->image, im);
  // Going away: the menu is rebuilt without it.
  palette_import_image_destroyed(other);
  EXPECT_EQ(imp->image, im);
  images.pop_back();
  qimage_delete(other);

  click(imp->import_button);
  EXPECT_EQ(palette_import_dialog, nullptr);
  Palette* p = find(label.c_str());
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->n_colors, 2);
  auto* first = static_cast<PaletteColor*>(p->colors->data);
  EXPECT_EQ(first->red, 10);
  EXPECT_STREQ(first->name, "Untitled (occurs 100)");
  EXPECT_STREQ(static_cast<PaletteColor*>(p->colors->next->data)->name, "Untitled (occurs 50)");

  // The last image going away switches the source back to Gradient.
  palette_import_open(d);
  imp = palette_import_dialog;
  palette_import_set_source(1);
  palette_import_image_destroyed(im);
  EXPECT_EQ(imp->import_type, 0);
  EXPECT_EQ(imp->image_menu, nullptr);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(imp->image_item));
  EXPECT_EQ(entry(imp->entry), "Ramp");
  palette_import_image_new(im);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(imp->image_item));
  // Close of the editor destroys the import dialog.
  click(d->close_button);
  EXPECT_EQ(palette_import_dialog, nullptr);
  EXPECT_EQ(toolkit_complaints(), 0);
}

}  // namespace
