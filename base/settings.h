// The program's settings: one global variable per setting of "kesprc", each
// with its built-in default. The rc-file reader overwrites them statement by
// statement (system file first, then the personal one); everything else reads
// them. Strings are owned by their setting (g_free'd when replaced); nullptr
// means unset.
//
// kesprc_settings_reset restores every default; test fixtures call it so each
// test starts from the built-in values.
#pragma once

#include <glib.h>
#include <stddef.h>

extern char* temp_path;
extern char* swap_path;
extern char* brush_path;
extern char* pattern_path;
extern char* plug_in_path;
extern char* palette_path;
extern char* gradient_path;
extern char* pluginrc_path;
extern char* module_path;
extern char* default_brush;
extern char* default_pattern;
extern char* default_palette;
extern char* default_gradient;
extern double gamma_val;  // "gamma-correction"
extern int color_cube_shades[4];  // red, green, blue, gray
extern size_t tile_cache_size;    // bytes
extern int marching_speed;        // "marching-ants-speed", milliseconds
extern int last_opened_size;
extern int levels_of_undo;  // "undo-levels"
extern int transparency_type;
extern gboolean perfectmouse;  // "perfect-mouse"
extern int transparency_size;
extern gboolean install_cmap;  // "install-colormap"
extern gboolean cycled_marching_ants;  // "colormap-cycling"
extern int default_threshold;
extern gboolean stingy_memory_use;
extern gboolean allow_resize_windows;
extern gboolean no_cursor_updating;
extern int preview_size;
extern gboolean show_rulers;
extern gboolean show_statusbar;
extern int default_units;
extern gboolean auto_save;
extern gboolean cubic_interpolation;
extern gboolean confirm_on_close;
extern gboolean save_session_info;
extern gboolean save_device_status;
extern gboolean always_restore_session;
extern gboolean show_tips;
extern int last_tip;  // "last-tip-shown"
extern gboolean show_tool_tips;
extern int default_width;   // "default-image-size"
extern int default_height;
extern int default_type;    // "default-image-type"
extern double default_xresolution;
extern double default_yresolution;
extern int default_resolution_units;
extern double monitor_xres;  // "monitor-xresolution"
extern double monitor_yres;
extern gboolean using_xserver_resolution;
extern int num_processors;
extern char* image_title_format;
extern gboolean global_paint_options;
extern gboolean show_indicators;
extern char* module_db_load_inhibit;  // "module-load-inhibit"
extern size_t max_new_image_size;  // bytes
extern int thumbnail_mode;

void kesprc_settings_reset();
