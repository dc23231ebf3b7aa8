// The preferences window with real widgets, warnings fatal: its 15 pages and
// category tree, widgets that start from unusual values, and edits through
// the widgets followed by OK, Save, Cancel and the window manager's close.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include <string>
#include <vector>

#include "base/kesp_dirs.h"
#include "base/kespunit.h"
#include "base/settings.h"
#include "dialogs/preferences_dialog.h"
#include "bench/support/gui_events.h"
#include "tests/support/kesp_test.h"
#include "tests/support/screenshot.h"
#include "tests/support/widget_tree.h"
#include "widgets/size_entry.h"

namespace {

using gui_events::pump;

// Each test gets an empty personal directory of its own and the data directory of the source tree,
// then calls open() to put up the real dialog. The helpers reach its widgets by page number and
// label text. TearDown cancels a dialog that is still open, so a test may stop at any point
// without leaving it for the next one.
class PreferencesDialogTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // From here a warning or critical from GTK ends the process, so building or editing the dialog
    // with a bad call cannot pass unnoticed.
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL |
                                          G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION));
    // A heap string, since this setting gets replaced with g_free and g_strdup. It must not be
    // null either: OK's checks refuse a missing title format.
    image_title_format = g_strdup("%f-%p.%i (%t)");
    personal_ = dir_.file("personal");
    g_mkdir(personal_.c_str(), 0700);
    g_setenv("KESP_DIRECTORY", personal_.c_str(), TRUE);
    g_setenv("KESP_DATADIR", (kesp_test_source_dir() + "/data").c_str(), TRUE);
    // Comes after both g_setenv calls, so that directories looked up under an earlier environment
    // are not used for this test.
    kesp_dirs_forget();
  }
  void TearDown() override {
    // Cancel also gives back the settings the test edited through the widgets. It runs while
    // warnings are still fatal, so closing the dialog is held to the same standard as opening it.
    if (GtkWidget* d = file_prefs_dialog()) file_prefs_cancel_callback(nullptr, d);
    pump();
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION));
    KespTest::TearDown();
  }
  // The ASSERT returns from this helper alone. After a failed opening the calling test goes on,
  // with a null dialog.
  void open() {
    file_pref_cmd_callback(nullptr, nullptr, 0);
    ASSERT_NE(file_prefs_dialog(), nullptr);
    gui_events::settle(100, 5);
  }
  // Pages count from 0. GTK returns null for a number past the last page.
  GtkWidget* page(int n) {
    return gtk_notebook_get_nth_page(GTK_NOTEBOOK(file_prefs_notebook()), n);
  }
  int current_page() { return gtk_notebook_get_current_page(GTK_NOTEBOOK(file_prefs_notebook())); }
  // The first widget of the type in the page whose label (or own) text is `text`.
  GtkWidget* find(GtkWidget* in, GType type, const std::string& text = "") {
    // An empty text matches any widget of the type, so the first one in the walk is returned. A
    // label that is not found gives null, and passing that on to a GTK setter raises a critical,
    // which is fatal in these tests.
    for (GtkWidget* w : widget_tree::all_widgets(in))
      if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && (text.empty() || widget_tree::label_of(w) == text))
        return w;
    return nullptr;
  }
  // Each node carries its page number as row data, which is how a category is tied to its page.
  // The visible rows are tried first, then the nodes hidden under a collapsed parent.
  GtkCTreeNode* node_of_page(int n) {
    GtkCTree* tree = GTK_CTREE(file_prefs_tree());
    // For a page number of 0 or more the row count does not end the loop; the null node after the
    // last visible row does.
    for (int row = 0; row < GTK_CLIST(tree)->rows || n >= 0; row++) {
      GtkCTreeNode* node = gtk_ctree_node_nth(tree, guint(row));
      if (!node) break;
      if (GPOINTER_TO_INT(gtk_ctree_node_get_row_data(tree, node)) == n) return node;
    }
    // Children of collapsed nodes are not rows: search the whole tree.
    GtkCTreeNode* found = gtk_ctree_find_by_row_data(tree, nullptr, GINT_TO_POINTER(n));
    return found;
  }
  std::string personal_;
};

// First of the suite: the pending values are made once per process, from
// the running ones, and each test has its own temporary directories.
TEST_F(PreferencesDialogTest, SaveWritesTheChangesAndAnnouncesARestartOnlyWhenWritten) {
  const std::string kesprc = personal_ + "/kesprc";
  open();
  // The edit goes through the check button, so its signal handler makes the change as it would for
  // a user's click.
  gtk_toggle_button_set_active(
      GTK_TOGGLE_BUTTON(find(page(3), GTK_TYPE_CHECK_BUTTON, "Show Rulers")), FALSE);
  file_prefs_save_callback(nullptr, file_prefs_dialog());
  EXPECT_EQ(file_prefs_dialog(), nullptr);
  // Turning rulers off is stored as the positive keyword with the value no. It takes effect
  // without a restart, hence no notice below.
  EXPECT_NE(read_file(kesprc).find("(show-rulers no)"), std::string::npos) << read_file(kesprc);
  EXPECT_FALSE(log_.contains(G_LOG_LEVEL_MESSAGE, "restart"));

  // A restart setting, with a writer that cannot write: no notice.
  g_setenv("KESP_DIRECTORY", dir_.file("no-such/dir").c_str(), TRUE);
  // The new directory does not exist, so kesprc cannot be created in it and the next Save has to
  // fail.
  kesp_dirs_forget();
  open();
  gtk_toggle_button_set_active(
      GTK_TOGGLE_BUTTON(find(page(5), GTK_TYPE_CHECK_BUTTON, "Conservative Memory Usage")), TRUE);
  EXPECT_FALSE(stingy_memory_use) << "the pending value changes, not the running one";
  // Drops the messages logged so far, so that the count below can come from this Save alone.
  log_.clear();
  file_prefs_save_callback(nullptr, file_prefs_dialog());
  EXPECT_GT(log_.count(G_LOG_LEVEL_MESSAGE), 0) << "the writer reported its failure";
  EXPECT_FALSE(log_.contains(G_LOG_LEVEL_MESSAGE, "You will need to restart KESP"));

  g_setenv("KESP_DIRECTORY", personal_.c_str(), TRUE);
  kesp_dirs_forget();
  // Nothing is edited in this third dialog. The memory setting changed before the failed Save is
  // still pending and still counts as unsaved, so this Save writes it and gives the notice that
  // was held back.
  open();
  log_.clear();
  file_prefs_save_callback(nullptr, file_prefs_dialog());
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "You will need to restart KESP"));
  EXPECT_NE(read_file(kesprc).find("(stingy-memory-use yes)"), std::string::npos);
  // Even a successful Save leaves the running value alone; the new one is for the next start.
  EXPECT_FALSE(stingy_memory_use);
}

TEST_F(PreferencesDialogTest, FifteenPagesNewFileFirstInterfaceExpanded) {
  open();
  GtkCTree* tree = GTK_CTREE(file_prefs_tree());
  EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(file_prefs_notebook())), 15);
  EXPECT_EQ(current_page(), 0);
  EXPECT_NE(find(page(0), GTK_TYPE_LABEL, "New File Settings"), nullptr);
  EXPECT_TRUE(GTK_CTREE_ROW(node_of_page(2))->expanded) << "Interface";
  EXPECT_FALSE(GTK_CTREE_ROW(node_of_page(8))->expanded) << "Directories";
  // Page 9 lies under the collapsed "Directories" node, so this row is found by the search of the
  // whole tree, and selecting it must still switch the notebook.
  gtk_ctree_select(tree, node_of_page(9));
  EXPECT_EQ(current_page(), 9);
  EXPECT_NE(find(page(9), GTK_TYPE_LABEL, "Brushes Directories"), nullptr);

  // Every page, looked at.
  gtk_ctree_expand(tree, node_of_page(8));
  // The index in this array is the page number, so a page that is added or moved needs its title
  // at the same position.
  const char* titles[] = {"New File Settings",     "Display Settings",       "Interface Settings",
                          "Image Windows Settings", "Tool Options Settings", "Environment Settings",
                          "Session Management",    "Monitor Information",   "Directories Settings",
                          "Brushes Directories",   "Patterns Directories",  "Palettes Directories",
                          "Gradients Directories", "Plug-Ins Directories",  "Modules Directories"};
  for (int n = 0; n < 15; n++) {
    gtk_ctree_select(tree, node_of_page(n));
    // Gives the page time to be drawn before the screenshot.
    gui_events::settle(60, 5);
    EXPECT_EQ(current_page(), n);
    EXPECT_NE(find(page(n), GTK_TYPE_LABEL, titles[n]), nullptr) << n;
    screenshots::take(screenshots::dir() + "/preferences_page_" + std::to_string(n) + ".png");
  }
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
}

// Every category label is shown whole ("Image Windows" was cut to "Image
// Windov" at 140 pixels), the ones under "Directories" when it is opened too.
TEST_F(PreferencesDialogTest, EveryCategoryLabelFitsTheTree) {
  open();
  GtkCTree* tree = GTK_CTREE(file_prefs_tree());
  GtkCList* list = GTK_CLIST(tree);
  EXPECT_GE(GTK_WIDGET(tree)->allocation.width, 140);
  // The optimal column width is measured over the rows in the list, and children of a collapsed
  // node are not among them. Without this expansion a long label under "Directories" would go
  // unmeasured.
  gtk_ctree_expand(tree, node_of_page(8));
  gui_events::settle(60, 5);
  EXPECT_GE(list->clist_window_width, gtk_clist_optimal_column_width(list, 0))
      << "the widest label is cut";
  // The column needs the width as well as the window, because a cell's text is clipped to its
  // column.
  EXPECT_GE(list->column[0].area.width, gtk_clist_optimal_column_width(list, 0));
  gtk_ctree_select(tree, node_of_page(3));
  gui_events::settle(60, 5);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/preferences_tree_labels.png"));
}

TEST_F(PreferencesDialogTest, WidgetsStartFromTheirSettings) {
  // The settings are changed before open() because the widgets take their state from them while
  // the dialog is built. No item of the thumbnail menu stands for 2.
  thumbnail_mode = 2;
  using_xserver_resolution = TRUE;
  open();
  GtkWidget* thumbs = find(page(5), GTK_TYPE_OPTION_MENU, "Always");
  EXPECT_NE(thumbs, nullptr) << "an unmatched value shows the first item";
  EXPECT_EQ(thumbnail_mode, 2) << "and the setting is left as it is";
  // Not an 8-bit server: the colormap checks cannot be used.
  GtkWidget* colormap = find(page(5), GTK_TYPE_CHECK_BUTTON, "Install Colormap");
  ASSERT_NE(colormap, nullptr);
  EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(colormap));
  GtkWidget* server = find(page(7), GTK_TYPE_RADIO_BUTTON, "From X Server");
  // No text is given, so this is the first size entry on the page, the one for the monitor
  // resolution.
  GtkWidget* entry = find(page(7), KESP_TYPE_SIZE_ENTRY);
  ASSERT_TRUE(server && entry);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(server)));
  EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(entry));
  // Choosing one radio button releases the other in its group. The handler updates both the
  // entry's sensitivity and the running setting at once, without waiting for OK.
  gtk_toggle_button_set_active(
      GTK_TOGGLE_BUTTON(find(page(7), GTK_TYPE_RADIO_BUTTON, "Manually:")), TRUE);
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(entry));
  EXPECT_FALSE(using_xserver_resolution);
}

TEST_F(PreferencesDialogTest, MemorySizeKeepsItsBytesUntilTheNumberIsEdited) {
  // 1536 is 1.5 times 1024, so showing it in KiloBytes would lose half a unit. That makes it a
  // value on which rounding can be seen.
  max_new_image_size = 1536;
  open();
  GtkWidget* row = find(page(5), GTK_TYPE_LABEL, "Maximum Image Size:");
  ASSERT_NE(row, nullptr);
  // The row's entry: the one unit menu of the table showing "Bytes" (the
  // tile cache above shows MegaBytes), and the spin button beside it.
  GtkWidget* spin = nullptr;
  GtkWidget* units = nullptr;
  // The search starts from the label's parent, the table, and takes the spin button from the same
  // parent as the matching menu. If a second menu there showed "Bytes", the later one would win.
  for (GtkWidget* w : widget_tree::all_widgets(gtk_widget_get_parent(row)))
    if (GTK_IS_OPTION_MENU(w) && widget_tree::label_of(w) == "Bytes") {
      units = w;
      for (GtkWidget* s : widget_tree::all_widgets(gtk_widget_get_parent(w)))
        if (GTK_IS_SPIN_BUTTON(s)) spin = s;
    }
  ASSERT_TRUE(spin && units) << "1536 is no whole number of KiloBytes: shown in Bytes";
  EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)), 1536);
  GList* items =
      gtk_container_get_children(GTK_CONTAINER(gtk_option_menu_get_menu(GTK_OPTION_MENU(units))));
  gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, 1)));  // "KiloBytes"
  g_list_free(items);
  // 1536 / 1024 is cut to 1 for display. If the unit change wrote the shown number back, the
  // setting would drop to 1024.
  EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)), 1);
  EXPECT_EQ(max_new_image_size, 1536u) << "the unit change alone keeps the byte count";
  // Editing the number does replace the byte count: 2 times 1024 is 2048.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 2);
  EXPECT_EQ(max_new_image_size, 2048u);
}

TEST_F(PreferencesDialogTest, LinkedResolutionFollowsTheChangedField) {
  open();
  // The second size entry of the page is the resolution entry.
  KespSizeEntry* res = nullptr;
  int seen = 0;
  for (GtkWidget* w : widget_tree::all_widgets(page(0)))
    if (KESP_IS_SIZE_ENTRY(w) && ++seen == 2) res = KESP_SIZE_ENTRY(w);
  ASSERT_NE(res, nullptr);
  // Only field 1, the vertical one, is set. The link must carry 150 over to field 0, and both
  // settings must receive it.
  kesp_size_entry_set_refval(res, 1, 150);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(res, 0), 150);
  EXPECT_DOUBLE_EQ(default_xresolution, 150);
  EXPECT_DOUBLE_EQ(default_yresolution, 150);
}

TEST_F(PreferencesDialogTest, CancelAndWindowManagerCloseGiveTheValuesBack) {
  // The second round also shows that the first restored everything: it finds its menu by the label
  // "Medium", which is there only if the size went back to 1.
  for (bool wm_close : {false, true}) {
    open();
    GtkWidget* check_size = nullptr;
    for (GtkWidget* w : widget_tree::all_widgets(page(1)))
      if (GTK_IS_OPTION_MENU(w) && widget_tree::label_of(w) == "Medium") check_size = w;
    ASSERT_NE(check_size, nullptr);
    GtkWidget* menu = gtk_option_menu_get_menu(GTK_OPTION_MENU(check_size));
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, 2)));  // "Large"
    g_list_free(items);
    // The running setting changes as soon as the item is activated, so closing without OK has
    // something to undo.
    EXPECT_EQ(transparency_size, 2);
    gtk_toggle_button_set_active(
        GTK_TOGGLE_BUTTON(find(page(3), GTK_TYPE_CHECK_BUTTON, "Show Rulers")), FALSE);
    EXPECT_FALSE(show_rulers);
    if (wm_close) {
      GdkEvent* e = gdk_event_new(GDK_DELETE);
      // The event owns a reference to its window and gdk_event_free gives it up, so one is taken
      // here. Without it the dialog's own reference would be lost.
      e->any.window = GDK_WINDOW(g_object_ref(file_prefs_dialog()->window));
      e->any.send_event = TRUE;
      // Sends the event through GTK's normal dispatch, so the dialog's own delete handler does the
      // cancelling.
      gtk_main_do_event(e);
      gdk_event_free(e);
    } else {
      file_prefs_cancel_callback(nullptr, file_prefs_dialog());
    }
    pump();
    EXPECT_EQ(file_prefs_dialog(), nullptr) << wm_close;
    EXPECT_EQ(transparency_size, 1) << wm_close;
    EXPECT_TRUE(show_rulers) << wm_close;
  }
}

TEST_F(PreferencesDialogTest, FailedCheckKeepsTheDialogOpen) {
  open();
  // Set behind the widgets' back after opening, so the value held for restoring is still 150.
  marching_speed = 10;
  file_prefs_ok_callback(nullptr, file_prefs_dialog());
  EXPECT_NE(file_prefs_dialog(), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Error: Marching speed must be 50 or greater."));
  EXPECT_EQ(marching_speed, 150);
  // The failed OK put 150 back, so the same dialog passes the checks now and closes.
  file_prefs_ok_callback(nullptr, file_prefs_dialog());
  EXPECT_EQ(file_prefs_dialog(), nullptr);
}

}  // namespace
