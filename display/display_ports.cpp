#include "display/display_ports.h"

namespace {

QDisplay* no_display() { return nullptr; }
void no_set(QDisplay*) {}
void no_menu(GtkWidget** menu, GtkAccelGroup** accel) {
  if (menu) *menu = nullptr;
  if (accel) *accel = nullptr;
}
void no_tool(int, QDisplay*) {}
void no_flush() {}
void no_preview(KespImage*) {}
gboolean no_active_tool(QDisplayTool*) { return FALSE; }
void no_tool_event(int, GdkEvent*, QDisplay*) {}
void no_initialize(QDisplay*) {}
void no_drawable(KespDrawable*) {}
void no_guide(int, QDisplay*) {}
void no_layer_select(KespImage*, int, guint32) {}
void no_busy(gboolean) {}
void no_menu_flag(const char*, gboolean) {}

const QDisplayShellPort defaults = {no_display, no_set,         no_menu,       no_tool,
                                    no_flush,   no_preview,     no_active_tool, no_tool_event,
                                    no_initialize, no_drawable, no_guide,      no_layer_select,
                                    no_flush,   no_busy,        no_menu_flag,  no_menu_flag};
QDisplayShellPort port = defaults;

template <typename F>
void take(F& into, F from) {
  if (from) into = from;
}

}  // namespace

void qdisplay_shell_port_install(const QDisplayShellPort* p) {
  port = defaults;
  if (!p) return;
  take(port.context_display, p->context_display);
  take(port.set_context_display, p->set_context_display);
  take(port.image_menu, p->image_menu);
  take(port.tool_control, p->tool_control);
  take(port.lc_dialog_flush, p->lc_dialog_flush);
  take(port.lc_dialog_preview_dirty, p->lc_dialog_preview_dirty);
  take(port.active_tool, p->active_tool);
  take(port.tool_event, p->tool_event);
  take(port.tool_initialize, p->tool_initialize);
  take(port.tool_set_drawable, p->tool_set_drawable);
  take(port.start_guide, p->start_guide);
  take(port.layer_select, p->layer_select);
  take(port.dialog_toggle_all, p->dialog_toggle_all);
  take(port.dialogs_busy_cursor, p->dialogs_busy_cursor);
  take(port.menu_set_sensitive, p->menu_set_sensitive);
  take(port.menu_set_state, p->menu_set_state);
}

const QDisplayShellPort& qdisplay_shell_port() { return port; }
