// The tools of the tool table's deferred rows (tools/deferred_rows.h), made
// above the tools folder (the paint tools, the colour tools), installed into
// the table once at start-up.
#pragma once

// Call before the toolbox, the menus and the first tools_select.
void tool_rows_install();
