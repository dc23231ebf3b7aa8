// The "Indexed Color Conversion" dialog on the X server, driven by key
// presses into its number entry and pointer clicks on its buttons: the
// number's limits, the 255 proposal with the warning frame, the custom menu
// and its "Web" rule, OK and Cancel with the remembered values, two dialogs
// on one image, and a dialog whose image goes away.
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "bench/support/gui_events.h"
#include "color/convert/convert.h"
#include "color/convert/convert_dialog.h"
#include "model/undo.h"
#include "resources/palettes.h"
#include "tests/app/gui_support.h"
#include "tests/model/image_fixture.h"
#include "tests/support/pixel_access.h"
#include "tests/support/widget_tree.h"

namespace {

using namespace image_test;

using widget_tree::all_widgets;
using widget_tree::label_of;

// Returns the first match in the walk of the tree, or nullptr; the tests use nullptr as proof that
// a row or frame was not built, so a lookup that must succeed needs a name the dialog sets.
GtkWidget* named(GtkWidget* top, const char* name) {
  for (GtkWidget* w : all_widgets(top))
    if (gtk_widget_get_name(w) && std::string(gtk_widget_get_name(w)) == name) return w;
  return nullptr;
}

// Check and radio buttons are GtkButtons too, so toggle buttons are left out and a label such as
// "OK" can match a plain push button alone.
GtkWidget* button(GtkWidget* top, const std::string& label) {
  for (GtkWidget* w : all_widgets(top))
    if (GTK_IS_BUTTON(w) && !GTK_IS_TOGGLE_BUTTON(w) && label_of(w) == label) return w;
  return nullptr;
}

// Finds the dialogs by their window class, so other toplevels are passed over. The vector is a
// copy made before anything is destroyed, which lets TearDown destroy windows while looping over
// it.
std::vector<GtkWidget*> open_dialogs() {
  std::vector<GtkWidget*> out;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (w->wmclass_name && std::string(w->wmclass_name) == "indexed_color_conversion")
      out.push_back(GTK_WIDGET(w));
  }
  // The list cells belong to the caller, but the windows in it carry no extra reference, so the
  // returned pointers are borrowed.
  g_list_free(all);
  return out;
}

// A pointer click as the server delivers it: the pointer enters the
// button's input window, button 1 goes down and up in its middle.
void click(GtkWidget* w) {
  ASSERT_TRUE(GTK_WIDGET_MAPPED(w));
  // A GtkButton draws on its parent's window and takes input through a separate event_window;
  // events sent to w->window would not count as events on the button.
  GdkWindow* win = GTK_IS_BUTTON(w) ? GTK_BUTTON(w)->event_window : w->window;
  const double x = w->allocation.width / 2.0, y = w->allocation.height / 2.0;
  // Held: OK and Cancel destroy their window on the click.
  g_object_ref(w);
  g_object_ref(win);
  // The crossing is marked nonlinear because GtkButton ignores an enter with the inferior detail.
  auto crossing = [&](GdkEventType type) {
    gui_events::deliver(gui_events::crossing_event(type, win, x, y, GDK_NOTIFY_NONLINEAR));
  };
  // The enter must come first: GtkButton emits "clicked" on release only if it believes the
  // pointer is inside it.
  crossing(GDK_ENTER_NOTIFY);
  gui_events::deliver(gui_events::button_event(GDK_BUTTON_PRESS, win, x, y, 1, 0));
  // The state of an X button event is the one just before it, so the release carries the button 1
  // mask and the press carries 0.
  gui_events::deliver(gui_events::button_event(GDK_BUTTON_RELEASE, win, x, y, 1, GDK_BUTTON1_MASK));
  // After OK or Cancel the button is no longer mapped, and there is nothing left to leave.
  if (GTK_WIDGET_MAPPED(w)) crossing(GDK_LEAVE_NOTIFY);
  g_object_unref(win);
  g_object_unref(w);
  gui_test::pump();
}

// Empties the entry and types the text, one key press per character.
void type_into(GtkWidget* shell, GtkWidget* entry, const std::string& text) {
  // Key presses are sent to the shell, which passes them on to its focus widget, so the entry has
  // to hold the focus before the first key.
  gtk_widget_grab_focus(entry);
  gui_test::key_press(shell, GDK_End, 0);
  // Eight backspaces from the end clear at most eight characters, enough for the texts used here;
  // a longer text would leave its beginning in front of the new one.
  for (int i = 0; i < 8; i++) gui_test::key_press(shell, GDK_BackSpace, 0);
  for (char c : text) gui_test::key_press(shell, gdk_unicode_to_keyval(guint32(c)), 0);
  gui_test::pump();
}

bool active(GtkWidget* w) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); }

// The remembered dialog values, the custom palette choice and the palette path outlive a single
// dialog, so each test starts by resetting them and points the path at its own directory.
class ConvertDialogTest : public ImageTest {
 protected:
  static void SetUpTestSuite() {
    ImageTest::SetUpTestSuite();
    int argc = 0;
    ASSERT_TRUE(gtk_init_check(&argc, nullptr)) << "needs an X display";
    // GTK's initialisation takes the locale from the environment, so this must follow it; numbers
    // then use a decimal point wherever the tests run.
    setlocale(LC_NUMERIC, "C");
  }
  void SetUp() override {
    ImageTest::SetUp();
    convert_dialog_values_reset();
    convert_set_custom_palette(nullptr);
    g_free(palette_path);
    palette_path = g_strdup(dir_.path().c_str());
  }
  void TearDown() override {
    // Dialogs a test left open go first, while their image and the palettes listed in their menus
    // still exist.
    for (GtkWidget* w : open_dialogs()) gtk_widget_destroy(w);
    gui_test::pump();
    palettes_free();
    convert_set_custom_palette(nullptr);
    ImageTest::TearDown();
  }
  KespImage* rgb_image(int layers, bool alpha) {
    KespImage* im = image(32, 24, RGB);
    for (int i = 0; i < layers; i++) {
      KespLayer* l = layer_new(im, 32, 24, alpha ? RGBA_GIMAGE : RGB_GIMAGE, "l", 255, 0);
      kesp_image_add_layer(im, l, 0);
      // Component 3 is alpha and stays opaque, so alpha alters the layer's type but not its look.
      // The colours wrap at 256: x 31, y 23, c 2 gives 248 + 69 + 100 = 417, stored as 161.
      pixel_access::fill_fn(KESP_DRAWABLE(l)->tiles, [alpha](int x, int y, int c) {
        return guchar(c == 3 ? 255 : (x * 8 + y * 3 + c * 50) & 0xff);
      });
    }
    return im;
  }
  // The number of rows is what counts, not distinct colours: row 256 repeats row 0, yet a file of
  // 300 rows still holds 300 entries.
  void palette_file(const char* name, int colours) {
    std::string text = "KESP Palette\n";
    for (int i = 0; i < colours; i++)
      text += std::to_string(i % 256) + " " + std::to_string((i * 7) % 256) + " 9 c\n";
    ASSERT_TRUE(write_file(dir_.file(name), text));
  }
  void screenshot(const char* name) {
    gui_test::settle(200);
    EXPECT_TRUE(gui_test::screenshot(gui_test::screenshot_dir() + "/" + name));
  }
};

TEST_F(ConvertDialogTest, TypedNumbersAreLimited) {
  KespImage* im = rgb_image(1, false);
  ConvertDialog* d = convert_to_indexed(im);
  gui_test::settle();
  GtkWidget* entry = named(d->shell, "num_cols_entry");
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "256");
  EXPECT_EQ(d->num_cols, 256);
  EXPECT_EQ(named(d->shell, "warning_frame"), nullptr);
  struct {
    const char* text;
    // The count is held within 1 to 256 and fractions are cut, so "300" gives 256 and "12.7" gives
    // 12. Text that is no number gives 1, the lower limit.
    int num_cols;
  } typed[] = {{"300", 256}, {"0", 1}, {"abc", 1}, {"12.7", 12}, {"-5", 1}, {"255", 255}};
  for (const auto& t : typed) {
    type_into(d->shell, entry, t.text);
    // The limit applies to the value behind the entry; the typed text itself is left alone, or "0"
    // would turn into "1" under the user's hands.
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), t.text);
    EXPECT_EQ(d->num_cols, t.num_cols) << t.text;
  }
}

TEST_F(ConvertDialogTest, LayersOrAlphaProposeTwoHundredFiftyFiveWithAWarning) {
  // Each case meets one condition alone: two layers without alpha, then a single layer with alpha.
  // Either is enough for the lower proposal.
  for (auto [layers, alpha] : {std::pair{2, false}, {1, true}}) {
    KespImage* im = rgb_image(layers, alpha);
    ConvertDialog* d = convert_to_indexed(im);
    gui_test::settle();
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(named(d->shell, "num_cols_entry"))), "255");
    EXPECT_EQ(d->num_cols, 255);
    GtkWidget* frame = named(d->shell, "warning_frame");
    ASSERT_NE(frame, nullptr);
    EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(frame)), " [ Warning ] ");
    // The text stays inside the label however wide the dialog makes it,
    // also narrower than the width it asked for.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(frame));
    // Measures the laid-out text afresh on each call, so the same check serves before and after
    // the frame is narrowed.
    auto text_width = [&] {
      int w, h;
      pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(label)), &w, &h);
      return w;
    };
    EXPECT_LE(text_width(), label->allocation.width);
    if (layers == 2) screenshot("convert_dialog_warning.png");
    // The frame is allocated 120 pixels less directly, without resizing the window, and hands the
    // smaller width down to its label.
    GtkAllocation narrow = frame->allocation;
    narrow.width -= 120;
    gtk_widget_size_allocate(frame, &narrow);
    EXPECT_LE(text_width(), label->allocation.width) << "re-wrapped to the narrower width";
    gtk_widget_destroy(d->shell);
    gui_test::pump();
  }
}

TEST_F(ConvertDialogTest, APaletteNamedWebStandsInForTheWwwRow) {
  palette_file("Alpha", 3);
  // Lower case on purpose: the match with "Web" must not depend on case.
  palette_file("web", 216);
  palette_file("Zed", 300);  // too large: never listed
  KespImage* im = rgb_image(1, false);

  // No earlier choice: "web" becomes the custom choice and no WWW row shows.
  ConvertDialog* d = convert_to_indexed(im);
  gui_test::settle();
  EXPECT_TRUE(d->user_has_web_palette);
  EXPECT_EQ(named(d->shell, "web_button"), nullptr);
  GtkWidget* option = named(d->shell, "palette_menu");
  ASSERT_NE(option, nullptr);
  GtkWidget* menu = gtk_option_menu_get_menu(GTK_OPTION_MENU(option));
  std::vector<std::string> items;
  for (GList* l = GTK_MENU_SHELL(menu)->children; l; l = l->next) items.push_back(label_of(GTK_WIDGET(l->data)));
  // The option menu shows the chosen item's label in place of the item's.
  EXPECT_EQ(items, (std::vector<std::string>{"Alpha", ""}));
  // Positions count from 0 in the order of the items, so 1 is "web", after "Alpha".
  EXPECT_EQ(gtk_option_menu_get_history(GTK_OPTION_MENU(option)), 1);
  EXPECT_EQ(label_of(option), "web");
  EXPECT_STREQ(convert_custom_palette_name(), "web");
  screenshot("convert_dialog_web_palette.png");
  gtk_widget_destroy(d->shell);
  gui_test::pump();

  // An earlier choice listed before it stays chosen, and the WWW row shows.
  convert_set_custom_palette(static_cast<Palette*>(palettes_list->data));
  d = convert_to_indexed(im);
  gui_test::settle();
  // The file "web" is still there; the flag follows the palette that ended up chosen, not whether
  // such a palette exists.
  EXPECT_FALSE(d->user_has_web_palette);
  EXPECT_NE(named(d->shell, "web_button"), nullptr);
  EXPECT_EQ(gtk_option_menu_get_history(GTK_OPTION_MENU(named(d->shell, "palette_menu"))), 0);
  EXPECT_STREQ(convert_custom_palette_name(), "Alpha");
}

TEST_F(ConvertDialogTest, OkConvertsAndRemembersCancelDoesNot) {
  KespImage* im = rgb_image(1, false);
  // Cancel after changing everything: nothing converted, nothing kept.
  ConvertDialog* d = convert_to_indexed(im);
  gui_test::settle();
  click(named(d->shell, "mono_button"));
  // Dithering starts switched on, so one click turns it off.
  click(named(d->shell, "dither_button"));
  type_into(d->shell, named(d->shell, "num_cols_entry"), "7");
  EXPECT_TRUE(d->mono);
  EXPECT_FALSE(d->dither);
  click(button(d->shell, "Cancel"));
  EXPECT_TRUE(open_dialogs().empty());
  EXPECT_EQ(im->base_type, RGB);
  // The dialog's own fields had changed by now; the remembered values are separate and are written
  // on OK, so they still hold the defaults.
  EXPECT_EQ(convert_dialog_values().num_cols, 256);
  EXPECT_TRUE(convert_dialog_values().make);
  EXPECT_TRUE(convert_dialog_values().dither);

  // OK: converted with the black-and-white palette, the values kept.
  d = convert_to_indexed(im);
  gui_test::settle();
  EXPECT_TRUE(active(named(d->shell, "make_button")));
  click(named(d->shell, "mono_button"));
  click(named(d->shell, "dither_button"));
  type_into(d->shell, named(d->shell, "num_cols_entry"), "7");
  screenshot("convert_dialog_mono.png");
  click(button(d->shell, "OK"));
  EXPECT_TRUE(open_dialogs().empty());
  EXPECT_EQ(im->base_type, INDEXED);
  // The black-and-white palette fixes the count at 2; the typed 7 plays no part in the conversion
  // but is remembered all the same.
  EXPECT_EQ(im->num_cols, 2);
  const ConvertDialogValues& v = convert_dialog_values();
  EXPECT_EQ(v.num_cols, 7);
  EXPECT_FALSE(v.dither);
  EXPECT_TRUE(v.mono);
  EXPECT_FALSE(v.make);

  // The next dialog starts from them.
  ASSERT_TRUE(undo_pop(im));
  d = convert_to_indexed(im);
  gui_test::settle();
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(named(d->shell, "num_cols_entry"))), "7");
  EXPECT_TRUE(active(named(d->shell, "mono_button")));
  EXPECT_FALSE(active(named(d->shell, "make_button")));
  EXPECT_FALSE(active(named(d->shell, "dither_button")));
}

TEST_F(ConvertDialogTest, TheSecondDialogOnAnImageConvertsNothing) {
  KespImage* im = rgb_image(1, false);
  ConvertDialog* first = convert_to_indexed(im);
  ConvertDialog* second = convert_to_indexed(im);
  gui_test::settle();
  ASSERT_EQ(open_dialogs().size(), 2u);
  GtkWidget* second_shell = second->shell;
  click(button(first->shell, "OK"));
  ASSERT_EQ(im->base_type, INDEXED);
  // Counted after the first conversion, so that a step added by the second OK would show up as a
  // difference.
  const int undo_levels = int(g_slist_length(im->undo_stack));
  {
    LogCapture log;
    click(button(second_shell, "OK"));
    // convert_image logs a critical when asked for the type the image already has, so the second
    // dialog has to notice the change before calling it.
    EXPECT_EQ(log.count(G_LOG_LEVEL_CRITICAL), 0);
  }
  EXPECT_TRUE(open_dialogs().empty());
  EXPECT_EQ(int(g_slist_length(im->undo_stack)), undo_levels);
}

TEST_F(ConvertDialogTest, TheDialogClosesWithItsImage) {
  KespImage* im = rgb_image(2, false);
  convert_to_indexed(im);
  convert_to_indexed(im);
  // A dialog on another image is the control: it must outlive the release and still convert its
  // own image.
  KespImage* other = rgb_image(1, false);
  ConvertDialog* kept = convert_to_indexed(other);
  gui_test::settle();
  ASSERT_EQ(open_dialogs().size(), 3u);
  release(im);
  gui_test::pump();
  ASSERT_EQ(open_dialogs().size(), 1u);
  EXPECT_EQ(open_dialogs()[0], kept->shell);
  click(button(kept->shell, "OK"));
  EXPECT_EQ(other->base_type, INDEXED);
}

TEST_F(ConvertDialogTest, TheCustomChoiceOfTheMenuSurvivesAListReadAnew) {
  palette_file("Alpha", 3);
  palette_file("Beta", 4);
  KespImage* im = rgb_image(1, false);
  ConvertDialog* d = convert_to_indexed(im);
  gui_test::settle();
  // Selects the custom row, without which OK would convert with a generated palette whatever the
  // menu shows.
  click(named(d->shell, "custom_button"));
  GtkWidget* menu = gtk_option_menu_get_menu(GTK_OPTION_MENU(named(d->shell, "palette_menu")));
  // Item 1 is Beta, since Alpha comes first in the menu.
  GtkWidget* beta = GTK_WIDGET(g_list_nth_data(GTK_MENU_SHELL(menu)->children, 1));
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), beta, TRUE);
  EXPECT_STREQ(convert_custom_palette_name(), "Beta");

  // The list is read anew while the dialog is open; Beta now has 5 colours.
  palettes_free();
  palette_file("Beta", 5);
  palettes_load(FALSE);
  click(button(d->shell, "OK"));
  EXPECT_EQ(im->base_type, INDEXED);
  // Five colours prove that OK used the newly read Beta; the earlier one had 4.
  EXPECT_EQ(im->num_cols, 5);
}

}  // namespace
