#include "dialogs/undo_history.h"

// STAND-IN: no window shows the undo history yet.
void undo_history_note(const char*, KespImage*, int, int, int, int) {}
