// The toolbox's colour area: the foreground and background colours.
#pragma once

// The colour the user edits: 0 the foreground, 1 the background.
extern int active_color;
// Redraws the colour area.
void color_area_update();
