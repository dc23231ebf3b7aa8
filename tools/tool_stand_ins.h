// The placeholders of the tool table's rows whose tools live above the
// tools folder (the paint tools and the colour tools): do-nothing tools with
// the options page each row's tool has. The program replaces every one of
// them at start-up (tool_rows_install in app/); tests of the tools folder
// alone meet them.
#pragma once

struct Tool;
struct QDisplay;

// A tool of the row with handlers that do nothing; the row's options are
// made and registered on the first call for that row.
Tool* stand_in_tool_new(int tool_type);
void stand_in_tool_free(Tool* tool);
// The dialog rows' initialisation before the real one is installed: opens
// nothing.
void stand_in_tool_init(QDisplay* display);

