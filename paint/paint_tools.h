// What the paint tools share: the opacity and paint mode a dab uses, the
// canvas fill, the cursor over the paintable pixels, the rows of their
// options pages, and the non-interactive stroke that the stroke functions
// (pencil_stroke, paintbrush_stroke, ...) run on non_interactive_paint_core.
#pragma once

#include <glib.h>

#include "paint/paint_core.h"
#include "tools/tools.h"

struct PaintOptions;
struct KespDrawable;
struct TempBuf;
struct QDisplay;

// The opacity 0..1 as set, its image opacity 0..255 (trunc(opacity × 255)
// of the opacity held to 0..1) and the paint mode of a dab: the global
// paint options' while "global-paint-options" is on, else the tool's own
// (options may be null before the tool was first made: full opacity,
// "Normal").
double paint_tool_opacity(const PaintOptions* options);
int paint_tool_image_opacity(const PaintOptions* options);
int paint_tool_paint_mode(const PaintOptions* options);

// Every pixel of the canvas becomes color (canvas->bytes bytes, alpha last).
void paint_tool_fill_canvas(TempBuf* canvas, const guchar* color);

// The dab's canvas (paint_core_get_paint_area) filled with the image's
// foreground, or its background, in the drawable's format and opaque; null
// when the drawable has no image or the dab paints nothing.
TempBuf* paint_tool_solid_canvas(PaintCore* paint_core, KespDrawable* drawable,
                                 gboolean background);

// Installs inside_cursor while the pointer (rounded to an image pixel) is
// over the active layer and the selection (anywhere with no selection),
// the arrow elsewhere and without an active layer.
void paint_tool_layer_cursor(QDisplay* display, GdkEventMotion* event, int inside_cursor);

// Rows of an options page, packed into vbox and shown: a labelled slider
// (its adjustment returned, writing its value into *store after a drag),
// and a framed radio group writing the chosen value into *store, with
// buttons[active] on.
GtkObject* paint_tool_slider_row(GtkWidget* vbox, const char* label, double value, double lower,
                                 double upper, double* store);
void paint_tool_radio_frame(GtkWidget* vbox, const char* title, int* store, GtkWidget** buttons,
                            const char** labels, const int* values, int count, int active);

// A paint_core_new tool of the type painting with paint_func; with
// pick_colors Control and Alt pick colours.
Tool* paint_tool_new(int tool_type, PaintFunc paint_func, gboolean pick_colors);

// The tool type's options record (one with a paint_options head): made by
// make and registered with the tool table on the first call, then reset by
// reset when one is given; kept in options for the program's life.
template <class Options>
Options* paint_tool_options(Options*& options, Options* (*make)(), int tool_type,
                            void (*reset)()) {
  if (!options) {
    options = make();
    tools_register(tool_type, &options->paint_options.tool_options);
    if (reset) reset();
  }
  return options;
}

// Paints the point list (x0, y0, x1, y1, ...; n points, drawable
// coordinates) with the paint function on non_interactive_paint_core, at
// pressure 0.5 and tilt 0: one point is one dab, more are interpolated; the
// stroke is one undo step (tool ID -1). FALSE when the stroke cannot start
// (no active brush, no points).
gboolean paint_core_stroke(KespDrawable* drawable, int num_points, const double* points,
                           PaintFunc paint_func);
