#include "resources/pattern_select.h"

// STAND-IN: the pattern selection dialog is not built yet; there is none.
PatternSelect* pattern_select_new(const char*, const char*) { return nullptr; }
// STAND-IN: no dialog to frame a cell in.
void pattern_select_select_index(PatternSelect*, int) {}
// STAND-IN: no dialog to free.
void pattern_select_free(PatternSelect*) {}
