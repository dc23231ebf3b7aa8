#include "app/tool_rows.h"

#include "paint/bucket_fill_tool.h"
#include "paint/clone_tool.h"
#include "paint/convolve_tool.h"
#include "paint/ink_tool.h"
#include "tools/tools.h"

void tool_rows_install() {
  // One line per row whose tool lives in paint/ or the colour tools.
  tool_info_install(BUCKET_FILL, tools_new_bucket_fill, tools_free_bucket_fill, nullptr);
  tool_info_install(CLONE, tools_new_clone, tools_free_clone, nullptr);
  tool_info_install(CONVOLVE, tools_new_convolve, tools_free_convolve, nullptr);
  tool_info_install(INK, tools_new_ink, tools_free_ink, nullptr);
}
