// The tool table and the active tool.
#pragma once

// Makes the tool of the given type active (0: rectangle selection).
void tools_select(int tool_type);
