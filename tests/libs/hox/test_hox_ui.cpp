// Widget constructors and windows under the X server: placement, the
// auto-show flag, dialog layouts, menus and accelerators, option menus, the
// application window's style for the widgets built inside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/hox/hoxui.h"
#include "tests/libs/hox/gui_events.h"

namespace {

// A type derived from GtkVBox: such a container gets widgets added, not
// packed with the given options.
GType derived_vbox_type() {
  // The id is kept for the life of the process because a GType name can be registered only once; a
  // second test asking for the type must get the first registration back.
  static GType t = 0;
  // Class and instance sizes are those of GtkVBox and there are no init functions, so the type
  // behaves as a GtkVBox and passes GTK_IS_VBOX, while its exact type id differs.
  if (!t)
    t = g_type_register_static_simple(GTK_TYPE_VBOX, "HoxTestDerivedVBox", sizeof(GtkVBoxClass),
                                      nullptr, sizeof(GtkVBox), nullptr, GTypeFlags(0));
  return t;
}

// Plain globals, because GTK callbacks are free functions with no access to the fixture. SetUp
// resets all three; recorded gains one entry per call, so an empty vector means no callback ran.
std::vector<int> recorded;
GtkWidget* last_widget = nullptr;
gpointer last_data = nullptr;
// Tests compare last_data, the user data pointer, to see what the library connected the callback
// with: the widget itself for most constructors, the caller's pointer for option menus.
void record_widget(GtkWidget* w, gpointer data) {
  last_widget = w;
  last_data = data;
  recorded.push_back(1);
}

// Gives each test a fresh toplevel with a GtkVBox as the parent for widgets. The window is not
// shown here, so a test that clicks inside it has to show it first.
class HoxUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(toolkit_up()) << "needs an X display";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    box_ = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    recorded.clear();
    last_widget = nullptr;
    last_data = nullptr;
  }
  void TearDown() override {
    // The auto-show flag belongs to the library and outlives the test. Setting it back to 1 keeps
    // a test that cleared it from hiding the widgets of the next one.
    hox_auto_show(1);
    // Destroying the toplevel also destroys box_ and whatever was placed in it, so tests don't
    // destroy those widgets themselves.
    gtk_widget_destroy(window_);
    drain();
  }
  static gboolean expand_of(GtkWidget* box, GtkWidget* child) {
    gboolean expand = -1, fill;
    guint padding;
    GtkPackType type;
    gtk_box_query_child_packing(GTK_BOX(box), child, &expand, &fill, &padding, &type);
    return expand;
  }
  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
};

TEST_F(HoxUiTest, AutoShowFlagAndLabels) {
  hox_auto_show(0);
  GtkWidget* button = hox_pushbutton_new("Go", box_, FALSE, FALSE, 0, nullptr);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(button));
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
  ASSERT_TRUE(GTK_IS_LABEL(label));
  // With the flag at 0 the button stays hidden but its label is already shown, so showing the
  // button alone is enough to make both appear.
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(label));
  // 2 is neither on nor off and must leave the flag as it was, here 0 from the first call. The 1
  // that follows shows that the flag can still change.
  hox_auto_show(2);
  EXPECT_EQ(_HoxAutoShowFlag, 0);
  hox_auto_show(1);
  EXPECT_EQ(_HoxAutoShowFlag, 1);
  // A null text gives a label holding one space, not an empty one.
  GtkWidget* blank = hox_label_new(nullptr, box_);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(blank)), " ");
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(blank));
  GtkWidget* aligned = hox_label_aligned_new("x", box_, 1.0, 0.0);
  gfloat xa, ya;
  gtk_misc_get_alignment(GTK_MISC(aligned), &xa, &ya);
  EXPECT_EQ(xa, 1.0f);
}

TEST_F(HoxUiTest, PlacementPacksOnlyIntoTheExactBoxTypes) {
  // box_ is exactly a GtkVBox, so the options (TRUE, FALSE, 7) must come back unchanged from the
  // packing query.
  GtkWidget* packed = hox_pushbutton_new("p", box_, TRUE, FALSE, 7, nullptr);
  EXPECT_TRUE(expand_of(box_, packed));
  guint padding;
  gboolean expand, fill;
  GtkPackType type;
  gtk_box_query_child_packing(GTK_BOX(box_), packed, &expand, &fill, &padding, &type);
  EXPECT_EQ(padding, 7u);
  EXPECT_FALSE(fill);
  // Created through g_object_new, as the type has no constructor of its own, and packed with GTK
  // directly so that only the widgets put inside it depend on the library.
  GtkWidget* derived = GTK_WIDGET(g_object_new(derived_vbox_type(), nullptr));
  gtk_box_pack_start(GTK_BOX(box_), derived, TRUE, TRUE, 0);
  // Added: the box's own defaults (expand TRUE, fill TRUE, padding 0).
  GtkWidget* added = hox_pushbutton_new("a", derived, FALSE, FALSE, 9, nullptr);
  // The options passed, FALSE, FALSE and 9, are the opposite of the box's defaults, so expand TRUE
  // and padding 0 can only mean they were not used.
  gtk_box_query_child_packing(GTK_BOX(derived), added, &expand, &fill, &padding, &type);
  EXPECT_TRUE(expand);
  EXPECT_EQ(padding, 0u);
  // The pixmap radio button packs into any box, (TRUE, TRUE, 0).
  GdkPixmap* pix = gdk_pixmap_new(nullptr, 8, 8, gdk_visual_get_system()->depth);
  GtkWidget* radio = hox_radiobutton_pixmap_new("r", pix, nullptr, derived, nullptr, nullptr);
  gtk_box_query_child_packing(GTK_BOX(derived), radio, &expand, &fill, &padding, &type);
  EXPECT_TRUE(expand);
  // Mode FALSE means no separate round indicator: the radio button is drawn like a push button
  // around its picture.
  EXPECT_FALSE(gtk_toggle_button_get_mode(GTK_TOGGLE_BUTTON(radio)));
  // Label and pixmap: a box holding the pixmap's alignment, then the label.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(radio));
  ASSERT_TRUE(GTK_IS_HBOX(child));
  GList* kids = gtk_container_get_children(GTK_CONTAINER(child));
  ASSERT_EQ(g_list_length(kids), 2u);
  EXPECT_TRUE(GTK_IS_ALIGNMENT(kids->data));
  EXPECT_TRUE(GTK_IS_LABEL(kids->next->data));
  // gtk_container_get_children returns a new list that the caller frees; the widgets in it still
  // belong to the container.
  g_list_free(kids);
  GtkWidget* pixmap = hox_pixmap_new(pix, nullptr, box_);
  EXPECT_TRUE(GTK_IS_PIXMAP(pixmap));
  EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(pixmap->parent)), 2u);
  g_object_unref(pix);
}

TEST_F(HoxUiTest, EntriesScalesAndButtonsCallBackWithThemselves) {
  // The number becomes text with six decimals, so 0.5 reads "0.500000".
  GtkWidget* entry = hox_entryfield_new("Value", box_, 0.5, G_CALLBACK(record_widget));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "0.500000");
  // The entry is what the constructor returns, so its label is reached through the "EntryLabel"
  // data. With a null label text, as for plain below, that key stays unset.
  GtkWidget* label = GTK_WIDGET(g_object_get_data(G_OBJECT(entry), "EntryLabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Value");
  gtk_entry_set_text(GTK_ENTRY(entry), "2");
  EXPECT_EQ(last_data, entry);
  GtkWidget* plain = hox_entryfield_text_new(nullptr, box_, "t", nullptr);
  EXPECT_EQ(g_object_get_data(G_OBJECT(plain), "EntryLabel"), nullptr);

  HoxScaleSettings sv = {120, 3, 0, 10, 1, 2, 0, GTK_UPDATE_CONTINUOUS, TRUE};
  GtkWidget* scale = hox_hscale_new(nullptr, box_, &sv, G_CALLBACK(record_widget));
  gint w, h;
  gtk_widget_get_size_request(scale, &w, &h);
  EXPECT_EQ(w, 120);
  GtkRequisition req;
  gtk_widget_size_request(scale, &req);
  EXPECT_GT(req.height, 10);  // the height is the scale's own, value included
  // GTK signals a change only when the value really moves, so 7 has to differ from the scale's
  // current value for the callback to run.
  gtk_range_set_value(GTK_RANGE(scale), 7);
  EXPECT_EQ(last_data, scale);
  EXPECT_EQ(gtk_scale_get_value_pos(GTK_SCALE(scale)), GTK_POS_TOP);

  GtkWidget* check = hox_checkbutton_new("c", box_, TRUE, G_CALLBACK(record_widget));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
  // A null group starts a new one; r2 joins by naming r1. Only r2 has a callback, so switching r1
  // off as a side effect records nothing.
  GtkWidget* r1 = hox_radiobutton_new("one", box_, nullptr, nullptr);
  GtkWidget* r2 = hox_radiobutton_new("two", box_, r1, G_CALLBACK(record_widget));
  EXPECT_EQ(gtk_radio_button_get_group(GTK_RADIO_BUTTON(r1)),
            gtk_radio_button_get_group(GTK_RADIO_BUTTON(r2)));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r2), TRUE);
  EXPECT_EQ(last_data, r2);
  GtkWidget* push = hox_pushbutton_new("Push", box_, FALSE, FALSE, 0, G_CALLBACK(record_widget));
  // The push button is pressed through click and not through a GTK setter, so the window must be
  // on screen first.
  gtk_widget_show_all(window_);
  drain();
  click(push);
  EXPECT_EQ(last_data, push);
}

TEST_F(HoxUiTest, OptionMenusAndMenuTables) {
  const char* items[] = {"Red", "Green", "Blue", nullptr};
  // Only the address of marker is used, as a user data pointer to recognise; its value is never
  // read.
  int marker;
  GtkWidget* option = hox_option_menu_new("Channel", box_, FALSE, FALSE, 0, items,
                                          G_CALLBACK(record_widget), &marker);
  ASSERT_TRUE(GTK_IS_HBOX(option->parent));
  GtkWidget* menu = gtk_option_menu_get_menu(GTK_OPTION_MENU(option));
  GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
  ASSERT_EQ(g_list_length(kids), 3u);
  GtkWidget* blue = GTK_WIDGET(g_list_nth_data(kids, 2));
  // Items are numbered from 0, so "Blue" has 2. A missing key would also read as 0, which is why
  // the last item is checked and not the first.
  EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(blue), "_HoxOptionMenuItemID")), 2);
  gtk_menu_item_activate(GTK_MENU_ITEM(blue));
  EXPECT_EQ(last_data, &marker);
  g_list_free(kids);

  GtkAccelGroup* accel = gtk_accel_group_new();
  // A row with a null label ends each table. The tables can't be const: building the menu writes
  // the created item into the widget field of the rows, and the checks below reach the items that
  // way.
  HoxMenuItem file_rows[] = {{"Open", 'o', GDK_CONTROL_MASK, G_CALLBACK(record_widget), nullptr, nullptr, nullptr},
                             {"-", 0, 0, G_CALLBACK(record_widget), nullptr, nullptr, nullptr},
                             {"Quit", 0, 0, nullptr, nullptr, nullptr, nullptr},
                             {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
  HoxMenuItem bar_rows[] = {{"File", 0, 0, nullptr, nullptr, file_rows, nullptr},
                            {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
  GtkWidget* bar = hox_menu_bar_new(box_, bar_rows, accel);
  EXPECT_TRUE(GTK_IS_MENU_BAR(bar));
  ASSERT_NE(bar_rows[0].widget, nullptr);
  // The item points at the caller's row itself, not at a copy.
  EXPECT_EQ(g_object_get_data(G_OBJECT(bar_rows[0].widget), "_HoxMenuItem"), &bar_rows[0]);
  GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(bar_rows[0].widget));
  ASSERT_TRUE(GTK_IS_MENU(sub));
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(file_rows[1].widget)), nullptr);  // a separator
  // Activating "Blue" above left an entry, so the list is cleared first. The separator row carries
  // a callback on purpose, to show that it is ignored.
  recorded.clear();
  gtk_menu_item_activate(GTK_MENU_ITEM(file_rows[1].widget));
  EXPECT_TRUE(recorded.empty());  // no callback on a separator
  gtk_menu_item_activate(GTK_MENU_ITEM(file_rows[0].widget));
  EXPECT_EQ(last_data, file_rows[0].widget);
  guint n = 0;
  // The returned array belongs to the accelerator group and is not freed here, so it must be read
  // before the group is released.
  GtkAccelGroupEntry* entries = gtk_accel_group_query(accel, 'o', GDK_CONTROL_MASK, &n);
  ASSERT_EQ(n, 1u);
  EXPECT_TRUE(entries[0].key.accel_flags & GTK_ACCEL_LOCKED);
  EXPECT_TRUE(entries[0].key.accel_flags & GTK_ACCEL_VISIBLE);
  EXPECT_EQ(hox_image_menu_new(), nullptr);
  g_object_unref(accel);
}

TEST_F(HoxUiTest, DialogWindowLayouts) {
  // One row per dialog type: the outer box's direction and whether the frame or the button area
  // comes first. Type 9 expects the same layout as type 0.
  struct Case {
    int type;
    bool vertical;      // outer box
    bool frame_first;
  } cases[] = {{0, false, true}, {1, false, false}, {2, true, false}, {3, true, true},
               {9, false, true}};
  for (auto& k : cases) {
    // The second and third callbacks are null just for type 3, the case expected below to have an
    // OK button and no others.
    HoxDialogWindow* d = hox_dialog_window_new("Dialog", k.type, G_CALLBACK(record_widget),
                                               k.type == 3 ? nullptr : G_CALLBACK(record_widget),
                                               k.type == 3 ? nullptr : G_CALLBACK(record_widget));
    ASSERT_NE(d, nullptr);
    GtkWidget* outer = gtk_bin_get_child(GTK_BIN(d->widget));
    EXPECT_EQ(GTK_IS_VBOX(outer), k.vertical) << k.type;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(outer));
    ASSERT_EQ(g_list_length(kids), 2u);
    GtkWidget* first = GTK_WIDGET(kids->data);
    EXPECT_EQ(GTK_IS_FRAME(first), k.frame_first) << k.type;
    // The outer box has two children, so the one that isn't the frame must be action_box. For type
    // 1 the frame comes second, which makes action_box the first child.
    EXPECT_EQ(k.frame_first ? kids->next->data : kids->data, d->action_box);
    GtkWidget* frame = GTK_WIDGET(k.frame_first ? kids->data : kids->next->data);
    EXPECT_TRUE(GTK_IS_FRAME(frame));
    EXPECT_EQ(d->work_box->parent, frame);
    g_list_free(kids);
    ASSERT_NE(d->ok_button, nullptr);
    // A callback receives only the button, so the button carries a pointer back to its dialog.
    EXPECT_EQ(g_object_get_data(G_OBJECT(d->ok_button), "HoxDialogWindow"), d);
    if (k.type == 3) {
      EXPECT_EQ(d->cancel_button, nullptr);
      EXPECT_EQ(d->help_button, nullptr);
      GList* buttons = gtk_container_get_children(GTK_CONTAINER(d->action_box));
      EXPECT_EQ(g_list_length(buttons), 1u);
      g_list_free(buttons);
    } else {
      EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(d->help_button)))), "Help");
    }
    gtk_widget_show(d->widget);
    drain();
    click(d->ok_button);
    EXPECT_EQ(last_data, d->ok_button);
    // Each dialog is a toplevel outside window_, so TearDown would not remove it.
    hox_dialog_window_destroy(d);
  }
}

TEST_F(HoxUiTest, ApplicationWindowStylesWhatIsBuiltInsideAndCursor) {
  HoxAppWindow* app = hox_application_window_new("App");
  ASSERT_NE(app, nullptr);
  GtkWidget* vbox = hox_vbox_new(app->widget, FALSE, TRUE, TRUE, 0, 0, 0);
  GtkWidget* button = hox_pushbutton_new("Styled", vbox, FALSE, FALSE, 0, nullptr);
  gtk_widget_show(app->widget);
  drain();
  GtkStyle* st = gtk_widget_get_style(button);
  // GDK colours have 16 bits per channel and the style puts the 8-bit value in the high byte: 215
  // * 256 = 55040. The button sits two levels down, so this also shows that the style reaches
  // nested widgets.
  EXPECT_EQ(st->bg[GTK_STATE_NORMAL].red, 215 * 256);
  EXPECT_EQ(st->bg[GTK_STATE_SELECTED].blue, 156 * 256);
  EXPECT_EQ(st->fg[GTK_STATE_SELECTED].green, 255 * 256);
  EXPECT_EQ(gtk_widget_get_style(gtk_bin_get_child(GTK_BIN(button)))->bg[GTK_STATE_NORMAL].green,
            215 * 256);
  // The background reaches the screen.
  GdkImage* img = gdk_drawable_get_image(app->widget->window, 1, 1, 1, 1);
  GdkColor shown;
  gdk_colormap_query_color(gtk_widget_get_colormap(app->widget), gdk_image_get_pixel(img, 0, 0), &shown);
  // Only the high byte is compared, since the display may fill the low byte differently: 55040 and
  // 55255 both give 215 after the shift.
  EXPECT_EQ(shown.red >> 8, 215);
  g_object_unref(img);
  // No result is checked; the call just has to work. It needs the window shown beforehand, as the
  // GDK window doesn't exist until the widget is realized.
  hox_cursor_set(app->widget->window, GDK_WATCH);
  hox_application_window_destroy(app);
  GtkWidget* after = hox_pushbutton_new("Plain", box_, FALSE, FALSE, 0, nullptr);
  // A button built outside the application window must not have its colour, which shows that the
  // style is tied to that window and not set for the whole program.
  EXPECT_NE(gtk_widget_get_style(after)->bg[GTK_STATE_NORMAL].red, 215 * 256);
}

using HoxUiDeathTest = HoxUiTest;
// googletest runs suites whose names end in DeathTest before the others, hence the alias for the
// same fixture.
TEST_F(HoxUiDeathTest, NullArgumentsEndTheProgram) {
  // A forked child would share this process's X connection; a fresh one
  // keeps the parent's stream intact.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the threadsafe style the child starts the test program anew and runs this test from SetUp,
  // so it opens its own display connection. The pattern leaves the line number open, so edits to
  // the library don't break it.
  EXPECT_DEATH(hox_pixmap_new(nullptr, nullptr, box_),
               "file hoxui: line [0-9]+ \\(hox_pixmap_new\\): assertion failed: \\(pixm != NULL\\)");
  EXPECT_DEATH(hox_dialog_window_destroy(nullptr), "\\(dialog!=NULL\\)");
}

}  // namespace
