// The "Layer" group of internal procedures (30 records).
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void layer_procedures_register();
