#include "app/module_db.h"

// STAND-IN: no modules are loaded yet.
void module_db_init() {}
// STAND-IN: nothing to unload.
void module_db_free() {}
