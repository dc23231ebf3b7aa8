// The "Miscellaneous" group of internal procedures (2 records).
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void miscellaneous_procedures_register();
