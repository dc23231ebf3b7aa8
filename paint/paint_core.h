// The paint core: turns pointer strokes, or point lists, into brush dabs
// spaced evenly along the stroke, composites each dab into a drawable
// through a mask derived from the brush, and makes each stroke one undo
// step. Every paint tool is a Tool whose private record is a PaintCore; the
// tool only supplies the paint function, called once with PAINT_INIT at the
// start of an interactive stroke, with PAINT_MOTION for every dab and with
// PAINT_FINISH at the end.
//
// A stroke on a core:
//   paint_core_init(core, drawable, x, y)     start, FALSE without a brush
//   set core->paint_func, the start and last points
//   for each point: cur = point; paint_core_interpolate(core, drawable);
//                   last = cur
//   paint_core_finish(core, drawable, tool_ID)   one undo step
//   paint_core_cleanup(core)                      frees the stroke buffers
//
// Inside the paint function (one dab at core->cur*):
//   TempBuf* canvas = paint_core_get_paint_area(core, drawable);  null: skip
//   fill canvas (its last byte is alpha), then
//   paint_core_paste_canvas(...) or paint_core_replace_canvas(...)
//
// Ownership: each PaintCore owns its stroke buffers (the pre-stroke tiles
// kept for undo, the stroke's coverage, the canvas and pre-stroke image
// buffers) from paint_core_init to paint_core_cleanup, except the pre-stroke
// tiles, which paint_core_finish hands to the undo system. Because the
// buffers are the core's own, a stroke procedure run between the motion
// events of an interactive stroke (on non_interactive_paint_core) leaves the
// interactive stroke's undo data whole. The core holds its brush (one
// reference) over the same span. The derived brush masks are shared by all
// cores and returned owned by the paint core: use them before the next mask
// call; they are made stale when the brush painted with last changes or goes.
//
// Single thread (the toolkit's).
#pragma once

#include <gtk/gtk.h>

#include "model/kesp_object.h"
#include "model/model_ports.h"  // BrushHardness, ApplicationMode
#include "pixel/temp_buf.h"
#include "pixel/tile_manager.h"

struct Tool;
struct QDisplay;
struct DrawCore;
struct KespBrush;
struct KespDrawable;

enum PaintState { PAINT_INIT = 0, PAINT_MOTION = 1, PAINT_FINISH = 4 };

struct PaintCore;

// The tool's paint function; the tools return null.
using PaintFunc = void* (*)(PaintCore* paint_core, KespDrawable* drawable, int state);

struct PaintCore {
  DrawCore* core;  // the Shift-line outline (interactive cores only, else null)

  // First point of the stroke (for a Shift line, the point it started from).
  double startx, starty, startpressure, startxtilt, startytilt;
  // Current point: drawable coordinates, pen pressure 0..1, pen tilts.
  double curx, cury, curpressure, curxtilt, curytilt;
  // Last point that painting reached.
  double lastx, lasty, lastpressure, lastxtilt, lastytilt;

  int state;         // modifier and button state of the last event
  double distance;   // length of the stroke so far, in brush units
  double spacing;    // distance between dabs, in brush units (> 0)

  int x1, y1, x2, y2;  // bounding box of everything painted in the stroke

  KespRef<KespBrush> brush;  // brush of the current stroke, held until the cleanup
  PaintFunc paint_func;
  int pick_colors;  // Control and Alt pick colours
  int pick_state;   // a colour-picking drag is in progress

  // The stroke's buffers, owned by the core (see the top).
  TileManager* undo_tiles;    // pre-stroke state of every tile touched
  TileManager* canvas_tiles;  // one byte: coverage accumulated in the stroke
  TempBuf* canvas_buf;        // the current dab
  TempBuf* orig_buf;          // the last paint_core_get_orig_image
};

// The one core of every stroke procedure and of stroking a selection.
extern PaintCore non_interactive_paint_core;

// ---- The tool ----

// A tool of the type (inactive, no display, preserve on, auto-snap on)
// whose private record is a new PaintCore with its outline; the caller sets
// paint_func and, if it wants, pick_colors.
Tool* paint_core_new(int tool_type);
// Stops the outline, frees it, cleans the core's stroke up and frees the
// core; the tool record itself belongs to the tool table.
void paint_core_free(Tool* tool);

void paint_core_button_press(Tool* tool, GdkEventButton* event, QDisplay* display);
void paint_core_button_release(Tool* tool, GdkEventButton* event, QDisplay* display);
void paint_core_motion(Tool* tool, GdkEventMotion* event, QDisplay* display);
void paint_core_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display);
// Pause and resume do nothing; halt ends the stroke without an undo step.
void paint_core_control(Tool* tool, int action, QDisplay* display);
// The outline: a cross at the last and the current point and a line between.
void paint_core_draw(Tool* tool);

// The Shift-line constraint of the current point against the last one for
// the modifier state: Alt and Control a 45-degree line, Alt alone vertical,
// Control alone horizontal, neither unchanged.
void paint_core_constrain(double lastx, double lasty, int state, double* curx, double* cury);

// Pressure and tilts of a pointer event. An event without a pressure axis
// (a plain mouse) gives pressure 0.5; without tilt axes, tilts 0.
void paint_core_event_axes(GdkEvent* event, double* pressure, double* xtilt, double* ytilt);

// The paint core of the active tool when it is the paint tool with that ID
// (what paint undo records swap their point with), else null.
KespPaintPoint* paint_core_tool_last_point(int tool_ID);

// ---- The stroke engine ----

// Starts a stroke at (x, y), drawable coordinates, with the active brush.
// FALSE, after the message "No brushes available for use with this tool.",
// when there is none. A brush spacing of 0 or less steps one pixel along
// the brush's larger side; a zero-length brush axis counts as one pixel.
gboolean paint_core_init(PaintCore* paint_core, KespDrawable* drawable, double x, double y);
// Paints from the last point to the current point at the brush spacing; the
// remainder carries over to the next segment. Leaves cur at the segment's
// end (the caller copies it to last).
void paint_core_interpolate(PaintCore* paint_core, KespDrawable* drawable);
// Makes the stroke one undo step (group 24: a paint record with the start
// point and the tool ID, then the drawable's touched tiles); nothing when
// the drawable has no image or nothing was painted. Stroke procedures pass
// -1 as the tool ID.
void paint_core_finish(PaintCore* paint_core, KespDrawable* drawable, int tool_ID);
// Frees what is left of the core's stroke buffers.
void paint_core_cleanup(PaintCore* paint_core);

// The current gradient's colour (0..1 each) for the stroke distance with
// the gradient length; mode 0 "Once Forward", 1 "Once Backward", 2 "Loop
// Sawtooth", 3 "Loop Triangle".
void paint_core_get_color_from_gradient(PaintCore* paint_core, double gradient_length, double* r,
                                        double* g, double* b, double* a, int mode);
// The colour picker of the paint tools: the drawable's colour at (x, y)
// becomes the foreground with Control in the state, else the background;
// nothing outside the drawable.
void paint_core_sample_color(KespDrawable* drawable, int x, int y, int state);

// ---- The canvas and the brush masks ----

// The canvas for a dab at the current point: the drawable's bytes plus an
// alpha byte when it has none, brush-sized with a one-pixel border, clamped
// to the drawable; null when the dab lies wholly outside. Owned by the core;
// the caller fills it.
TempBuf* paint_core_get_paint_area(PaintCore* paint_core, KespDrawable* drawable);
// The drawable's pixels of the rectangle as they were before the stroke.
// Owned by the core, valid until the next call or the cleanup.
TempBuf* paint_core_get_orig_image(PaintCore* paint_core, KespDrawable* drawable, int x1, int y1,
                                   int x2, int y2);
// Composites the canvas into the drawable with the layer mode through the
// derived mask scaled by the brush opacity, with the image opacity.
// CONTINUOUS never builds up beyond the stroke's coverage over the
// pre-stroke pixels; INCREMENTAL builds up dab by dab.
void paint_core_paste_canvas(PaintCore* paint_core, KespDrawable* drawable, int brush_opacity,
                             int image_opacity, int paint_mode, int brush_hardness,
                             int application_mode);
// Replaces drawable pixels by the canvas weighted by the derived mask and
// the image opacity. Without alpha it pastes in "Normal" mode instead;
// otherwise only INCREMENTAL works (else a message and nothing painted).
void paint_core_replace_canvas(PaintCore* paint_core, KespDrawable* drawable, int brush_opacity,
                               int image_opacity, int brush_hardness, int application_mode);

// The "dirty" handler of the stroke brush: every derived mask made so far
// is dropped (all three caches).
void paint_core_invalidate_cache(KespBrush* brush);

// Shares the drawable's tiles of the rectangle into the core's undo_tiles
// where they are not saved yet; the warning "set_undo_tiles: undo_tiles is
// null" outside a stroke.
void set_undo_tiles(PaintCore* paint_core, KespDrawable* drawable, int x, int y, int w, int h);
// Clears the coverage tiles of the rectangle not yet touched in the stroke.
void set_canvas_tiles(PaintCore* paint_core, int x, int y, int w, int h);
// Frees the core's canvas and pre-stroke image buffers.
void paint_core_free_buffers(PaintCore* paint_core);

// The derived masks, (W + 2) x (H + 2), owned by the caches. The sub-pixel
// mask spreads the brush mask by the quarter-pixel phase of (x, y); the
// pressure mask scales it by pressure / 0.5 (clamped to 255); the solid
// mask is 255 wherever the brush mask is not 0.
MaskBuf* paint_core_subsample_mask(MaskBuf* mask, double x, double y);
MaskBuf* paint_core_pressure_mask(MaskBuf* mask, double x, double y, double pressure);
MaskBuf* paint_core_solid_mask(MaskBuf* mask);
// The quarter-pixel phase (0..4) of a coordinate.
int paint_core_subsample_phase(double v);
// subsample_kernels[j][i]: 3 x 3 weights (row-major, summing to 256) for the
// vertical phase j and the horizontal phase i.
extern const int (&subsample_kernels)[5][5][9];

// ---- The model's port ----

// The paint core as the model's paint port (stroking a selection).
ModelPaintPort paint_core_model_port();
