#include "app/session.h"

// STAND-IN: no session file is read yet.
void session_init() {}
// STAND-IN: no windows to open.
void session_restore() {}
// STAND-IN: nothing is written.
void session_save() {}
