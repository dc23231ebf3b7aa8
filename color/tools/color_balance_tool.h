// The Color Balance tool (tool type 26): three colour axes for shadows,
// midtones and highlights, previewed through the image map with the
// colour-balance region function. RGB drawables only.
#pragma once

#include "color/color_balance.h"

struct Tool;
struct QDisplay;

Tool* color_balance_tool_new();
void color_balance_tool_free(Tool* tool);
void color_balance_initialize(QDisplay* display);
// The one dialog, none before the first initialisation.
ColorBalanceDialog* color_balance_dialog();
// Its range buttons (Shadows, Midtones, Highlights) and toggles.
GtkWidget* color_balance_range_button(int range);
GtkWidget* color_balance_preview_button();
GtkWidget* color_balance_luminosity_button();
