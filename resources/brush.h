// KespBrush: the shape a paint tool stamps along a stroke, a one-byte
// coverage mask with a name and a spacing, read from a binary brush file
// (".qbr", versions 1 and 2).
//
// Signals (no arguments, run first): "dirty" when the mask changed (emitted
// by generated brushes), "rename" when the name changed.
//
// Ownership: kesp_brush_new gives a floating object; whoever keeps it (the
// brush list, the active brush) sinks or references it. The brush owns its
// file name, name and mask.
//
// The reader checks what the file announces before allocating: a header
// shorter than its fixed part, a name field over 64 KiB, a width or height
// of 0, bytes other than 1 and masks over 128 MiB are refused with a
// message; the spacing is clamped to 0..1000; a truncated mask is kept with
// its missing bytes 0.
#pragma once

#include "model/kesp_object.h"
#include "pixel/temp_buf.h"

struct KespBrush {
  KespObject object;
  char* filename;  // null for a brush made in memory
  char* name;
  int spacing;      // percent of the brush size, 0..1000
  double x_axis[2];
  double y_axis[2];
  TempBuf* mask;  // width × height, one byte per pixel
};

struct KespBrushClass {
  KespObjectClass parent_class;
};

#define KESP_TYPE_BRUSH (kesp_brush_get_type())
#define KESP_BRUSH(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_BRUSH, KespBrush))
#define KESP_IS_BRUSH(obj) ((obj) && GTK_CHECK_TYPE((obj), KESP_TYPE_BRUSH))

// Highest spacing a brush keeps: beyond it (and below 0) the dab loop of the
// paint core would not end.
inline constexpr int kBrushMaxSpacing = 1000;

GtkType kesp_brush_get_type();
// A new brush read from the file, or null (the object is gone then).
KespBrush* kesp_brush_new(const char* filename);
// Reads a brush file into the brush. On failure the brush is destroyed (its
// fields freed; the caller still drops its reference) and FALSE returned.
gboolean kesp_brush_load(KespBrush* brush, const char* filename);

TempBuf* kesp_brush_get_mask(KespBrush* brush);
const char* kesp_brush_get_name(KespBrush* brush);
// Emits "rename" unless the name is unchanged.
void kesp_brush_set_name(KespBrush* brush, const char* name);
int kesp_brush_get_spacing(KespBrush* brush);
// Stores the spacing clamped to 0..1000; no signal.
void kesp_brush_set_spacing(KespBrush* brush, int spacing);

// Emits "dirty" on the brush (for subclasses that change the mask).
void kesp_brush_emit_dirty(KespBrush* brush);
