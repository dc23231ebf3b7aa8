// The error console with its real window: appending the text to files (all
// of it or the selection), the file selection's OK and its failures, and
// the popup menu that mouse button 3 opens.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <errno.h>
#include <sys/stat.h>

#include <string>

#include "dialogs/error_console.h"
#include "bench/support/gui_events.h"
#include "tests/support/kesp_test.h"
#include "tests/support/screenshot.h"
#include "tests/widgets/widget_driver.h"

namespace {

using gui_events::pump;

// Drives the error console through its real window and checks the files it writes, the messages it
// logs and the popup menu it opens. The fixture creates the console and empties its buffer,
// because the tests compare exact text. Its helpers set a selection or run a whole save through
// the file selection, while other tests call the writer directly. A file selection still open at
// the end of a test is destroyed in TearDown, so the next test starts without one.
class ErrorConsoleTest : public KespTest {
 protected:
  // The right-click menu needs the pointer grab, which another test's
  // window on a shared server may hold: a server no other test uses.
  static void SetUpTestSuite() { ASSERT_TRUE(widget_driver::own_x_server()); }
  // GTK has to be initialised before the console is created, and error_console_text is read only
  // after that, so this order matters.
  void SetUp() override {
    KespTest::SetUp();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    error_console_create_window();
    buffer_ = gtk_text_view_get_buffer(GTK_TEXT_VIEW(error_console_text));
    gtk_text_buffer_set_text(buffer_, "", 0);
  }
  void TearDown() override {
    if (GtkWidget* fs = error_console_file_dialog()) gtk_widget_destroy(fs);
    pump();
    KespTest::TearDown();
  }
  // Selects the characters between the offsets, the insert mark at `from`.
  void select(int from, int to) {
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer_, &a, from);
    gtk_text_buffer_get_iter_at_offset(buffer_, &b, to);
    // The first iterator becomes the insert mark and the second the selection bound. They are not
    // sorted here, so a `from` larger than `to` makes a selection that runs backwards.
    gtk_text_buffer_select_range(buffer_, &a, &b);
  }
  // Runs a menu entry and presses the file selection's OK on path.
  void save_through_dialog(gboolean selection_only, const std::string& path) {
    error_console_menu_callback(nullptr, GINT_TO_POINTER(selection_only));
    GtkWidget* fs = error_console_file_dialog();
    // A failed ASSERT leaves only this helper; the calling test carries on with its own checks.
    ASSERT_NE(fs, nullptr);
    gtk_file_selection_set_filename(GTK_FILE_SELECTION(fs), path.c_str());
    gtk_button_clicked(GTK_BUTTON(GTK_FILE_SELECTION(fs)->ok_button));
    pump();
  }
  GtkTextBuffer* buffer_ = nullptr;
};

TEST_F(ErrorConsoleTest, SavingAppendsAndCreatesAPrivateFile) {
  error_console_append("first message");
  error_console_append("second");
  const std::string path = dir_.file("log");
  ASSERT_TRUE(error_console_write_file(path.c_str(), FALSE));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask removes the file type bits. Only the owner may read or write the log; a plain fopen
  // under umask 022 would give 0644 instead.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(error_console_write_file(path.c_str(), FALSE));
  EXPECT_EQ(read_file(path), "first message\nsecond\nfirst message\nsecond\n")
      << "the second save appends, nothing is truncated";
}

TEST_F(ErrorConsoleTest, SelectionIsWrittenInTextOrder) {
  error_console_append("abcdef");
  struct Case {
    int from, to;
  } cases[] = {{1, 4}, {4, 1}};  // made forwards, then backwards
  // Offsets 1 and 4 enclose "bcd" in "abcdef". The second case puts the insert mark after the
  // bound, so the writer has to order the two ends. Saving appends, so each case gets its own
  // file, sel1 and sel4; a shared one would read "bcdbcd".
  for (const Case& c : cases) {
    const std::string path = dir_.file("sel" + std::to_string(c.from));
    select(c.from, c.to);
    ASSERT_TRUE(error_console_write_file(path.c_str(), TRUE));
    EXPECT_EQ(read_file(path), "bcd") << c.from << " to " << c.to;
  }
}

TEST_F(ErrorConsoleTest, EmptyConsoleCreatesTheFileAndClosesTheDialog) {
  const std::string path = dir_.file("empty");
  save_through_dialog(FALSE, path);
  // With nothing to write the save still counts as a success: the file exists with no bytes, the
  // dialog is gone and no message is logged.
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR));
  EXPECT_EQ(read_file(path), "");
  EXPECT_EQ(error_console_file_dialog(), nullptr);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

TEST_F(ErrorConsoleTest, FailedWritesKeepTheFileSelectionOpen) {
  error_console_append("something to write");
  // A full device opens but fails the write: reported all the same.
  save_through_dialog(FALSE, "/dev/full");
  EXPECT_NE(error_console_file_dialog(), nullptr);
  EXPECT_TRUE(
      log_.contains(G_LOG_LEVEL_MESSAGE, "Error opening file /dev/full: No space left on device"));
  EXPECT_FALSE(error_console_write_file(dir_.file("no-such-dir/log").c_str(), FALSE));
  // errno must still hold the reason of the failed open after the writer has returned, as the
  // caller's message depends on it.
  EXPECT_EQ(errno, ENOENT);
  // Another name then works from the same dialog.
  GtkWidget* fs = error_console_file_dialog();
  const std::string good = dir_.file("good");
  gtk_file_selection_set_filename(GTK_FILE_SELECTION(fs), good.c_str());
  gtk_button_clicked(GTK_BUTTON(GTK_FILE_SELECTION(fs)->ok_button));
  pump();
  EXPECT_EQ(error_console_file_dialog(), nullptr);
  EXPECT_EQ(read_file(good), "something to write\n");
}

TEST_F(ErrorConsoleTest, SelectionSaveWithoutSelectionSaysSo) {
  error_console_append("text");
  // Equal offsets put the insert mark and the bound in the same place, which GTK treats as no
  // selection.
  select(0, 0);
  error_console_menu_callback(nullptr, GINT_TO_POINTER(1));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Can't save, nothing selected!"));
  EXPECT_EQ(error_console_file_dialog(), nullptr);
}

TEST_F(ErrorConsoleTest, ButtonThreeOpensTheMenuOthersReachTheText) {
  error_console_append("a line of text to click on");
  gtk_window_present(GTK_WINDOW(error_console));
  gui_events::settle(200, 5);
  GdkWindow* text_window =
      gtk_text_view_get_window(GTK_TEXT_VIEW(error_console_text), GTK_TEXT_WINDOW_TEXT);
  // The text area has a GdkWindow only once the widget is realized, hence the present and the
  // settling before it.
  ASSERT_NE(text_window, nullptr);
  GdkEvent* press = gui_events::button_event(GDK_BUTTON_PRESS, text_window, 5, 5, 3, 0);
  // The event goes through GTK's main dispatch, as one from the server would. Dispatch does not
  // take ownership, so the event is freed afterwards.
  gtk_main_do_event(press);
  gdk_event_free(press);
  gui_events::settle(100, 5);
  // A GtkMenu sits in a popup toplevel of its own, so it is looked for among all toplevels. Hidden
  // popups are passed over, because menus that are not showing are listed too.
  GtkWidget* menu = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (GTK_WINDOW(l->data)->type == GTK_WINDOW_POPUP && GTK_WIDGET_VISIBLE(l->data))
      menu = GTK_WIDGET(l->data);
  g_list_free(tops);
  ASSERT_NE(menu, nullptr) << "button 3 pops up the menu";
  screenshots::take(screenshots::dir() + "/error_console_menu.png");
  // The toplevel found is only the menu's container; its single child is the GtkMenu with the
  // entries.
  GtkWidget* items = gtk_bin_get_child(GTK_BIN(menu));
  GList* children = gtk_container_get_children(GTK_CONTAINER(items));
  ASSERT_EQ(g_list_length(children), 2u);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(children->data)))),
               "Write all errors to file...");
  gtk_menu_popdown(GTK_MENU(items));
  g_list_free(children);
}

TEST_F(ErrorConsoleTest, LongRunsKeepTheNewestLinesWhole) {
  const std::string line(999, 'x');
  // Each message is one digit, 999 x's and the newline added on appending: 1001 characters. Fifty
  // messages more than a thousandth of the limit therefore overrun it, whatever its value, and old
  // text has to be dropped.
  const int lines = ERROR_CONSOLE_MAX_CHARS / 1000 + 50;
  for (int i = 0; i < lines; i++) error_console_append((std::to_string(i % 10) + line).c_str());
  const int count = gtk_text_buffer_get_char_count(buffer_);
  EXPECT_LE(count, ERROR_CONSOLE_MAX_CHARS);
  // A remainder would mean that a line had been cut in the middle.
  EXPECT_EQ(count % 1001, 0) << "only whole lines are dropped";
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer_, &end);
  // The buffer ends just after the last newline, so 1001 characters back is the leading digit of
  // the last message, (lines - 1) % 10.
  gtk_text_iter_backward_chars(&end, 1001);
  EXPECT_EQ(gtk_text_iter_get_char(&end), gunichar('0' + (lines - 1) % 10)) << "newest kept";
}

}  // namespace
