// The Bezier Select tool: closed cubic curves built by clicking anchors and
// dragging controls on a display, edited there, their inside made a
// selection, stroked with the paintbrush or measured along
// (tools/bezier/bezier_curve.h holds the record and what needs no display).
//
// The tool keeps one record of its own (bezier_select_tool_curve); the
// paths make and free others. Every change of the tool's curve is handed
// to the paths through the tools' paths port (tools/tools_ports.h).
#pragma once

#include "tools/bezier/bezier_curve.h"

struct QDisplay;
struct Tool;

// Combines the record's mask into the image's selection with op (replace:
// the selection is cleared first, else its undo step is pushed), with the
// Bezier options' antialias (the mask made again) and feather. The record
// keeps its mask.
void bezier_to_sel_internal(BezierSelect* bezier_sel, KespImage* image, int op,
                            gboolean replace);
// Loads a closed curve into the Bezier tool on the display and replaces the
// selection with its inside; "Curve not closed" otherwise.
void bezier_to_selection(BezierSelect* bezier_sel, QDisplay* display);
// Strokes every curve with the "kesp_paintbrush" procedure on the display's
// active drawable; a failing curve gives "Paintbrush operation failed." and
// the others are stroked. The last two arguments are ignored.
void bezier_stroke(BezierSelect* bezier_sel, QDisplay* display, int subdivisions, int open_path);
// --- The tool ---

Tool* tools_new_bezier_select();
void tools_free_bezier_select(Tool* tool);
void bezier_select_set_mode(int mode);
int bezier_select_get_mode();
// The active tool is Bezier Select and ACTIVE.
gboolean bezier_tool_is_active();
// The tool's record (of the last press or the last tool made); none
// before the first tool.
BezierSelect* bezier_select_tool_curve();
// Draws the record's outline on the display as its draw flags say (used
// by the tool's core, and by the paths with a core of their own).
void bezier_select_draw(QDisplay* display, BezierSelect* bezier_sel);
// Puts a copy of the curve into the Bezier tool on the display (selecting
// the tool). A source breaking the anchor/control pattern is refused with
// a message: FALSE, the tool unchanged.
gboolean bezier_select_load(QDisplay* display, BezierSelect* source);
// Hands a ready-made ring of count points (the record takes them over) to
// the Bezier tool on the display as its curve, with its mask computed.
// Nothing of the caller's tool may be touched afterwards: selecting the
// Bezier tool frees the active tool.
gboolean bezier_select_from_points(QDisplay* display, BezierPoint* ring, int count,
                                   gboolean closed);
