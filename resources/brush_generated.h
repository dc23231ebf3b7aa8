// KespBrushGenerated: a brush whose mask is computed from a radius, a
// hardness, an angle and an aspect ratio; the built-in default brush, the
// brush the editor shapes, and the contents of ".vbr" text files.
//
// Every effective setter call regenerates the mask and emits "dirty" unless
// the brush is frozen; callers changing several values freeze it first and
// thaw it once at the end.
//
// Masks are generated for a radius of at most kBrushGeneratedMaxRadius: the
// stored radius keeps its range 0..32767, the mask and the axes stop
// growing beyond that size (a full-range mask would take gigabytes).
#pragma once

#include "resources/brush.h"

struct KespBrushGenerated {
  KespBrush brush;
  float radius;        // 0 .. 32767
  float hardness;      // 0 .. 1
  float angle;         // 0 .. 180 degrees
  float aspect_ratio;  // 1 .. 1000
  int freeze_count;
};

struct KespBrushGeneratedClass {
  KespBrushClass parent_class;
};

#define KESP_TYPE_BRUSH_GENERATED (kesp_brush_generated_get_type())
#define KESP_BRUSH_GENERATED(obj) \
  (GTK_CHECK_CAST((obj), KESP_TYPE_BRUSH_GENERATED, KespBrushGenerated))
#define KESP_IS_BRUSH_GENERATED(obj) ((obj) && GTK_CHECK_TYPE((obj), KESP_TYPE_BRUSH_GENERATED))

inline constexpr float kBrushGeneratedMaxRadius = 2048.0f;

GtkType kesp_brush_generated_get_type();
// A floating brush named "AAAGenerated", spacing 20, the values as given.
KespBrush* kesp_brush_generated_new(float radius, float hardness, float angle,
                                    float aspect_ratio);
// Reads a ".vbr" file; null when it cannot be opened, has the wrong tag or
// version, or holds a token that is not a finite number where one belongs.
KespBrush* kesp_brush_generated_load(const char* filename);

void kesp_brush_generated_freeze(KespBrushGenerated* brush);
void kesp_brush_generated_thaw(KespBrushGenerated* brush);
void kesp_brush_generated_generate(KespBrushGenerated* brush);

// Each brings the value into its range and returns what is stored; an
// unchanged value regenerates nothing. -1 for a brush that is not generated.
float kesp_brush_generated_set_radius(KespBrushGenerated* brush, float radius);
float kesp_brush_generated_set_hardness(KespBrushGenerated* brush, float hardness);
float kesp_brush_generated_set_angle(KespBrushGenerated* brush, float angle);
float kesp_brush_generated_set_aspect_ratio(KespBrushGenerated* brush, float ratio);
float kesp_brush_generated_get_radius(KespBrushGenerated* brush);
float kesp_brush_generated_get_hardness(KespBrushGenerated* brush);
float kesp_brush_generated_get_angle(KespBrushGenerated* brush);
float kesp_brush_generated_get_aspect_ratio(KespBrushGenerated* brush);
