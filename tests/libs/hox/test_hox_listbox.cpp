// The list box under the X server: inserting, finding, selecting and
// deleting by position, label and user pointer, and the callback on
// synthesized single and double clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/hox/hoxlistbox.h"
#include "tests/libs/hox/gui_events.h"

namespace {

// Drives a real list box in a GTK window and checks three views of it against one another: the
// library's item list, the toolkit's child widgets and the reported selection. The fixture builds
// a window and a box, and a test then calls make once to put the list box inside. Helpers turn the
// views into label strings that can be compared directly. Callback calls land in a log that
// belongs to the fixture and is reached through a global pointer, which is set only while a test
// runs.
struct CallbackLog {
  std::vector<GdkEventType> types;  // stored_event's type at each call
  // Filled in step with types, but some tests clear only types. After that an equal index no
  // longer means the same call, though the last entries of both still belong together.
  std::vector<gpointer> data;
};
// The callback is a plain function and its data argument comes from the library, so the log is
// reached through this global. It is null outside SetUp to TearDown.
CallbackLog* calls = nullptr;

gint on_event(GtkWidget* list, GdkEvent* event, gpointer data) {
  // Calls that arrive while the list box is being torn down find a null pointer here and are
  // dropped.
  if (calls) {
    calls->types.push_back(event->type);
    calls->data.push_back(data);
  }
  // FALSE is GTK's answer for an event that was not consumed.
  return FALSE;
}

class HoxListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a missing
    // window.
    ASSERT_TRUE(toolkit_up()) << "needs an X display";  // also moves the pointer away
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    box_ = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    calls = &log_;
  }
  void TearDown() override {
    // Cleared before anything is destroyed, because destruction may still emit signals and the log
    // dies with the fixture.
    calls = nullptr;
    // The list box goes before the window that contains its widgets; destroying the window first
    // would take those widgets from under it. lb_ is null if the test never called make.
    if (lb_) hox_listbox_destroy(lb_);
    gtk_widget_destroy(window_);
    drain();
  }
  // The items array ends at an entry with a null label, and a null array gives an empty list box.
  // Call it once per test: a second call would overwrite lb_, and TearDown would destroy only the
  // later box.
  HoxListBox* make(GtkSelectionMode mode, HoxListBoxItem* items) {
    lb_ = hox_listbox_new(box_, TRUE, TRUE, 0, 200, 150, mode, items, on_event);
    gtk_widget_show_all(window_);
    drain();
    return lb_;
  }
  // Reads the library's own list. Comparing it with shown() proves that an operation changed the
  // library's list and the widgets alike.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (GList* l = lb_->item_list; l; l = l->next)
      out.push_back(static_cast<HoxListBoxItem*>(l->data)->label);
    return out;
  }
  // The toolkit list's own items, by their label text.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    // GTK returns a new list whose links belong to the caller, while the widgets stay owned by the
    // container. Hence g_list_free and no unref.
    GList* children = gtk_container_get_children(GTK_CONTAINER(lb_->list));
    for (GList* l = children; l; l = l->next) {
      auto* copy = static_cast<HoxListBoxItem*>(g_object_get_data(G_OBJECT(l->data), "_HoxListBoxItem"));
      // A widget without an attached item becomes a question mark, so the comparison fails
      // readably instead of crashing on null.
      out.push_back(copy ? copy->label : "?");
    }
    g_list_free(children);
    return out;
  }
  std::vector<std::string> selected() {
    std::vector<std::string> out;
    GList* sel = hox_listbox_get_current_selection(lb_);
    for (GList* l = sel; l; l = l->next) out.push_back(static_cast<HoxListBoxItem*>(l->data)->label);
    g_list_free(sel);
    return out;
  }
  GtkWidget* list_item(int position) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(lb_->list));
    // A position past the end yields null, so callers must pass an index that exists.
    GtkWidget* w = GTK_WIDGET(g_list_nth_data(children, position));
    g_list_free(children);
    return w;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  HoxListBox* lb_ = nullptr;
  CallbackLog log_;
};

using Strings = std::vector<std::string>;

TEST_F(HoxListBoxTest, InsertClampsAndFindsByEveryKey) {
  int u1, u2, u3;
  char a[] = "a", b[] = "b", c[] = "c", d[] = "d", e[] = "e";
  HoxListBoxItem rows[] = {{a, nullptr, &u1, nullptr}, {b, nullptr, &u2, nullptr},
                           {c, nullptr, &u3, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
  make(GTK_SELECTION_SINGLE, rows);
  EXPECT_EQ(lb_->count, 3);
  EXPECT_EQ(lb_->widget->parent, box_);  // packed into the exact box type
  HoxListBoxItem tail = {d, nullptr, nullptr, nullptr}, head = {e, nullptr, nullptr, nullptr};
  // Position 100 is past the end and clamps to an append; -5 clamps to 0. The rows a, b, c thus
  // become a, b, c, d and then e, a, b, c, d.
  hox_listbox_insert_item(lb_, &tail, 100);
  hox_listbox_insert_item(lb_, &head, -5);
  EXPECT_EQ(labels(), (Strings{"e", "a", "b", "c", "d"}));
  EXPECT_EQ(shown(), labels());
  // Valid positions run from 0 to count - 1, so count itself already finds nothing.
  EXPECT_EQ(hox_listbox_item_find_by_position(lb_, lb_->count), nullptr);
  EXPECT_EQ(hox_listbox_item_find_by_position(lb_, -1), nullptr);
  gint pos = -1;
  GList* link = hox_listbox_item_find_by_label(lb_, "b", &pos);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(static_cast<HoxListBoxItem*>(link->data)->listbox, lb_);
  EXPECT_NE(link->data, &rows[1]);  // the library's own copy
  link = hox_listbox_item_find_by_user_data(lb_, &u3, &pos);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(hox_listbox_get(link), lb_);
  EXPECT_EQ(hox_listbox_item_find_by_label(lb_, "zz", nullptr), nullptr);
  // Lists of items keep their order wherever they go.
  char x[] = "x", y[] = "y";
  HoxListBoxItem ix = {x, nullptr, nullptr, nullptr}, iy = {y, nullptr, nullptr, nullptr};
  // The same two items are inserted three times, which works because the library stores copies.
  // Only the links need freeing afterwards.
  GList* two = g_list_append(g_list_append(nullptr, &ix), &iy);
  // Inserting at 1 gives e, x, y, a, b, c, d; the append and the prepend then add x, y at either
  // end.
  hox_listbox_insert_items(lb_, two, 1);
  hox_listbox_append_items(lb_, two);
  hox_listbox_prepend_items(lb_, two);
  g_list_free(two);
  EXPECT_EQ(labels(), (Strings{"x", "y", "e", "x", "y", "a", "b", "c", "d", "x", "y"}));
  EXPECT_EQ(shown(), labels());
}

TEST_F(HoxListBoxTest, DeletingOneOfTwoEqualLabelsAndBoth) {
  char a[] = "a", b[] = "b";
  int u1, u2;
  HoxListBoxItem rows[] = {{a, nullptr, &u1, nullptr}, {b, nullptr, nullptr, nullptr},
                           {a, nullptr, &u2, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
  make(GTK_SELECTION_MULTIPLE, rows);
  hox_listbox_delete_item_by_label(lb_, "a");
  EXPECT_EQ(labels(), (Strings{"b", "a"}));
  // The survivor carries u2, so the first match was the one deleted.
  EXPECT_EQ(static_cast<HoxListBoxItem*>(lb_->item_list->next->data)->user_data, &u2);
  EXPECT_EQ(shown(), labels());
  hox_listbox_append_item(lb_, &rows[0]);
  // Two entries labelled a remove two items; the list at this point is b, a, a.
  GList* both = g_list_append(g_list_append(nullptr, &rows[0]), &rows[2]);
  hox_listbox_delete_items_by_label(lb_, both);
  g_list_free(both);
  EXPECT_EQ(labels(), (Strings{"b"}));
  EXPECT_EQ(lb_->count, 1);
  // An unknown label and a position past the end are ignored and leave the count alone.
  hox_listbox_delete_item_by_label(lb_, "nothing");
  hox_listbox_delete_item_by_position(lb_, 5);
  EXPECT_EQ(lb_->count, 1);
}

// GTK 2's GtkList selects nothing through its functions in multiple mode;
// the selection cases use single and browse mode.
TEST_F(HoxListBoxTest, DeletingKeepsTheSelectionOfTheOthersAndReportsNothing) {
  char a[] = "a", b[] = "b", c[] = "c";
  HoxListBoxItem rows[] = {{a, nullptr, nullptr, nullptr}, {b, nullptr, nullptr, nullptr},
                           {c, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
  make(GTK_SELECTION_SINGLE, rows);
  hox_listbox_select_item_by_label(lb_, "c");
  EXPECT_EQ(selected(), (Strings{"c"}));
  // The selection above may have logged calls; clearing leaves only those caused by the deletion.
  log_.types.clear();
  hox_listbox_delete_item_by_position(lb_, 0);
  EXPECT_EQ(selected(), (Strings{"c"}));
  EXPECT_TRUE(log_.types.empty());
  hox_listbox_delete_item_by_label(lb_, "c");
  EXPECT_TRUE(selected().empty());
  EXPECT_EQ(labels(), (Strings{"b"}));
  // No item carries this pointer as user data, so nothing is selected and null comes back.
  EXPECT_EQ(hox_listbox_select_item_by_user_data(lb_, &log_), nullptr);
  ASSERT_NE(hox_listbox_select_item_by_position(lb_, 0), nullptr);
  EXPECT_EQ(selected(), (Strings{"b"}));
  hox_listbox_unselect_item_by_label(lb_, "b");
  EXPECT_TRUE(selected().empty());
}

TEST_F(HoxListBoxTest, SelectAllUnselectAllAndClearRanges) {
  char n[6][2] = {"0", "1", "2", "3", "4", "5"};
  // Seven zeroed rows for six labels: the last keeps its null label and ends the array.
  HoxListBoxItem rows[7] = {};
  for (int i = 0; i < 6; i++) rows[i].label = n[i];
  make(GTK_SELECTION_BROWSE, rows);
  hox_listbox_select_all(lb_);
  EXPECT_EQ(selected(), (Strings{"5"}));  // one selection: the last stays
  hox_listbox_unselect_all(lb_);
  EXPECT_TRUE(selected().empty());
  hox_listbox_select_item_by_position(lb_, 4);
  // The range is half open and clamped: -3 to 2 removes positions 0 and 1. The selected item 4
  // moves from position 4 to 2 and stays selected.
  hox_listbox_clear_items(lb_, -3, 2);
  EXPECT_EQ(labels(), (Strings{"2", "3", "4", "5"}));
  EXPECT_EQ(shown(), labels());
  EXPECT_EQ(selected(), (Strings{"4"}));
  hox_listbox_clear_items(lb_, 1, 99);
  EXPECT_EQ(labels(), (Strings{"2"}));
  // An end of -1 means up to the end of the list.
  hox_listbox_clear_items(lb_, 0, -1);
  EXPECT_EQ(lb_->count, 0);
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(selected().empty());
}

TEST_F(HoxListBoxTest, SingleAndDoubleClicksReachTheCallbackWithTheirEvents) {
  char a[] = "a", b[] = "b";
  HoxListBoxItem rows[] = {{a, nullptr, nullptr, nullptr}, {b, nullptr, nullptr, nullptr},
                           {nullptr, nullptr, nullptr, nullptr}};
  make(GTK_SELECTION_SINGLE, rows);
  log_.types.clear();
  click(list_item(1));
  ASSERT_FALSE(log_.types.empty());
  // One click may reach the callback more than once, so the types are checked and not the number
  // of calls.
  for (GdkEventType t : log_.types) EXPECT_EQ(t, GDK_BUTTON_PRESS);
  EXPECT_EQ(selected(), (Strings{"b"}));
  log_.types.clear();
  log_.data.clear();
  double_click(list_item(0));
  ASSERT_FALSE(log_.types.empty());
  // A double click begins with ordinary presses, so only the last entry has to be the double one.
  EXPECT_EQ(log_.types.back(), GDK_2BUTTON_PRESS);
  EXPECT_EQ(log_.data.back(), lb_->list);
  EXPECT_EQ(lb_->stored_event.type, GDK_2BUTTON_PRESS);
}

TEST_F(HoxListBoxTest, DisabledSignalsLeaveTheSelectionStaleUntilAskedFor) {
  char a[] = "a", b[] = "b";
  HoxListBoxItem rows[] = {{a, nullptr, nullptr, nullptr}, {b, nullptr, nullptr, nullptr},
                           {nullptr, nullptr, nullptr, nullptr}};
  make(GTK_SELECTION_SINGLE, rows);
  click(list_item(0));
  EXPECT_EQ(selected(), (Strings{"a"}));
  hox_listbox_disable_signals(lb_);
  log_.types.clear();
  click(list_item(1));
  // The toolkit still moves its selection to b, but with signals off neither the callback nor the
  // library's stored selection hears of it.
  EXPECT_TRUE(log_.types.empty());
  EXPECT_EQ(selected(), (Strings{"a"}));
  // Reads the toolkit's selection again, which brings the stored one up to date.
  hox_listbox_set_current_selection(lb_);
  EXPECT_EQ(selected(), (Strings{"b"}));
  hox_listbox_enable_signals(lb_);
  click(list_item(0));
  EXPECT_FALSE(log_.types.empty());
}

TEST_F(HoxListBoxTest, ItemsWithAWidgetBeforeTheLabel) {
  GtkWidget* icon = gtk_arrow_new(GTK_ARROW_RIGHT, GTK_SHADOW_IN);
  char a[] = "with icon";
  HoxListBoxItem item = {a, icon, nullptr, nullptr};
  make(GTK_SELECTION_BROWSE, nullptr);
  hox_listbox_append_item(lb_, &item);
  drain();
  GtkWidget* li = list_item(0);
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(li));
  ASSERT_TRUE(GTK_IS_HBOX(box));
  GList* kids = gtk_container_get_children(GTK_CONTAINER(box));
  ASSERT_EQ(g_list_length(kids), 2u);
  EXPECT_EQ(kids->data, icon);
  // The label sits inside a further single-child container, not directly in the box.
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(kids->next->data));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "with icon");
  g_list_free(kids);
  // The test never shows the icon, and make ran its show_all before the item existed, so appending
  // must have shown it.
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(icon));
}

}  // namespace
