// The transform core: what rotate, scale, shear and perspective (and,
// without interaction, flip) share. The tool record and its handlers, the
// box of what is transformed, the frame with its handles and grid, the one
// information dialog with its commit and reset buttons, the matrix from the
// untransformed box to the transformed shape, and the commit: cut the
// selection (or take the whole layer), resample it, paste it back, all in
// one undo group.
//
// A concrete tool makes its Tool with transform_core_new and sets
// trans_func, which is called in four states (TransformState). The record
// (the Tool's private_) is owned by the tool and freed by transform_core_free.
//
// Commits run the resampler synchronously; its progress lets the main loop
// handle pending events. Meanwhile tool changes and halts are deferred
// (tools_defer_*) until the commit returns, the cut pixels stay with the
// record, and the image is held, so nothing the commit uses goes away.
#pragma once

#include <gtk/gtk.h>

#include "pixel/tile_manager.h"
#include "tools/draw_core.h"
#include "tools/transform/matrix.h"
#include "tools/transform/transform_resampler.h"

struct Tool;
struct QDisplay;
struct KespImage;
struct KespDrawable;
struct KespLayer;
struct InfoDialog;

enum TransformState {
  TRANSFORM_INIT = 0,
  TRANSFORM_MOTION = 1,
  TRANSFORM_RECALC = 2,
  TRANSFORM_FINISH = 3
};

// What the current drag moves.
enum TransformFunction {
  TRANSFORM_CREATING = 0,
  TRANSFORM_HANDLE_1 = 1,
  TRANSFORM_HANDLE_2 = 2,
  TRANSFORM_HANDLE_3 = 3,
  TRANSFORM_HANDLE_4 = 4,
  TRANSFORM_HANDLE_CENTER = 5
};

// INIT and MOTION return none; RECALC returns non-null for TRUE; FINISH the
// new tiles (owned by the caller) or none.
using TransformFunc = void* (*)(Tool* tool, QDisplay* display, int state);

struct TransformCore {
  DrawCore* core;
  int startx, starty;  // image position of the press of the current drag
  int curx, cury;      // of the latest motion
  int lastx, lasty;    // of the motion before
  unsigned int state;  // modifier and button state of the latest motion
  int x1, y1, x2, y2;  // the box, image coordinates, x2 and y2 exclusive
  int cx, cy;          // its centre (integer division)
  double tx1, ty1, tx2, ty2, tx3, ty3, tx4, ty4;  // corners after the transform
  double tcx, tcy;                                // the centre after (ROTATE)
  int sx1, sy1, sx2, sy2, sx3, sy3, sx4, sy4;     // corners on the screen
  int scx, scy;                                   // the centre on the screen
  Matrix3 transform;   // untransformed to transformed image positions
  double trans_info[8];
  TileManager* cut_tiles;  // only inside a commit
  TransformFunc trans_func;
  int function;  // TransformFunction
  gboolean interactive;
  gboolean bpressed;
  int ngx, ngy;             // grid lines, vertical and horizontal
  double* grid_coords;      // 4 doubles a line, vertical lines first; or none
  double* tgrid_coords;     // the same transformed
  gboolean committing;      // inside transform_core_doit
};

Tool* transform_core_new(int tool_type, gboolean interactive);
// Releases the record and what it holds, and the information dialog.
void transform_core_free(Tool* tool);
void transform_core_doit(Tool* tool, QDisplay* display);
// The pixels to transform: with a selection they are cut out of the
// drawable (new_layer TRUE), without one the whole drawable is copied
// (FALSE). Always with alpha, indexed kept indexed, x, y the image position.
TileManager* transform_core_cut(KespImage* image, KespDrawable* drawable, gboolean* new_layer);
// Puts the tiles back (taking them over): a floating "Transformation" for a
// new layer, else the layer's new pixels (with alpha); a drawable that is no
// layer is left as it was. The layer changed or made, or none.
KespLayer* transform_core_paste(KespImage* image, KespDrawable* drawable, TileManager* tiles,
                                gboolean new_layer);
// The resampler with the transform options' direction and Clip (while a
// tool is active) and the "cubic-interpolation" setting; on success the
// image's locked paths move alike. progress may be none.
TileManager* transform_core_do(KespImage* image, KespDrawable* drawable, TileManager* tiles,
                               gboolean interpolation, const Matrix3 matrix,
                               TransformProgressFunc progress, void* progress_data);
// transform_core_do with a progress on the display showing the message
// (none without a display): what the tools' TRANSFORM_FINISH runs.
TileManager* transform_core_do_with_progress(KespImage* image, KespDrawable* drawable,
                                             QDisplay* display, const char* message,
                                             TileManager* tiles, gboolean interpolation,
                                             const Matrix3 matrix);
// An information dialog's pair of position or size fields: a spin button
// titled x_title that becomes field 0 of a size entry titled y_title over
// values (two doubles; pixels and percent offered), calling callback with
// data. *forget is cleared when the dialog goes.
GtkWidget* transform_core_add_size_pair(InfoDialog* dialog, const char* x_title,
                                        const char* y_title, double* values, int unit,
                                        GCallback callback, gpointer data, GtkWidget** forget);
// What a pair shows for the image, set without calling back: its unit, the
// image's resolutions, the allowed reference values, the 0 % and 100 %
// references and the values, each per field (x then y).
struct SizePairSetting {
  int unit;
  double lower[2], upper[2];      // allowed reference values
  double size_lo[2], size_hi[2];  // the 0 % and 100 % references
  double refval[2];
};
void transform_core_size_pair_set(GtkWidget* entry, GCallback callback, gpointer data,
                                  KespImage* image, const SizePairSetting& setting);
// The unit a dialog of the display starts in: pixels in dot-for-dot, else
// the image's.
int transform_core_dialog_unit(QDisplay* display);
// TRUE while the tool is the active one with a shape on a display and no
// commit running: only then do the information dialogs' fields act.
gboolean transform_core_takes_values(Tool* tool);
void transform_core_transform_bounding_box(Tool* tool);
gboolean transform_core_bounds(Tool* tool, QDisplay* display);
gboolean transform_core_recalc(Tool* tool, QDisplay* display);
void transform_core_reset(Tool* tool, QDisplay* display);
void transform_core_setup_grid(Tool* tool);
void transform_core_grid_recalc(TransformCore* record);
// Option callbacks, for the active tool.
void transform_core_grid_density_changed();
void transform_core_showpath_changed(int pause);

void transform_core_button_press(Tool* tool, GdkEventButton* event, QDisplay* display);
void transform_core_button_release(Tool* tool, GdkEventButton* event, QDisplay* display);
void transform_core_motion(Tool* tool, GdkEventMotion* event, QDisplay* display);
void transform_core_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display);
void transform_core_control(Tool* tool, int action, QDisplay* display);
void transform_core_draw(Tool* tool);

// The one information dialog of the transform tools (made by the active
// tool's TRANSFORM_INIT, freed with the tool), or none; and its two action
// buttons once added.
extern InfoDialog* transform_info;
GtkWidget* transform_core_commit_button();
GtkWidget* transform_core_reset_button();
// The parameters as they were when the current shape's drag began.
extern double old_trans_info[8];

// What the model's tool port asks of the active transform tool (its
// parameters and cut tiles for undo, and going active again on redo).
gboolean transform_core_undo_state(int tool_ID, double** trans_info, TileManager*** cut_tiles);
void transform_core_undo_resume(int tool_ID);
