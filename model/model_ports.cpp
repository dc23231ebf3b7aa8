#include "model/model_ports.h"

#include "base/intl.h"
#include "base/port_table.h"

namespace {

// ---- The defaults: no display, no tool, no brush, black on white ----

void no_image(KespImage*) {}
void no_call() {}
void no_visibility(KespImage*, int) {}
void no_guide(KespImage*, KespGuide*) {}
QDisplay* no_active() { return nullptr; }
QDisplay* by_ID_of_active(int ID) {
  QDisplay* gdisp = model_ports().display.active();
  return gdisp && model_ports().display.ID(gdisp) == ID ? gdisp : nullptr;
}
QDisplay* no_open(KespImage*, unsigned int) { return nullptr; }
void no_close(QDisplay*) {}
int no_ID(QDisplay*) { return 0; }
KespImage* no_display_image(QDisplay*) { return nullptr; }

gboolean no_tool(KespActiveTool*) { return FALSE; }
void no_initialize(int, QDisplay*) {}
void no_halt(QDisplay*) {}
gboolean no_transform(int, KespTransformState*) { return FALSE; }
void no_resume(int) {}
KespPaintPoint* no_paint_point(int) { return nullptr; }

gboolean no_brush(KespDrawable*, double, double, KespDabFunc) {
  g_message("%s", _("No brushes available for use with this tool."));
  return FALSE;
}
void no_move(double, double) {}
void no_line(KespDrawable*, double, double) {}
void no_finish(KespDrawable*) {}
TempBuf* no_area_buf(KespDrawable*) { return nullptr; }
void no_paste(KespDrawable*, int, int, int, int, int) {}
double full_opacity() { return 1.0; }
int normal_mode() { return 0; }

void black(guchar* r, guchar* g, guchar* b) { *r = *g = *b = 0; }
void white(guchar* r, guchar* g, guchar* b) { *r = *g = *b = 255; }

void no_restore(KespImage*, GSList*) {}
void free_saved(GSList* saved) { g_slist_free(saved); }

const ModelPorts defaults = {
    {no_image, no_image, no_visibility, no_guide, no_call,
     no_active, by_ID_of_active, no_open, no_call, no_call, no_call, no_close, no_ID,
     no_display_image},
    {no_tool, no_initialize, no_halt, no_transform, no_resume, no_paint_point, no_image},
    {no_brush, no_move, no_line, no_finish, no_call, no_area_buf, no_paste, full_opacity,
     normal_mode},
    {black, white},
    {no_restore, free_saved, no_call},
};

const char* const slot_names[] = {
    "display.resize_cursor_label", "display.shrink_wrap",
    "display.selection_visibility", "display.expose_guide", "display.finish_idle_render",
    "display.active", "display.get_by_ID", "display.open", "display.add_busy_cursors",
    "display.add_busy_cursors_until_idle", "display.remove_busy_cursors", "display.close",
    "display.ID", "display.image",
    "tools.active_tool", "tools.initialize_tool", "tools.halt_tool", "tools.transform_state",
    "tools.transform_resume", "tools.paint_last_point", "tools.by_color_select_set_image",
    "paint.stroke_begin", "paint.stroke_move_to", "paint.stroke_line_to", "paint.stroke_finish",
    "paint.stroke_cleanup", "paint.paint_area", "paint.paste_canvas", "paint.global_opacity",
    "paint.global_paint_mode",
    "palette.foreground", "palette.background", "dialogs.paths_restore_saved_locked",
    "dialogs.paths_free_saved_locked", "dialogs.image_new_use_cut_buffer_size",
};

ModelPorts current = defaults;

}  // namespace

void model_ports_install(const ModelPorts& ports) { port_table::fill(current, ports, defaults); }
const ModelPorts& model_ports() { return current; }
std::vector<std::string> model_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
