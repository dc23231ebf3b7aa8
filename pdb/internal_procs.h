// Start-up registration of the internal procedure groups.
#pragma once

// Registers every internal procedure group in its fixed order (31 places),
// showing "Internal Procedures", each group's name and a fixed progress
// fraction in the start-up window as it goes. A group whose code is not part
// of this build is skipped; it keeps its place (and fraction) in the order.
// Called once at start-up, right after procedural_db_init.
void internal_procedures_init();

// The number of places in the order, and how many of them this build
// registers.
int internal_procedures_group_count();
int internal_procedures_groups_present();
