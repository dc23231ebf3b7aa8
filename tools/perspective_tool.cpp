/*
 * Keeps four draggable corners in trans_info and derives from them the matrix, the outline and the
 * dialog's text. The transform core calls transform_func with a state: INIT sets the corners to
 * the box, MOTION shifts one, RECALC derives everything again, and FINISH applies the last matrix
 * to the active drawable. FINISH relies on a recalc having filled that matrix.
 */
#include "tools/perspective_tool.h"

#include "base/intl.h"
#include "display/qdisplay.h"
#include "model/kesp_image.h"
#include "tools/tools.h"
#include "tools/transform/tool_matrices.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"
#include "widgets/info_dialog.h"

namespace {

// The dialog's labels are given these rows as their text, so the buffer is static and outlasts any
// one tool.
char matrix_row_buf[3][40];

TransformCore* core_of(Tool* tool) { return static_cast<TransformCore*>(tool->private_); }

void* recalc(Tool* tool) {
  TransformCore* tc = core_of(tool);
  const gboolean mapped =
      perspective_tool_matrix(tc->trans_info, {tc->x1, tc->y1, tc->x2, tc->y2}, tc->transform);
  // Runs before the fallback below, which overwrites the box corners it works out.
  transform_core_transform_bounding_box(tool);
  if (!mapped) {
    // The matrix sends everything to corner 1: show the corners as dragged.
    double* t = tc->trans_info;
    tc->tx1 = t[0], tc->ty1 = t[1], tc->tx2 = t[2], tc->ty2 = t[3];
    tc->tx3 = t[4], tc->ty3 = t[5], tc->tx4 = t[6], tc->ty4 = t[7];
  }
  // The rows are written first, so that the dialog update shows the new matrix.
  perspective_tool_matrix_text(tc->transform, matrix_row_buf);
  if (transform_info) {
    info_dialog_update(transform_info);
    info_dialog_popup(transform_info);
  }
  return tool;
}

void* transform_func(Tool* tool, QDisplay* display, int state) {
  TransformCore* tc = core_of(tool);
  double* t = tc->trans_info;
  switch (state) {
    case TRANSFORM_INIT:
      if (!transform_info) {
        transform_info = info_dialog_new(_("Perspective Transform Information"));
        info_dialog_add_label(transform_info, "Matrix:", matrix_row_buf[0]);
        info_dialog_add_label(transform_info, "", matrix_row_buf[1]);
        info_dialog_add_label(transform_info, "", matrix_row_buf[2]);
      }
      gtk_widget_set_sensitive(transform_info->shell, TRUE);
      // Corners run top left, top right, bottom left, bottom right, as x, y pairs; recalc and the
      // handle index depend on this order.
      t[0] = tc->x1, t[1] = tc->y1, t[2] = tc->x2, t[3] = tc->y1;
      t[4] = tc->x1, t[5] = tc->y2, t[6] = tc->x2, t[7] = tc->y2;
      return nullptr;
    case TRANSFORM_MOTION:
      if (tc->function >= TRANSFORM_HANDLE_1 && tc->function <= TRANSFORM_HANDLE_4) {
        // The third handle gives i = 4, the bottom left pair. Moving the pointer from (10, 10) to
        // (14, 9) adds 4 to t[4] and -1 to t[5].
        const int i = 2 * (tc->function - TRANSFORM_HANDLE_1);
        t[i] += tc->curx - tc->lastx;
        t[i + 1] += tc->cury - tc->lasty;
      }
      return recalc(tool);
    case TRANSFORM_RECALC:
      return recalc(tool);
    case TRANSFORM_FINISH:
      // The dialog is greyed out, not destroyed, and INIT makes it usable again.
      if (transform_info) gtk_widget_set_sensitive(transform_info->shell, FALSE);
      if (!display) return nullptr;
      return perspective_tool_transform(display->image,
                                        kesp_image_active_drawable(display->image), display,
                                        tc->cut_tiles, transform_tool_smoothing(), tc->transform);
    default:
      return nullptr;
  }
}

}  // namespace

Tool* perspective_tool_new() {
  Tool* tool = transform_core_new(PERSPECTIVE, TRUE);
  core_of(tool)->trans_func = transform_func;
  return tool;
}

void perspective_tool_free(Tool* tool) { transform_core_free(tool); }

TileManager* perspective_tool_transform(KespImage* image, KespDrawable* drawable,
                                        QDisplay* display, TileManager* tiles,
                                        gboolean interpolation, const Matrix3 matrix) {
  return transform_core_do_with_progress(image, drawable, display, _("Perspective..."), tiles,
                                         interpolation, matrix);
}

// A row outside 0..2 gives row 0. The pointer leads into the shared buffer, so the next recalc
// changes its text.
const char* perspective_tool_row_text(int r) { return matrix_row_buf[r < 0 || r > 2 ? 0 : r]; }
