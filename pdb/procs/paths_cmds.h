// The "Paths" group of internal procedures.
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void paths_procedures_register();
