// PORTS: the services above the image model that the model and the folders
// over it ask for (base/port_table.h): the displays, the active tool, the
// paint core's strokes, the paint context and the dialogs the undo history
// and the cut buffer reach. What the model announces (redraws, names,
// flushes, new and closing images) are its signals (model/kesp_image.h),
// not slots. The shell fills the table at start-up (install_ports,
// app/ports.h) and it stays. Until then, and in tests that install nothing,
// the defaults do the least that is honest: there is no display and no
// active tool, the paint core has no brush and refuses, the colours are
// black on white with the foreground active at full opacity in the normal
// mode, dialogs are not open.
//
// model_ports_install copies the table; null slots take the default.
// Ownership: the model passes its objects for the call only; a port that
// keeps one takes its own reference.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "base/port_table.h"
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

#define MODEL_DISPLAY_SLOTS(SLOT)                                                             \
  SLOT(resize_cursor_label, "display", void, (KespImage * image), {})                        \
  /* Fits the image's windows to a changed image size. */                                    \
  SLOT(shrink_wrap, "display", void, (KespImage * image), {})                                \
  /* Mode 0 erases and recomputes the drawn selection outline, 1 erases the layer boundary  \
     box, 2 starts, 3 pauses, 4 resumes the marching outline. */                             \
  SLOT(selection_visibility, "display", void, (KespImage * image, int mode), {})             \
  SLOT(expose_guide, "display", void, (KespImage * image, KespGuide * guide), {})            \
  /* Runs every display's pending idle rendering to completion. */                           \
  SLOT(finish_idle_render, "display", void, (), {})                                          \
  /* The active display, or null. */                                                         \
  SLOT(active, "display", QDisplay*, (), { return nullptr; })                                \
  /* The display with that ID, or null (the default knows the active one only). */           \
  SLOT(get_by_ID, "display", QDisplay*, (int ID), {                                          \
    QDisplay* active = model_ports().display.active();                                       \
    return active && model_ports().display.ID(active) == ID ? active : nullptr;              \
  })                                                                                         \
  /* A new window on the image at the scale (destination << 8) | source; null without an    \
     interface. */                                                                           \
  SLOT(open, "display", QDisplay*, (KespImage * image, unsigned int scale), { return nullptr; }) \
  SLOT(add_busy_cursors, "display", void, (), {})                                            \
  /* Busy cursors that go by themselves once the program is idle again. */                   \
  SLOT(add_busy_cursors_until_idle, "display", void, (), {})                                 \
  SLOT(remove_busy_cursors, "display", void, (), {})                                         \
  /* What the model reads of a display: its ID and its image. The defaults answer 0 and     \
     null, as there are no displays without a display port. */                               \
  SLOT(ID, "display", int, (QDisplay * display), { return 0; })                              \
  SLOT(image, "display", KespImage*, (QDisplay * display), { return nullptr; })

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

#define MODEL_TOOLS_SLOTS(SLOT)                                                               \
  /* FALSE when no tool is active. */                                                        \
  SLOT(active_tool, "tools", gboolean, (KespActiveTool * tool), { return FALSE; })           \
  /* Starts the tool of that type afresh on the display (or on none). */                     \
  SLOT(initialize_tool, "tools", void, (int tool_type, QDisplay* gdisp), {})                 \
  /* Stops what the active tool is doing on the display. */                                  \
  SLOT(halt_tool, "tools", void, (QDisplay * gdisp), {})                                     \
  /* The active tool's transform state when it is the tool with that ID and is a transform  \
     tool; FALSE otherwise. */                                                               \
  SLOT(transform_state, "tools", gboolean, (int tool_ID, KespTransformState* state),        \
       { return FALSE; })                                                                    \
  /* Marks the transform tool active again and resumes its outline. */                       \
  SLOT(transform_resume, "tools", void, (int tool_ID), {})                                   \
  /* The active tool's last point when it is the paint tool with that ID; null otherwise.   \
     The pointer is valid until the tool changes. */                                         \
  SLOT(paint_last_point, "paint", KespPaintPoint*, (int tool_ID), { return nullptr; })       \
  /* Makes the image current in the By Color Selection dialog. */                            \
  SLOT(by_color_select_set_image, "tools", void, (KespImage * image), {})

// ---- The paint core ----

enum BrushHardness { HARD = 0, SOFT = 1, PRESSURE = 2 };
enum ApplicationMode { CONTINUOUS = 0, INCREMENTAL = 1 };

// Called for every dab of a stroke, with the drawable it paints on.
using KespDabFunc = void (*)(KespDrawable* drawable);

// One non-interactive stroke at a time: begin, then move_to and line_to in
// image-drawable coordinates, then finish and cleanup.
#define MODEL_PAINT_SLOTS(SLOT)                                                               \
  /* FALSE, after the message "No brushes available for use with this tool.", when no brush \
     is active. */                                                                           \
  SLOT(stroke_begin, "paint", gboolean,                                                      \
       (KespDrawable * drawable, double x, double y, KespDabFunc dab), {                     \
         g_message("%s", _("No brushes available for use with this tool."));                 \
         return FALSE;                                                                       \
       })                                                                                    \
  /* Starts a new piece of the stroke at the point without painting. */                      \
  SLOT(stroke_move_to, "paint", void, (double x, double y), {})                              \
  /* Paints from the last point to this one, dabbing on the way. */                          \
  SLOT(stroke_line_to, "paint", void, (KespDrawable * drawable, double x, double y), {})    \
  /* Pushes the stroke's undo and releases its buffers. */                                   \
  SLOT(stroke_finish, "paint", void, (KespDrawable * drawable), {})                          \
  SLOT(stroke_cleanup, "paint", void, (), {})                                                \
  /* During a dab: the area under the brush (owned by the paint core; null when the dab     \
     falls outside the drawable), and pasting it. */                                         \
  SLOT(paint_area, "paint", TempBuf*, (KespDrawable * drawable), { return nullptr; })       \
  SLOT(paste_canvas, "paint", void,                                                          \
       (KespDrawable * drawable, int brush_opacity, int image_opacity, int paint_mode,       \
        int brush_hardness, int application_mode),                                           \
       {})

// ---- The paint context ----

// What painting uses now, as the model and the resources read it: the
// colours (the palette's), the colour area's active colour and the global
// paint options' opacity (0..1) and paint mode. Their changes are signals
// of the paint context (resources/paint_context.h).
#define MODEL_CONTEXT_SLOTS(SLOT)                                                             \
  SLOT(foreground, "resources", void, (guchar * r, guchar * g, guchar * b),                  \
       { *r = *g = *b = 0; })                                                                \
  SLOT(background, "resources", void, (guchar * r, guchar * g, guchar * b),                  \
       { *r = *g = *b = 255; })                                                              \
  /* 0 the foreground, 1 the background. */                                                  \
  SLOT(active_color, "app", int, (), { return 0; })                                          \
  SLOT(global_opacity, "tools", double, (), { return 1.0; })                                 \
  SLOT(set_global_opacity, "tools", void, (double opacity), {})                              \
  SLOT(global_paint_mode, "tools", int, (), { return 0; })                                   \
  SLOT(set_global_paint_mode, "tools", void, (int mode), {})

// ---- Dialogs ----

#define MODEL_DIALOGS_SLOTS(SLOT)                                                             \
  /* Paths kept for transform undo: the list comes from the paths dialog; restoring puts    \
     those paths back on the image, freeing drops the list. */                               \
  SLOT(paths_restore_saved_locked, "dialogs", void, (KespImage * image, GSList * saved), {}) \
  SLOT(paths_free_saved_locked, "dialogs", void, (GSList * saved), { g_slist_free(saved); }) \
  /* The New Image dialog proposes the cut buffer's size next time. */                       \
  SLOT(image_new_use_cut_buffer_size, "dialogs", void, (), {})

struct ModelDisplayPort {
  MODEL_DISPLAY_SLOTS(PORT_SLOT_MEMBER)
};
struct ModelToolsPort {
  MODEL_TOOLS_SLOTS(PORT_SLOT_MEMBER)
};
struct ModelPaintPort {
  MODEL_PAINT_SLOTS(PORT_SLOT_MEMBER)
};
struct ModelContextPort {
  MODEL_CONTEXT_SLOTS(PORT_SLOT_MEMBER)
};
struct ModelDialogsPort {
  MODEL_DIALOGS_SLOTS(PORT_SLOT_MEMBER)
};

struct ModelPorts {
  ModelDisplayPort display;
  ModelToolsPort tools;
  ModelPaintPort paint;
  ModelContextPort context;
  ModelDialogsPort dialogs;
};

void model_ports_install(const ModelPorts& ports);
const ModelPorts& model_ports();
// The slots still at their default ("display.active", ...).
std::vector<std::string> model_ports_unfilled();

inline int kesp_display_ID(QDisplay* display) { return model_ports().display.ID(display); }
inline KespImage* kesp_display_image(QDisplay* display) {
  return model_ports().display.image(display);
}
