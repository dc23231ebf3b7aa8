#include "app/menus.h"

// STAND-IN: there are no menus yet.
void menus_quit() {}
// STAND-IN: no entries to change.
void menus_set_sensitive_translated(const char*, gboolean) {}
// STAND-IN: no recent-file list.
void menus_last_opened_add(const char*) {}
