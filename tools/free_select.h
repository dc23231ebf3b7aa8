// Free Select: a hand-drawn outline (lasso) turned into a selection. The
// tool (row FREE_SELECT) records the pointer while button 1 is held and
// combines the closed outline into the selection on release
// (tools/select/scan_convert.h).
#pragma once

#include "tools/select/scan_convert.h"

struct Tool;

Tool* tools_new_free_select();
void tools_free_free_select(Tool* tool);
