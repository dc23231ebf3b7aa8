// The program's version number, as "--version" prints it and the version
// procedure answers it.
#pragma once

#define KESP_VERSION "1.1.5"
