// The "File Operations" group of internal procedures (6 records): loading
// and saving a file through the handler its name calls for, unique
// temporary names, and the registration of file handlers.
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void file_operations_procedures_register();
