/*
 * Turns a mouse drag into a rectangular or elliptical selection. The press stores the origin in
 * image pixels, resolves a fixed size to pixels and starts the outline. Motions rebuild the box
 * while the draw core is paused, and the release sorts its corners and passes it to the selection
 * call. Both tools run the same handlers on a RectSelect held in tool->private_, and tool->type
 * picks the options and the final shape.
 */
#include "tools/rect_select.h"

#include <stdlib.h>

#include "base/intl.h"
#include "base/kespunit.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/floating_sel.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "tools/draw_core.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

namespace {

// One option set for each tool type, held here because the reset callbacks take no argument and
// must find theirs on their own.
SelectionOptions* rect_options = nullptr;
SelectionOptions* ellipse_options = nullptr;

void rect_select_options_reset() { selection_options_reset(rect_options); }
void ellipse_select_options_reset() { selection_options_reset(ellipse_options); }

SelectionOptions* options_of(Tool* tool) {
  return tool->type == ELLIPSE_SELECT ? ellipse_options : rect_options;
}

Tool* new_tool(int type, void (*draw)(Tool*)) {
  if (type == ELLIPSE_SELECT)
    selection_tool_options(&ellipse_options, type, ellipse_select_options_reset);
  else
    selection_tool_options(&rect_options, type, rect_select_options_reset);
  return selection_tool_new(type, g_new0(RectSelect, 1), draw, FALSE, rect_select_button_press,
                            rect_select_button_release, rect_select_motion);
}

void status_pop(QDisplay* d, RectSelect* rs) {
  if (d->statusbar) gtk_statusbar_pop(GTK_STATUSBAR(d->statusbar), rs->context_id);
}

void status_push(QDisplay* d, RectSelect* rs, const char* text) {
  if (d->statusbar) gtk_statusbar_push(GTK_STATUSBAR(d->statusbar), rs->context_id, text);
}

// Screen corners of the dragged rectangle.
void screen_box(Tool* tool, int* x1, int* y1, int* x2, int* y2) {
  // A drag to the left or up leaves w or h negative, so the corners are sorted before the
  // transform and the outline gets a width and height that can be drawn. With x = 50 and w = -20,
  // ax is 30 and bx is 50.
  auto* rs = static_cast<RectSelect*>(tool->private_);
  int ax = MIN(rs->x, rs->x + rs->w), ay = MIN(rs->y, rs->y + rs->h);
  int bx = MAX(rs->x, rs->x + rs->w), by = MAX(rs->y, rs->y + rs->h);
  qdisplay_transform_coords(tool->display, ax, ay, x1, y1, FALSE);
  qdisplay_transform_coords(tool->display, bx, by, x2, y2, FALSE);
}

}  // namespace

Tool* tools_new_rect_select() { return new_tool(RECT_SELECT, rect_select_draw); }
void tools_free_rect_select(Tool* tool) { selection_tool_free(tool); }
Tool* tools_new_ellipse_select() { return new_tool(ELLIPSE_SELECT, ellipse_select_draw); }
void tools_free_ellipse_select(Tool* tool) { selection_tool_free(tool); }

void rect_select_button_press(Tool* tool, GdkEventButton* event, QDisplay* d) {
  auto* rs = static_cast<RectSelect*>(tool->private_);
  KespImage* image = d->image;
  qdisplay_untransform_coords(d, int(event->x), int(event->y), &rs->x, &rs->y, TRUE, FALSE);

  SelectionOptions* o = options_of(tool);
  rs->fixed_size = o->fixed_size;
  int fw = o->fixed_width, fh = o->fixed_height;
  // Percent is taken of the image, in whole pixels: 50 on a width of 640 gives 320.
  if (o->fixed_unit == UNIT_PERCENT) {
    fw = image->width * fw / 100;
    fh = image->height * fh / 100;
  } else if (o->fixed_unit != UNIT_PIXEL) {
    double factor = kesp_unit_get_factor(o->fixed_unit);
    // With a factor of 1 and a resolution of 72, a typed 2 becomes 144 pixels. Without a positive
    // factor the number is used as pixels.
    if (factor > 0) {
      fw = int(fw * image->xresolution / factor);
      fh = int(fh * image->yresolution / factor);
    }
  }
  // At least one pixel, because the motion handler divides by the fixed width to get the ratio.
  rs->fixed_width = MAX(1, fw);
  rs->fixed_height = MAX(1, fh);
  // A click without motion keeps this zero size, which the release takes as an empty drag when the
  // size is free.
  rs->w = rs->h = 0;
  rs->center = FALSE;

  // A true return ends the press here, with no message pushed and no outline started.
  if (selection_tool_press(tool, event, d)) return;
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

  // After a centred motion x and y hold a corner, so the origin is recovered from the middle of
  // the box. With an origin of 100 and w = 11, x is 95, and 95 + 11 / 2 gives 100 again.
  int ox = rs->center ? rs->x + rs->w / 2 : rs->x;
  int oy = rs->center ? rs->y + rs->h / 2 : rs->y;
  int px, py, cx, cy;
  tools_motion_pointer(event, d, &px, &py);
  qdisplay_untransform_coords(d, px, py, &cx, &cy, TRUE, FALSE);
  int dx = cx - ox, dy = cy - oy;
  gboolean shift = (event->state & GDK_SHIFT_MASK) != 0;
  gboolean control = (event->state & GDK_CONTROL_MASK) != 0;

  int w, h;
  if (!rs->fixed_size) {
    w = dx;
    h = dy;
    // Shift makes a square of the longer side and keeps the direction of the drag: dx = -30 and dy
    // = 10 give w = -30 and h = 30.
    if (shift) {
      int s = MAX(abs(w), abs(h));
      w = w < 0 ? -s : s;
      h = h < 0 ? -s : s;
    }
  } else if (!shift) {
    // The pointer only chooses the side on which the fixed box lies; a distance of zero counts as
    // left or up.
    w = dx <= 0 ? -rs->fixed_width : rs->fixed_width;
    h = dy <= 0 ? -rs->fixed_height : rs->fixed_height;
  } else {
    // Shift with a fixed size keeps its proportions but lets it grow. For 100 x 50 the ratio is
    // 0.5; dx = 80 and dy = -20 compare 40 with 20, so the width leads and h becomes 40, then -40
    // to follow the pointer.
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
      // The extra pixel is the origin itself: five pixels to either side make a width of 11.
      rs->w = 2 * abs(w) + 1;
      rs->h = 2 * abs(h) + 1;
    } else if (!shift) {
      rs->x = ox - w / 2;
      rs->y = oy - h / 2;
      rs->w = w;
      rs->h = h;
    } else {
      // The signs are kept here, so the box may have a negative size while it surrounds the
      // origin; drawing and release both sort that out.
      rs->x = ox - w;
      rs->y = oy - h;
      rs->w = 2 * w;
      rs->h = 2 * h;
    }
    // Tells the next motion that x and y are now a corner and no longer the origin, even if
    // Control is let go by then.
    rs->center = TRUE;
  }

  // The previous message goes before the new one is pushed, or the status bar's stack would grow
  // with every motion.
  status_pop(d, rs);
  char text[128];
  // The format is the display's own, made for these four arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  double factor = kesp_unit_get_factor(d->image->unit);
  // One branch passes integers and the other doubles, so the display's format string has to be
  // built for the same choice. At a factor of 1 and a resolution of 72, 144 pixels are shown as 2.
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
  // Popped before the test below, so the message also goes when the release selects nothing.
  status_pop(d, rs);
  if (!selection_tool_release(tool, event)) return;

  int x = rs->w < 0 ? rs->x + rs->w : rs->x;
  int y = rs->h < 0 ? rs->y + rs->h : rs->y;
  int w = abs(rs->w), h = abs(rs->h);
  KespImage* image = d->image;
  // An empty free drag is a plain click: it anchors a floating selection if there is one, and
  // otherwise clears the mask.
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

void rect_select_control(Tool* tool, int action, QDisplay* display) {
  selection_tool_control(tool, action, display);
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
  // GDK counts arc angles in 1/64 degree, so 23040 is the full turn of 360.
  gdk_draw_arc(rs->core->win, rs->core->gc, FALSE, x1, y1, x2 - x1, y2 - y1, 0, 23040);
}
