// The native layered file format.
#pragma once

// Registers the format's load and save procedures and handlers; at start-up
// before the plug-ins are read.
void tvd_init();
