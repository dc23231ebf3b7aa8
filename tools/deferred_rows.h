// The deferred rows of the tool table: the rows whose tools are made above
// the tools folder (the paint tools and the colour tools), which this folder
// cannot name. Until the shell installs a row's own procedures at start-up
// (tool_rows_install in app/, through tool_info_install), the row makes a
// do-nothing tool with the options page the row's tool has; tests of the
// tools folder alone meet those.
#pragma once

struct Tool;
struct QDisplay;

// A tool of the row with handlers that do nothing; the row's options are
// made and registered on the first call for that row.
Tool* deferred_row_tool_new(int tool_type);
void deferred_row_tool_free(Tool* tool);
// The initialisation of the deferred dialog rows before their own is
// installed: opens nothing.
void deferred_row_init(QDisplay* display);

