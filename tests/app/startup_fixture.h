// Tests that run the editor's start-up (app_init) in their own process with
// the interface: the toolkit open, HOME and the personal directory (with its
// "tmp") in the test's private directory, the source tree's data, no
// start-up window. A test calls app_init itself, after writing what the
// personal directory is to hold; the start-up runs once per process.
#pragma once

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string>

#include "base/flags.h"
#include "tests/support/kesp_test.h"
#include "tests/support/personal_dir.h"

class InterfaceStartupTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    g_setenv("HOME", dir_.path().c_str(), TRUE);
    g_setenv("KESP_DATADIR", (kesp_test_source_dir() + "/data").c_str(), TRUE);
    personal_ = personal_dir_enter(dir_);
    ASSERT_EQ(mkdir((personal_ + "/tmp").c_str(), 0700), 0);
    no_interface = FALSE;
    no_splash = TRUE;
  }
  void TearDown() override {
    personal_dir_leave();
    KespTest::TearDown();
  }
  std::string personal_;
};
