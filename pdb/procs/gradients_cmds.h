// The "Gradients" and "Gradient UI" groups of internal procedures.
#pragma once

// Register the groups' records in their fixed order. Called once at
// start-up by internal_procedures_init.
void gradients_procedures_register();
void gradient_ui_procedures_register();

