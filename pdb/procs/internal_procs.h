// Start-up registration of the internal procedure groups. It sits above the
// database (kesp_pdb never calls it); the program's start-up does.
#pragma once

// Registers every internal procedure group in its fixed order (31 places),
// showing "Internal Procedures", each group's name and a fixed progress
// fraction in the start-up window as it goes. A group that is not built yet
// is skipped; it keeps its place (and fraction) in the order.
// Called once at start-up, right after procedural_db_init.
void internal_procedures_init();

// The number of places in the order, and how many of them this build
// registers.
int internal_procedures_group_count();
int internal_procedures_groups_present();
