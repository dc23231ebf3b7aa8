// PENDING stand-ins, see model4_pending.h. Every definition is weak.
#include "model/model4_pending.h"

#include "base/intl.h"

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_stub.h"
#include "model/services_stub.h"
#include "pixel/pixel_region.h"

// A weak definition yields to an ordinary one of the same name at link time, so the real service
// can be added without a duplicate-symbol error.
#define PENDING __attribute__((weak))

PENDING QDisplay* qdisplay_new(KespImage*, unsigned int) { return nullptr; }

// Static storage starts zeroed, so paint_func is null until a caller sets it.
PENDING PaintCore non_interactive_paint_core;

PENDING gboolean paint_core_init(PaintCore*, KespDrawable*, double, double) {
  g_message("%s", _("No brushes available for use with this tool."));
  return FALSE;
}
PENDING void paint_core_interpolate(PaintCore*, KespDrawable*) {}
PENDING void paint_core_finish(PaintCore*, KespDrawable*, int) {}
PENDING void paint_core_cleanup() {}
PENDING TempBuf* paint_core_get_paint_area(PaintCore*, KespDrawable*) { return nullptr; }
PENDING void paint_core_paste_canvas(PaintCore*, KespDrawable*, int, int, int, int, int) {}
PENDING double paint_options_get_global_opacity() { return 1.0; }
PENDING int paint_options_get_global_paint_mode() { return 0; }
PENDING void active_tool_control(int, QDisplay*) {}

// If the active display has ID 3, asking for 3 returns it and asking for 2 returns null; with no
// active display the result is null for any ID.
PENDING QDisplay* qdisplay_get_by_ID(int ID) {
  QDisplay* gdisp = qdisplay_active();
  return gdisp && gdisp->ID == ID ? gdisp : nullptr;
}
PENDING void qdisplays_finish_idle_render() {}
PENDING void image_new_use_cut_buffer_size() {}
// The callback never runs, so whatever data points to is not released through it.
PENDING GtkWidget* query_string_box(const char*, const char*, const char*, GtkObject*, const char*,
                                    QueryFunc, gpointer) {
  return nullptr;
}
