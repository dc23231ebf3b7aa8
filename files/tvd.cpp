#include "files/tvd.h"

// STAND-IN: the native format is not built yet.
void tvd_init() {}
