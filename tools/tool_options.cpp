#include "tools/tool_options.h"

// STAND-IN: there is no tool options window yet.
void tool_options_dialog_new() {}
// STAND-IN: nothing to free.
void tool_options_dialog_free() {}
