// The "Edit procedures" group of internal procedures (6 records).
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void edit_procedures_register();
