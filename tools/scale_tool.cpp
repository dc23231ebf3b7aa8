/*
 * Scales the transform core's frame and commits the result as new tiles. The box being edited
 * lives in trans_info, while the core's x1 to y2 keep the starting box that ratios and matrix are
 * measured against. Drags and typed sizes both change trans_info and then go through recalc, which
 * rebuilds the matrix, the mapped box and the dialog texts in that order. The INIT state has to
 * come first, as it builds the dialog and copies the starting box into trans_info.
 */
#include "tools/scale_tool.h"

#include <stdio.h>

#include "base/intl.h"
#include "base/kespunit.h"
#include "display/qdisplay.h"
#include "model/kesp_image.h"
#include "tools/tools.h"
#include "tools/transform/tool_matrices.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"
#include "widgets/info_dialog.h"
#include "widgets/size_entry.h"

namespace {

// What the dialog shows, one set for the program.
char orig_width_buf[40], orig_height_buf[40];
// The dialog's labels are given these buffers, so the texts are rewritten in place before
// info_dialog_update.
char x_ratio_buf[40], y_ratio_buf[40];
double size_vals[2];
GtkWidget* sizeentry = nullptr;
int label_unit = UNIT_PIXEL;  // the starting size's unit: the entry's, unless percent

TransformCore* core_of(Tool* tool) { return static_cast<TransformCore*>(tool->private_); }
TransformBox box_of(const TransformCore* tc) { return {tc->x1, tc->y1, tc->x2, tc->y2}; }

void info_update(Tool* tool) {
  TransformCore* tc = core_of(tool);
  KespImage* image = tool->display ? tool->display->image : nullptr;
  if (sizeentry) {
    const int unit = kesp_size_entry_get_unit(KESP_SIZE_ENTRY(sizeentry));
    // Percent has no meaning for the starting size itself, so the last other unit stays in use
    // while the entry shows percent.
    if (unit != UNIT_PERCENT) label_unit = unit;
  }
  const int w = tc->x2 - tc->x1, h = tc->y2 - tc->y1;
  // Without an image there is no resolution to convert with, so the size is given in pixels.
  if (label_unit == UNIT_PIXEL || !image) {
    snprintf(orig_width_buf, sizeof orig_width_buf, "%d", w);
    snprintf(orig_height_buf, sizeof orig_height_buf, "%d", h);
  } else {
    const double factor = kesp_unit_get_factor(label_unit);
    const char* symbol = kesp_unit_get_symbol(label_unit);
    // One digit more than the unit's own. For a unit with 2 digits and a factor of 1, 144 pixels
    // at a resolution of 72 read 2.000, followed by the symbol.
    const int digits = kesp_unit_get_digits(label_unit) + 1;
    snprintf(orig_width_buf, sizeof orig_width_buf, "%.*f %s", digits,
             w * factor / image->xresolution, symbol);
    snprintf(orig_height_buf, sizeof orig_height_buf, "%.*f %s", digits,
             h * factor / image->yresolution, symbol);
  }
  const double* info = tc->trans_info;
  // Each edge is cut to a whole pixel before the subtraction: edges at 10.6 and 50.4 give 50 - 10
  // = 40, not 39.8.
  size_vals[0] = int(info[SCALE_X2]) - int(info[SCALE_X1]);
  size_vals[1] = int(info[SCALE_Y2]) - int(info[SCALE_Y1]);
  double rx, ry;
  scale_tool_ratios(info, box_of(tc), &rx, &ry);
  snprintf(x_ratio_buf, sizeof x_ratio_buf, "%0.2f", rx);
  snprintf(y_ratio_buf, sizeof y_ratio_buf, "%0.2f", ry);
  // Runs last, when all the texts and sizes the dialog reads have been renewed.
  if (transform_info) {
    info_dialog_update(transform_info);
    info_dialog_popup(transform_info);
  }
}

void* recalc(Tool* tool) {
  TransformCore* tc = core_of(tool);
  // Takes both boxes and the handle in use, so trans_info must already hold the new values.
  scale_tool_matrix(tc->trans_info, box_of(tc), tc->function, tc->transform);
  transform_core_transform_bounding_box(tool);
  info_update(tool);
  return tool;
}

void size_changed(GtkWidget* w, gpointer data) {
  auto* tool = static_cast<Tool*>(data);
  if (!transform_core_takes_values(tool)) return;
  TransformCore* tc = core_of(tool);
  KespSizeEntry* gse = KESP_SIZE_ENTRY(w);
  // Never below one pixel, whatever was typed.
  const int width = MAX(1, int(kesp_size_entry_get_refval(gse, 0) + 0.5));
  const int height = MAX(1, int(kesp_size_entry_get_refval(gse, 1) + 0.5));
  double* info = tc->trans_info;
  // A size equal to the present one returns before the pause and causes no redraw.
  if (info[SCALE_X2] - info[SCALE_X1] == width && info[SCALE_Y2] - info[SCALE_Y1] == height)
    return;
  draw_core_pause(tc->core, tool);
  // The upper left corner stays and the lower right one moves: with X1 at 10, a width of 100 puts
  // X2 at 110.
  info[SCALE_X2] = info[SCALE_X1] + width;
  info[SCALE_Y2] = info[SCALE_Y1] + height;
  recalc(tool);
  draw_core_resume(tc->core, tool);
}

void unit_changed(GtkWidget*, gpointer data) {
  auto* tool = static_cast<Tool*>(data);
  // A new unit changes only how sizes are written. Box and matrix stay, so the outline needs no
  // pause.
  if (transform_core_takes_values(tool)) info_update(tool);
}

void make_dialog(Tool* tool, int unit) {
  transform_info = info_dialog_new(_("Scaling Information"));
  info_dialog_add_label(transform_info, _("Original Width:"), orig_width_buf);
  info_dialog_add_label(transform_info, _("Height:"), orig_height_buf);
  sizeentry = transform_core_add_size_pair(transform_info, _("Current Width:"), _("Height:"),
                                          size_vals, unit, G_CALLBACK(size_changed), tool,
                                          &sizeentry);
  // Connected separately because the call above is given the handler for sizes only.
  g_signal_connect(sizeentry, "unit_changed", G_CALLBACK(unit_changed), tool);
  info_dialog_add_label(transform_info, _("Scale Ratio X:"), x_ratio_buf);
  info_dialog_add_label(transform_info, _("Y:"), y_ratio_buf);
  GtkTable* table = GTK_TABLE(transform_info->info_table);
  gtk_table_set_row_spacing(table, 1, 4);
  gtk_table_set_row_spacing(table, 2, 0);
}

void* transform_func(Tool* tool, QDisplay* display, int state) {
  TransformCore* tc = core_of(tool);
  switch (state) {
    case TRANSFORM_INIT: {
      // Set before the dialog is built, since the entry is created on this array and the settings
      // below copy from it.
      size_vals[0] = tc->x2 - tc->x1;
      size_vals[1] = tc->y2 - tc->y1;
      const int unit = transform_core_dialog_unit(display);
      if (!transform_info) make_dialog(tool, unit);
      if (display && sizeentry) {
        // The lower limit of 1 matches the floor that size_changed applies.
        const SizePairSetting s = {unit,          {1, 1}, {16777216, 16777216}, {0, 0},
                                   {size_vals[0], size_vals[1]}, {size_vals[0], size_vals[1]}};
        transform_core_size_pair_set(sizeentry, G_CALLBACK(size_changed), tool, display->image,
                                     s);
      }
      gtk_widget_set_sensitive(transform_info->shell, TRUE);
      // The edited box starts equal to the starting box, so both ratios begin at 1.
      tc->trans_info[SCALE_X1] = tc->x1;
      tc->trans_info[SCALE_Y1] = tc->y1;
      tc->trans_info[SCALE_X2] = tc->x2;
      tc->trans_info[SCALE_Y2] = tc->y2;
      return nullptr;
    }
    case TRANSFORM_MOTION:
      // Passes the movement since the last event, not since the press, so trans_info gathers the
      // drag: from 115 to 120 the step is 5.
      scale_tool_motion(tc->trans_info, box_of(tc), tc->function, tc->curx - tc->lastx,
                        tc->cury - tc->lasty, tc->state);
      return recalc(tool);
    case TRANSFORM_RECALC:
      return recalc(tool);
    case TRANSFORM_FINISH:
      // Greyed out before the display is tested, so the dialog stops taking input in either case.
      if (transform_info) gtk_widget_set_sensitive(transform_info->shell, FALSE);
      if (!display) return nullptr;
      // Uses the matrix left by the last recalc; the box is not worked out again at the commit.
      return scale_tool_transform(display->image, kesp_image_active_drawable(display->image),
                                  display, tc->trans_info, tc->cut_tiles,
                                  transform_tool_smoothing(), tc->transform);
    default:
      return nullptr;
  }
}

}  // namespace

Tool* scale_tool_new() {
  Tool* tool = transform_core_new(SCALE, TRUE);
  core_of(tool)->trans_func = transform_func;
  return tool;
}

void scale_tool_free(Tool* tool) { transform_core_free(tool); }

TileManager* scale_tool_transform(KespImage* image, KespDrawable* drawable, QDisplay* display,
                                  const double*, TileManager* tiles, gboolean interpolation,
                                  const Matrix3 matrix) {
  return transform_core_do_with_progress(image, drawable, display, _("Scaling..."), tiles,
                                         interpolation, matrix);
}

// Null until the dialog has been built.
GtkWidget* scale_tool_size_entry() { return sizeentry; }

// The pointers stay valid for the whole run, but the next info_update changes the text behind
// them. Anything other than 0, 1 or 2 gives the Y ratio.
const char* scale_tool_text(int which) {
  switch (which) {
    case 0: return orig_width_buf;
    case 1: return orig_height_buf;
    case 2: return x_ratio_buf;
    default: return y_ratio_buf;
  }
}
