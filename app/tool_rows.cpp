#include "app/tool_rows.h"

#include "paint/airbrush.h"
#include "paint/bucket_fill_tool.h"
#include "paint/clone_tool.h"
#include "paint/convolve_tool.h"
#include "paint/eraser.h"
#include "paint/ink_tool.h"
#include "paint/paintbrush.h"
#include "paint/pencil.h"
#include "tools/tools.h"

void tool_rows_install() {
  // One line per row whose tool lives in paint/ or the colour tools.
  tool_info_install(BUCKET_FILL, tools_new_bucket_fill, tools_free_bucket_fill, nullptr);
  tool_info_install(PENCIL, tools_new_pencil, tools_free_pencil, nullptr);
  tool_info_install(PAINTBRUSH, tools_new_paintbrush, tools_free_paintbrush, nullptr);
  tool_info_install(ERASER, tools_new_eraser, tools_free_eraser, nullptr);
  tool_info_install(AIRBRUSH, tools_new_airbrush, tools_free_airbrush, nullptr);
  tool_info_install(CLONE, tools_new_clone, tools_free_clone, nullptr);
  tool_info_install(CONVOLVE, tools_new_convolve, tools_free_convolve, nullptr);
  tool_info_install(INK, tools_new_ink, tools_free_ink, nullptr);
}
