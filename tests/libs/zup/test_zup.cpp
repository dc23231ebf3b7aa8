// zup116 under the X server: its exported names, the tooltips and their
// colours, radio buttons bound to an int, the scale and entry updates and
// the two callbacks.
#include <gtest/gtest.h>

#include "libs/zup/zup.h"
#include "tests/libs/hox/exported_symbols.h"
#include "tests/libs/hox/gui_events.h"

namespace {

// The expected names sit in a std::set and are compared for equality, so an export that is missing
// and one that was added both fail, while the order of the list has no effect.
TEST(ZupExports, ExactlyTheDocumentedNames) {
  const std::set<std::string> expected = {
      "zup_setup_tooltips", "zup_set_tooltip",  "zup_add_action_button", "zup_add_radio_button",
      "zup_add_label",      "zup_add_hscale",   "zup_scale_update",      "zup_text_update",
      "zup_close_callback", "zup_cancel_callback"};
  EXPECT_EQ(exported_symbols(ZUP116_PATH), expected);
}

// Gives each test a fresh dialog and destroys it again unless the test has set dialog_ to null.
// The tooltips are set up once for the whole process, with the dialog of whichever test runs
// first.
class ZupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(toolkit_up()) << "needs an X display";
    dialog_ = gtk_dialog_new();
    static bool tips = false;
    // The static flag outlives the fixture object, so later tests rely on the tooltips this first
    // call made.
    if (!tips) zup_setup_tooltips(dialog_);
    tips = true;
  }
  void TearDown() override {
    if (dialog_) gtk_widget_destroy(dialog_);
    drain();
  }
  GtkWidget* dialog_ = nullptr;
};

GtkTooltipsData* tip_of(GtkWidget* w) { return gtk_tooltips_data_get(w); }

TEST_F(ZupTest, TooltipsOnlyForTextsAndInTheirColours) {
  GtkWidget* a = gtk_button_new();
  GtkWidget* b = gtk_button_new();
  GtkWidget* c = gtk_button_new();
  zup_set_tooltip(a, "");
  zup_set_tooltip(b, nullptr);
  zup_set_tooltip(c, "Explains");
  // An empty text and a null text both leave the widget without tooltip data, so a caller may pass
  // either to mean no tip.
  EXPECT_EQ(tip_of(a), nullptr);
  EXPECT_EQ(tip_of(b), nullptr);
  ASSERT_NE(tip_of(c), nullptr);
  EXPECT_STREQ(tip_of(c)->tip_text, "Explains");
  GtkTooltips* tips = tip_of(c)->tooltips;
  // Realizing the tip window attaches its style, which has to happen before the colours are read.
  // GdkColor channels run from 0 to 65535, not to 255.
  gtk_widget_realize(tips->tip_window);
  GtkStyle* st = gtk_widget_get_style(tips->tip_window);
  EXPECT_EQ(st->bg[GTK_STATE_NORMAL].red, 61669);
  EXPECT_EQ(st->bg[GTK_STATE_NORMAL].green, 59113);
  EXPECT_EQ(st->bg[GTK_STATE_NORMAL].blue, 35979);
  EXPECT_EQ(st->fg[GTK_STATE_NORMAL].red, 0);
  // These buttons never enter a container, so their reference is still floating. Sinking it makes
  // the test the owner, and the unref below then frees them.
  g_object_ref_sink(a);
  g_object_ref_sink(b);
  g_object_ref_sink(c);
  g_object_unref(a);
  g_object_unref(b);
  g_object_unref(c);
}

TEST_F(ZupTest, RadioButtonsFollowTheirVariables) {
  GtkWidget* box = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(GTK_DIALOG(dialog_)->vbox), box);
  GSList* group = nullptr;
  // Only third starts at 1. Adding its button must therefore activate it and switch the first one
  // off, which sets first back to 0.
  gint first = 0, second = 0, third = 1;
  zup_add_radio_button(&group, "first", box, &first, "tip");
  // The toolkit makes the first button of a group active: its variable says so.
  EXPECT_EQ(first, 1);
  zup_add_radio_button(&group, "second", box, &second, nullptr);
  EXPECT_EQ(second, 0);
  zup_add_radio_button(&group, "third", box, &third, nullptr);
  EXPECT_EQ(g_slist_length(group), 3u);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(third, 1);
  gtk_widget_show(dialog_);
  drain();
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(box));
  GtkWidget* second_button = GTK_WIDGET(g_list_nth_data(buttons, 1));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(second_button)));
  click(second_button);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 0);
  EXPECT_EQ(first, 0);
  g_list_free(buttons);
}

TEST_F(ZupTest, LabelsScalesAndEntryText) {
  GtkWidget* table = gtk_table_new(2, 2, FALSE);
  gtk_container_add(GTK_CONTAINER(GTK_DIALOG(dialog_)->vbox), table);
  zup_add_label("Amount", table, 0, 1, 0, 1);
  gdouble amount = 3.7;
  zup_add_hscale(table, 150, 0, 10, &amount, 1, 2, 0, 1, "drag");
  GList* kids = gtk_container_get_children(GTK_CONTAINER(table));
  GtkWidget* scale = nullptr;
  for (GList* l = kids; l; l = l->next)
    if (GTK_IS_HSCALE(l->data)) scale = GTK_WIDGET(l->data);
  g_list_free(kids);
  ASSERT_NE(scale, nullptr);
  GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(scale));
  // Zero digits only rounds the number drawn. The adjustment must still hold 3.7 and not 4.
  EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(adj), 3.7);  // the fraction kept
  EXPECT_EQ(gtk_scale_get_digits(GTK_SCALE(scale)), 0);
  GtkRequisition req;
  gtk_widget_size_request(scale, &req);
  EXPECT_EQ(req.width, 150);
  EXPECT_GT(req.height, 10);  // room for the value drawn on top
  // A change made in code reaches the bound variable too, again unrounded.
  gtk_adjustment_set_value(adj, 8.25);
  EXPECT_DOUBLE_EQ(amount, 8.25);
  struct {
    const char* text;
    gint value;
  } cases[] = {{"12abc", 12}, {"abc", 0}, {"-7", -7}, {"0x10", 0}, {"99999999999", G_MAXINT}};
  // Parsing is decimal and stops at the first character that does not fit, so "0x10" gives 0. A
  // number too large for gint ends at G_MAXINT.
  GtkWidget* entry = gtk_entry_new();
  g_object_ref_sink(entry);
  for (auto& k : cases) {
    // Starting from -1 shows that the cases expecting 0 really wrote their result.
    gint v = -1;
    gtk_entry_set_text(GTK_ENTRY(entry), k.text);
    zup_text_update(entry, &v);
    EXPECT_EQ(v, k.value) << k.text;
  }
  g_object_unref(entry);
}

// Runs once from the idle queue. It is queued before gtk_main, because that call blocks until
// something quits the loop.
gboolean quit_loop_later(gpointer) {
  zup_close_callback(nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

// Stores the data pointer on the object itself, so the test can see both that the handler ran and
// which pointer it was given.
void count_click(GtkWidget*, gpointer data) { g_object_set_data(G_OBJECT(data), "clicked", data); }

TEST_F(ZupTest, ActionButtonsAndCallbacks) {
  zup_add_action_button("Apply", G_CALLBACK(count_click), dialog_, "applies");
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(dialog_)->action_area));
  ASSERT_EQ(g_list_length(buttons), 1u);
  GtkWidget* apply = GTK_WIDGET(buttons->data);
  g_list_free(buttons);
  EXPECT_TRUE(GTK_WIDGET_HAS_DEFAULT(apply));
  ASSERT_NE(tip_of(apply), nullptr);
  gtk_widget_show(dialog_);
  drain();
  click(apply);
  EXPECT_EQ(g_object_get_data(G_OBJECT(dialog_), "clicked"), dialog_);
  // Close leaves the main loop; cancel destroys the widget given as data.
  g_idle_add(quit_loop_later, nullptr);
  gtk_main();
  bool destroyed = false;
  // The swapped connection passes the address of the flag as first argument. The plus sign turns
  // the lambda into the plain function pointer that the G_CALLBACK cast needs.
  g_signal_connect_swapped(dialog_, "destroy", G_CALLBACK(+[](bool* d) { *d = true; }), &destroyed);
  zup_cancel_callback(apply, dialog_);
  EXPECT_TRUE(destroyed);
  // The dialog is already destroyed, so TearDown must not destroy it again.
  dialog_ = nullptr;
}

}  // namespace
