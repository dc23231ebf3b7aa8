// What the preferences dialog does with the values, without widgets: the
// copies it keeps, OK's checks, the keywords Save writes, and the memory
// units of its memory-size entries.
//
// The running settings are the globals of base/settings.h. The dialog keeps
// their values at opening (copied at every opening) and, for the settings
// that take effect only at the next start, pending values made once per
// process (their widgets edit those, never the running variable).
#pragma once

#include <glib.h>
#include <stddef.h>

#include <string>
#include <vector>

// One copy of every setting the dialog edits. For the pending copy only the
// restart settings count: stingy_memory_use, tile_cache_size, install_cmap,
// cycled_marching_ants, last_opened_size, num_processors and the paths.
struct PrefsValues {
  int undo_levels, marching_speed, last_opened_size, num_processors;
  int preview_size, transparency_type, transparency_size;
  int default_width, default_height, default_units, default_resolution_units, default_type;
  int thumbnail_mode;
  gboolean allow_resize_windows, auto_save, no_cursor_updating, show_tool_tips, show_rulers,
      show_statusbar, cubic_interpolation, confirm_on_close, save_session_info,
      save_device_status, show_indicators, always_restore_session, perfect_mouse,
      global_paint_options, stingy_memory_use, install_cmap, cycled_marching_ants,
      using_xserver_resolution;
  double default_xresolution, default_yresolution, monitor_xres, monitor_yres;
  size_t tile_cache_size, max_new_image_size;
  bool has_title_format;
  std::string image_title_format;
  // temp, swap, plug-in, module, brush, pattern, palette, gradient: an
  // unset path is the empty string.
  std::string paths[8];
};

// The keywords of the eight paths, in the order of PrefsValues::paths.
extern const char* const prefs_path_keywords[8];

// A copy of the running settings.
PrefsValues prefs_running_values();
// The restart settings of v put into the running variables (for the
// writer, and to put them back afterwards).
void prefs_set_running_restart_values(const PrefsValues& v);

// Brings num-processors into 1..30 with a message when it is outside, so
// that a value from the rc file cannot keep OK failing.
void prefs_clamp_num_processors();

// OK's checks in order. The index of the first that fails for the running
// values (0..9), or -1 when all pass.
int prefs_first_failed_check(int number_of_units);
// Its message ("Error: ...", untranslated text; translate for showing).
const char* prefs_check_message(int check);
// Gives the setting of that check (both of a resolution pair) its value at
// opening.
void prefs_restore_check(int check, const PrefsValues& opening);

// What Save writes: the keywords to update and to comment out, in the
// order Save builds them, and whether a restart is needed. A pure function
// of the values at opening, the running values, the pending values and the
// pending values at opening.
struct PrefsSaveList {
  std::vector<std::string> update, remove;
  bool restart = false;
};
PrefsSaveList prefs_save_list(const PrefsValues& opening, const PrefsValues& running,
                              const PrefsValues& pending, const PrefsValues& pending_opening);

// Save after OK passed: writes the list through `write` (the personal
// kesprc's writer, which reports its own failures) with the pending values
// in the running variables and, with the resolution from the window
// system, monitor resolutions of 0.0; then puts the running values back
// (the window system's resolution through `server_resolution`). Sends the
// restart notice only when one is needed and the write succeeded. Returns
// what the writer returned (TRUE when there was nothing to write).
gboolean prefs_save(const PrefsValues& opening, const PrefsValues& pending,
                    const PrefsValues& pending_opening,
                    gboolean (*write)(GList** update, GList** remove),
                    void (*server_resolution)(double* xres, double* yres));

// Cancel's plain part: every setting the dialog changes directly gets its
// value at opening, except preview-size, the transparency pair and the
// global paint options (which have side effects the dialog applies) and the
// pending ones; the pending values get theirs from pending_opening.
void prefs_restore_opening(const PrefsValues& opening, const PrefsValues& pending_opening,
                           PrefsValues* pending);

// ---- memory sizes

enum { PREFS_MEM_BYTES = 1, PREFS_MEM_KB = 1024, PREFS_MEM_MB = 1048576 };
// The largest unit that divides the byte count (0 shows as 0 MegaBytes).
int prefs_mem_unit_for(size_t bytes);
// The byte count of a shown number in a unit: the number truncated toward
// zero times the unit, negative as 0, clamped to 2^32 - 1 (the entry
// accepts products far beyond what the setting holds).
size_t prefs_mem_bytes(double number, int unit);
// The number shown for a byte count in a unit (integer division).
double prefs_mem_shown(size_t bytes, int unit);

// ---- strings

// Compares byte by byte; none counts as an empty string.
int file_prefs_strcmp(const char* a, const char* b);
// A copy; an empty string for none.
char* file_prefs_strdup(const char* text);
// Frees the old string and stores a copy of the text.
void file_prefs_strset(char** address, const char* text);
