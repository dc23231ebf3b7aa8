// The session file with real windows: geometry and open windows recorded at
// shut-down and restored at the next start, the first run's defaults, a
// statement that stops the reading, the written form, written whole.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/app_procs.h"
#include "app/interface.h"
#include "app/session.h"
#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "base/kesprc.h"
#include "base/settings.h"
#include "dialogs/error_console.h"
#include "tests/app/gui_support.h"
#include "tests/support/personal_dir.h"

namespace {

std::vector<std::string> list_names() {
  std::vector<std::string> names;
  for (GSList* l = session_list(); l; l = l->next)
    names.push_back(static_cast<SessionInfo*>(l->data)->name);
  return names;
}

class SessionTest : public gui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    personal_ = personal_dir_enter(dir_);
    kesprc_parser_init();
    session_reset();
    restore_session = FALSE;
    sessionrc_ = personal_ + "/sessionrc";
  }
  void TearDown() override {
    close_console();
    session_reset();
    restore_session = FALSE;
    app_exiting = FALSE;
    personal_dir_leave();
    GuiTest::TearDown();
  }
  static void close_console() {
    if (error_console) gtk_widget_destroy(error_console);
    error_console = error_console_text = nullptr;
    gui_test::pump();
  }
  static std::pair<int, int> origin(GtkWidget* w) {
    int x = -1, y = -1;
    gdk_window_get_root_origin(w->window, &x, &y);
    return {x, y};
  }
  // What the shut-down does for the console and the file.
  static void shut_down() {
    app_exiting = TRUE;
    session_get_window_geometry(error_console, &error_console_session_info);
    app_exiting = FALSE;
    session_save();
  }
  std::string personal_, sessionrc_;
};

TEST_F(SessionTest, GeometryAndOpenWindowsComeBackAtTheNextStart) {
  // First run: no file. The two default windows are marked, restoring is off.
  session_init();
  EXPECT_EQ(list_names(), (std::vector<std::string>{"lc-dialog", "brush-select"}));
  EXPECT_TRUE(lc_dialog_session_info.open);
  session_restore();
  EXPECT_FALSE(lc_dialog_session_info.open);
  EXPECT_EQ(error_console, nullptr);

  // The console opens where its built-in record says, with its size.
  error_console_add(nullptr);
  gui_test::settle();
  EXPECT_EQ(origin(error_console), std::make_pair(400, 0));
  EXPECT_EQ(error_console->allocation.width, 250);
  EXPECT_EQ(error_console->allocation.height, 300);
  // Recorded while running: no open mark.
  gtk_window_move(GTK_WINDOW(error_console), 123, 45);
  gui_test::settle();
  session_get_window_geometry(error_console, &error_console_session_info);
  EXPECT_FALSE(error_console_session_info.open);

  last_tip = 3;
  shut_down();
  EXPECT_EQ(read_file(sessionrc_),
            "# KESP sessionrc\n"
            "# This file takes session-specific info (that is info,\n"
            "# you want to keep between two kesp-sessions). You are\n"
            "# not supposed to edit it manually, but of course you\n"
            "# can do. This file will be entirely rewritten every time\n"
            "# you quit the kesp. If this file isn't found, defaults\n"
            "# are used.\n\n"
            "(session-info \"lc-dialog\"\n   (position 0 400)\n   (size 0 0))\n\n"
            "(session-info \"brush-select\"\n   (position 150 180)\n   (size 0 0))\n\n"
            "(session-info \"error-console\"\n   (position 123 45)\n   (size 250 300)\n"
            "   (open-on-exit))\n\n"
            "(last-tip-shown 4)\n\n");

  // The next start: built-in records again, then the file; restoring opens
  // the console where it was.
  close_console();
  session_reset();
  last_tip = 0;
  restore_session = TRUE;
  session_init();
  EXPECT_EQ(last_tip, 4);
  EXPECT_EQ(list_names(),
            (std::vector<std::string>{"lc-dialog", "brush-select", "error-console"}));
  EXPECT_FALSE(lc_dialog_session_info.open);  // the file was read: no defaults
  session_restore();
  ASSERT_NE(error_console, nullptr);
  gui_test::settle();
  EXPECT_EQ(origin(error_console), std::make_pair(123, 45));
  EXPECT_FALSE(error_console_session_info.open);  // marks are cleared after restoring

  // Hidden before the end: written without the mark.
  gtk_widget_hide(error_console);
  struct stat before;
  stat(sessionrc_.c_str(), &before);
  shut_down();
  std::string text = read_file(sessionrc_);
  EXPECT_EQ(text.find("(open-on-exit)"), std::string::npos) << text;
  struct stat after;
  stat(sessionrc_.c_str(), &after);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old one
  GDir* d = g_dir_open(personal_.c_str(), 0, nullptr);
  std::vector<std::string> names;
  while (const char* n = g_dir_read_name(d)) names.push_back(n);
  g_dir_close(d);
  EXPECT_EQ(names, std::vector<std::string>{"sessionrc"});
}

TEST_F(SessionTest, AStatementThatStopsTheReadKeepsWhatCameBeforeAndTheFile) {
  const std::string head =
      "(session-info \"palette\" (position 1 2) (size 3 4))\n"
      "(session-info \"palette\" (position 5 6))\n";
  struct Case {
    const char* stopper;
  } cases[] = {
      {"(session-info \"no-such-window\" (position 7 7))\n"},
      {"(session-info \"toolbox\" (colour 7 7))\n"},
      {"(session-info \"toolbox\" (position 7))\n"},
  };
  for (const auto& c : cases) {
    session_reset();
    const std::string file = head + c.stopper + "(session-info \"toolbox\" (position 9 9))\n";
    ASSERT_TRUE(write_file(sessionrc_, file));
    session_init();
    EXPECT_EQ(palette_session_info.x, 5) << c.stopper;
    EXPECT_EQ(palette_session_info.width, 3) << c.stopper;
    EXPECT_EQ(toolbox_session_info.y, 0) << c.stopper;  // after the stop: not read
    // Named twice: listed twice; then the first-run defaults.
    EXPECT_EQ(list_names(), (std::vector<std::string>{"palette", "palette", "lc-dialog",
                                                      "brush-select"}))
        << c.stopper;
    session_save();
    EXPECT_EQ(read_file(sessionrc_), file) << c.stopper;
  }
}

TEST_F(SessionTest, NothingRecordedOrWrittenWithoutItsConditions) {
  // Not read in this run (a start that ended early): not written.
  session_save();
  EXPECT_FALSE(g_file_test(sessionrc_.c_str(), G_FILE_TEST_EXISTS));

  // Recording off: the window's geometry is not taken, no defaults marked.
  save_session_info = FALSE;
  session_init();
  EXPECT_TRUE(list_names().empty());
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(w);
  gui_test::settle(50);
  session_get_window_geometry(w, &palette_session_info);
  EXPECT_EQ(palette_session_info.x, 140);
  save_session_info = TRUE;

  // A window without a window-system window yet, and a zero size.
  GtkWidget* unrealized = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  session_get_window_geometry(unrealized, &palette_session_info);
  EXPECT_TRUE(list_names().empty());
  session_set_window_geometry(unrealized, &palette_session_info, TRUE);
  session_set_window_geometry(nullptr, &palette_session_info, TRUE);
  session_set_window_geometry(unrealized, nullptr, TRUE);
  gtk_widget_destroy(unrealized);

  // Recorded twice: listed once.
  session_get_window_geometry(w, &palette_session_info);
  session_get_window_geometry(w, &palette_session_info);
  EXPECT_EQ(list_names(), std::vector<std::string>{"palette"});
  gtk_widget_destroy(w);

  // The preferences empty the list: only windows recorded again are written.
  session_list_clear();
  session_save();
  EXPECT_EQ(read_file(sessionrc_).find("(session-info"), std::string::npos);
}

}  // namespace
