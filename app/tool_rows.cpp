#include "app/tool_rows.h"

#include "tools/tools.h"

void tool_rows_install() {
  // One line per row whose tool lives in paint/ or the colour tools:
  //   tool_info_install(PENCIL, tools_new_pencil, tools_free_pencil, nullptr);
}
