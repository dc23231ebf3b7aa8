// PORTS: the image model's calls into the subsystems above it (displays,
// tools, the paint core, palette colours, dialogs and the shell). The model
// may not include their headers, so it reaches them through ModelPorts,
// which the shell fills at start-up (install_ports, app/ports.h) and which
// stays. Until then, and in tests that install nothing, the defaults do the
// least that is honest: there is no display and no active tool, the paint
// core has no brush and refuses, the palette is black on white, dialogs are
// not open, nobody watches the undo history.
//
// model_ports_install copies the table; null slots take the default (see
// base/port_table.h). Ownership: the model passes its objects for the call
// only; a port that keeps one takes its own reference.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "pixel/tile_manager.h"

struct KespImage;
struct KespDrawable;
struct KespGuide;
struct TempBuf;

// ---- Displays ----

// A window on an image. The record is the display subsystem's own
// (display/qdisplay.h) and opaque here: the model and the plug-in host read
// only its ID and the image it shows, through the port's ID and image (or
// kesp_display_ID and kesp_display_image below).
struct QDisplay;

// Redraws are no calls: the image asks for them with its signals and the
// image set's "flush" (model/kesp_image.h).
struct ModelDisplayPort {
  void (*resize_cursor_label)(KespImage* image);
  // Fits the image's windows to a changed image size.
  void (*shrink_wrap)(KespImage* image);
  // Mode 0 erases and recomputes the drawn selection outline, 1 erases the
  // layer boundary box, 2 starts, 3 pauses, 4 resumes the marching outline.
  void (*selection_visibility)(KespImage* image, int mode);
  void (*expose_guide)(KespImage* image, KespGuide* guide);
  // Runs every display's pending idle rendering to completion.
  void (*finish_idle_render)();
  // The active display, or null.
  QDisplay* (*active)();
  // The display with that ID, or null (the default knows the active one only).
  QDisplay* (*get_by_ID)(int ID);
  // A new window on the image at the scale (destination << 8) | source;
  // null without an interface.
  QDisplay* (*open)(KespImage* image, unsigned int scale);
  void (*add_busy_cursors)();
  // Busy cursors that go by themselves once the program is idle again.
  void (*add_busy_cursors_until_idle)();
  void (*remove_busy_cursors)();
  // Destroys the display's window; the display lets go of its image as its
  // window goes.
  void (*close)(QDisplay* display);
  // What the model reads of a display: its ID and its image. The defaults
  // answer 0 and null, as there are no displays without a display port.
  int (*ID)(QDisplay* display);
  KespImage* (*image)(QDisplay* display);
};

// ---- Tools ----

// The active tool as the model needs to know it.
struct KespActiveTool {
  int type;
  int ID;
  gboolean preserve;  // keeps its state across image changes
  QDisplay* gdisp;    // the display it works on, or null
};

// The transform tool's state that transform undo records swap with their own.
struct KespTransformState {
  double* trans_info;      // 8 values
  TileManager** cut_tiles;  // the tiles being transformed, or a null manager
};

// The paint tool's last point, which paint undo records swap with their own.
struct KespPaintPoint {
  double x, y, pressure, xtilt, ytilt;
};

struct ModelToolsPort {
  // FALSE when no tool is active.
  gboolean (*active_tool)(KespActiveTool* tool);
  // Starts the tool of that type afresh on the display (or on none).
  void (*initialize_tool)(int tool_type, QDisplay* gdisp);
  // Stops what the active tool is doing on the display.
  void (*halt_tool)(QDisplay* gdisp);
  // The active tool's transform state when it is the tool with that ID and
  // is a transform tool; FALSE otherwise.
  gboolean (*transform_state)(int tool_ID, KespTransformState* state);
  // Marks the transform tool active again and resumes its outline.
  void (*transform_resume)(int tool_ID);
  // The active tool's last point when it is the paint tool with that ID;
  // null otherwise. The pointer is valid until the tool changes.
  KespPaintPoint* (*paint_last_point)(int tool_ID);
  // Makes the image current in the By Color Selection dialog.
  void (*by_color_select_set_image)(KespImage* image);
};

// ---- The paint core ----

enum BrushHardness { HARD = 0, SOFT = 1, PRESSURE = 2 };
enum ApplicationMode { CONTINUOUS = 0, INCREMENTAL = 1 };

// Called for every dab of a stroke, with the drawable it paints on.
using KespDabFunc = void (*)(KespDrawable* drawable);

// One non-interactive stroke at a time: begin, then move_to and line_to in
// image-drawable coordinates, then finish and cleanup.
struct ModelPaintPort {
  // FALSE, after the message "No brushes available for use with this tool.",
  // when no brush is active.
  gboolean (*stroke_begin)(KespDrawable* drawable, double x, double y, KespDabFunc dab);
  // Starts a new piece of the stroke at the point without painting.
  void (*stroke_move_to)(double x, double y);
  // Paints from the last point to this one, dabbing on the way.
  void (*stroke_line_to)(KespDrawable* drawable, double x, double y);
  // Pushes the stroke's undo and releases its buffers.
  void (*stroke_finish)(KespDrawable* drawable);
  void (*stroke_cleanup)();
  // During a dab: the area under the brush (owned by the paint core; null
  // when the dab falls outside the drawable), and pasting it.
  TempBuf* (*paint_area)(KespDrawable* drawable);
  void (*paste_canvas)(KespDrawable* drawable, int brush_opacity, int image_opacity,
                       int paint_mode, int brush_hardness, int application_mode);
  // The paint options' global opacity (0..1) and paint mode.
  double (*global_opacity)();
  int (*global_paint_mode)();
};

// ---- Palette colours and the palette import dialog ----

struct ModelPalettePort {
  void (*foreground)(guchar* r, guchar* g, guchar* b);
  void (*background)(guchar* r, guchar* g, guchar* b);
};

// ---- Dialogs and the shell ----

struct ModelDialogsPort {
  // Paths kept for transform undo: the list comes from the paths dialog;
  // restoring puts those paths back on the image, freeing drops the list.
  void (*paths_restore_saved_locked)(KespImage* image, GSList* saved);
  void (*paths_free_saved_locked)(GSList* saved);
  // The New Image dialog proposes the cut buffer's size next time.
  void (*image_new_use_cut_buffer_size)();
};

// ---- The model's ports ----

struct ModelPorts {
  ModelDisplayPort display;
  ModelToolsPort tools;
  ModelPaintPort paint;
  ModelPalettePort palette;
  ModelDialogsPort dialogs;
};

void model_ports_install(const ModelPorts& ports);
const ModelPorts& model_ports();
// The slots still at their default ("display.update_area", ...).
std::vector<std::string> model_ports_unfilled();

inline int kesp_display_ID(QDisplay* display) { return model_ports().display.ID(display); }
inline KespImage* kesp_display_image(QDisplay* display) {
  return model_ports().display.image(display);
}
