/*
 * Holds the preference values that the program shares as plain globals, together with their
 * built-in defaults. Each variable starts at its default, so code that runs before any preference
 * is read finds a usable number or flag; the strings start as null, meaning not set.
 * kesprc_settings_reset brings the whole set back to that state, freeing the strings and assigning
 * the other values again.
 */
#include "app/settings.h"

#include <initializer_list>

// The string settings own their text: the reset passes them to g_free, so assign only memory from
// GLib's allocator (g_strdup, for example), never a literal or a borrowed pointer.
char* temp_path = nullptr;
char* swap_path = nullptr;
char* brush_path = nullptr;
char* pattern_path = nullptr;
char* plug_in_path = nullptr;
char* palette_path = nullptr;
char* gradient_path = nullptr;
char* pluginrc_path = nullptr;
char* module_path = nullptr;
char* default_brush = nullptr;
char* default_pattern = nullptr;
char* default_palette = nullptr;
char* default_gradient = nullptr;
double gamma_val = 1.0;
int color_cube_shades[4] = {6, 7, 4, 24};
size_t tile_cache_size = 4194304;
int marching_speed = 150;
int last_opened_size = 4;
int levels_of_undo = 2;
int transparency_type = 1;
gboolean perfectmouse = FALSE;
int transparency_size = 1;
gboolean install_cmap = FALSE;
gboolean cycled_marching_ants = FALSE;
int default_threshold = 15;
gboolean stingy_memory_use = FALSE;
gboolean allow_resize_windows = FALSE;
gboolean no_cursor_updating = FALSE;
int preview_size = 64;
gboolean show_rulers = TRUE;
gboolean show_statusbar = TRUE;
int default_units = 1;
gboolean auto_save = TRUE;
gboolean cubic_interpolation = FALSE;
gboolean confirm_on_close = TRUE;
gboolean save_session_info = TRUE;
gboolean save_device_status = FALSE;
gboolean always_restore_session = FALSE;
gboolean show_tips = TRUE;
int last_tip = -1;
gboolean show_tool_tips = TRUE;
int default_width = 256;
int default_height = 256;
int default_type = 0;
double default_xresolution = 72.0;
double default_yresolution = 72.0;
int default_resolution_units = 1;
double monitor_xres = 72.0;
double monitor_yres = 72.0;
gboolean using_xserver_resolution = FALSE;
int num_processors = 1;
char* image_title_format = nullptr;
gboolean global_paint_options = TRUE;
gboolean show_indicators = TRUE;
char* module_db_load_inhibit = nullptr;
size_t max_new_image_size = 33554432;
int thumbnail_mode = 1;

// Takes the variable's address so that it can clear the variable too; without that, a second reset
// would free the same block twice. A string never set is fine, as g_free ignores null.
static void unset(char** s) {
  g_free(*s);
  *s = nullptr;
}

void kesprc_settings_reset() {
  // A new string setting must join this list, or its old text survives the reset.
  for (char** s : {&temp_path, &swap_path, &brush_path, &pattern_path, &plug_in_path,
                   &palette_path, &gradient_path, &pluginrc_path, &module_path,
                   &default_brush, &default_pattern, &default_palette, &default_gradient,
                   &image_title_format, &module_db_load_inhibit})
    unset(s);
  // The defaults are written out a second time here, so a changed default must be changed at its
  // definition as well, or a reset gives a different state from a fresh start.
  gamma_val = 1.0;
  color_cube_shades[0] = 6;
  color_cube_shades[1] = 7;
  color_cube_shades[2] = 4;
  color_cube_shades[3] = 24;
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
  max_new_image_size = 33554432;
  thumbnail_mode = 1;
}
