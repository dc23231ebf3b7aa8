/*
 * Rotates the transform core's frame about a movable centre and commits the result as new tiles.
 * Angle and centre live in trans_info, which pointer drags and dialog edits both write; recalc
 * then derives the matrix, the box and the shown values from them. The core drives this through
 * transform_func, whose INIT state must come first because it builds the dialog and fills the
 * parameters. The shown values and the dialog field are shared by the whole program.
 */
#include "tools/rotate_tool.h"

#include <math.h>

#include "base/intl.h"
#include "base/kespunit.h"
#include "display/qdisplay.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "tools/tools.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"
#include "widgets/info_dialog.h"
#include "widgets/size_entry.h"

namespace {

// The values the dialog shows, one set for the program.
double shown_angle = 0;
// The dialog is built on the addresses of these values, so they are static and are rewritten in
// place.
double shown_center[2] = {0, 0};
// Null until make_dialog has run, and so is the result of rotate_tool_center_entry.
GtkWidget* sizeentry = nullptr;

TransformCore* core_of(Tool* tool) { return static_cast<TransformCore*>(tool->private_); }

bool takes_values(Tool* tool) { return transform_core_takes_values(tool); }

void* recalc(Tool* tool, QDisplay*) {
  TransformCore* tc = core_of(tool);
  // The centre is a parameter of its own: recomputing the box (after every
  // pause) must not move it back to the middle.
  tc->cx = int(tc->trans_info[ROTATE_CENTER_X]);
  tc->cy = int(tc->trans_info[ROTATE_CENTER_Y]);
  rotate_tool_matrix(tc->trans_info[ROTATE_ANGLE], tc->cx, tc->cy, tc->transform);
  // Comes after the matrix, through which the box is mapped.
  transform_core_transform_bounding_box(tool);
  // The dialog shows degrees while the parameters are kept in radians: π/2 is shown as 90.
  shown_angle = tc->trans_info[ROTATE_ANGLE] * 180.0 / G_PI;
  shown_center[0] = tc->cx;
  shown_center[1] = tc->cy;
  if (transform_info) {
    info_dialog_update(transform_info);
    info_dialog_popup(transform_info);
  }
  return tool;
}

void angle_changed(GtkAdjustment* adj, gpointer data) {
  auto* tool = static_cast<Tool*>(data);
  if (!takes_values(tool)) return;
  TransformCore* tc = core_of(tool);
  double value = adj->value * G_PI / 180.0;
  // An unchanged angle returns before the pause, so it costs no redraw.
  if (value == tc->trans_info[ROTATE_ANGLE]) return;
  // The outline is paused while angle, matrix and box change, and comes back with the new values.
  draw_core_pause(tc->core, tool);
  tc->trans_info[ROTATE_ANGLE] = value;
  recalc(tool, tool->display);
  draw_core_resume(tc->core, tool);
}

void center_changed(GtkWidget* w, gpointer data) {
  auto* tool = static_cast<Tool*>(data);
  if (!takes_values(tool)) return;
  TransformCore* tc = core_of(tool);
  KespSizeEntry* gse = KESP_SIZE_ENTRY(w);
  int x = int(kesp_size_entry_get_refval(gse, 0) + 0.5);
  int y = int(kesp_size_entry_get_refval(gse, 1) + 0.5);
  // Compared in whole pixels: with cx at 12, a typed 12.3 rounds to 12 and changes nothing.
  if (x == tc->cx && y == tc->cy) return;
  draw_core_pause(tc->core, tool);
  // Written to the parameters and not to cx and cy, since recalc overwrites those from here.
  tc->trans_info[ROTATE_CENTER_X] = x;
  tc->trans_info[ROTATE_CENTER_Y] = y;
  recalc(tool, tool->display);
  draw_core_resume(tc->core, tool);
}

void make_dialog(Tool* tool, int unit) {
  transform_info = info_dialog_new(_("Rotation Information"));
  // Page size 0: the toolkit would keep the values below 180 − page size.
  GtkWidget* spin = info_dialog_add_spinbutton(transform_info, _("Angle:"), &shown_angle, -180,
                                               180, 1, 15, 0, 1, 2, G_CALLBACK(angle_changed),
                                               tool);
  // Stepping past 180 goes on from -180, as the angle is circular.
  gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(spin), TRUE);
  // Shares its value and its handler with the spin button, so either control can set the angle.
  GtkWidget* scale = info_dialog_add_scale(transform_info, "", &shown_angle, -180, 180, 0.01,
                                           0.1, 0, -1, G_CALLBACK(angle_changed), tool);
  gtk_widget_set_size_request(scale, 180, -1);
  sizeentry = transform_core_add_size_pair(transform_info, _("Center X:"), _("Y:"), shown_center,
                                          unit, G_CALLBACK(center_changed), tool, &sizeentry);
  GtkTable* table = GTK_TABLE(transform_info->info_table);
  gtk_table_set_row_spacing(table, 1, 6);
  gtk_table_set_row_spacing(table, 2, 0);
}

void* transform_func(Tool* tool, QDisplay* display, int state) {
  TransformCore* tc = core_of(tool);
  switch (state) {
    case TRANSFORM_INIT: {
      // Set before the dialog is built or filled, because both steps read these values, and so do
      // the parameters below.
      shown_angle = 0;
      shown_center[0] = tc->cx;
      shown_center[1] = tc->cy;
      const int unit = transform_core_dialog_unit(display);
      if (!transform_info) make_dialog(tool, unit);
      if (display && sizeentry) {
        KespImage* image = display->image;
        // The centre may lie far outside the image: for a width of 640 the field accepts -65536 to
        // 66176.
        const SizePairSetting s = {unit,
                                   {-65536, -65536},
                                   {image->width + 65536.0, image->height + 65536.0},
                                   {double(tc->x1), double(tc->y1)},
                                   {double(tc->x2), double(tc->y2)},
                                   {shown_center[0], shown_center[1]}};
        transform_core_size_pair_set(sizeentry, G_CALLBACK(center_changed), tool, image, s);
      }
      gtk_widget_set_sensitive(transform_info->shell, TRUE);
      tc->trans_info[ROTATE_ANGLE] = tc->trans_info[ROTATE_REAL_ANGLE] = shown_angle;
      tc->trans_info[ROTATE_CENTER_X] = shown_center[0];
      tc->trans_info[ROTATE_CENTER_Y] = shown_center[1];
      return nullptr;
    }
    case TRANSFORM_MOTION:
      // Dragging the centre leaves the angle alone; any other handle turns the frame.
      if (tc->function == TRANSFORM_HANDLE_CENTER) {
        tc->trans_info[ROTATE_CENTER_X] = tc->curx;
        tc->trans_info[ROTATE_CENTER_Y] = tc->cury;
      } else {
        double real = rotate_tool_follow(tc->trans_info[ROTATE_REAL_ANGLE], tc->cx, tc->cy,
                                         tc->lastx, tc->lasty, tc->curx, tc->cury);
        // The unsnapped angle is kept apart so that small movements add up under Control. If the
        // snapped one were fed back, steps of 2° from 0 would each return to 0 and the frame would
        // stay put.
        tc->trans_info[ROTATE_REAL_ANGLE] = real;
        tc->trans_info[ROTATE_ANGLE] = (tc->state & GDK_CONTROL_MASK) ? rotate_tool_snap(real) : real;
      }
      recalc(tool, display);
      return tool;
    case TRANSFORM_RECALC:
      return recalc(tool, display);
    case TRANSFORM_FINISH:
      // The dialog is greyed out even when there is no display and so nothing to transform.
      if (transform_info) gtk_widget_set_sensitive(transform_info->shell, FALSE);
      if (!display) return nullptr;
      return rotate_tool_transform(display->image, kesp_image_active_drawable(display->image),
                                   display, tc->trans_info[ROTATE_ANGLE], tc->cut_tiles,
                                   transform_tool_smoothing(), tc->transform);
    default:
      return nullptr;
  }
}

}  // namespace

void rotate_tool_matrix(double angle, int cx, int cy, Matrix3 m) {
  // The centre is moved to the origin, the turn is made there, and the centre is moved back, so
  // (cx, cy) maps onto itself.
  matrix3_identity(m);
  matrix3_translate(m, -cx, -cy);
  matrix3_rotate(m, angle);
  matrix3_translate(m, cx, cy);
}

double rotate_tool_snap(double angle) {
  const double step = G_PI / 12.0;
  // Half a step is added before the cut to a whole number: 22° gives 15° and 23° gives 30°. The
  // cut goes toward zero, so 20° gives 15° but -20° gives 0.
  return step * double(int((angle + G_PI / 24.0) / step));
}

double rotate_tool_follow(double real, int cx, int cy, int lastx, int lasty, int curx, int cury) {
  // The vertical difference is reversed because image rows count downward. With last minus current
  // below, a clockwise move on the screen raises the angle: from right of the centre to straight
  // below it adds 90°.
  double a1 = atan2(double(cy) - cury, double(curx) - cx);
  double a2 = atan2(double(cy) - lasty, double(lastx) - cx);
  double d = a2 - a1;
  // atan2 jumps from π to -π left of the centre. Going from 179° to -179° gives 358°; shifting a1
  // to 181° turns that into the true step of -2°.
  if (d > G_PI || d < -G_PI) {
    a1 = a1 >= 0 ? a1 - 2 * G_PI : a1 + 2 * G_PI;
    d = a2 - a1;
  }
  real += d;
  // One correction is enough, since both the old angle and the step are at most half a turn.
  if (real < -G_PI) real += 2 * G_PI;
  if (real > G_PI) real -= 2 * G_PI;
  return real;
}

Tool* rotate_tool_new() {
  Tool* tool = transform_core_new(ROTATE, TRUE);
  core_of(tool)->trans_func = transform_func;
  return tool;
}

void rotate_tool_free(Tool* tool) { transform_core_free(tool); }

TileManager* rotate_tool_transform(KespImage* image, KespDrawable* drawable, QDisplay* display,
                                   double, TileManager* tiles, gboolean interpolation,
                                   const Matrix3 matrix) {
  return transform_core_do_with_progress(image, drawable, display, _("Rotating..."), tiles,
                                         interpolation, matrix);
}

GtkWidget* rotate_tool_center_entry() { return sizeentry; }
