// The path editor with real widgets: the ";"-separated round trip, and New,
// Delete, Up and Down driven by clicks, typing and focus changes.
#include <string>
#include <vector>

#include "tests/widgets/widget_driver.h"
#include "widgets/file_selection.h"
#include "widgets/path_editor.h"

namespace {

using namespace widget_driver;

// Shared state for the tests below: window_ is the top-level window of the current editor, and
// changes_ counts path_changed emissions over the whole test. make() does not reset the count, so
// expected numbers add up from step to step.
class PathEditorTest : public WidgetTest {
 protected:
  // The window goes before the base class tears down. A test that destroys it early must set
  // window_ to null, or it would be destroyed a second time here.
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    WidgetTest::TearDown();
  }

  // The counter is connected right after construction and before the editor is put into a window,
  // so emissions caused by showing it are counted too. The unary plus turns the lambda into the
  // plain function pointer that G_CALLBACK can cast.
  KespPathEditor* make(const std::string& path) {
    GtkWidget* gpe = kesp_path_editor_new("Choose a directory", path.c_str());
    g_signal_connect(gpe, "path_changed", G_CALLBACK(+[](GtkWidget*, gpointer n) {
                       ++*static_cast<int*>(n);
                     }),
                     &changes_);
    gtk_widget_set_size_request(gpe, 360, 200);
    window_ = window_with(gpe, "path editor");
    return KESP_PATH_EDITOR(gpe);
  }

  static std::string path(KespPathEditor* gpe) {
    char* p = kesp_path_editor_get_path(gpe);
    std::string s = p ? p : "<none>";
    g_free(p);
    return s;
  }
  // Returns the items in list order. Moves and deletions change that order, so tests ask again
  // after each step instead of keeping an old vector.
  static std::vector<GtkWidget*> items(KespPathEditor* gpe) { return children(gpe->dir_list); }
  static GtkWidget* entry(KespPathEditor* gpe) {
    return KESP_FILE_SELECTION(gpe->file_selection)->entry;
  }
  static std::string entry_text(KespPathEditor* gpe) {
    return gtk_entry_get_text(GTK_ENTRY(entry(gpe)));
  }
  static std::string label(GtkWidget* item) {
    return gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))));
  }
  // Reads the selection from the list widget itself, so it can be checked against the editor's own
  // selected_item. The vector is empty when nothing is selected.
  static std::vector<std::string> selected(KespPathEditor* gpe) {
    std::vector<std::string> out;
    for (GList* l = GTK_LIST(gpe->dir_list)->selection; l; l = l->next)
      out.push_back(label(GTK_WIDGET(l->data)));
    return out;
  }
  // Sensitivity of delete, up, down and the directory entry, as "dude" with
  // capitals for sensitive.
  static std::string buttons(KespPathEditor* gpe) {
    // The first and third letters are both d: Delete, then Down. The first of several items gives
    // "DuDE", since it cannot move up, and the last gives "DUdE".
    std::string s;
    s += GTK_WIDGET_IS_SENSITIVE(gpe->delete_button) ? 'D' : 'd';
    s += GTK_WIDGET_IS_SENSITIVE(gpe->up_button) ? 'U' : 'u';
    s += GTK_WIDGET_IS_SENSITIVE(gpe->down_button) ? 'D' : 'd';
    s += GTK_WIDGET_IS_SENSITIVE(entry(gpe)) ? 'E' : 'e';
    return s;
  }
  // Replaces the text by key events, with -1 meaning up to the end. The path does not take the
  // text until Enter is pressed or the focus leaves the entry.
  void type_directory(KespPathEditor* gpe, const std::string& directory) {
    gtk_editable_delete_text(GTK_EDITABLE(entry(gpe)), 0, -1);
    type(entry(gpe), directory);
  }

  GtkWidget* window_ = nullptr;
  int changes_ = 0;
};

// A separator ends an item, so "/a;" has one item and joins back as "/a", while ";/a" starts with
// an empty item and comes back unchanged. ";" is one empty item and joins to "", but an empty path
// has no items and gives a null string.
TEST_F(PathEditorTest, SplitAndJoin) {
  const struct {
    const char* path;
    std::vector<std::string> labels;
    const char* joined;  // null: no string
  } cases[] = {
      {"/a;/b/c;~/d", {"/a", "/b/c", "~/d"}, "/a;/b/c;~/d"},
      {"/a;;/b", {"/a", "", "/b"}, "/a;;/b"},
      {"/a;", {"/a"}, "/a"},
      {";/a", {"", "/a"}, ";/a"},
      {";", {""}, ""},
      {"", {}, nullptr},
  };
  for (const auto& c : cases) {
    KespPathEditor* gpe = make(c.path);
    std::vector<std::string> labels;
    for (GtkWidget* item : items(gpe)) labels.push_back(label(item));
    EXPECT_EQ(labels, c.labels) << c.path;
    EXPECT_EQ(gpe->number_of_items, int(c.labels.size()));
    EXPECT_EQ(path(gpe), c.joined ? c.joined : "<none>") << c.path;
    EXPECT_EQ(buttons(gpe), "dude") << "nothing selected";
    EXPECT_EQ(changes_, 0) << "building emits nothing";
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }
  // The log is emptied so that the messages found below come from the two refused calls. Each call
  // breaks one precondition, and the quoted expression tells which.
  log_.clear();
  EXPECT_EQ(kesp_path_editor_new(nullptr, "/a"), nullptr);
  EXPECT_EQ(kesp_path_editor_new("t", nullptr), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "`(filesel_title != NULL)'"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "`(path != NULL)'"));
}

TEST_F(PathEditorTest, ClickingItemsSelectsAndKeepsTheSelection) {
  KespPathEditor* gpe = make("/one;/two;/three");
  // The pictures are made at realization.
  for (GtkWidget* b : {gpe->new_button, gpe->up_button, gpe->down_button, gpe->delete_button}) {
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(b));
    EXPECT_TRUE(GTK_IS_PIXMAP(gtk_bin_get_child(GTK_BIN(b))));
  }
  auto list = items(gpe);
  click(list[0]);
  EXPECT_EQ(selected(gpe), std::vector<std::string>{"/one"});
  EXPECT_EQ(entry_text(gpe), "/one");
  EXPECT_EQ(buttons(gpe), "DuDE");
  click(list[2]);
  EXPECT_EQ(selected(gpe), std::vector<std::string>{"/three"});
  EXPECT_EQ(buttons(gpe), "DUdE");
  click(list[1]);
  EXPECT_EQ(buttons(gpe), "DUDE");
  click(list[1]);  // the selected item again
  // A second click must not toggle the item off. The list's selection and selected_item both have
  // to name it still.
  EXPECT_EQ(selected(gpe), std::vector<std::string>{"/two"});
  EXPECT_EQ(gpe->selected_item, list[1]);
  // Selecting copies a directory into the entry but leaves the path as it was, so nothing is
  // announced.
  EXPECT_EQ(changes_, 0);
  settle(50);
  EXPECT_TRUE(screenshot("path_editor.png"));
  EXPECT_EQ(toolkit_complaints(), 0);
}

// A moved item stays selected, so repeated clicks carry the same one along. "/one" goes from place
// 0 to 1 to 2 and back, and each of the four moves emits path_changed once.
TEST_F(PathEditorTest, DownAndUpRestoreThePath) {
  KespPathEditor* gpe = make("/one;/two;/three");
  click(items(gpe)[0]);
  click(gpe->down_button);
  EXPECT_EQ(path(gpe), "/two;/one;/three");
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(selected(gpe), std::vector<std::string>{"/one"});
  EXPECT_EQ(buttons(gpe), "DUDE");
  click(gpe->down_button);
  EXPECT_EQ(path(gpe), "/two;/three;/one");
  EXPECT_EQ(buttons(gpe), "DUdE");
  click(gpe->up_button);
  click(gpe->up_button);
  EXPECT_EQ(path(gpe), "/one;/two;/three");
  EXPECT_EQ(changes_, 4);
  EXPECT_EQ(buttons(gpe), "DuDE");
  EXPECT_EQ(gpe->number_of_items, 3);
  EXPECT_EQ(toolkit_complaints(), 0);
}

// The typed "/zwei/ " must arrive as "/zwei", without the trailing slash and blank, in the item's
// label as well as in the path.
TEST_F(PathEditorTest, EditingTheSelectedDirectory) {
  KespPathEditor* gpe = make("/one;/two");
  click(items(gpe)[1]);
  gtk_widget_grab_focus(entry(gpe));
  type_directory(gpe, "/zwei/ ");
  key(entry(gpe), GDK_Return);
  EXPECT_EQ(path(gpe), "/one;/zwei");
  EXPECT_EQ(label(items(gpe)[1]), "/zwei");
  EXPECT_EQ(changes_, 1);
}

// New adds no item by itself. It clears the selection and hands the entry over for typing, and the
// item is made when a different directory is committed.
TEST_F(PathEditorTest, NewAppendsTheNextDirectoryOnceOnly) {
  KespPathEditor* gpe = make("/one;/two");
  click(items(gpe)[0]);
  click(gpe->new_button);
  EXPECT_TRUE(selected(gpe).empty());
  EXPECT_EQ(gpe->selected_item, nullptr);
  EXPECT_EQ(buttons(gpe), "dudE");
  EXPECT_TRUE(GTK_WIDGET_HAS_FOCUS(entry(gpe)));
  // The position counts characters and size() counts bytes. They agree here because the text is
  // plain ASCII.
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(entry(gpe))), int(entry_text(gpe).size()));

  // Leaving the entry or pressing Enter on the directory it still shows
  // adds no duplicate.
  key(entry(gpe), GDK_Tab);
  // Tab moved the focus away, so it is fetched back to try Enter as the second way of committing.
  gtk_widget_grab_focus(entry(gpe));
  key(entry(gpe), GDK_Return);
  EXPECT_EQ(path(gpe), "/one;/two");
  EXPECT_EQ(changes_, 0);

  // A directory typed there is appended, selected and announced once.
  gtk_widget_grab_focus(entry(gpe));
  type_directory(gpe, "/three");
  key(entry(gpe), GDK_Return);
  EXPECT_EQ(path(gpe), "/one;/two;/three");
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(selected(gpe), std::vector<std::string>{"/three"});
  EXPECT_EQ(buttons(gpe), "DUdE");
  // Leaving the entry now rewrites the selected item, not a new one.
  key(entry(gpe), GDK_Tab);
  // The selected item is rewritten with the text it already has, so the path stays at three
  // directories.
  EXPECT_EQ(path(gpe), "/one;/two;/three");
  EXPECT_EQ(toolkit_complaints(), 0);
}

// After a deletion the selection goes to the item now at the same index, or to the new last one if
// there is none. Deleting index 2 of three selects index 1, and deleting index 0 of two selects
// the item that moved up to 0.
TEST_F(PathEditorTest, DeletingItems) {
  KespPathEditor* gpe = make("/one;/two;/three");
  click(items(gpe)[2]);
  click(gpe->delete_button);
  EXPECT_EQ(path(gpe), "/one;/two");
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(selected(gpe), std::vector<std::string>{"/two"}) << "the new last item";
  EXPECT_EQ(buttons(gpe), "DUdE");

  click(items(gpe)[0]);
  click(gpe->delete_button);
  EXPECT_EQ(path(gpe), "/two");
  EXPECT_EQ(selected(gpe), std::vector<std::string>{"/two"}) << "the item now at its place";

  // Removing the last item also empties and disables the entry and its browse button, as there is
  // no item left to edit.
  click(gpe->delete_button);
  EXPECT_EQ(path(gpe), "<none>");
  EXPECT_EQ(changes_, 3);
  EXPECT_EQ(gpe->number_of_items, 0);
  EXPECT_EQ(entry_text(gpe), "");
  EXPECT_EQ(buttons(gpe), "dude");
  EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(KESP_FILE_SELECTION(gpe->file_selection)->browse_button));
  click(gpe->delete_button);  // nothing selected: nothing
  EXPECT_EQ(changes_, 3);

  // New lets a directory be typed again.
  click(gpe->new_button);
  EXPECT_EQ(buttons(gpe), "dudE");
  type_directory(gpe, "/again");
  key(entry(gpe), GDK_Return);
  EXPECT_EQ(path(gpe), "/again");
  // Three deletions and one appended directory make four.
  EXPECT_EQ(changes_, 4);
  EXPECT_EQ(toolkit_complaints(), 0);
}

}  // namespace
