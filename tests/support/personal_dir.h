// The editor's personal directory for a test that runs the program's code in
// its own process: "personal" in the test's private directory (mode 0700),
// named by KESP_DIRECTORY, with the directory look-ups forgotten so that the
// next one sees it. Call personal_dir_leave from the tear-down, before the
// private directory goes.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/kesp_dirs.h"
#include "tests/support/kesp_test.h"

// Makes the directory and points the program at it; returns its path.
inline std::string personal_dir_enter(const TempDir& dir) {
  const std::string path = dir.file("personal");
  if (mkdir(path.c_str(), 0700) != 0) ADD_FAILURE() << "cannot make " << path;
  g_setenv("KESP_DIRECTORY", path.c_str(), TRUE);
  kesp_dirs_forget();
  return path;
}

inline void personal_dir_leave() {
  g_unsetenv("KESP_DIRECTORY");
  kesp_dirs_forget();
}
