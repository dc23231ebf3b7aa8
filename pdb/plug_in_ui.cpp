/*
 * Forwards user-interface requests to functions in an installed table, so the calling code does
 * not depend on the interface itself. Every wrapper tests the table and the member it needs, so
 * calls made before plug_in_ui_set, or with members left null, do nothing or give a neutral
 * result. A progress handle travels from start through restart and update to end; when start
 * returns null, the later calls ignore it.
 */
#include "pdb/plug_in_ui.h"

namespace {
// Only the pointer is kept, so the installed table must outlive its use here.
const PlugInUI* table = nullptr;
}

void plug_in_ui_set(const PlugInUI* ui) { table = ui; }

void plug_in_ui_menus_create(const PlugInMenuEntry* entries, int n) {
  if (table && table->menus_create && n > 0) table->menus_create(entries, n);
}

void plug_in_ui_menus_destroy(const char* path) {
  if (table && table->menus_destroy && path) table->menus_destroy(path);
}

void plug_in_ui_menus_set_sensitive(const char* path, gboolean sensitive) {
  if (table && table->menus_set_sensitive && path) table->menus_set_sensitive(path, sensitive);
}

void plug_in_ui_menus_set_sensitive_translated(const char* prefix, const char* path,
                                               gboolean sensitive) {
  if (table && table->menus_set_sensitive_translated && prefix && path)
    table->menus_set_sensitive_translated(prefix, path, sensitive);
}

QDisplay* plug_in_ui_display_get_by_ID(int id) {
  return table && table->display_get_by_ID ? table->display_get_by_ID(id) : nullptr;
}

gpointer plug_in_ui_progress_start(QDisplay* display, const char* message, gboolean important,
                                   PlugInProgressCancel cancel, gpointer data) {
  if (!table || !table->progress_start) return nullptr;
  return table->progress_start(display, message, important, cancel, data);
}

gpointer plug_in_ui_progress_restart(gpointer progress, const char* message,
                                     PlugInProgressCancel cancel, gpointer data) {
  // Without a restart function the old handle comes back unchanged, so the caller can store the
  // result either way.
  if (!progress || !table || !table->progress_restart) return progress;
  return table->progress_restart(progress, message, cancel, data);
}

void plug_in_ui_progress_update(gpointer progress, float fraction) {
  if (progress && table && table->progress_update) table->progress_update(progress, fraction);
}

void plug_in_ui_progress_end(gpointer progress) {
  if (progress && table && table->progress_end) table->progress_end(progress);
}
