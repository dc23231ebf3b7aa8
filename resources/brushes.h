// The brushes of the program: one list of every brush of "brush-path", and
// the active brush that painting, the brush dialogs and the procedures use.
//
// brush_list belongs to this module (created by the first brushes_init and
// kept to the end); active_brush holds a reference of its own and may be a
// brush that is not in the list (the built-in "AAAGenerated", or a brush of
// an earlier list after a refresh).
#pragma once

#include <glib.h>

#include "resources/brush_list.h"

struct BrushSelect;

extern KespBrushList* brush_list;
extern BrushSelect* brush_select_dialog;

// (Re)loads the brushes: empties the list, then reads "brush-path"; with
// no_data or no "brush-path" it makes the default brush active instead.
// No loaded brush is made active here (see brushes_get_active).
void brushes_init(gboolean no_data);
// The loader for one file of the brush path: ".qbr" and ".vbr" files;
// others are ignored. A file that yields no brush gives a warning.
void brush_load(const char* filename);
// Removes every brush from the list; the active brush keeps its reference.
void brushes_free();
// The active brush; when none is active the alphabetically first brush of
// the list becomes active. Null when there is none. Right after the default
// brush was made, no active brush is a fatal error.
KespBrush* brushes_get_active();
// The brush takes a reference; the previous one loses its reference. The
// main brush dialog marks it.
//
// The way of a brush picked in the Brushes dialog: the dialog's click
// (brush_select.cpp) calls this, which emits "brush_changed" on the paint
// context (resources/paint_context.h) and names no listener; the shell's
// one listener (install_ports, app/ports.cpp) refreshes the current
// device's row of the Device Status window (dialogs/device_status.h, which
// reads the brush from here) and then the toolbox's brush indicator
// (app/indicator_area.h); the next stroke's paint core takes
// brushes_get_active().
void brushes_set_active(KespBrush* brush);
// Makes the generated brush "AAAGenerated" (radius 5, hardness 0.5) and
// makes it active; it does not join the list.
void brushes_create_default();

// The main brush selection dialog: opens (or shows, or raises) it; frees
// its record at shut-down.
void brush_dialog_create();
void brush_dialog_free();
