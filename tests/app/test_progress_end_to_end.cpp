// A plug-in's progress in the whole editor: a test plug-in run from the
// image menu reports progress into its image window's status bar, and the
// window's Cancel button, pressed with the pointer the X server moves, kills
// the plug-in while the editor runs on.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "app/app_procs.h"
#include "app/kesp_context.h"
#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "display/qdisplay.h"
#include "display/qdisplay_ops.h"
#include "model/kesp_image.h"
#include "tests/support/kesp_test.h"
#include "tests/support/screenshot.h"
#include "tests/support/x_input.h"

namespace {

void pump() {
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Pumps until the condition holds or the time is up; whether it held.
template <typename F>
bool settle_until(int ms, F condition) {
  gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) {
    pump();
    if (condition()) return true;
    g_usleep(5000);
  }
  return condition();
}

std::string status_text(QDisplay* d) {
  return gtk_label_get_text(GTK_LABEL(GTK_STATUSBAR(d->statusbar)->label));
}

class ProgressEndToEndTest : public KespTest {};

TEST_F(ProgressEndToEndTest, PlugInProgressShowsInItsWindowAndCancelKillsIt) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const std::string personal = dir_.file("personal"), plug_ins = dir_.file("plug-ins");
  for (const std::string& d : {personal, personal + "/tmp", plug_ins})
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
  ASSERT_EQ(symlink(KESP_SLOWJOB_PATH, (plug_ins + "/kesp-slowjob").c_str()), 0);
  std::ofstream(personal + "/kesprc") << "(plug-in-path \"" << plug_ins << "\")\n";
  const std::string pid_file = dir_.file("slowjob.pid");
  g_setenv("KESP_SLOWJOB_PID", pid_file.c_str(), TRUE);
  g_setenv("HOME", dir_.path().c_str(), TRUE);
  g_setenv("KESP_DIRECTORY", personal.c_str(), TRUE);
  g_setenv("KESP_DATADIR", (kesp_test_source_dir() + "/data").c_str(), TRUE);
  kesp_dirs_forget();
  no_interface = FALSE;
  no_splash = TRUE;
  app_init();

  KespImage* image = qimage_new(320, 200, RGB);
  QDisplay* d = qdisplay_new(image, 0x101);
  ASSERT_NE(d, nullptr);
  gtk_window_move(GTK_WINDOW(d->shell), 100, 60);
  kesp_context_set_display(kesp_context_get_user(), d);  // as a click in it would
  ASSERT_TRUE(settle_until(2000, [&] { return qdisplay_active() == d; }));
  const std::string title = status_text(d);

  GtkItemFactory* factory = gtk_item_factory_from_path("<Image>");
  ASSERT_NE(factory, nullptr);
  GtkWidget* item = gtk_item_factory_get_item(factory, "<Image>/Filters/Test/Slow job");
  ASSERT_NE(item, nullptr) << "the plug-in's menu entry";
  gtk_menu_item_activate(GTK_MENU_ITEM(item));

  // The plug-in's message and bar in its display's status area.
  EXPECT_TRUE(settle_until(10000, [&] {
    return status_text(d) == "Slow job" &&
           gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(d->progressbar)) > 0.05;
  })) << status_text(d);
  EXPECT_EQ(d->progress_count, 1);
  ASSERT_TRUE(GTK_WIDGET_SENSITIVE(d->cancelbutton));
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), 0) << "running";
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/progress-plug-in.png"));

  // Cancel with the server's pointer.
  GtkWidget* cancel = d->cancelbutton;
  x_input::move_pointer(cancel->window, cancel->allocation.x + cancel->allocation.width / 2,
                        cancel->allocation.y + cancel->allocation.height / 2);
  settle_until(50, [] { return false; });
  x_input::button(1, true);
  settle_until(30, [] { return false; });
  x_input::button(1, false);
  EXPECT_TRUE(settle_until(5000, [&] { return kill(pid, 0) != 0; })) << "the plug-in is gone";
  EXPECT_TRUE(settle_until(1000, [&] { return d->progress_count == 0; }));
  EXPECT_EQ(status_text(d), title);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(d->cancelbutton));

  // The editor runs on: the menu runs the plug-in again, and the window closes.
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  EXPECT_TRUE(settle_until(10000, [&] { return d->progress_count == 1; }));
  pid_t second = 0;
  settle_until(2000, [&] {
    std::ifstream(pid_file) >> second;
    return second != pid && second > 0;
  });
  EXPECT_NE(second, pid);
  // Closing the window mid-run leaves the plug-in's progress nowhere to go.
  qdisplay_close_window(d, TRUE);
  settle_until(300, [] { return false; });
  if (second > 0) kill(second, SIGTERM);
  settle_until(500, [] { return false; });

  app_exit(TRUE);
  EXPECT_TRUE(app_exit_finish_done());
  for (const std::string& t : log_.texts(G_LOG_LEVEL_CRITICAL)) ADD_FAILURE() << t;
}

}  // namespace
