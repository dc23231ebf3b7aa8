// One X server of the test program's own, for the tests that read pixels
// back from the screen or need the server's pointer and keyboard grabs: on
// the server CTest's parallel programs share, another program's windows can
// cover ours and its menus take the grabs. Started on the first call (1024 x
// 768 at depth 24), stopped when the program exits; DISPLAY points at it from
// then on, so screenshots and the X tools the tests run see the same screen.
// Every helper of the program calls this one function, so there is never a
// second server. False when Xvfb could not be started.
#pragma once

#include <glib.h>

#include "bench/support/own_xvfb.h"

namespace test_support {

inline bool own_x_server() {
  static OwnXvfb server(1024, 768, 24);
  if (server.display().empty()) return false;
  g_setenv("DISPLAY", server.display().c_str(), TRUE);
  return true;
}

}  // namespace test_support
