#include "resources/pattern_select.h"

#include <glib.h>

#include "base/intl.h"

// STAND-IN: the pattern selection dialog is not built yet; there is none, and
// whoever asked for it is told so.
PatternSelect* pattern_select_new(const char*, const char*) {
  g_message(_("The Patterns dialog is not available yet."));
  return nullptr;
}
// STAND-IN: no dialog to frame a cell in.
void pattern_select_select_index(PatternSelect*, int) {}
// STAND-IN: no dialog to free.
void pattern_select_free(PatternSelect*) {}
