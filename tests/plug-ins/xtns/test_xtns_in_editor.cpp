// The three extensions in the real editor, started in the test on an X
// server of its own: their Xtns entries open their windows, and a run of
// each, driven through its window by synthesized events, ends with SUCCESS;
// Net Open without a browser says so in the editor's message box.
// The editor's main loop runs in the test's main thread (it serves the
// extensions' calls); a driver thread sends the events with xdotool.
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "app/app_procs.h"
#include "app/interface.h"
#include "base/errors.h"
#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "bench/support/gui_events.h"
#include "pdb/plug_in.h"
#include "pdb/procedural_db.h"
#include "tests/plug-ins/dialog_driver.h"
#include "tests/plug-ins/window_close.h"
#include "tests/support/screenshot.h"
#include "tests/support/wait_until.h"
#include "tests/support/widget_tree.h"

namespace {

class XtnsInEditor : public KespTest {
 protected:
  static void SetUpTestSuite() {
    display_ = new dialogs::OwnDisplay;
    ASSERT_TRUE(display_->up());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    home_ = new TempDir;
    const std::string personal = home_->file("personal");
    ASSERT_EQ(mkdir(personal.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((personal + "/tmp").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((personal + "/plug-ins").c_str(), 0700), 0);
    for (const char* p : {KESP_PROCINFO_PATH, KESP_PROCVIEW_PATH, KESP_NETOPEN_PATH}) {
      const std::string base = std::string(p).substr(std::string(p).rfind('/') + 1);
      ASSERT_EQ(symlink(p, (personal + "/plug-ins/" + base).c_str()), 0);
    }
    // The browser program the opener starts: it records its arguments.
    const std::string bin = home_->file("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    ASSERT_EQ(symlink(KESP_ARGV_RECORDER_PATH, (bin + "/netscape").c_str()), 0);
    g_setenv("PATH", (bin + ":" + g_getenv("PATH")).c_str(), TRUE);
    g_setenv("ARGV_RECORD", home_->file("argv").c_str(), TRUE);
    g_setenv("HOME", home_->path().c_str(), TRUE);
    g_setenv("KESP_DIRECTORY", personal.c_str(), TRUE);
    g_setenv("KESP_DATADIR", (kesp_test_source_dir() + "/data").c_str(), TRUE);
    kesp_dirs_forget();
    no_interface = FALSE;
    no_splash = TRUE;
    app_init();
    gui_events::settle(300, 10);
  }

  // Runs the driver in a thread while the editor's main loop turns; true
  // when the driver finished within the time.
  static bool drive(const std::function<void()>& driver, const std::function<bool()>& until) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      driver();
      done = true;
    });
    const gint64 end = g_get_monotonic_time() + 90 * G_USEC_PER_SEC;
    while ((!done || !until()) && g_get_monotonic_time() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(5000);
    }
    t.join();
    return until();
  }

  // Chooses the toolbox menu entry as the user would, and has the driver
  // find the window it opens, photograph it and close it.
  static void open_from_menu(const std::string& path, const std::string& title,
                             const std::string& shot) {
    GtkItemFactory* factory = gtk_item_factory_from_path("<Toolbox>");
    ASSERT_NE(factory, nullptr);
    GtkWidget* item = gtk_item_factory_get_widget(factory, path.c_str());
    ASSERT_NE(item, nullptr) << path;
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    std::string window;
    EXPECT_TRUE(drive(
        [&] {
          window = dialogs::find_window(title);
          if (window.empty()) return;
          dialogs::focus(window);
          dialogs::screenshot(shot);
          dialogs::close(window);
        },
        [] { return open_plug_ins == nullptr; }));
    EXPECT_FALSE(window.empty()) << title;
  }

  // Runs the procedure as a menu would (run mode first) but waiting for
  // its status, while the driver works its window.
  static int run_with(const char* procedure, const std::function<void()>& driver, int run_mode = 0,
                      const char* url = nullptr) {
    // The opener takes its address and flag in every run mode.
    std::atomic<bool> done{false};
    std::thread t([&] {
      driver();
      done = true;
    });
    int n = 0;
    Argument* r = url ? procedural_db_run_proc(procedure, &n, PDB_INT32, run_mode, PDB_STRING, url,
                                               PDB_INT32, 1, PDB_END)
                      : procedural_db_run_proc(procedure, &n, PDB_INT32, run_mode, PDB_END);
    t.join();
    const int status = r ? r[0].value.pdb_int : -1;
    if (r) procedural_db_destroy_args(r, n);
    return status;
  }

  static dialogs::OwnDisplay* display_;
  static TempDir* home_;
};
dialogs::OwnDisplay* XtnsInEditor::display_ = nullptr;
TempDir* XtnsInEditor::home_ = nullptr;

TEST_F(XtnsInEditor, ProcInfoOpensSearchesShowsDetailsAndCloses) {
  open_from_menu("<Toolbox>/Xtns/Proc Info", "Plugin Descriptions", "editor-procinfo-menu");
  const int status = run_with("proc_info", [] {
    const std::string w = dialogs::find_window("Plugin Descriptions");
    if (w.empty()) return;
    dialogs::focus(w);
    dialogs::click(w, 60, 90);    // the second row
    dialogs::click(w, 270, 249);  // "Details >>>"
    g_usleep(500000);
    dialogs::screenshot("editor-procinfo-details");
    dialogs::click(w, 113, 19);  // "Tree view"
    dialogs::screenshot("editor-procinfo-tree");
    dialogs::close(w);
  });
  EXPECT_EQ(status, PDB_SUCCESS);
  EXPECT_TRUE(log_.texts(G_LOG_LEVEL_CRITICAL).empty());
}

TEST_F(XtnsInEditor, ProcViewOpensSearchesShowsDetailsAndCloses) {
  open_from_menu("<Toolbox>/Xtns/Proc View", "Proc View", "editor-procview-menu");
  const int status = run_with("extension_proc_view", [] {
    const std::string w = dialogs::find_window("Proc View");
    if (w.empty()) return;
    dialogs::focus(w);
    dialogs::click(w, 143, 267);  // the search entry
    dialogs::type("image_new");
    dialogs::click_from_right(w, 357, 301);  // "Search by name"
    g_usleep(500000);
    dialogs::click(w, 60, 36);  // the second row
    dialogs::screenshot("editor-procview-details");
    dialogs::click_from_right(w, 75, 301);  // "Close"
  });
  EXPECT_EQ(status, PDB_SUCCESS);
  EXPECT_TRUE(log_.texts(G_LOG_LEVEL_CRITICAL).empty());
}

TEST_F(XtnsInEditor, NetOpenOpensItsDialogAndStartsTheBrowserProgram) {
  open_from_menu("<Toolbox>/Xtns/Net Open/Open URL...", "Open URL", "editor-netopen-menu");
  const int status = run_with(
      "extension_net_open",
      [] {
        const std::string w = dialogs::find_window("Open URL");
        if (w.empty()) return;
        dialogs::focus(w);
        dialogs::screenshot("editor-netopen-dialog");
        dialogs::click(w, 62, 96);  // "OK"
      },
      0, "");
  EXPECT_EQ(status, PDB_SUCCESS);
  // No browser runs on the display: the program got the stored address.
  // It runs detached: wait for its whole record.
  std::string argv;
  test_support::wait_until([&] {
    argv = read_file(home_->file("argv"));
    return argv.find("\n\n") != std::string::npos;
  });
  EXPECT_EQ(argv.rfind("netscape\nhttps://", 0), 0u) << argv;
  EXPECT_EQ(run_with(
                "extension_net_open", [] {}, 1, "  http://a.example/b"),
            PDB_SUCCESS);
}

// The editor ends whatever a plug-in leaves in its process group when the
// plug-in ends; the browser the opener starts is not the opener's helper
// and lives on. This browser starts recording only once the run is over.
TEST_F(XtnsInEditor, TheBrowserStartedOutlivesTheOpener) {
  // A record of its own: an earlier test's browser may still be writing.
  const std::string record = home_->file("argv-held"), hold = home_->file("hold");
  g_setenv("ARGV_RECORD", record.c_str(), TRUE);
  g_setenv("ARGV_RECORD_HOLD", hold.c_str(), TRUE);
  const int status = run_with("extension_net_open", [] {}, 1, "http://a.example/held");
  g_unsetenv("ARGV_RECORD_HOLD");
  g_setenv("ARGV_RECORD", home_->file("argv").c_str(), TRUE);
  EXPECT_EQ(status, PDB_SUCCESS);
  ASSERT_TRUE(g_file_set_contents(hold.c_str(), "", 0, nullptr));
  std::string argv;
  test_support::wait_until([&] {
    argv = read_file(record);
    return argv.find("\n\n") != std::string::npos;
  });
  EXPECT_EQ(argv, "netscape\nhttp://a.example/held\n\n");
}

// Without a browser anywhere, OK in "Open URL" brings the editor's message
// box, as every plug-in's message does.
TEST_F(XtnsInEditor, NetOpenWithoutABrowserShowsItsMessage) {
  const std::string path = g_getenv("PATH");
  g_setenv("PATH", "/usr/bin:/bin", TRUE);  // no "netscape" there
  // The editor's own message handler and message box, which the test's log
  // capture otherwise stands in for.
  message_box_install_sink();
  const guint handler =
      g_log_set_handler(nullptr, G_LOG_LEVEL_MESSAGE, kesp_message_log_func, nullptr);
  const int status = run_with(
      "extension_net_open",
      [] {
        const std::string w = dialogs::find_window("Open URL");
        if (w.empty()) return;
        dialogs::focus(w);
        dialogs::click(w, 62, 96);  // "OK"
      },
      0, "");
  g_log_remove_handler(nullptr, handler);
  g_setenv("PATH", path.c_str(), TRUE);
  EXPECT_EQ(status, PDB_EXECUTION_ERROR);
  // The plug-in's message came before its answer.
  GtkWidget* box = widget_tree::window_of_class("kesp_message");
  ASSERT_NE(box, nullptr) << "no message box";
  std::string text;
  for (GtkWidget* w : widget_tree::all_widgets(box))
    if (GTK_IS_LABEL(w)) text += std::string(gtk_label_get_text(GTK_LABEL(w))) + "\n";
  EXPECT_NE(text.find("the browser program \"netscape\" could not be started"), std::string::npos)
      << text;
  gtk_window_move(GTK_WINDOW(box), 120, 0);
  gui_events::settle(300, 10);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/editor-netopen-no-browser.png"));
  gtk_widget_destroy(box);
}

}  // namespace
