// The brush selection dialog and the brush popups of plug-ins.
#pragma once

#include <glib.h>

struct BrushSelect;

// A dialog; without a title and initial brush it is the main dialog.
BrushSelect* brush_select_new(const char* title, const char* initial_brush, double opacity,
                              int spacing, int paint_mode);
// Frames the brush at that position of the brush list (-1: none).
void brush_select_select(BrushSelect* bsp, int index);
// Frees the record and saves its window geometry; the window is left.
void brush_select_free(BrushSelect* bsp);
