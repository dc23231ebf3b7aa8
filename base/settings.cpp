/*
 * Holds the program's settings as plain global variables and gives them their starting values.
 * Static storage makes them zero or null first; then the initializer of defaults_set, at the end,
 * calls kesprc_settings_reset to fill them in. The same function can be called later to return to
 * that state.
 */
#include "base/settings.h"

#include <initializer_list>

// Every setting starts unset or zero; the built-in defaults are given once,
// in kesprc_settings_reset, which runs before main.

char* temp_path;
char* swap_path;
char* brush_path;
char* pattern_path;
char* plug_in_path;
char* palette_path;
char* gradient_path;
char* pluginrc_path;
char* module_path;
char* default_brush;
char* default_pattern;
char* default_palette;
char* default_gradient;
double gamma_val;
int color_cube_shades[4];
size_t tile_cache_size;
int marching_speed;
int last_opened_size;
int levels_of_undo;
int transparency_type;
gboolean perfectmouse;
int transparency_size;
gboolean install_cmap;
gboolean cycled_marching_ants;
int default_threshold;
gboolean stingy_memory_use;
gboolean allow_resize_windows;
gboolean no_cursor_updating;
int preview_size;
gboolean show_rulers;
gboolean show_statusbar;
int default_units;
gboolean auto_save;
gboolean cubic_interpolation;
gboolean confirm_on_close;
gboolean save_session_info;
gboolean save_device_status;
gboolean always_restore_session;
gboolean show_tips;
int last_tip;
gboolean show_tool_tips;
int default_width;
int default_height;
int default_type;
double default_xresolution;
double default_yresolution;
int default_resolution_units;
double monitor_xres;
double monitor_yres;
gboolean using_xserver_resolution;
int num_processors;
char* image_title_format;
gboolean global_paint_options;
gboolean show_indicators;
char* module_db_load_inhibit;
size_t max_new_image_size;
int thumbnail_mode;

// Clearing the pointer after freeing it lets the reset run again without freeing twice. The text
// must come from GLib's allocator, or be null, which g_free ignores.
static void unset(char** s) {
  g_free(*s);
  *s = nullptr;
}

void kesprc_settings_reset() {
  // Holds the addresses of the variables so that unset can null them. A new string setting has to
  // be added here, or a later reset would keep its old text.
  for (char** s : {&temp_path, &swap_path, &brush_path, &pattern_path, &plug_in_path,
                   &palette_path, &gradient_path, &pluginrc_path, &module_path,
                   &default_brush, &default_pattern, &default_palette, &default_gradient,
                   &image_title_format, &module_db_load_inhibit})
    unset(s);
  // Settings that are not strings are simply overwritten. One without a line here would start at
  // zero and keep its changed value through a later reset.
  gamma_val = 1.0;
  color_cube_shades[0] = 6;
  color_cube_shades[1] = 7;
  color_cube_shades[2] = 4;
  color_cube_shades[3] = 24;
  // 4 * 1024 * 1024.
  tile_cache_size = 4194304;
  marching_speed = 150;
  last_opened_size = 4;
  levels_of_undo = 2;
  transparency_type = 1;
  perfectmouse = FALSE;
  transparency_size = 1;
  install_cmap = FALSE;
  cycled_marching_ants = FALSE;
  default_threshold = 15;
  stingy_memory_use = FALSE;
  allow_resize_windows = FALSE;
  no_cursor_updating = FALSE;
  preview_size = 64;
  show_rulers = TRUE;
  show_statusbar = TRUE;
  default_units = 1;
  auto_save = TRUE;
  cubic_interpolation = FALSE;
  confirm_on_close = TRUE;
  save_session_info = TRUE;
  save_device_status = FALSE;
  always_restore_session = FALSE;
  show_tips = TRUE;
  last_tip = -1;
  show_tool_tips = TRUE;
  default_width = 256;
  default_height = 256;
  default_type = 0;
  default_xresolution = 72.0;
  default_yresolution = 72.0;
  default_resolution_units = 1;
  monitor_xres = 72.0;
  monitor_yres = 72.0;
  using_xserver_resolution = FALSE;
  num_processors = 1;
  global_paint_options = TRUE;
  show_indicators = TRUE;
  // 32 * 1024 * 1024.
  max_new_image_size = 33554432;
  thumbnail_mode = 1;
}

// The comma expression runs the reset for its effect and yields true; nothing reads the variable.
// The settings above have no initializers of their own that could run afterwards and undo it. A
// dynamic initializer in another source file has no fixed order relative to this one, so it should
// neither read nor set a setting.
[[maybe_unused]] static const bool defaults_set = (kesprc_settings_reset(), true);
