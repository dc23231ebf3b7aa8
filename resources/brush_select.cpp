#include "resources/brush_select.h"

#include <glib.h>

#include "base/intl.h"

// STAND-IN: the brush selection dialog is not built yet; there is none, and
// whoever asked for it is told so.
BrushSelect* brush_select_new(const char*, const char*, double, int, int) {
  g_message(_("The Brushes dialog is not available yet."));
  return nullptr;
}
// STAND-IN: no dialog to frame a brush in.
void brush_select_select(BrushSelect*, int) {}
// STAND-IN: no dialog to free.
void brush_select_free(BrushSelect*) {}
