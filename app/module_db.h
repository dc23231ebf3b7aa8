// The module loader: shared libraries found along "module-path".
#pragma once

// Loads the modules at start-up; module_db_free unloads them at shut-down.
void module_db_init();
void module_db_free();
