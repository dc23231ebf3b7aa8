// The procedure both blurs install, apart from their name, help and menu.
#pragma once

#include "tests/plug-ins/query_expect.h"

namespace plugtest {

// Builds the record that a blur's query test expects: the caller supplies name, help and menu
// path, and everything else is fixed here, so a change to it affects the tests of both blurs.
inline Installed blur_procedure(const char* name, const char* help, const char* menu) {
  Installed i;
  i.name = name;
  i.blurb = "Applies a gaussian blur to the specified drawable.";
  i.help = help;
  i.date = "1995-1996";
  i.menu_path = menu;
  i.image_types = "RGB*, GRAY*";
  // The order matters: scripted calls pass their arguments by position.
  i.params = {{0, "run_mode", "Interactive, non-interactive"},
              {13, "image", "Input image (unused)"},
              {16, "drawable", "Input drawable"},
              {3, "radius", "Radius of gaussian blur (in pixels > 1.0)"},
              {0, "horizontal", "Blur in horizontal direction"},
              {0, "vertical", "Blur in vertical direction"}};
  return i;
}

}  // namespace plugtest
