// Resource files of the procedure tests, written into a private directory
// and made the search paths: brushes "Bar" (4 x 1, spacing 60) and "Dot"
// (3 x 2, spacing 25), patterns "Ash" (gray 1 x 2) and "Grid" (RGB 2 x 1),
// gradients "Blue" and "Ramp" (black to white), palette "Pal".
#pragma once

#include <glib/gstdio.h>

#include <string>

#include "base/settings.h"
#include "bench/support/temp_dir.h"
#include "tests/resources/resource_fixtures.h"
#include "tests/support/kesp_test.h"

namespace procs_test {

// A gradient of one linear segment between two "r g b a" colours.
inline std::string gradient_file(const char* from, const char* to) {
  return std::string("KESP Gradient\n1\n0.0 0.5 1.0 ") + from + " " + to + " 0 0\n";
}

inline bool write_resource_files(const TempDir& dir) {
  for (const char* d : {"brushes", "patterns", "gradients", "palettes"})
    g_mkdir(dir.file(d).c_str(), 0700);
  const bool ok =
      write_file(dir.file("brushes/dot.qbr"),
                 resfix::brush_file(2, 3, 2, std::string("Dot") + '\0', "\x01\x02\x03\x04\x05\xff", 25)) &&
      write_file(dir.file("brushes/bar.qbr"),
                 resfix::brush_file(2, 4, 1, std::string("Bar") + '\0', "\x10\x20\x30\x40", 60)) &&
      write_file(dir.file("patterns/grid.pat"),
                 resfix::pattern_file(1, 2, 1, 3, std::string("Grid") + '\0', "\x01\x02\x03\x04\x05\x06")) &&
      write_file(dir.file("patterns/gray.pat"),
                 resfix::pattern_file(1, 1, 2, 1, std::string("Ash") + '\0', "\x07\x08")) &&
      write_file(dir.file("gradients/Ramp"), gradient_file("0 0 0 1", "1 1 1 1")) &&
      write_file(dir.file("gradients/Blue"), gradient_file("0 0 1 0", "0 0 1 1")) &&
      write_file(dir.file("palettes/Pal"), "KESP Palette\n1 2 3\tOne\n");
  brush_path = g_strdup(dir.file("brushes").c_str());
  pattern_path = g_strdup(dir.file("patterns").c_str());
  gradient_path = g_strdup(dir.file("gradients").c_str());
  palette_path = g_strdup(dir.file("palettes").c_str());
  return ok;
}

}  // namespace procs_test
