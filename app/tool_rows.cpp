/*
 * Registers the functions that create, free and, for some tools, initialize the paint and colour
 * tools. Each call hands tool_info_install a tool constant with that tool's functions; no tool is
 * created here, only function addresses are passed on. The paint tools come first and have no
 * initializer, the colour tools follow with one each.
 */
#include "app/tool_rows.h"

#include "color/tools/brightness_contrast_tool.h"
#include "color/tools/color_balance_tool.h"
#include "color/tools/curves_tool.h"
#include "color/tools/histogram_tool.h"
#include "color/tools/hue_saturation_tool.h"
#include "color/tools/levels_tool.h"
#include "color/tools/posterize_tool.h"
#include "color/tools/threshold_tool.h"
#include "paint/airbrush.h"
#include "paint/blend_tool.h"
#include "paint/bucket_fill_tool.h"
#include "paint/clone_tool.h"
#include "paint/convolve_tool.h"
#include "paint/eraser.h"
#include "paint/ink_tool.h"
#include "paint/paintbrush.h"
#include "paint/pencil.h"
#include "tools/tools.h"

void tool_rows_install() {
  // The create and free functions of a row must belong to the same tool: the functions share their
  // types across rows, so the compiler accepts a mixed-up pair. Null in the last place means that
  // the tool brings no initializer.
  tool_info_install(BUCKET_FILL, tools_new_bucket_fill, tools_free_bucket_fill, nullptr);
  tool_info_install(BLEND, blend_tool_new, blend_tool_free, nullptr);
  tool_info_install(PENCIL, tools_new_pencil, tools_free_pencil, nullptr);
  tool_info_install(PAINTBRUSH, tools_new_paintbrush, tools_free_paintbrush, nullptr);
  tool_info_install(ERASER, tools_new_eraser, tools_free_eraser, nullptr);
  tool_info_install(AIRBRUSH, tools_new_airbrush, tools_free_airbrush, nullptr);
  tool_info_install(CLONE, tools_new_clone, tools_free_clone, nullptr);
  tool_info_install(CONVOLVE, tools_new_convolve, tools_free_convolve, nullptr);
  tool_info_install(INK, tools_new_ink, tools_free_ink, nullptr);
  // From here on the rows carry an initializer; a new colour tool needs its header above as well
  // as a row.
  tool_info_install(COLOR_BALANCE, color_balance_tool_new, color_balance_tool_free,
                    color_balance_initialize);
  tool_info_install(BRIGHTNESS_CONTRAST, brightness_contrast_tool_new,
                    brightness_contrast_tool_free, brightness_contrast_initialize);
  tool_info_install(HUE_SATURATION, hue_saturation_tool_new, hue_saturation_tool_free,
                    hue_saturation_initialize);
  tool_info_install(POSTERIZE, posterize_tool_new, posterize_tool_free, posterize_initialize);
  tool_info_install(THRESHOLD, threshold_tool_new, threshold_tool_free, threshold_initialize);
  tool_info_install(CURVES, curves_tool_new, curves_tool_free, curves_initialize);
  tool_info_install(LEVELS, levels_tool_new, levels_tool_free, levels_initialize);
  tool_info_install(HISTOGRAM, histogram_tool_new, histogram_tool_free, histogram_tool_initialize);
}
