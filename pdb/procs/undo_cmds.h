// The "Undo" group of internal procedures (2 records).
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void undo_procedures_register();
