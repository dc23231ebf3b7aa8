// The pattern selection dialog and the pattern popups of plug-ins.
#pragma once

struct PatternSelect;

// A dialog; without a title it is the main dialog.
PatternSelect* pattern_select_new(const char* title, const char* initial_pattern);
// Frames the cell of the pattern with that index.
void pattern_select_select_index(PatternSelect* psp, int index);
void pattern_select_free(PatternSelect* psp);
