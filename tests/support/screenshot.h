// Pictures of the whole test screen for a person to look at: written with
// ImageMagick's import into the build tree's "screenshots" (or
// $KESP_SCREENSHOT_DIR). Header-only; only tests that open a display use it.
#pragma once

#include <gdk/gdk.h>
#include <glib.h>

#include <string>

#include "tests/support/kesp_test.h"

namespace screenshots {

// The directory screenshots go to, created if need be.
inline std::string dir() {
  const char* env = g_getenv("KESP_SCREENSHOT_DIR");
  std::string d = env && env[0] ? env : kesp_test_binary_dir() + "/screenshots";
  g_mkdir_with_parents(d.c_str(), 0755);
  return d;
}

// Writes a PNG of the whole screen at path; true when the file is there.
inline bool take(const std::string& path) {
  gdk_flush();
  const char* argv[] = {"import", "-window", "root", path.c_str(), nullptr};
  int status = -1;
  gboolean ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                              nullptr, nullptr, nullptr, nullptr, &status, nullptr);
  return ran && status == 0 && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
}

}  // namespace screenshots
