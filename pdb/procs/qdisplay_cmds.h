// The "QDisplay procedures" group of internal procedures (3 records).
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void qdisplay_procedures_register();
