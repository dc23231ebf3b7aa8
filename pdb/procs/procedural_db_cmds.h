// The "Procedural database" group: eight internal procedures through which
// plug-ins and scripts inspect the database (dump, query, procedure,
// argument and return-value details) and keep named blocks of data for the
// rest of the run (get, size, set).
#pragma once

// Registers the eight records, in their fixed order. Called once at start-up
// by internal_procedures_init.
void procedural_db_procedures_register();
