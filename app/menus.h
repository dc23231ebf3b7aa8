// The menus of the toolbox and of the image windows.
#pragma once

#include <glib.h>

// Frees the menus at shut-down.
void menus_quit();
// Makes the entry at the untranslated path sensitive or not.
void menus_set_sensitive_translated(const char* path, gboolean sensitive);
// Puts a file name on top of the toolbox's recent-file list.
void menus_last_opened_add(const char* filename);
