// The "Floating selections" group of internal procedures (6 records).
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void floating_selections_procedures_register();
