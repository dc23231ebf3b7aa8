// The rows of the tool table whose tools are not built yet: do-nothing
// tools with the options page each row's tool will have.
#pragma once

struct Tool;
struct QDisplay;

// A tool of the row with handlers that do nothing; the row's options are
// made and registered on the first call for that row.
Tool* stand_in_tool_new(int tool_type);
void stand_in_tool_free(Tool* tool);
// The dialog rows' initialisation: opens nothing yet.
void stand_in_tool_init(QDisplay* display);

