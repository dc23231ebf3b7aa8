/*
 * Plugs shearing into the transform core by way of one callback that the core runs for each stage
 * of the transform. Both dragging and typing in the dialog write the amounts into the core's
 * trans_info, and one recalculation turns them into the matrix, the transformed box and the
 * numbers shown. Finishing applies that matrix to the active drawable. The dialog, its spin
 * buttons and the undecided direction are state of the whole program, not of one tool record.
 */
#include "tools/shear_tool.h"

#include "base/intl.h"
#include "display/qdisplay.h"
#include "model/kesp_image.h"
#include "tools/tools.h"
#include "tools/transform/tool_matrices.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"
#include "widgets/info_dialog.h"

namespace {

// The dialog is given the addresses of these two, so they must outlive any tool; recalc copies the
// current amounts into them before refreshing it.
double shown_amount[2];
// Handed by address to shear_tool_motion, and set again at the start and the end of each shear so
// that the next drag chooses afresh.
gboolean direction_undecided = TRUE;
GtkWidget* spins[2] = {nullptr, nullptr};

TransformCore* core_of(Tool* tool) { return static_cast<TransformCore*>(tool->private_); }

void* recalc(Tool* tool) {
  TransformCore* tc = core_of(tool);
  // The matrix is rebuilt first, so that the box and the dialog follow the amounts just stored.
  shear_tool_matrix(tc->trans_info, {tc->x1, tc->y1, tc->x2, tc->y2}, tc->transform);
  transform_core_transform_bounding_box(tool);
  shown_amount[0] = tc->trans_info[SHEAR_XSHEAR];
  shown_amount[1] = tc->trans_info[SHEAR_YSHEAR];
  if (transform_info) {
    info_dialog_update(transform_info);
    info_dialog_popup(transform_info);
  }
  return tool;
}

// Sets one amount; the direction stays as it is.
void amount_changed(GtkAdjustment* adj, gpointer data, int index) {
  auto* tool = static_cast<Tool*>(data);
  if (!transform_core_takes_values(tool)) return;
  TransformCore* tc = core_of(tool);
  // Fractions are cut toward zero: 12.7 becomes 12 and -12.7 becomes -12.
  const double value = int(adj->value);
  // A signal carrying the amount already stored ends here, without a recalculation or redraw.
  if (value == tc->trans_info[index]) return;
  // The outline is paused before the amount changes and resumed after the recalculation, so that
  // it is not drawn from half-updated values.
  draw_core_pause(tc->core, tool);
  tc->trans_info[index] = value;
  recalc(tool);
  draw_core_resume(tc->core, tool);
}
void x_changed(GtkAdjustment* adj, gpointer data) { amount_changed(adj, data, SHEAR_XSHEAR); }
void y_changed(GtkAdjustment* adj, gpointer data) { amount_changed(adj, data, SHEAR_YSHEAR); }

// Page size 0: the toolkit would keep the values below the upper end minus
// the page size.
void make_dialog(Tool* tool) {
  transform_info = info_dialog_new(_("Shear Information"));
  spins[0] = info_dialog_add_spinbutton(transform_info, _("Shear Magnitude X:"), &shown_amount[0],
                                        -65536, 65536, 1, 15, 0, 1, 0, G_CALLBACK(x_changed), tool);
  spins[1] = info_dialog_add_spinbutton(transform_info, _("Y:"), &shown_amount[1], -65536, 65536,
                                        1, 15, 0, 1, 0, G_CALLBACK(y_changed), tool);
  // Without this, shear_tool_spin would hand out pointers to destroyed widgets.
  g_signal_connect(transform_info->shell, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     spins[0] = spins[1] = nullptr;
                   }),
                   nullptr);
}

void* transform_func(Tool* tool, QDisplay* display, int state) {
  TransformCore* tc = core_of(tool);
  switch (state) {
    case TRANSFORM_INIT:
      // The dialog is built once and reused: it is made sensitive here and insensitive again at
      // TRANSFORM_FINISH.
      if (!transform_info) make_dialog(tool);
      gtk_widget_set_sensitive(transform_info->shell, TRUE);
      direction_undecided = TRUE;
      tc->trans_info[SHEAR_HORZ_OR_VERT] = 0;
      tc->trans_info[SHEAR_XSHEAR] = 0;
      tc->trans_info[SHEAR_YSHEAR] = 0;
      return nullptr;
    case TRANSFORM_MOTION:
      // Updates the amounts from the current and last pointer positions; recalc then does the same
      // work as for a typed value.
      shear_tool_motion(tc->trans_info, &direction_undecided, tc->function, &tc->curx, &tc->cury,
                        tc->lastx, tc->lasty);
      return recalc(tool);
    case TRANSFORM_RECALC:
      return recalc(tool);
    case TRANSFORM_FINISH:
      if (transform_info) gtk_widget_set_sensitive(transform_info->shell, FALSE);
      direction_undecided = TRUE;
      // The image comes from the display, so without one there is nothing to shear.
      if (!display) return nullptr;
      return shear_tool_transform(display->image, kesp_image_active_drawable(display->image),
                                  display, tc->cut_tiles, transform_tool_smoothing(),
                                  tc->transform);
    default:
      return nullptr;
  }
}

}  // namespace

Tool* shear_tool_new() {
  Tool* tool = transform_core_new(SHEAR, TRUE);
  // Set after creation because the core allocates the private record that holds it.
  core_of(tool)->trans_func = transform_func;
  return tool;
}

void shear_tool_free(Tool* tool) { transform_core_free(tool); }

TileManager* shear_tool_transform(KespImage* image, KespDrawable* drawable, QDisplay* display,
                                  TileManager* tiles, gboolean interpolation,
                                  const Matrix3 matrix) {
  return transform_core_do_with_progress(image, drawable, display, _("Shearing..."), tiles,
                                         interpolation, matrix);
}

// Any value other than 0 selects the Y button.
GtkWidget* shear_tool_spin(int which) { return spins[which ? 1 : 0]; }
