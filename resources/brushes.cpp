/*
 * Fills the shared brush list from the brush path, tracks the active brush and opens the main
 * selection dialog. brushes_init sends the files it finds through brush_load, or goes to
 * brushes_create_default when there is no data to read. Changes of the active brush run through
 * brushes_set_active, which moves the reference, marks the brush in the dialog and then announces
 * the change. The list has to exist before brush_load runs, since it adds to it untested.
 */
#include "resources/brushes.h"

#include <string.h>

#include "base/datafiles.h"
#include "base/errors.h"
#include "base/intl.h"
#include "base/settings.h"
#include "resources/brush_edit.h"
#include "resources/brush_generated.h"
#include "resources/brush_select.h"
#include "resources/paint_context.h"
#include "widgets/widgets_ports.h"

KespBrushList* brush_list = nullptr;
BrushSelect* brush_select_dialog = nullptr;

namespace {
KespBrush* active_brush = nullptr;
// Set once the default brush is made and cleared by the next brushes_get_active or brushes_free;
// while it is set, the list is not used as a fallback.
gboolean have_default_brush = FALSE;

bool ends_with(const char* text, const char* suffix) {
  const size_t n = strlen(text), m = strlen(suffix);
  return n >= m && strcmp(text + n - m, suffix) == 0;
}
}  // namespace

void brushes_init(gboolean no_data) {
  if (brush_list)
    brushes_free();
  else
    brush_list = kesp_brush_list_new();
  if (!brush_path || no_data) {
    brushes_create_default();
    return;
  }
  datafiles_read_directories(brush_path, brush_load, 0);
}

void brush_load(const char* filename) {
  if (!filename) return;
  KespBrush* brush = nullptr;
  if (ends_with(filename, ".qbr"))
    brush = kesp_brush_new(filename);
  else if (ends_with(filename, ".vbr"))
    brush = kesp_brush_generated_load(filename);
  else
    return;
  if (brush)
    kesp_brush_list_add(brush_list, brush);
  else
    g_message(_("Warning: failed to load brush \"%s\""), filename);
}

void brushes_free() {
  if (brush_list) {
    // Removal changes the list, so the loop takes the head again until none is left.
    while (KESP_LIST(brush_list)->list)
      kesp_brush_list_remove(brush_list, KESP_BRUSH(KESP_LIST(brush_list)->list->data));
  }
  have_default_brush = FALSE;
}

KespBrush* brushes_get_active() {
  if (have_default_brush) {
    have_default_brush = FALSE;
    if (!active_brush) kesp_fatal_error("%s", _("Specified default brush not found!"));
  } else if (!active_brush && brush_list && kesp_brush_list_length(brush_list) > 0) {
    brushes_set_active(kesp_brush_list_nth(brush_list, 0));
  }
  return active_brush;
}

void brushes_set_active(KespBrush* brush) {
  if (!brush) return;
  // Picking the active brush again skips the reference and the swapping, but still marks it and
  // announces it.
  if (brush != active_brush) {
    if (stingy_memory_use && active_brush && active_brush->mask) temp_buf_swap(active_brush->mask);
    // The new one is held before the old one is let go.
    auto previous = KespRef<KespBrush>::adopt(active_brush);
    active_brush = KespRef<KespBrush>::ref(brush).release();
    previous.reset();
    if (stingy_memory_use && brush->mask) temp_buf_unswap(brush->mask);
  }
  if (brush_select_dialog)
    brush_select_select(brush_select_dialog, kesp_brush_list_index_of(brush_list, brush));
  paint_context_changed(PAINT_CONTEXT_BRUSH);
}

void brushes_create_default() {
  KespBrush* brush = kesp_brush_generated_new(5.0f, 0.5f, 0.0f, 1.0f);
  // The mask goes to swap first because brushes_set_active brings it back under the same setting.
  if (stingy_memory_use) temp_buf_swap(brush->mask);
  brushes_set_active(brush);
  // The active brush holds the only reference.
  gtk_object_sink(GTK_OBJECT(brush));
  have_default_brush = TRUE;
}

void brush_dialog_create() {
  if (!brush_select_dialog) {
    brush_select_dialog = brush_select_new(nullptr, nullptr, 0.0, 0, 0);
    widgets_ports().dialogs.add(brush_select_dialog->shell);
  } else if (!GTK_WIDGET_VISIBLE(brush_select_dialog->shell)) {
    gtk_widget_show(brush_select_dialog->shell);
  } else if (brush_select_dialog->shell->window) {
    gdk_window_raise(brush_select_dialog->shell->window);
  }
}

void brush_dialog_free() {
  if (!brush_select_dialog) return;
  // The shell is read out first, because the record holding it is gone after brush_select_free.
  GtkWidget* shell = brush_select_dialog->shell;
  brush_select_free(brush_select_dialog);
  brush_select_dialog = nullptr;
  gtk_widget_destroy(shell);
  if (brush_edit_generated_dialog) {
    brush_edit_generated_free(brush_edit_generated_dialog);
    brush_edit_generated_dialog = nullptr;
  }
}
