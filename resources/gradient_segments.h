// The gradient editor's segment engine, without a window: the mapping
// between the 600 columns of the preview and control strip and gradient
// positions, zoom, the handles' hit tests, the selection, drags, the
// segment operations, blending endpoint colours across a selection, and the
// byte images of the preview rows and the colour swatches.
//
// Every function takes the gradient and the selection (a contiguous run
// first .. last of the gradient's chain) explicitly; the editor keeps them
// in its record and adds the redraws, hints and dirty flag. Each change
// keeps the gradient usable: the chain covers [0, 1] without a gap (a
// segment's right is its successor's left, bit for bit) and
// left <= middle <= right in every segment. Operations that free segments
// clear the gradient's last_visited and leave the selection on live
// segments.
#pragma once

#include <glib.h>

#include <string>

#include "resources/gradient_editor.h"  // the drag modes CONTROL_DRAG_*
#include "resources/gradients.h"

constexpr int kGradientEditorWidth = 600;  // W, whatever the windows' size
constexpr double kSegmentEpsilon = 1e-10;

// The selection: first .. last in chain order, both set once a gradient is
// shown.
struct SegmentRun {
  GradientSegment* first;
  GradientSegment* last;
};

// Mapping over the W columns with the scroll value v and page size p.
double control_x_to_pos(double value, double page, int x);
int control_pos_to_x(double value, double page, double pos);

// The visible range and the scroll steps the zoom buttons set.
struct ZoomRange {
  unsigned zoom;  // 1 shows the whole gradient
  double value, page, step, page_step;
};
void zoom_range_all(ZoomRange* range);
// FALSE, with nothing changed, at zoom 1.
gboolean zoom_range_minus(ZoomRange* range);
void zoom_range_plus(ZoomRange* range);

// A drag on the control strip from press to release.
struct ControlDrag {
  int mode;  // CONTROL_DRAG_*
  GradientSegment* segment;
  gboolean compress;  // Shift was held at the press
  double drag_pos, press_pos;
};

// The column of a handle: 1 the segment's left end (the last segment's right
// end when segment is null), 2 its middle; whether (x, y) lies in its
// triangle (apex at the top, half-width y div 2). Another handle type logs
// a message and is FALSE.
gboolean control_point_in_handle(Gradient* grad, double value, double page, int x, int y,
                                 GradientSegment* seg, int handle);

void control_select_one(SegmentRun* sel, GradientSegment* seg);
// Moves the nearer end of the selection (by position) to seg; ties move the
// last.
void control_select_extend(SegmentRun* sel, GradientSegment* seg, double pos);

// What a button-1 press at (x, y) did.
enum ControlPress {
  CONTROL_PRESS_NOTHING,
  CONTROL_PRESS_DRAG,      // drag is set up; the release decides drag or click
  CONTROL_PRESS_SELECTED,  // the selection changed at once; redraw the strip
};
ControlPress control_press(Gradient* grad, double value, double page, int x, int y, gboolean shift,
                           SegmentRun* sel, ControlDrag* drag);
// A drag's motion to pos; returns the number its hint shows (the handle's or
// midpoint's position, or the distance dragged so far).
double control_drag_to(Gradient* grad, SegmentRun* sel, ControlDrag* drag, double pos);
// A release within the click time: selects what was clicked. The drag is
// cleared in either case by the caller.
void control_click(SegmentRun* sel, const ControlDrag* drag, double pos);
// The (untranslated) hint for the pointer at (x, y), or null outside 0 .. 1.
const char* control_hint(Gradient* grad, double value, double page, int x, int y);
// The handle the strip paints on top for the pointer at column x.
void control_nearest_handle(Gradient* grad, double value, double page, int x, GradientSegment** seg,
                            int* handle);

// Maps first .. last linearly from [first's left, last's right] onto
// [new_left, new_right]; the ends land exactly on them.
void control_rescale_range(GradientSegment* first, GradientSegment* last, double new_left,
                           double new_right);
// Moves first .. last by up to distance, keeping each neighbour 1e-10 from
// its midpoint (2e-10 from its far end when compress rescales it); the
// outer ends 0.0 and 1.0 never move. Returns the distance applied.
double control_shift_range(GradientSegment* first, GradientSegment* last, double distance,
                           gboolean compress);
// Moves the boundary at seg's left to pos, rescaling the segments between
// it and the selection's ends (or just seg's two sides when seg's left is
// outside the selection).
void control_squeeze_around(GradientSegment* first, GradientSegment* last, GradientSegment* seg,
                            double pos);

// The segment operations on the selection; each leaves the selection on
// the new run. The colours of new boundaries are the gradient's there.
void seg_split_at_midpoint(Gradient* grad, GradientSegment* seg, GradientSegment** left,
                           GradientSegment** right);
void seg_split_uniform(Gradient* grad, GradientSegment* seg, int parts, GradientSegment** first,
                       GradientSegment** last);
void segments_split_midpoints(Gradient* grad, SegmentRun* sel);
void segments_split_uniform(Gradient* grad, SegmentRun* sel, int parts);
// FALSE, with nothing changed, when the selection is the whole gradient.
gboolean segments_delete(Gradient* grad, SegmentRun* sel);
void segments_recenter(SegmentRun sel);
void segments_redistribute(SegmentRun sel);
void segments_flip(Gradient* grad, SegmentRun* sel);
void segments_replicate(Gradient* grad, SegmentRun* sel, int times);

// Makes the selection's colours (and/or opacities) one linear ramp by
// position from c0 at its left end to c1 at its right end; c0 and c1 are
// r, g, b, a.
void selection_blend_endpoints(SegmentRun sel, const double c0[4], const double c1[4],
                               gboolean blend_colors, gboolean blend_opacity);
// A detached copy of the selection's segments (the caller owns it).
GradientSegment* selection_backup(SegmentRun sel);
void selection_backup_free(GradientSegment* copy);
// Puts copy in place of the selection, which it becomes; the replaced
// segments are freed.
void selection_restore(Gradient* grad, SegmentRun* sel, GradientSegment* copy);

// The left endpoint is first's left colour, the right one last's right.
void selection_left_endpoint(SegmentRun sel, double c[4]);
void selection_right_endpoint(SegmentRun sel, double c[4]);
// The colour of item i of the left (right) endpoint's "Load from" menu:
// 0 the neighbour's facing endpoint (wrapping round the gradient), 1 the
// other endpoint, 2 the foreground fg, 3 .. 12 saved[i - 3].
void left_load_color(Gradient* grad, SegmentRun sel, int item, const double fg[4],
                     const double saved[10][4], double c[4]);
void right_load_color(Gradient* grad, SegmentRun sel, int item, const double fg[4],
                      const double saved[10][4], double c[4]);

// The ten saved colours a new editor starts with.
void ed_load_default_colors(double saved[10][4]);
// "RGBA (%0.3f, %0.3f, %0.3f, %0.3f)".
std::string saved_color_label(const double c[4]);

// Whether every selected segment has first's blending function (or
// colouring type).
gboolean segment_types_uniform(SegmentRun sel, gboolean blending);

// The segment menu's labels whose text depends on the selection's size.
enum SegmentLabel {
  LABEL_BLENDING,
  LABEL_COLORING,
  LABEL_SPLIT_MIDPOINT,
  LABEL_SPLIT_UNIFORM,
  LABEL_DELETE,
  LABEL_RECENTER,
  LABEL_REDISTRIBUTE,
  LABEL_FLIP,
  LABEL_REPLICATE,
  LABEL_COUNT
};
// The untranslated text of the label for one segment or more.
const char* segment_label_text(SegmentLabel label, gboolean one_segment);

// A swatch: the colour over 8-pixel checks of 1/3 and 2/3 grey inside a
// one-pixel black frame, kSwatchWidth x kSwatchHeight RGB bytes.
constexpr int kSwatchWidth = 24, kSwatchHeight = 16;
void swatch_render_rgb(guchar* rgb, double r, double g, double b, double a);

// The two check rows of the preview (3 * width bytes each): the gradient
// sampled from left to right over 8-pixel checks; row y of the image is
// row_b when (y div 8) is odd, else row_a.
void gradient_preview_rows(Gradient* grad, int width, double left, double right, guchar* row_a,
                           guchar* row_b);

// The colour of grad at pos, also when grad is not current, and the colour
// of seg itself at a position on its boundary.
void gradient_color_at(Gradient* grad, GradientSegment* seg, double pos, double c[4]);
