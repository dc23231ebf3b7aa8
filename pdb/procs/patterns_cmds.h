// The "Pattern UI" and "Patterns" groups of internal procedures.
#pragma once

// Register the groups' records in their fixed order. Called once at
// start-up by internal_procedures_init.
void pattern_ui_procedures_register();
void patterns_procedures_register();
