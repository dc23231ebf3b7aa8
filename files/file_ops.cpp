#include "files/file_ops.h"

#include <glib.h>

#include "base/intl.h"

// STAND-IN: no handlers to prepare.
void file_ops_pre_init() {}
// STAND-IN: no handlers to put into menus.
void file_ops_post_init() {}

// STAND-IN: without file handlers every open fails, and says so.
int file_open(const char* filename, const char*) {
  g_message(_("Opening \"%s\" failed: no file handlers yet."), filename);
  return 0;
}
