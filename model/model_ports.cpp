#include "model/model_ports.h"

#include "base/intl.h"

namespace {

// ---- The defaults: no display, no tool, no brush, black on white ----

void no_area(KespImage*, int, int, int, int) {}
void no_image(KespImage*) {}
void no_call() {}
void no_visibility(KespImage*, int) {}
void no_guide(KespImage*, KespGuide*) {}
QDisplay* no_active() { return nullptr; }
QDisplay* by_ID_of_active(int ID) {
  QDisplay* gdisp = kesp_display_port().active();
  return gdisp && kesp_display_port().ID(gdisp) == ID ? gdisp : nullptr;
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

void no_note(const char*, KespImage*, int, int, int, int) {}

const KespDisplayPort default_display = {
    no_area,  no_image, no_image,         no_image,        no_image, no_call,
    no_visibility, no_guide, no_call,     no_active,       by_ID_of_active, no_open,
    no_call,  no_call,  no_call,          no_close,        no_ID,           no_display_image};
const KespToolPort default_tool = {no_tool,    no_initialize,  no_halt, no_transform,
                                   no_resume, no_paint_point, no_image};
const KespPaintPort default_paint = {no_brush, no_move, no_line, no_finish, no_call,
                                     no_area_buf, no_paste, full_opacity, normal_mode};
const KespPalettePort default_palette = {black, white, no_image, no_image, no_image};
const KespDialogPort default_dialog = {no_call, no_call, no_restore, free_saved, no_call};
const KespUndoObserverPort default_undo_observer = {no_note};

KespDisplayPort display = default_display;
KespToolPort tool = default_tool;
KespPaintPort paint = default_paint;
KespPalettePort palette = default_palette;
KespDialogPort dialog = default_dialog;
KespUndoObserverPort undo_observer = default_undo_observer;

// A null member of an installed table keeps the default.
template <typename F>
void take(F& into, F from) {
  if (from) into = from;
}

}  // namespace


void kesp_display_port_install(const KespDisplayPort* p) {
  display = default_display;
  if (!p) return;
  take(display.update_area, p->update_area);
  take(display.update_full, p->update_full);
  take(display.update_title, p->update_title);
  take(display.resize_cursor_label, p->resize_cursor_label);
  take(display.shrink_wrap, p->shrink_wrap);
  take(display.flush, p->flush);
  take(display.selection_visibility, p->selection_visibility);
  take(display.expose_guide, p->expose_guide);
  take(display.finish_idle_render, p->finish_idle_render);
  take(display.active, p->active);
  take(display.get_by_ID, p->get_by_ID);
  take(display.open, p->open);
  take(display.add_busy_cursors, p->add_busy_cursors);
  take(display.add_busy_cursors_until_idle, p->add_busy_cursors_until_idle);
  take(display.remove_busy_cursors, p->remove_busy_cursors);
  take(display.close, p->close);
  take(display.ID, p->ID);
  take(display.image, p->image);
}
const KespDisplayPort& kesp_display_port() { return display; }

void kesp_tool_port_install(const KespToolPort* p) {
  tool = default_tool;
  if (!p) return;
  take(tool.active, p->active);
  take(tool.initialize, p->initialize);
  take(tool.halt, p->halt);
  take(tool.transform_state, p->transform_state);
  take(tool.transform_resume, p->transform_resume);
  take(tool.paint_last_point, p->paint_last_point);
  take(tool.by_color_select_set_image, p->by_color_select_set_image);
}
const KespToolPort& kesp_tool_port() { return tool; }

void kesp_paint_port_install(const KespPaintPort* p) {
  paint = default_paint;
  if (!p) return;
  take(paint.stroke_begin, p->stroke_begin);
  take(paint.stroke_move_to, p->stroke_move_to);
  take(paint.stroke_line_to, p->stroke_line_to);
  take(paint.stroke_finish, p->stroke_finish);
  take(paint.stroke_cleanup, p->stroke_cleanup);
  take(paint.paint_area, p->paint_area);
  take(paint.paste_canvas, p->paste_canvas);
  take(paint.global_opacity, p->global_opacity);
  take(paint.global_paint_mode, p->global_paint_mode);
}
const KespPaintPort& kesp_paint_port() { return paint; }

void kesp_palette_port_install(const KespPalettePort* p) {
  palette = default_palette;
  if (!p) return;
  take(palette.foreground, p->foreground);
  take(palette.background, p->background);
  take(palette.image_new, p->image_new);
  take(palette.image_destroyed, p->image_destroyed);
  take(palette.image_renamed, p->image_renamed);
}
const KespPalettePort& kesp_palette_port() { return palette; }

void kesp_dialog_port_install(const KespDialogPort* p) {
  dialog = default_dialog;
  if (!p) return;
  take(dialog.update_image_list, p->update_image_list);
  take(dialog.show_toolbox, p->show_toolbox);
  take(dialog.paths_restore_saved_locked, p->paths_restore_saved_locked);
  take(dialog.paths_free_saved_locked, p->paths_free_saved_locked);
  take(dialog.image_new_use_cut_buffer_size, p->image_new_use_cut_buffer_size);
}
const KespDialogPort& kesp_dialog_port() { return dialog; }

void kesp_undo_observer_install(const KespUndoObserverPort* p) {
  undo_observer = default_undo_observer;
  if (p) take(undo_observer.noted, p->noted);
}
const KespUndoObserverPort& kesp_undo_observer() { return undo_observer; }
