// The "Plug-in" group: four internal procedures through which a running
// plug-in reports progress, gets a unique name for a temporary procedure,
// and lists the installed plug-in procedures.
#pragma once

#include <regex.h>

// Registers the four records in their fixed order. Called once at start-up
// by internal_procedures_init.
void plug_in_procedures_register();

// 0 when the text matches the compiled pattern.
int plugins_query_match(regex_t* preg, const char* text);
