// The "Brush UI" and "Brushes" groups of internal procedures.
#pragma once

// Register the groups' records in their fixed order. Called once at
// start-up by internal_procedures_init.
void brush_ui_procedures_register();
void brushes_procedures_register();
