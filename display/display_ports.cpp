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

const QDisplayShellPort defaults = {no_display, no_set, no_menu, no_tool, no_flush, no_preview};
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
}

const QDisplayShellPort& qdisplay_shell_port() { return port; }
