// The "Drawable procedures" group of internal procedures (22 records).
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void drawable_procedures_register();
