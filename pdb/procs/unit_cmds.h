// The "Units" group of internal procedures (11 records).
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void units_procedures_register();
