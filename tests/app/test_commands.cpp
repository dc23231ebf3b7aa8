// The menu commands on real image windows: each reaches its service, the
// selection size queries with their radius arithmetic, Resize and Scale's
// checks, Previous and Next at the ends of the stack, the indexed-palette
// pick, and the commands of subsystems not built yet saying so.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "bench/support/model_port.h"
#include "app/color_area.h"
#include "app/commands.h"
#include "base/kespunit.h"
#include "dialogs/dialog_commands.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/resize.h"
#include "display/qdisplay.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/global_edit.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "resources/palettes.h"
#include "tests/display/window_support.h"
#include "tests/support/widget_tree.h"

using namespace display_test;

namespace {

// Drives the menu command callbacks on real image windows and checks the image, display or dialog
// they change. The image commands receive no image: they work on context_display, which open sets,
// so a window has to be opened first. Commands that need a size show a query box; answer locates
// it, enters the value and clicks OK, with find_widget searching the widget tree depth first for
// the first match of type and label. The main loop is pumped after such clicks so that pending
// work is done before the checks. The fixture connects the model to the real displays and palette
// colours, and turns logged warnings and criticals into failures when a test ends.
template <typename T>
T* find_widget(GtkWidget* w, GType type, const char* label = nullptr) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) &&
      (!label || (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                  strcmp(gtk_button_get_label(GTK_BUTTON(w)), label) == 0)))
    return reinterpret_cast<T*>(w);
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  T* hit = nullptr;
  for (GList* l = children; l && !hit; l = l->next)
    hit = find_widget<T>(GTK_WIDGET(l->data), type, label);
  g_list_free(children);
  return hit;
}

// Only visible boxes count, so one that has merely been hidden is not taken for an open question.
// GTK hands over the list but not the windows in it, hence only the list is freed.
std::vector<GtkWidget*> query_boxes() {
  std::vector<GtkWidget*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (w->wmclass_name && strcmp(w->wmclass_name, "query_box") == 0 &&
        GTK_WIDGET_VISIBLE(GTK_WIDGET(w)))
      found.push_back(GTK_WIDGET(w));
  }
  g_list_free(all);
  return found;
}

// The second corner lies one past the last selected pixel: a rectangle 10 wide at x 40 has x1 40
// and x2 50.
struct Bounds {
  int x1, y1, x2, y2;
  bool operator==(const Bounds&) const = default;
};
// Lets gtest print the two corners in a failed comparison instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Bounds& b) {
  return os << b.x1 << "," << b.y1 << " – " << b.x2 << "," << b.y2;
}
Bounds mask_bounds(KespImage* im) {
  Bounds b{};
  qimage_mask_bounds(im, &b.x1, &b.y1, &b.x2, &b.y2);
  return b;
}

class CommandsTest : public ImageWindowTest {
 protected:
  void SetUp() override {
    ImageWindowTest::SetUp();
    // The ports are replaced after the base fixture is up and put back before it goes down, so the
    // replacements are in force for exactly the body of a test.
    replace_model_port(&ModelPorts::display, qdisplays_model_port());
    qdisplays_follow_images();
    static const ModelContextPort colours = {.foreground = palette_get_foreground,
                                            .background = palette_get_background};
    replace_model_port(&ModelPorts::context, colours);
    // The edit buffer is global and survives a test; it is emptied at both ends so that a paste
    // can only find what the same test copied.
    global_edit_free();
  }
  void TearDown() override {
    // The log is read before the cleanup below, so these two loops judge the test itself and not
    // messages from destroying its windows. A test that provokes a warning on purpose has to clear
    // the log.
    for (const std::string& t : log_.texts(G_LOG_LEVEL_CRITICAL)) ADD_FAILURE() << t;
    for (const std::string& t : log_.texts(G_LOG_LEVEL_WARNING)) ADD_FAILURE() << t;
    // A box left open would make the next test fail, because answer insists on finding exactly
    // one.
    for (GtkWidget* w : query_boxes()) gtk_widget_destroy(w);
    global_edit_free();
    reset_model_port(&ModelPorts::display);
    reset_model_port(&ModelPorts::context);
    ImageWindowTest::TearDown();
  }
  // Runs the loop until nothing is ready. It does not wait for a timeout that is not yet due.
  static void pump() {
    while (gtk_events_pending()) gtk_main_iteration();
  }
  // An image in a window, its display the active one.
  QDisplay* open(int w = 100, int h = 100, double xres = 72, double yres = 72) {
    KespImage* im = patterned_image(w, h);
    kesp_image_set_resolution(im, xres, yres);
    QDisplay* d = open_window(im);
    context_display = d;
    return d;
  }
  // The mask is emptied first, so nothing of an earlier selection remains beside the new
  // rectangle.
  static void select_rect(KespImage* im, int x, int y, int w, int h) {
    qimage_mask_none(im);
    channel_combine_rect(kesp_image_get_mask(im), 2, x, y, w, h);
  }
  // Answers the open query box with the value in its unit.
  static void answer(double value) {
    std::vector<GtkWidget*> boxes = query_boxes();
    // A failed assertion leaves only this function; the calling test goes on with its next line.
    ASSERT_EQ(boxes.size(), 1u);
    auto* spin = find_widget<GtkSpinButton>(boxes[0], GTK_TYPE_SPIN_BUTTON);
    ASSERT_NE(spin, nullptr);
    // The spin button clamps to its own range, so a value outside it would be entered as the
    // nearest limit.
    gtk_spin_button_set_value(spin, value);
    gtk_button_clicked(find_widget<GtkButton>(boxes[0], GTK_TYPE_BUTTON, "OK"));
    pump();
  }
};

TEST_F(CommandsTest, SelectionQueriesScaleTheRadiusByTheResolutions) {
  struct Case {
    double xres, yres;
    int unit;
    double entered;  // in the unit
    int rx, ry;
  } cases[] = {
      {72, 144, UNIT_MM, 3, 9, 18},     // 3 mm at 72 dpi: 8.5 → 9; y gets twice as many
      {144, 72, UNIT_MM, 3, 18, 9},
      {72, 144, UNIT_PIXEL, 3, 3, 3},   // pixels never scale
      {10, 10, UNIT_INCH, 1, 10, 10},
  };
  // In the first row 3 mm is 0.118 inch, or 8.504 pixels at 72 and 17.008 at 144. The larger
  // radius is twice the whole 9, giving 18, where rounding 17.008 to the nearest would give 17.
  // The 10 pixel square at 40 therefore grows to 31,22 – 59,68.
  for (const Case& c : cases) {
    QDisplay* d = open(100, 100, c.xres, c.yres);
    kesp_image_set_unit(d->image, c.unit);
    d->dot_for_dot = FALSE;  // the box measures in the image's unit
    select_rect(d->image, 40, 40, 10, 10);
    select_grow_command(nullptr, nullptr, 0);
    answer(c.entered);
    EXPECT_EQ(mask_bounds(d->image), (Bounds{40 - c.rx, 40 - c.ry, 50 + c.rx, 50 + c.ry}))
        << c.xres << "×" << c.yres << " unit " << c.unit;
    // Closes this case's window, so the next one starts with only its own display and image.
    qdisplays_delete();
  }
  // The remembered value is in pixels and not in the entered unit: the last row's 1 inch at 10
  // pixels per inch is kept as 10.
  EXPECT_EQ(selection_grow_pixels, 10);
}

TEST_F(CommandsTest, EachQueryStartsFromItsOwnLastValue) {
  QDisplay* d = open();
  kesp_image_set_unit(d->image, UNIT_PIXEL);
  // These globals keep their values from one test to the next, so the starting point is set by
  // hand.
  selection_border_radius = 5;
  selection_feather_radius = 5.0;
  select_border_command(nullptr, nullptr, 0);
  // Reads the open box afresh at each call. With no box open, at() throws and the test fails
  // instead of reading past the end of the vector.
  auto value = [] {
    return gtk_spin_button_get_value(
        find_widget<GtkSpinButton>(query_boxes().at(0), GTK_TYPE_SPIN_BUTTON));
  };
  EXPECT_EQ(value(), 5);
  answer(7);
  EXPECT_EQ(selection_border_radius, 7);
  select_feather_command(nullptr, nullptr, 0);
  // Still 5.0 although the border was just answered with 7, which shows that the two queries do
  // not share their memory.
  EXPECT_EQ(value(), 5.0);
  answer(2.5);
  EXPECT_EQ(selection_feather_radius, 2.5);
  select_border_command(nullptr, nullptr, 0);
  EXPECT_EQ(value(), 7);
  // Closing the image closes its query without an answer.
  qdisplays_delete();
  pump();
  EXPECT_TRUE(query_boxes().empty());
  // The box was showing 7 when its image went away, and the last real answer stands.
  EXPECT_EQ(selection_border_radius, 7);
}

TEST_F(CommandsTest, ZeroResolutionIsRefused) {
  QDisplay* d = open();
  select_rect(d->image, 40, 40, 10, 10);
  // Only the vertical resolution is zero, so a check of the horizontal one alone would not be
  // enough to refuse.
  d->image->yresolution = 0;  // as a broken file could leave it
  select_grow_command(nullptr, nullptr, 0);
  EXPECT_TRUE(query_boxes().empty());
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "resolution must be greater than zero"));
  // An answer arriving for such an image changes nothing either.
  GtkWidget* ok = gtk_button_new();
  // Sinking the floating reference makes the test the owner of a button that never enters a
  // container; the unref at the end then destroys it.
  g_object_ref_sink(ok);
  // A bare button takes the place of the box here, with the entered unit attached to it as object
  // data.
  g_object_set_data(G_OBJECT(ok), "size_query_unit", GINT_TO_POINTER(UNIT_MM));
  double* value = g_new(double, 1);
  *value = 4;
  select_grow_callback(ok, d->image, value);
  EXPECT_EQ(mask_bounds(d->image), (Bounds{40, 40, 50, 50}));
  g_object_unref(ok);
}

TEST_F(CommandsTest, ResizeAndScaleRefuseEmptySizes) {
  QDisplay* d = open(60, 40);
  KespImage* im = d->image;
  EXPECT_FALSE(image_resize_apply(im, 0, 30, 0, 0));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "Resize Error: Both width and height must be greater than zero."));
  // The refusal comes before any change, so the width is still the one the image was opened with.
  EXPECT_EQ(im->width, 60);
  EXPECT_TRUE(image_resize_apply(im, 80, 50, 10, 5));
  EXPECT_EQ(im->width, 80);
  EXPECT_EQ(im->height, 50);

  // An unchanged size with a new resolution: set, and the dialog closes.
  EXPECT_TRUE(image_scale_apply(im, 80, 50, 300, 150, UNIT_MM));
  EXPECT_EQ(im->xresolution, 300);
  EXPECT_EQ(im->yresolution, 150);
  EXPECT_EQ(im->unit, UNIT_MM);
  // A refused size keeps the resolution already set.
  EXPECT_FALSE(image_scale_apply(im, 80, -1, 72, 72, UNIT_MM));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "Scale Error: Both width and height must be greater than zero."));
  // This is the 72 of the refused call, not the earlier 300: the resolution is applied before the
  // size is checked, so a false result does not mean an untouched image.
  EXPECT_EQ(im->xresolution, 72);
  EXPECT_EQ(im->height, 50);
  EXPECT_TRUE(image_scale_apply(im, 40, 25, 72, 72, UNIT_MM));
  EXPECT_EQ(im->width, 40);
}

using widget_tree::window_of_class;

// Image/Canvas Size and Image/Scale Image through their dialog.
TEST_F(CommandsTest, ResizeAndScaleDialogsChangeTheImage) {
  QDisplay* d = open(60, 40);
  KespImage* im = d->image;
  image_resize_command(nullptr, nullptr, 0);
  GtkWidget* shell = window_of_class("image_resize");
  ASSERT_NE(shell, nullptr);
  // The dialog's state hangs on its window as object data, which gives the test a way to it
  // without a global.
  auto* resize = static_cast<ResizeDialog*>(g_object_get_data(G_OBJECT(shell), "resize-dialog"));
  ASSERT_NE(resize, nullptr);
  // Goes through the size entry as a user would, and the next assertion makes sure that the change
  // reached the dialog's own width before OK is clicked.
  kesp_size_entry_set_value(KESP_SIZE_ENTRY(resize->private_part->size_se), 0, 90);
  ASSERT_EQ(resize->width, 90);
  // Copied now because OK closes the dialog, after which resize must not be read.
  const int height = resize->height;  // as the ratio chain left it
  gtk_button_clicked(find_widget<GtkButton>(shell, GTK_TYPE_BUTTON, "OK"));
  pump();
  EXPECT_EQ(im->width, 90);
  EXPECT_EQ(im->height, height);
  EXPECT_EQ(window_of_class("image_resize"), nullptr);

  image_scale_command(nullptr, nullptr, 0);
  shell = window_of_class("image_scale");
  ASSERT_NE(shell, nullptr);
  resize = static_cast<ResizeDialog*>(g_object_get_data(G_OBJECT(shell), "resize-dialog"));
  // Written straight into the dialog's state, bypassing the entry widget; OK takes the resolution
  // from these fields.
  resize->resolution_x = resize->resolution_y = 200;  // as its resolution entry leaves them
  gtk_button_clicked(find_widget<GtkButton>(shell, GTK_TYPE_BUTTON, "OK"));
  pump();
  EXPECT_EQ(im->xresolution, 200);
  // Only the resolution was changed in the dialog, so the pixel size from the resize must come
  // through untouched.
  EXPECT_EQ(im->width, 90);
  EXPECT_EQ(im->height, height);
  EXPECT_EQ(window_of_class("image_scale"), nullptr);

  // The dialog goes with its image.
  image_scale_command(nullptr, nullptr, 0);
  ASSERT_NE(window_of_class("image_scale"), nullptr);
  qdisplays_delete();
  pump();
  EXPECT_EQ(window_of_class("image_scale"), nullptr);
}

TEST_F(CommandsTest, PreviousAndNextStopAtTheEnds) {
  QDisplay* d = open(20, 20);
  KespImage* im = d->image;
  // Each layer is inserted at position 0, above the earlier ones, so the stack from the top reads
  // top, middle, pattern.
  for (const char* name : {"middle", "top"}) {
    KespLayer* l = layer_new(im, 20, 20, RGBA_GIMAGE, name, 255, 0);
    kesp_image_add_layer(im, l, 0);
  }
  auto active = [&] { return std::string(KESP_DRAWABLE(kesp_image_get_active_layer(im))->name); };
  // The head of the layer list is the uppermost layer, so the walk starts at the upper end and the
  // first Previous has nowhere to go.
  kesp_image_set_active_layer(im, static_cast<KespLayer*>(im->layers->data));
  ASSERT_EQ(active(), "top");
  layers_previous_command(nullptr, nullptr, 0);
  EXPECT_EQ(active(), "top");
  layers_next_command(nullptr, nullptr, 0);
  EXPECT_EQ(active(), "middle");
  layers_next_command(nullptr, nullptr, 0);
  EXPECT_EQ(active(), "pattern");
  layers_next_command(nullptr, nullptr, 0);
  EXPECT_EQ(active(), "pattern");
  layers_previous_command(nullptr, nullptr, 0);
  EXPECT_EQ(active(), "middle");
  // Moves the active layer to the head of the list; the order becomes middle, top, pattern.
  layers_raise_to_top_command(nullptr, nullptr, 0);
  EXPECT_EQ(std::string(KESP_DRAWABLE(im->layers->data)->name), "middle");
}

TEST_F(CommandsTest, IndexedPalettePickSetsTheActiveColourWithinTheColormap) {
  KespImage* im = qimage_new(4, 4, INDEXED);
  // The buffer has room for 256 entries of three bytes, but num_cols admits only the first three.
  // Index 255 is thus inside the memory and must still be refused.
  im->cmap = g_new0(guchar, 768);
  im->num_cols = 3;
  const guchar entries[9] = {1, 2, 3, 40, 50, 60, 70, 80, 90};
  memcpy(im->cmap, entries, 9);
  palette_set_default_colors();
  // This global decides whether a pick goes to the foreground or the background.
  active_color = FOREGROUND;
  indexed_palette_select(im, 1);
  guchar r, g, b;
  palette_get_foreground(&r, &g, &b);
  // Entry 1 begins at byte 3 of the map, so its red is 40.
  EXPECT_EQ(r, 40);
  active_color = BACKGROUND;
  indexed_palette_select(im, 2);
  palette_get_background(&r, &g, &b);
  // Entry 2 covers bytes 6 to 8, and its blue is the last of them.
  EXPECT_EQ(b, 90);
  // 3 is the first index past the end. A refused pick must leave the background at the blue of 90
  // set above.
  for (int bad : {3, -1, 255}) {
    indexed_palette_select(im, bad);
    palette_get_background(&r, &g, &b);
    EXPECT_EQ(b, 90) << bad;
  }
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "There is no colormap entry 3."));
  // The colours and the active choice are global, so they are put back for the tests that follow.
  active_color = FOREGROUND;
  palette_set_default_colors();
}

// What the menu commands do to the active display's image.
TEST_F(CommandsTest, CommandsReachTheirServices) {
  QDisplay* d = open(50, 40);
  KespImage* im = d->image;
  // Calls a command as the menu would, but with no widget or data; the action number is the one
  // argument some commands depend on.
  auto run = [](void (*command)(GtkWidget*, gpointer, guint), guint action = 0) {
    command(nullptr, nullptr, action);
    pump();
  };
  run(select_all_command);
  EXPECT_EQ(mask_bounds(im), (Bounds{0, 0, 50, 40}));
  run(select_none_command);
  EXPECT_TRUE(qimage_mask_is_empty(im));
  select_rect(im, 10, 10, 5, 5);
  run(select_invert_command);
  // Inverting swaps the two ends of the mask's range: the pixel inside the rectangle drops to 0
  // and the corner outside it rises to 255.
  EXPECT_EQ(qimage_mask_value(im, 12, 12), 0);
  EXPECT_EQ(qimage_mask_value(im, 0, 0), 255);
  select_rect(im, 10, 10, 5, 5);

  run(edit_copy_command);
  ASSERT_NE(global_edit_buffer(), nullptr);
  // The copy is cropped to the selection, so the buffer is 5 wide and not the 50 of the image.
  EXPECT_EQ(tile_manager_width(global_edit_buffer()), 5);
  run(edit_paste_command);
  // The paste arrives as a floating selection, and anchoring then merges it so that the image has
  // none.
  EXPECT_NE(kesp_image_floating_sel(im), nullptr);
  run(layers_anchor_command);
  EXPECT_EQ(kesp_image_floating_sel(im), nullptr);

  // Fill, undo, redo.
  select_rect(im, 0, 0, 4, 4);
  palette_set_background(9, 8, 7);
  run(edit_fill_command);
  // The tiles are looked up again at each call, because undo and redo may give the layer other
  // ones.
  auto first = [&] {
    TileManager* tm = KESP_DRAWABLE(kesp_image_get_active_layer(im))->tiles;
    return pixel_access::read_rect(tm, 0, 0, 1, 1);
  };
  // 9 is the red of the background set above, so Fill paints with the background colour.
  EXPECT_EQ(first()[0], 9);
  run(edit_undo_command);
  EXPECT_EQ(first()[0], pattern(0, 0, 0));
  run(edit_redo_command);
  EXPECT_EQ(first()[0], 9);
  palette_set_default_colors();

  // The action spells the zoom in decimal digits, while the scale packs it as hexadecimal: 201
  // becomes 0x201, with 2 in the high byte and 1 in the low. Zooming out once gives 0x101, one to
  // one.
  run(view_zoom_command, 201);
  EXPECT_EQ(d->scale, 0x201);
  run(view_zoom_out_command);
  EXPECT_EQ(d->scale, 0x101);

  GtkWidget* toggle = gtk_check_menu_item_new();
  g_object_ref_sink(toggle);
  // The toggle commands read the new state from the menu item, so they need a real one instead of
  // the null that the other commands get.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(toggle), FALSE);
  view_toggle_rulers_command(toggle, nullptr, 0);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(d->origin));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(d->hrule));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(d->vrule));
  view_toggle_statusbar_command(toggle, nullptr, 0);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(d->statusarea));
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(toggle), TRUE);
  view_toggle_rulers_command(toggle, nullptr, 0);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(d->vrule));
  view_snap_to_guides_command(toggle, nullptr, 0);
  EXPECT_TRUE(d->snap_to_guides);
  g_object_unref(toggle);

  run(view_window_info_command);
  EXPECT_NE(d->window_info_dialog, nullptr);

  run(tools_swap_colors_command);
  guchar r, g, b;
  palette_get_foreground(&r, &g, &b);
  // The default colours are black on white, so after the swap the foreground's red is 255, and
  // resetting them brings it back to 0.
  EXPECT_EQ(r, 255);
  run(tools_default_colors_command);
  palette_get_foreground(&r, &g, &b);
  EXPECT_EQ(r, 0);

  run(channel_ops_duplicate_command);
  // The copy gets a window of its own beside the first.
  EXPECT_EQ(g_slist_length(qdisplay_list()), 2u);

  // A clean image closes at once.
  kesp_image_clean_all(im);
  run(file_close_command);
  EXPECT_EQ(g_slist_length(qdisplay_list()), 1u);
}

// Dialogs/Layers & Channels opens the window on the active image, and
// Layers/Merge Visible its options dialog.
TEST_F(CommandsTest, LayersCommandsOpenTheirDialogs) {
  KespImage* im = open()->image;
  dialogs_lc_command(nullptr, nullptr, 0);
  ASSERT_NE(lc_dialog, nullptr);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(lc_dialog->shell));
  EXPECT_EQ(lc_dialog->qimage, im);
  auto toplevels = [] {
    GList* list = gtk_window_list_toplevels();
    const int n = int(g_list_length(list));
    g_list_free(list);
    return n;
  };
  // Counted once the Layers & Channels window is up, so that the one further window can only come
  // from Merge Visible.
  const int before = toplevels();
  layers_merge_command(nullptr, nullptr, 0);
  EXPECT_EQ(toplevels(), before + 1);
  // The dialog is held in a global, so it is taken down here to keep it from the next test.
  lc_dialog_free();
}

TEST_F(CommandsTest, IndexedPaletteOpensOneWindow) {
  auto windows = [] {
    int n = 0;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      GtkWindow* w = GTK_WINDOW(l->data);
      // The class name is null on windows that never set one, so it is tested before strcmp. The
      // condition counts as 1 or 0.
      n += w->wmclass_name && strcmp(w->wmclass_name, "indexed_color_palette") == 0 &&
           GTK_WIDGET_VISIBLE(w);
    }
    g_list_free(all);
    return n;
  };
  dialogs_indexed_palette_command(nullptr, nullptr, 0);
  EXPECT_EQ(windows(), 1);
  dialogs_indexed_palette_command(nullptr, nullptr, 0);
  EXPECT_EQ(windows(), 1) << "shown again, not made twice";
}

TEST_F(CommandsTest, ImageCommandsWithoutADisplayDoNothing) {
  // A window does exist here. The commands must go by context_display alone and not fall back on
  // some display they can find.
  open();
  context_display = nullptr;
  // Drops what opening the window may have logged, so the counts below belong to the commands.
  log_.clear();
  for (auto command : {image_resize_command, select_all_command, edit_fill_command,
                       layers_next_command, view_zoom_in_command, select_border_command})
    command(nullptr, nullptr, 0);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0);
}

}  // namespace
