// The "Text procedures" group of internal procedures.
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void text_procedures_register();
