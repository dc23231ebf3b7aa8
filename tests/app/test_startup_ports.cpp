// The real start-up wires every port: after app_init no slot of any port
// table still holds its do-nothing default, with the interface (under the
// X server) and without it (-n); and it hands the toolkit the personal
// gtkrc. Each start-up runs in a child process, as the program runs it once.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_procs.h"
#include "app/ports.h"
#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "tests/support/kesp_test.h"

namespace {

class StartupPorts : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    const std::string personal = dir_.file("personal");
    ASSERT_EQ(mkdir(personal.c_str(), 0700), 0);
    g_setenv("HOME", dir_.path().c_str(), TRUE);
    g_setenv("KESP_DIRECTORY", personal.c_str(), TRUE);
    g_setenv("KESP_DATADIR", (kesp_test_source_dir() + "/data").c_str(), TRUE);
    kesp_dirs_forget();
  }
  void TearDown() override {
    no_interface = FALSE;
    no_splash = FALSE;
    g_unsetenv("KESP_DIRECTORY");
    g_unsetenv("KESP_DATADIR");
    kesp_dirs_forget();
    KespTest::TearDown();
  }
};

// Names every slot left at its default and ends the child: 0 when none is.
[[noreturn]] void exit_with_unfilled_slots() {
  const std::vector<std::string> left = ports_unfilled();
  for (const std::string& slot : left) fprintf(stderr, "left at its default: %s\n", slot.c_str());
  fflush(stderr);
  _exit(left.empty() ? 0 : 1);
}

TEST_F(StartupPorts, BeforeTheStartUpTheSlotsHoldTheirDefaults) {
  // The check sees a port that nobody installed, those the program once
  // never installed among them.
  const std::vector<std::string> left = ports_unfilled();
  for (const char* slot : {"files.paths.image_paths", "files.paths.set_image_paths",
                           "widgets.colour.rect_draw", "widgets.places.record",
                           "pdb.progress.start"})
    EXPECT_NE(std::find(left.begin(), left.end(), slot), left.end()) << slot;
}

TEST_F(StartupPorts, WithoutAnInterfaceTheStartUpFillsEverySlot) {
  no_interface = TRUE;
  EXPECT_EXIT(
      {
        app_init();
        exit_with_unfilled_slots();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupPorts, WithTheInterfaceTheStartUpFillsEverySlot) {
  no_interface = FALSE;
  no_splash = TRUE;  // no start-up window
  EXPECT_EXIT(
      {
        if (!gtk_init_check(nullptr, nullptr)) _exit(2);
        app_init();
        exit_with_unfilled_slots();
      },
      ::testing::ExitedWithCode(0), "");
}

// The toolkit gets the personal gtkrc's text from the reader: what it
// sets holds in the started program.
TEST_F(StartupPorts, TheStartUpParsesThePersonalGtkrc) {
  ASSERT_TRUE(write_file(dir_.file("personal/gtkrc"), "gtk-double-click-time = 345\n"));
  no_interface = FALSE;
  no_splash = TRUE;
  EXPECT_EXIT(
      {
        if (!gtk_init_check(nullptr, nullptr)) _exit(2);
        app_init();
        gint time = 0;
        g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time, nullptr);
        _exit(time == 345 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
