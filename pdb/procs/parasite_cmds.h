// The "Parasite procedures" group of internal procedures (13 records).
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void parasite_procedures_register();
