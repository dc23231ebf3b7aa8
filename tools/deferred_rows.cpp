/*
 * Hands out a fresh do-nothing tool on each request, while the options page behind it is made once
 * per tool type and cached. make_options picks the kind of page from the type. The reset
 * procedures given to the selection and paint pages find their page again through active_tool and
 * tool_info, so it has to be registered there before a reset can reach it.
 */
#include "tools/deferred_rows.h"

#include "tools/tool_options.h"
#include "tools/tools.h"

namespace {

// Indexed by tool type, so a type must lie in 0 to 33; null means the type's options are not made
// yet.
ToolOptions* options_of[34];

void nothing_press(Tool*, GdkEventButton*, QDisplay*) {}
void nothing_motion(Tool*, GdkEventMotion*, QDisplay*) {}
void nothing_control(Tool*, int, QDisplay*) {}

// Resets the active tool's page, whichever kind it is.
void reset_selection() {
  // Without an active tool there is no page to look up. The cast needs the active row's options to
  // be a selection page whose tool_options is the first member.
  if (active_tool)
    selection_options_reset(reinterpret_cast<SelectionOptions*>(tool_info[active_tool->type].options));
}
void reset_paint() {
  if (active_tool)
    paint_options_reset(reinterpret_cast<PaintOptions*>(tool_info[active_tool->type].options));
}

const char* own_title(int type) {
  switch (type) {
    case MOVE: return "Move Tool Options";
    case TEXT: return "Text Tool Options";
    case COLOR_PICKER: return "Color Picker Options";
    case COLOR_BALANCE: return "Color Balance Options";
    case BRIGHTNESS_CONTRAST: return "Brightness-Contrast Options";
    case HUE_SATURATION: return "Hue-Saturation Options";
    case POSTERIZE: return "Posterize Options";
    case THRESHOLD: return "Threshold Options";
    case CURVES: return "Curves Options";
    case LEVELS: return "Levels Options";
    case HISTOGRAM: return "Histogram Options";
    // The types not listed pass a null title on to tool_options_new.
    default: return nullptr;
  }
}

ToolOptions* make_options(int type) {
  switch (type) {
    case FREE_SELECT: case FUZZY_SELECT: case BY_COLOR_SELECT:
    case RECT_SELECT: case ELLIPSE_SELECT:
      return &selection_options_new(type, reset_selection)->tool_options;
    case BUCKET_FILL: case BLEND: case PENCIL: case PAINTBRUSH: case ERASER: case AIRBRUSH:
    case CLONE: case CONVOLVE: case INK:
      return &paint_options_new(type, reset_paint)->tool_options;
    default:
      return tool_options_new(own_title(type));
  }
}

}  // namespace

// Until a row's real tool is installed, selecting it gives a tool that does
// nothing but show its options page.
Tool* deferred_row_tool_new(int type) {
  if (!options_of[type]) options_of[type] = make_options(type);
  // Registered on every call, with the same cached pointer each time.
  tools_register(type, options_of[type]);
  auto* tool = g_new0(Tool, 1);
  tool->type = type;
  tool->state = INACTIVE;
  tool->button_press_func = nothing_press;
  tool->button_release_func = nothing_press;
  tool->motion_func = nothing_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = nothing_motion;
  tool->control_func = nothing_control;
  return tool;
}

// Nothing to release.
void deferred_row_tool_free(Tool*) {}

// Before its real initialisation is installed a dialog row opens nothing.
void deferred_row_init(QDisplay*) {}
