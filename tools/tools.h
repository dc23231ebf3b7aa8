// The tool table and the active tool.
#pragma once

// Makes the tool of the given type active (0: rectangle selection).
void tools_select(int tool_type);

// One row of the tool table, as far as the menus need it: the name, the
// menu entry's path and accelerator (none for rows without an entry) and the
// row's tool type.
struct ToolInfo {
  const char* tool_name;
  const char* menu_path;
  const char* menu_accel;
  int tool_id;
};

extern ToolInfo tool_info[];
extern const int num_tools;  // 34
