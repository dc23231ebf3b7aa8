// The toolbox pictures of the tool table's rows: 22 rows of 22 characters,
// "." transparent and "a" (black) to "h" (white) eight levels of gray.
#pragma once

// Indexed by tool type; null for the rows without a toolbox button.
extern const char** tool_icons[34];
// The picture of a tool that has none of its own.
extern const char* default_tool_icon[22];
