#include "tools/rect_select.h"

#include <stdlib.h>

#include "base/intl.h"
#include "base/kespunit.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/floating_sel.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "tools/draw_core.h"
#include "tools/edit_selection.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

namespace {

SelectionOptions* rect_options = nullptr;
SelectionOptions* ellipse_options = nullptr;

void rect_select_options_reset() { selection_options_reset(rect_options); }
void ellipse_select_options_reset() { selection_options_reset(ellipse_options); }

SelectionOptions* options_of(Tool* tool) {
  return tool->type == ELLIPSE_SELECT ? ellipse_options : rect_options;
}

gboolean floating(KespImage* image) {
  KespLayer* layer = kesp_image_get_active_layer(image);
  return layer && layer_is_floating_sel(layer);
}

Tool* new_tool(int type, void (*draw)(Tool*)) {
  SelectionOptions*& options = type == ELLIPSE_SELECT ? ellipse_options : rect_options;
  if (!options) {
    options = selection_options_new(
        type, type == ELLIPSE_SELECT ? ellipse_select_options_reset : rect_select_options_reset);
    tools_register(type, &options->tool_options);
  } else {
    tools_register(type, &options->tool_options);
  }
  auto* rs = g_new0(RectSelect, 1);
  rs->core = draw_core_new(draw);
  rs->op = REPLACE;
  auto* tool = g_new0(Tool, 1);
  tool->type = type;
  tool->state = INACTIVE;
  tool->scroll_lock = FALSE;
  tool->auto_snap_to = TRUE;
  tool->preserve = TRUE;
  tool->private_ = rs;
  tool->button_press_func = rect_select_button_press;
  tool->button_release_func = rect_select_button_release;
  tool->motion_func = rect_select_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = rect_select_cursor_update;
  tool->control_func = rect_select_control;
  return tool;
}

void free_tool(Tool* tool) {
  auto* rs = static_cast<RectSelect*>(tool->private_);
  if (!rs) return;
  draw_core_stop(rs->core, tool);
  draw_core_free(rs->core);
  g_free(rs);
  tool->private_ = nullptr;
}

// The pointer of a motion event, asked of the window for a hint.
void pointer_of(GdkEventMotion* e, QDisplay* d, int* x, int* y) {
  if (e->is_hint && d->canvas && d->canvas->window) {
    gdk_window_get_pointer(d->canvas->window, x, y, nullptr);
  } else {
    *x = int(e->x);
    *y = int(e->y);
  }
}

void status_pop(QDisplay* d, RectSelect* rs) {
  if (d->statusbar) gtk_statusbar_pop(GTK_STATUSBAR(d->statusbar), rs->context_id);
}

void status_push(QDisplay* d, RectSelect* rs, const char* text) {
  if (d->statusbar) gtk_statusbar_push(GTK_STATUSBAR(d->statusbar), rs->context_id, text);
}

// Screen corners of the dragged rectangle.
void screen_box(Tool* tool, int* x1, int* y1, int* x2, int* y2) {
  auto* rs = static_cast<RectSelect*>(tool->private_);
  int ax = MIN(rs->x, rs->x + rs->w), ay = MIN(rs->y, rs->y + rs->h);
  int bx = MAX(rs->x, rs->x + rs->w), by = MAX(rs->y, rs->y + rs->h);
  qdisplay_transform_coords(tool->display, ax, ay, x1, y1, FALSE);
  qdisplay_transform_coords(tool->display, bx, by, x2, y2, FALSE);
}

}  // namespace

int selection_op_cursor(int op) {
  switch (op) {
    case ADD: return 156;
    case SUB: return 157;
    case INTERSECT: return 158;
    case SELECTION_MOVE_MASK: return GDK_DIAMOND_CROSS;
    case SELECTION_MOVE: return GDK_FLEUR;
    default: return GDK_TCROSS;
  }
}

void selection_tool_update_op_state(void* private_record, int x, int y, int state,
                                    QDisplay* display) {
  if (active_tool && active_tool->state == ACTIVE) return;
  auto* head = static_cast<SelectionToolHead*>(private_record);
  KespImage* image = display->image;
  gboolean shift = (state & GDK_SHIFT_MASK) != 0;
  gboolean control = (state & GDK_CONTROL_MASK) != 0;
  gboolean alt = (state & GDK_MOD1_MASK) != 0;
  if (alt && !floating(image))
    head->op = SELECTION_MOVE_MASK;
  else if (floating(image) || (!shift && !control && qdisplay_mask_value(display, x, y) != 0))
    head->op = SELECTION_MOVE;
  else if (shift && control)
    head->op = INTERSECT;
  else if (shift)
    head->op = ADD;
  else if (control)
    head->op = SUB;
  else
    head->op = REPLACE;
}

void rect_select_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  auto* head = static_cast<SelectionToolHead*>(tool->private_);
  selection_tool_update_op_state(head, int(event->x), int(event->y), int(event->state), display);
  qdisplay_install_tool_cursor(display, selection_op_cursor(head->op));
}

Tool* tools_new_rect_select() { return new_tool(RECT_SELECT, rect_select_draw); }
void tools_free_rect_select(Tool* tool) { free_tool(tool); }
Tool* tools_new_ellipse_select() { return new_tool(ELLIPSE_SELECT, ellipse_select_draw); }
void tools_free_ellipse_select(Tool* tool) { free_tool(tool); }

void rect_select_button_press(Tool* tool, GdkEventButton* event, QDisplay* d) {
  auto* rs = static_cast<RectSelect*>(tool->private_);
  KespImage* image = d->image;
  qdisplay_untransform_coords(d, int(event->x), int(event->y), &rs->x, &rs->y, TRUE, FALSE);

  SelectionOptions* o = options_of(tool);
  rs->fixed_size = o->fixed_size;
  int fw = o->fixed_width, fh = o->fixed_height;
  if (o->fixed_unit == UNIT_PERCENT) {
    fw = image->width * fw / 100;
    fh = image->height * fh / 100;
  } else if (o->fixed_unit != UNIT_PIXEL) {
    double factor = kesp_unit_get_factor(o->fixed_unit);
    if (factor > 0) {
      fw = int(fw * image->xresolution / factor);
      fh = int(fh * image->yresolution / factor);
    }
  }
  rs->fixed_width = MAX(1, fw);
  rs->fixed_height = MAX(1, fh);
  rs->w = rs->h = 0;
  rs->center = FALSE;

  gdk_pointer_grab(d->canvas->window, FALSE,
                   GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                GDK_BUTTON_RELEASE_MASK),
                   nullptr, nullptr, event->time);
  tool->state = ACTIVE;
  tool->display = d;

  if (rs->op == SELECTION_MOVE_MASK || rs->op == SELECTION_MOVE) {
    edit_select_start(tool, d, event,
                      rs->op == SELECTION_MOVE_MASK ? EDIT_MOVE_MASK : EDIT_FLOAT_AND_MOVE);
    return;
  }
  if (d->statusbar)
    rs->context_id = gtk_statusbar_get_context_id(GTK_STATUSBAR(d->statusbar), "selection");
  const char* text = rs->op == ADD         ? _("Selection: ADD")
                     : rs->op == SUB       ? _("Selection: SUBTRACT")
                     : rs->op == INTERSECT ? _("Selection: INTERSECT")
                                           : _("Selection: REPLACE");
  status_push(d, rs, text);
  draw_core_start(rs->core, d->canvas->window, tool);
}

void rect_select_motion(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  if (tool->state != ACTIVE) return;
  auto* rs = static_cast<RectSelect*>(tool->private_);
  draw_core_pause(rs->core, tool);

  int ox = rs->center ? rs->x + rs->w / 2 : rs->x;
  int oy = rs->center ? rs->y + rs->h / 2 : rs->y;
  int px, py, cx, cy;
  pointer_of(event, d, &px, &py);
  qdisplay_untransform_coords(d, px, py, &cx, &cy, TRUE, FALSE);
  int dx = cx - ox, dy = cy - oy;
  gboolean shift = (event->state & GDK_SHIFT_MASK) != 0;
  gboolean control = (event->state & GDK_CONTROL_MASK) != 0;

  int w, h;
  if (!rs->fixed_size) {
    w = dx;
    h = dy;
    if (shift) {
      int s = MAX(abs(w), abs(h));
      w = w < 0 ? -s : s;
      h = h < 0 ? -s : s;
    }
  } else if (!shift) {
    w = dx <= 0 ? -rs->fixed_width : rs->fixed_width;
    h = dy <= 0 ? -rs->fixed_height : rs->fixed_height;
  } else {
    double ratio = double(rs->fixed_height) / double(rs->fixed_width);
    if (abs(dx) * ratio > abs(dy)) {
      w = dx;
      h = int(dx * ratio);
      if ((dy < 0 && h > 0) || (dy > 0 && h < 0)) h = -h;
    } else {
      h = dy;
      w = int(dy / ratio);
      if ((dx < 0 && w > 0) || (dx > 0 && w < 0)) w = -w;
    }
  }

  if (!control) {
    rs->x = ox;
    rs->y = oy;
    rs->w = w;
    rs->h = h;
    rs->center = FALSE;
  } else {
    if (!rs->fixed_size) {
      rs->x = ox - abs(w);
      rs->y = oy - abs(h);
      rs->w = 2 * abs(w) + 1;
      rs->h = 2 * abs(h) + 1;
    } else if (!shift) {
      rs->x = ox - w / 2;
      rs->y = oy - h / 2;
      rs->w = w;
      rs->h = h;
    } else {
      rs->x = ox - w;
      rs->y = oy - h;
      rs->w = 2 * w;
      rs->h = 2 * h;
    }
    rs->center = TRUE;
  }

  status_pop(d, rs);
  char text[128];
  // The format is the display's own, made for these four arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  double factor = kesp_unit_get_factor(d->image->unit);
  if (d->dot_for_dot || !(factor > 0))
    g_snprintf(text, sizeof text, d->cursor_format_str, _("Selection: "), abs(rs->w), " x ",
               abs(rs->h));
  else
    g_snprintf(text, sizeof text, d->cursor_format_str, _("Selection: "),
               abs(rs->w) * factor / d->image->xresolution, " x ",
               abs(rs->h) * factor / d->image->yresolution);
#pragma GCC diagnostic pop
  status_push(d, rs, text);
  draw_core_resume(rs->core, tool);
}

void rect_select_button_release(Tool* tool, GdkEventButton* event, QDisplay* d) {
  auto* rs = static_cast<RectSelect*>(tool->private_);
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  status_pop(d, rs);
  draw_core_stop(rs->core, tool);
  tool->state = INACTIVE;
  if (event->state & GDK_BUTTON3_MASK) return;

  int x = rs->w < 0 ? rs->x + rs->w : rs->x;
  int y = rs->h < 0 ? rs->y + rs->h : rs->y;
  int w = abs(rs->w), h = abs(rs->h);
  KespImage* image = d->image;
  if ((w == 0 || h == 0) && !rs->fixed_size) {
    if (KespLayer* fs = kesp_image_floating_sel(image))
      floating_sel_anchor(fs);
    else
      qimage_mask_clear(image);
    qdisplays_flush();
    return;
  }
  SelectionOptions* o = options_of(tool);
  if (tool->type == ELLIPSE_SELECT)
    ellipse_select(image, x, y, w, h, rs->op, o->antialias, o->feather, o->feather_radius);
  else
    rect_select(image, x, y, w, h, rs->op, o->feather, o->feather_radius);
  qdisplays_flush();
}

void rect_select_control(Tool* tool, int action, QDisplay*) {
  auto* rs = static_cast<RectSelect*>(tool->private_);
  switch (action) {
    case TOOL_PAUSE: draw_core_pause(rs->core, tool); break;
    case TOOL_RESUME: draw_core_resume(rs->core, tool); break;
    case TOOL_HALT: draw_core_stop(rs->core, tool); break;
    default: break;
  }
}

void rect_select_draw(Tool* tool) {
  auto* rs = static_cast<RectSelect*>(tool->private_);
  int x1, y1, x2, y2;
  screen_box(tool, &x1, &y1, &x2, &y2);
  gdk_draw_rectangle(rs->core->win, rs->core->gc, FALSE, x1, y1, x2 - x1, y2 - y1);
}

void ellipse_select_draw(Tool* tool) {
  auto* rs = static_cast<RectSelect*>(tool->private_);
  int x1, y1, x2, y2;
  screen_box(tool, &x1, &y1, &x2, &y2);
  gdk_draw_arc(rs->core->win, rs->core->gc, FALSE, x1, y1, x2 - x1, y2 - y1, 0, 23040);
}
