#include "app/context_manager.h"

// STAND-IN: there are no contexts yet.
void context_manager_init() {}
// STAND-IN: nothing to free.
void context_manager_free() {}
