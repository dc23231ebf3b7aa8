/*
 * Paints by copying from a source point or a pattern, and shows a cross at the source while a
 * stroke runs. The paint core calls clone_paint_func at the start, at each motion and at the end;
 * it keeps the distance from destination to source in cs and passes it to clone_motion, which
 * makes the dab. Because cs is shared by the program, a source picked with Control stays for later
 * strokes and later tools. clone_stroke bypasses cs and carries its fixed source and offset in
 * non_gui.
 */
#include "paint/clone_tool.h"

#include "base/intl.h"
#include "base/settings.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "paint/dab/buffer_region.h"
#include "paint/paint_core.h"
#include "paint/paint_tools.h"
#include "pixel/pixel_region.h"
#include "resources/patterns.h"
#include "tools/draw_core.h"
#include "tools/tools.h"

namespace {

CloneOptions* options = nullptr;
// The TRUE is for first: no offset has been taken yet, so the first dab has to take one.
CloneState cs = {nullptr, DisplayHandle(), 0, 0, 0, 0, 0, 0, TRUE, 0, 0, 0, 0};
gulong destroy_handler = 0;

// Sets just the buttons; their callbacks store the values. Both widget arrays are indexed by the
// option's value.
void clone_options_reset() {
  paint_options_reset(&options->paint_options);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->type_w[options->type_d]), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->aligned_w[options->aligned_d]), TRUE);
}

CloneOptions* clone_options_new() {
  auto* o = g_new0(CloneOptions, 1);
  paint_options_init(&o->paint_options, CLONE, clone_options_reset);
  o->type = o->type_d = IMAGE_CLONE;
  o->aligned = o->aligned_d = CLONE_NON_ALIGNED;
  GtkWidget* vbox = o->paint_options.tool_options.main_vbox;
  static const char* source[] = {N_("Image Source"), N_("Pattern Source")};
  static const int source_values[] = {IMAGE_CLONE, PATTERN_CLONE};
  static const char* align[] = {N_("Non Aligned"), N_("Aligned"), N_("Registered")};
  static const int align_values[] = {CLONE_NON_ALIGNED, CLONE_ALIGNED, CLONE_REGISTERED};
  paint_tool_radio_frame(vbox, _("Source"), &o->type, o->type_w, source, source_values, 2,
                         o->type_d);
  paint_tool_radio_frame(vbox, _("Alignment"), &o->aligned, o->aligned_w, align, align_values, 3,
                         o->aligned_d);
  return o;
}

void src_drawable_destroyed(GtkObject* object, gpointer) {
  // The handler isn't disconnected, as the object is going away with it; clearing the id stops a
  // later disconnect on a dead object. With a null source clone_motion makes no dab in image mode.
  if (reinterpret_cast<KespDrawable*>(object) != cs.src_drawable) return;
  cs.src_drawable = nullptr;
  cs.src_display.reset();
  destroy_handler = 0;
}

// A procedure's stroke can run before any clone tool has made the record, so null is passed on
// here instead of an address inside it.
const PaintOptions* own_options() { return options ? &options->paint_options : nullptr; }
double tool_opacity() { return paint_tool_opacity(own_options()); }
int tool_paint_mode() { return paint_tool_paint_mode(own_options()); }

// What the procedure's stroke clones from.
struct {
  KespDrawable* src_drawable;
  int type;
  int offset_x, offset_y;
} non_gui;

void* clone_non_gui_paint_func(PaintCore* pc, KespDrawable* drawable, int state) {
  // Makes a dab at each call whatever the state, with the opacity and mode of the tool's options.
  clone_motion(pc, drawable, non_gui.src_drawable, non_gui.type, non_gui.offset_x,
               non_gui.offset_y, tool_opacity(), tool_paint_mode());
  return nullptr;
}

PaintCore* core_of(Tool* tool) { return static_cast<PaintCore*>(tool->private_); }

}  // namespace

CloneOptions* clone_tool_options() { return options; }
const CloneState& clone_state() { return cs; }

void clone_set_src_drawable(KespDrawable* d) {
  // Leaving early keeps a second handler from being connected to the same drawable. An id of 0
  // means that no handler is connected.
  if (d == cs.src_drawable) return;
  if (cs.src_drawable && destroy_handler) g_signal_handler_disconnect(cs.src_drawable, destroy_handler);
  destroy_handler = 0;
  cs.src_drawable = d;
  if (d) destroy_handler = g_signal_connect(d, "destroy", G_CALLBACK(src_drawable_destroyed), nullptr);
}

Tool* tools_new_clone() {
  paint_tool_options(options, clone_options_new, CLONE, clone_options_reset);
  Tool* tool = paint_tool_new(CLONE, clone_paint_func, FALSE);
  tool->cursor_update_func = clone_cursor_update;
  core_of(tool)->core->draw_func = clone_draw;
  return tool;
}

void tools_free_clone(Tool* tool) { paint_core_free(tool); }

void* clone_paint_func(PaintCore* pc, KespDrawable* drawable, int state) {
  Tool* tool = active_tool;
  const int cx = int(pc->curx), cy = int(pc->cury);
  const bool control = (pc->state & GDK_CONTROL_MASK) != 0;
  switch (state) {
    case PAINT_INIT:
      // Control at the press picks the source instead of painting. Setting first makes the next
      // painted dab measure a new offset.
      if (control) {
        cs.src_display = DisplayHandle(tool ? tool->display : nullptr);
        clone_set_src_drawable(drawable);
        cs.src_x = cx;
        cs.src_y = cy;
        cs.first = TRUE;
      } else if (options->aligned == CLONE_NON_ALIGNED) {
        // Non-aligned strokes each begin at the same source point, so it is saved here and a new
        // offset is forced. Aligned strokes skip this and go on with the offset they have.
        cs.first = TRUE;
        cs.saved_x = cs.src_x;
        cs.saved_y = cs.src_y;
      }
      if (options->type == PATTERN_CLONE && !patterns_get_active())
        g_message(_("No patterns available for this operation."));
      break;
    case PAINT_MOTION:
      // Dragging with Control moves the source point and paints nothing.
      if (control) {
        cs.src_x = cx;
        cs.src_y = cy;
        cs.first = TRUE;
      } else {
        cs.dest_x = cx;
        cs.dest_y = cy;
        if (options->aligned == CLONE_REGISTERED) {
          cs.offset_x = cs.offset_y = 0;
        } else if (cs.first) {
          cs.offset_x = cs.src_x - cs.dest_x;
          cs.offset_y = cs.src_y - cs.dest_y;
          cs.first = FALSE;
        }
        cs.src_x = cs.dest_x + cs.offset_x;
        cs.src_y = cs.dest_y + cs.offset_y;
        clone_motion(pc, drawable, cs.src_drawable, options->type, cs.offset_x, cs.offset_y,
                     tool_opacity(), tool_paint_mode());
      }
      // The cross is drawn from trans_tx and trans_ty, not from src_x and src_y, so the pause may
      // follow the change of source but must come before those two are computed anew below.
      if (tool) draw_core_pause(pc->core, tool);
      break;
    case PAINT_FINISH:
      if (tool) draw_core_stop(pc->core, tool);
      // Puts the source back for the next stroke. If first is still TRUE no dab was painted, as
      // after a pick with Control, and the newly picked point must not be overwritten by the saved
      // one.
      if (options->aligned == CLONE_NON_ALIGNED && !cs.first) {
        cs.src_x = cs.saved_x;
        cs.src_y = cs.saved_y;
      }
      return nullptr;
    default:
      break;
  }
  // Without a tool or its display there is nowhere to show the cross; the dab has already been
  // made.
  if (!tool || !tool->display) return nullptr;
  // A source display closed since falls back to the painting display.
  QDisplay* sd = cs.src_display.get();
  if (!sd) {
    sd = tool->display;
    cs.src_display = DisplayHandle(sd);
  }
  qdisplay_transform_coords(sd, cs.src_x, cs.src_y, &cs.trans_tx, &cs.trans_ty, TRUE);
  if (!sd->canvas || !sd->canvas->window) return nullptr;
  // The cross belongs to the source's window, which can differ from the one being painted in.
  if (state == PAINT_INIT)
    draw_core_start(pc->core, sd->canvas->window, tool);
  else if (state == PAINT_MOTION)
    draw_core_resume(pc->core, tool);
  return nullptr;
}

void clone_draw(Tool* tool) {
  PaintCore* pc = core_of(tool);
  DrawCore* core = pc->core;
  // A pattern has no source point, so it gets no cross.
  if (!core->gc || !core->win || options->type != IMAGE_CLONE) return;
  gdk_draw_line(core->win, core->gc, cs.trans_tx - 7, cs.trans_ty, cs.trans_tx + 7, cs.trans_ty);
  gdk_draw_line(core->win, core->gc, cs.trans_tx, cs.trans_ty - 7, cs.trans_tx, cs.trans_ty + 7);
}

void clone_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  paint_tool_layer_cursor(display, event, GDK_PENCIL);
}

void clone_motion(PaintCore* pc, KespDrawable* drawable, KespDrawable* src, int type,
                  int offset_x, int offset_y, double opacity, int paint_mode) {
  // An image source that is missing or no longer part of an image ends the dab here; a pattern
  // needs no source drawable.
  if (type == IMAGE_CLONE && (!src || !kesp_drawable_qimage(src))) return;
  if (!kesp_drawable_qimage(drawable)) return;
  TempBuf* area = paint_core_get_paint_area(pc, drawable);
  if (!area) return;
  if (type == IMAGE_CLONE) {
    int x1, y1, x2, y2;
    // Without a usable source rectangle nothing is pasted for this dab.
    if (!clone_source_rect(area, src, offset_x, offset_y, &x1, &y1, &x2, &y2)) return;
    PixelRegion srcPR;
    if (src != drawable) {
      // Another drawable isn't changed by this stroke, so its pixels can be read directly.
      pixel_region_init(&srcPR, kesp_drawable_data(src), x1, y1, x2 - x1, y2 - y1, false);
    } else {
      // Painting onto the source reads it as it was before the stroke.
      TempBuf* orig = paint_core_get_orig_image(pc, drawable, x1, y1, x2, y2);
      paint_buffer_region(&srcPR, orig);
    }
    clone_fill_from_source(drawable, src, &srcPR, area, offset_x, offset_y, x1, y1);
  } else {
    Pattern* pattern = patterns_get_active();
    // Tested at each dab, because the message at the start of the stroke doesn't stop it.
    if (!pattern) return;
    clone_fill_from_pattern(drawable, pattern, area, offset_x, offset_y);
  }
  // Opacity is scaled to 0..255 and cut to an integer: 0.5 gives 127.
  paint_core_paste_canvas(pc, drawable, 255, int(opacity * 255), paint_mode, SOFT, CONTINUOUS);
}

gboolean clone_stroke(KespDrawable* drawable, KespDrawable* src_drawable, int type, double src_x,
                      double src_y, int n, const double* points) {
  // Guards the reads of points[0] and points[1] below, the first point's coordinates.
  if (n < 1 || !points) return FALSE;
  non_gui.src_drawable = src_drawable;
  non_gui.type = type;
  // One offset, measured at the first point, serves the whole stroke. The cut is towards zero: a
  // source x of 10.5 and a first x of 20 give -9. It must be set before paint_core_stroke, whose
  // dabs read it.
  non_gui.offset_x = int(src_x - points[0]);
  non_gui.offset_y = int(src_y - points[1]);
  return paint_core_stroke(drawable, n, points, clone_non_gui_paint_func);
}
