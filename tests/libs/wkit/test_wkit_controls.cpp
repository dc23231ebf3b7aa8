// The filter dialog controls of wkit116 in process under the X server:
// the run flag on OK and on a window-manager close, scale and entry coupled,
// number entries, radio groups with one preview per change, "Do Preview",
// and the colour button's dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/wkit/wkit.h"
#include "tests/libs/hox/gui_events.h"

namespace {

// These globals carry results from on_preview back to the tests, because the callback gets no
// useful data pointer. SetUp resets them, so a count starts at 0 in each fixture test and then
// accumulates until the test resets it.
int previews = 0;
std::vector<std::string> states_at_preview;  // the radio rows' states when each preview ran
MwRadioChoice* watched_rows = nullptr;

void on_preview(void* data) {
  EXPECT_EQ(data, nullptr);
  previews++;
  if (watched_rows) {
    std::string s;
    // The walk ends at the row with a null label, so a watched array must have that terminator.
    // With the third of three rows set the string is "001".
    for (MwRadioChoice* r = watched_rows; r->label; r++) s += r->state ? '1' : '0';
    states_at_preview.push_back(s);
  }
}

// GTK hands over the list but not the widgets, so only the list is freed here. The returned
// pointers are borrowed and go stale once the container is destroyed.
std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* l = kids; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(kids);
  return out;
}

// The first descendant of the type, depth first.
GtkWidget* find(GtkWidget* root, GType type) {
  // The root itself is tested before its children, so a widget that already has the type is
  // returned as its own match.
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  for (GtkWidget* c : children(root))
    if (GtkWidget* w = find(c, type)) return w;
  return nullptr;
}

class WkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int run = 0;
    dialog_ = mw_app_new("wkit-test", "Filter", &run);  // initialises the toolkit
    ASSERT_NE(dialog_, nullptr);
    vbox_ = GTK_DIALOG(dialog_)->vbox;
    // A 16 by 12 thumbnail without pixels is enough here, since these tests count preview calls
    // and never look at the image.
    MwThumbnail thumb = {16, 12, 3, 1.0, nullptr};
    preview_ = mw_preview_new(vbox_, &thumb, on_preview);
    // Cleared after the preview is built, so that a call made during construction would not count
    // towards a test.
    previews = 0;
    states_at_preview.clear();
    watched_rows = nullptr;
  }
  void TearDown() override {
    watched_rows = nullptr;
    if (dialog_) {
      // Only the data field takes part in the match, so this drops the handlers connected with
      // null user data. The fixture tests run no gtk_main, so a handler that ends the main loop on
      // destruction would have no loop to end.
      g_signal_handlers_disconnect_matched(dialog_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                           nullptr);
      gtk_widget_destroy(dialog_);
    }
    drain();
  }
  GtkWidget* dialog_ = nullptr;
  GtkWidget* vbox_ = nullptr;
  GtkWidget* preview_ = nullptr;
};

GtkWidget* action_button(GtkWidget* dialog, const char* label) {
  for (GtkWidget* b : children(GTK_DIALOG(dialog)->action_area))
    if (std::string(gtk_button_get_label(GTK_BUTTON(b))) == label) return b;
  return nullptr;
}

struct Action {
  GtkWidget* dialog;
  bool ok;
};
// Runs from a timer inside gtk_main. It must fire only once, because the Action it points to lives
// on the stack of the test's loop body and is gone after that pass.
gboolean act(gpointer data) {
  auto* a = static_cast<Action*>(data);
  if (a->ok)
    click(action_button(a->dialog, "OK"));
  else
    close_by_window_manager(a->dialog);
  return G_SOURCE_REMOVE;
}

TEST(WkitDialog, RunFlagIsSetByOkOnlyAndTheMainLoopEnds) {
  for (bool ok : {true, false}) {
    // Starts at 7, which is neither outcome, so the 0 expected below proves that mw_app_new itself
    // clears the flag.
    gint run = 7;
    GtkWidget* dialog = mw_app_new("wkit-test", "Filter", &run);
    EXPECT_EQ(run, 0);
    EXPECT_EQ(g_object_get_data(G_OBJECT(dialog), "runp"), &run);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Filter");
    gtk_widget_show(dialog);
    drain();
    Action a = {dialog, ok};
    // The timer has to be queued before gtk_main, which blocks until the dialog is gone.
    g_timeout_add(50, act, &a);
    gtk_main();  // returns when the dialog is destroyed
    EXPECT_EQ(run, ok ? 1 : 0) << (ok ? "OK" : "window manager close");
  }
}

TEST_F(WkitTest, FloatScaleAndEntryAreCoupled) {
  GtkWidget* table = gtk_table_new(2, 3, FALSE);
  gtk_box_pack_start(GTK_BOX(vbox_), table, FALSE, FALSE, 0);
  gdouble amount = 5.0;
  mw_fscale_entry_new(table, "Amount", 0, 100, 1, 10, 0, 0, 1, 0, 1, &amount);
  GtkWidget* entry = find(table, GTK_TYPE_ENTRY);
  GtkWidget* scale = find(table, GTK_TYPE_HSCALE);
  ASSERT_TRUE(entry && scale);
  // The number of decimals shrinks as the value grows: 5 is shown as "5.000" but 42 as "42.00".
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "5.000");
  GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(scale));
  gtk_adjustment_set_value(adj, 42.0);
  EXPECT_EQ(amount, 42.0);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "42.00");
  // One move of the scale also rewrites the entry, yet the preview runs once, so the coupled
  // update must not trigger a second call.
  EXPECT_EQ(previews, 1);
  gtk_entry_set_text(GTK_ENTRY(entry), "1e9");  // above the upper bound
  EXPECT_EQ(amount, 42.0);
  EXPECT_EQ(gtk_adjustment_get_value(adj), 42.0);
  // Rejected text leaves the variable and the scale at 42 but still runs the preview, taking the
  // count from 1 to 2.
  EXPECT_EQ(previews, 2);
  gtk_entry_set_text(GTK_ENTRY(entry), "12.5");
  EXPECT_EQ(amount, 12.5);
  EXPECT_EQ(gtk_adjustment_get_value(adj), 12.5);
  EXPECT_EQ(previews, 3);
}

TEST_F(WkitTest, IntegerScaleAndEntriesReadBaseZero) {
  GtkWidget* table = gtk_table_new(2, 3, FALSE);
  gtk_box_pack_start(GTK_BOX(vbox_), table, FALSE, FALSE, 0);
  gint radius = 3;
  mw_iscale_entry_new(table, "Radius", 0, 100, 1, 10, 0, 0, 1, 0, 1, &radius);
  GtkWidget* entry = find(table, GTK_TYPE_ENTRY);
  GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(find(table, GTK_TYPE_HSCALE)));
  // The prefix picks the base: "0x10" is hexadecimal 16, and "010" below is octal 8, not 10.
  gtk_entry_set_text(GTK_ENTRY(entry), "0x10");
  EXPECT_EQ(radius, 16);
  EXPECT_EQ(gtk_adjustment_get_value(adj), 16);
  gtk_entry_set_text(GTK_ENTRY(entry), "010");
  EXPECT_EQ(radius, 8);
  gtk_adjustment_set_value(adj, 20.7);  // truncated
  EXPECT_EQ(radius, 20);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "20");
  EXPECT_EQ(previews, 3);

  gint count = 1;
  gdouble factor = 0.25;
  mw_ientry_new(vbox_, "Frame", "Count", &count);
  mw_fentry_new(vbox_, nullptr, "Factor", &factor);
  std::vector<GtkWidget*> entries;
  for (GtkWidget* c : children(vbox_))
    if (GtkWidget* e = find(c, GTK_TYPE_ENTRY)) entries.push_back(e);
  ASSERT_GE(entries.size(), 3u);
  // Indexed from the end because the Radius entry comes earlier in the box. Each child of the box
  // yields at most one entry, and the last two belong to Count and Factor in creation order.
  GtkWidget* count_entry = entries[entries.size() - 2];
  GtkWidget* factor_entry = entries.back();
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(factor_entry)), "0.250");
  gtk_entry_set_text(GTK_ENTRY(count_entry), "0x10");
  EXPECT_EQ(count, 16);
  gtk_entry_set_text(GTK_ENTRY(factor_entry), "2.5");
  EXPECT_EQ(factor, 2.5);
  // The count was not reset: three changes to the radius plus one each to Count and Factor.
  EXPECT_EQ(previews, 5);
}

TEST_F(WkitTest, RadioGroupsPreviewOncePerChangeWithTheNewState) {
  MwRadioChoice rows[] = {{"Linear", 0}, {"Radial", 1}, {"Square", 0}, {nullptr, 0}};
  mw_radio_group_new(vbox_, "Shape", rows);
  EXPECT_EQ(mw_radio_result(rows), 1);
  // Packs the three states into decimal digits, first row lowest: 0 + 1 * 10 + 0 * 100 = 10 means
  // that only Radial is set.
  EXPECT_EQ(rows[0].state + rows[1].state * 10 + rows[2].state * 100, 10);
  gtk_widget_show(dialog_);
  drain();
  // Watching starts after the group is built and shown, so only the click is recorded. The array
  // is local to this test, so the pointer must not outlive it.
  watched_rows = rows;
  previews = 0;
  GtkWidget* group_box = find(find(vbox_, GTK_TYPE_FRAME) == nullptr ? vbox_ : vbox_, GTK_TYPE_VBOX);
  (void)group_box;
  std::vector<GtkWidget*> radios;
  for (GtkWidget* c : children(vbox_))
    if (GTK_IS_FRAME(c) && std::string(gtk_frame_get_label(GTK_FRAME(c))) == "Shape")
      radios = children(gtk_bin_get_child(GTK_BIN(c)));
  ASSERT_EQ(radios.size(), 3u);
  click(radios[2]);
  EXPECT_EQ(mw_radio_result(rows), 2);
  EXPECT_EQ(previews, 1);
  // A click switches Radial off and Square on, two toggles, but gives one preview. It must come
  // after both states are updated: "011" or "000" would mean it ran halfway.
  EXPECT_EQ(states_at_preview, (std::vector<std::string>{"001"}));
  // States 0, 0, 1, 1 give 2; none gives 0.
  MwRadioChoice plain[] = {{"a", 0}, {"b", 0}, {"c", 1}, {"d", 1}, {nullptr, 0}};
  EXPECT_EQ(mw_radio_result(plain), 2);
  // An unset group gives the same result as one whose first row is set, so 0 alone does not tell
  // them apart.
  MwRadioChoice none[] = {{"a", 0}, {"b", 0}, {nullptr, 0}};
  EXPECT_EQ(mw_radio_result(none), 0);

  watched_rows = nullptr;
  MwValueChoice values[] = {{"Ten", 10}, {"Twenty", 20}, {"Thirty", 30}, {nullptr, 0}};
  gint chosen = 20;
  GSList* group = mw_value_radio_group_new(vbox_, nullptr, values, &chosen);
  EXPECT_EQ(g_slist_length(group), 3u);
  gtk_widget_show_all(dialog_);
  drain();
  GtkWidget* thirty = nullptr;
  // The button is looked up by the value stored on it, which avoids relying on the order of the
  // toolkit's group list.
  for (GSList* l = group; l; l = l->next)
    if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(l->data), "Radio_ID")) == 30)
      thirty = GTK_WIDGET(l->data);
  ASSERT_NE(thirty, nullptr);
  previews = 0;
  click(thirty);
  EXPECT_EQ(chosen, 30);
  EXPECT_EQ(previews, 1);
  // 99 matches none of the choices, so creating the group overwrites the variable with the first
  // choice's value.
  gint unmatched = 99;
  mw_value_radio_group_new(vbox_, "Other", values, &unmatched);
  EXPECT_EQ(unmatched, 10);  // the button the toolkit shows active
}

TEST_F(WkitTest, DoPreviewSwitchAndToggleButton) {
  gint flag = 0;
  GtkWidget* result = mw_toggle_button_new(vbox_, nullptr, "Wrap", &flag);
  // Without a frame title the button goes straight into the parent, which is returned; with a
  // title the new frame is returned instead.
  EXPECT_EQ(result, vbox_);
  GtkWidget* frame = mw_toggle_button_new(vbox_, "Edges", "Clamp", &flag);
  EXPECT_TRUE(GTK_IS_FRAME(frame));
  GtkWidget* do_preview = nullptr;
  GtkWidget* wrap = nullptr;
  for (GtkWidget* c : children(vbox_)) {
    // Only direct children are checked, so this finds Wrap and not Clamp, which sits inside the
    // Edges frame.
    if (GTK_IS_CHECK_BUTTON(c)) wrap = c;
    // A frame may have no label, and a std::string cannot be built from null, so the label is
    // checked first.
    if (GTK_IS_FRAME(c) && gtk_frame_get_label(GTK_FRAME(c)) &&
        std::string(gtk_frame_get_label(GTK_FRAME(c))) == "Preview") {
      for (GtkWidget* k : children(gtk_bin_get_child(GTK_BIN(c))))
        if (GTK_IS_CHECK_BUTTON(k)) do_preview = k;
    }
  }
  ASSERT_TRUE(do_preview && wrap);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(do_preview)), "Do Preview");
  gtk_widget_show(dialog_);
  drain();
  click(wrap);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(previews, 1);
  click(do_preview);  // off: the switch itself calls nothing
  EXPECT_EQ(previews, 1);
  click(wrap);
  // Switching previews off silences the callback only; the control still writes its variable.
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(previews, 1);
  click(do_preview);  // on again: once
  EXPECT_EQ(previews, 2);
}

TEST_F(WkitTest, ColourButtonCancelRestoresOkKeeps) {
  gdouble colour[3] = {1.0, 0.0, 0.0};
  MwColorButton* b = mw_color_select_button_create(vbox_, "Tint", colour, FALSE);
  gtk_widget_show(dialog_);
  drain();
  // The swatch sits directly inside the button, so its parent is the widget to click.
  GtkWidget* button = b->pview->parent;
  click(button);
  ASSERT_NE(b->dialog, nullptr);
  GtkColorSelectionDialog* csd = GTK_COLOR_SELECTION_DIALOG(b->dialog);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(b->dialog)), "Tint");
  // The fields are pixel, red, green and blue, with 16 bits per channel, so 65535 corresponds to
  // 1.0 in the caller's array.
  GdkColor green = {0, 0, 65535, 0};
  gtk_color_selection_set_current_color(GTK_COLOR_SELECTION(csd->colorsel), &green);
  // The caller's colour follows the selection while the dialog is still open, which is why Cancel
  // has to put the old values back and run the preview again.
  EXPECT_NEAR(colour[1], 1.0, 1e-6);
  EXPECT_EQ(previews, 1);
  click(csd->cancel_button);
  EXPECT_EQ(b->dialog, nullptr);
  EXPECT_EQ(colour[0], 1.0);
  EXPECT_EQ(colour[1], 0.0);
  EXPECT_EQ(previews, 2);
  click(button);
  // Cancel cleared b->dialog and the second click made a new one, so the earlier csd pointer must
  // be fetched again.
  csd = GTK_COLOR_SELECTION_DIALOG(b->dialog);
  GdkColor blue = {0, 0, 0, 65535};
  gtk_color_selection_set_current_color(GTK_COLOR_SELECTION(csd->colorsel), &blue);
  click(csd->ok_button);
  EXPECT_EQ(b->dialog, nullptr);
  EXPECT_NEAR(colour[2], 1.0, 1e-6);
  EXPECT_NEAR(colour[0], 0.0, 1e-6);
  const guchar* swatch = GTK_PREVIEW(b->pview)->buffer;
  EXPECT_EQ(swatch[0], 0);
  EXPECT_EQ(swatch[2], 255);
  // Closed by the window manager after a drag: the swatch shows what the
  // caller's colour now holds.
  click(button);
  csd = GTK_COLOR_SELECTION_DIALOG(b->dialog);
  gtk_color_selection_set_current_color(GTK_COLOR_SELECTION(csd->colorsel), &green);
  close_by_window_manager(b->dialog);
  drain();
  EXPECT_EQ(b->dialog, nullptr);
  swatch = GTK_PREVIEW(b->pview)->buffer;
  // The expected bytes are computed from the colour as it stands, so the check holds whether the
  // close keeps or restores it. The factor with truncation maps 1.0 to 255 and 0.5 to 127.
  EXPECT_EQ(swatch[1], guchar(colour[1] * 255.999));
  EXPECT_EQ(swatch[2], guchar(colour[2] * 255.999));
}

}  // namespace
