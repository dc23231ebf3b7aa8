// The Hue-Saturation tool (tool type 28): hue, lightness and saturation for
// all hues or one of six sectors, previewed through the image map with the
// hue-saturation region function and the dialog's own tables. RGB
// drawables only.
#pragma once

#include "color/hue_saturation.h"

struct Tool;
struct QDisplay;

Tool* hue_saturation_tool_new();
void hue_saturation_tool_free(Tool* tool);
void hue_saturation_initialize(QDisplay* display);
// At shut-down: aborts an adjustment under way, destroys the window.
void hue_saturation_free();
HueSaturationDialog* hue_saturation_dialog();
// Its hue-range buttons ("Master", "R" .. "M" for ranges 0..6) and toggle.
GtkWidget* hue_saturation_range_button(int range);
GtkWidget* hue_saturation_preview_button();
