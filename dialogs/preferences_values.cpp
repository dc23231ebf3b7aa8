/*
 * Takes snapshots of the global settings, checks them, works out which keywords a save must write,
 * and puts values back on cancel or after a failed check. Settings that apply at once live in the
 * globals, so a snapshot from opening is compared with a fresh one; those that wait for a restart
 * are edited in a separate pending copy, which reaches the globals only while prefs_save runs the
 * writer. Checks, messages and restores share one index, and the path keywords, path variables and
 * snapshot paths share another. Memory sizes are converted between bytes and a shown number with a
 * unit at the end.
 */
#include "dialogs/preferences_values.h"

#include <math.h>
#include <string.h>

#include "base/intl.h"
#include "base/settings.h"

// The order must match path_variables and the paths array of PrefsValues: the save list picks the
// keyword by the index of the path that changed.
const char* const prefs_path_keywords[8] = {"temp-path",   "swap-path",    "plug-in-path",
                                            "module-path", "brush-path",   "pattern-path",
                                            "palette-path", "gradient-path"};

namespace {
// Addresses rather than values, since the strings are freed and replaced while the program runs.
char** const path_variables[8] = {&temp_path,   &swap_path,    &plug_in_path, &module_path,
                                  &brush_path,  &pattern_path, &palette_path, &gradient_path};

// Serves both as the smallest resolution the checks accept and as the tolerance below which two
// resolutions count as equal.
const double kMinResolution = 1.0 / 65536;

// Keeps rounding noise from being saved as a change: 72.0 against 72.00001 is equal, 72.0 against
// 72.001 is not.
bool differ(double a, double b) { return fabs(a - b) > kMinResolution; }

// Indexed by check number, so the order must stay that of the conditions in
// prefs_first_failed_check and of the cases in prefs_restore_check. N_ only marks the texts for
// translation; whoever shows one has to translate it.
const char* const check_messages[] = {
    N_("Error: Levels of undo must be zero or greater."),
    N_("Error: Number of processors must be between 1 and 30."),
    N_("Error: Marching speed must be 50 or greater."),
    N_("Error: Default width must be one or greater."),
    N_("Error: Default height must be one or greater."),
    N_("Error: Default unit must be within unit range."),
    N_("Error: default resolution must not be zero."),
    N_("Error: Default resolution unit must be within unit range."),
    N_("Error: Monitor resolution must not be zero."),
    N_("Error: Image title format must not be NULL."),
};
}  // namespace

// Strings are copied into the snapshot, so it stays valid after the globals are freed or replaced.
PrefsValues prefs_running_values() {
  PrefsValues v;
  v.undo_levels = levels_of_undo;
  v.marching_speed = marching_speed;
  v.last_opened_size = last_opened_size;
  v.num_processors = num_processors;
  v.preview_size = preview_size;
  v.transparency_type = transparency_type;
  v.transparency_size = transparency_size;
  v.default_width = default_width;
  v.default_height = default_height;
  v.default_units = default_units;
  v.default_resolution_units = default_resolution_units;
  v.default_type = default_type;
  v.thumbnail_mode = thumbnail_mode;
  v.allow_resize_windows = allow_resize_windows;
  v.auto_save = auto_save;
  v.no_cursor_updating = no_cursor_updating;
  v.show_tool_tips = show_tool_tips;
  v.show_rulers = show_rulers;
  v.show_statusbar = show_statusbar;
  v.cubic_interpolation = cubic_interpolation;
  v.confirm_on_close = confirm_on_close;
  v.save_session_info = save_session_info;
  v.save_device_status = save_device_status;
  v.show_indicators = show_indicators;
  v.always_restore_session = always_restore_session;
  v.perfect_mouse = perfectmouse;
  v.global_paint_options = global_paint_options;
  v.stingy_memory_use = stingy_memory_use;
  v.install_cmap = install_cmap;
  v.cycled_marching_ants = cycled_marching_ants;
  v.using_xserver_resolution = using_xserver_resolution;
  v.default_xresolution = default_xresolution;
  v.default_yresolution = default_yresolution;
  v.monitor_xres = monitor_xres;
  v.monitor_yres = monitor_yres;
  v.tile_cache_size = tile_cache_size;
  v.max_new_image_size = max_new_image_size;
  // A null title format fails a check while an empty one passes, so the flag keeps apart what the
  // copied string alone would merge.
  v.has_title_format = image_title_format != nullptr;
  v.image_title_format = image_title_format ? image_title_format : "";
  // A null path becomes an empty string here, so a snapshot cannot tell the two apart; prefs_save
  // keeps its own raw copies for that reason.
  for (int i = 0; i < 8; i++) v.paths[i] = *path_variables[i] ? *path_variables[i] : "";
  return v;
}

// Called twice by prefs_save, first with the pending values and then with the running ones. Each
// path is replaced by a new allocation, and one that was null comes out as an empty string.
void prefs_set_running_restart_values(const PrefsValues& v) {
  stingy_memory_use = v.stingy_memory_use;
  tile_cache_size = v.tile_cache_size;
  install_cmap = v.install_cmap;
  cycled_marching_ants = v.cycled_marching_ants;
  last_opened_size = v.last_opened_size;
  num_processors = v.num_processors;
  for (int i = 0; i < 8; i++) file_prefs_strset(path_variables[i], v.paths[i].c_str());
}

// Moves an out-of-range count to the nearer limit: 0 becomes 1 and 64 becomes 30.
void prefs_clamp_num_processors() {
  if (num_processors >= 1 && num_processors <= 30) return;
  const int fixed = num_processors < 1 ? 1 : 30;
  // Reported before the assignment below, so that the message still shows the rejected value.
  g_message(_("The value %d of \"%s\" is out of range; %d is used."), num_processors,
            "num-processors", fixed);
  num_processors = fixed;
}

// Returns the lowest index whose condition fails, or -1 when all hold; with several bad values,
// only the first is reported per call. Units start at 1 and n_units is exclusive: with n_units 5,
// units 1 to 4 pass.
int prefs_first_failed_check(int n_units) {
  const bool ok[] = {
      levels_of_undo >= 0,
      num_processors >= 1 && num_processors <= 30,
      marching_speed >= 50,
      default_width >= 1,
      default_height >= 1,
      default_units >= 1 && default_units < n_units,
      default_xresolution >= kMinResolution && default_yresolution >= kMinResolution,
      default_resolution_units >= 1 && default_resolution_units < n_units,
      monitor_xres >= kMinResolution && monitor_yres >= kMinResolution,
      image_title_format != nullptr,
  };
  for (int i = 0; i < int(G_N_ELEMENTS(ok)); i++)
    if (!ok[i]) return i;
  return -1;
}

// An index outside the table, including the -1 for no failure, gives an empty text instead of
// null.
const char* prefs_check_message(int check) {
  return check >= 0 && check < int(G_N_ELEMENTS(check_messages)) ? check_messages[check] : "";
}

// Gives back only the setting behind the failed check, leaving the user's other changes alone. An
// index without a case, such as -1, changes nothing.
void prefs_restore_check(int check, const PrefsValues& o) {
  switch (check) {
    case 0: levels_of_undo = o.undo_levels; break;
    case 1: num_processors = o.num_processors; break;
    case 2: marching_speed = o.marching_speed; break;
    case 3: default_width = o.default_width; break;
    case 4: default_height = o.default_height; break;
    case 5: default_units = o.default_units; break;
    // One check covers both axes, so both go back even if only one was too small.
    case 6:
      default_xresolution = o.default_xresolution;
      default_yresolution = o.default_yresolution;
      break;
    case 7: default_resolution_units = o.default_resolution_units; break;
    case 8:
      monitor_xres = o.monitor_xres;
      monitor_yres = o.monitor_yres;
      break;
    case 9:
      // The global owns its string, so the old one is freed before a fresh copy is stored; null is
      // restored as null.
      g_free(image_title_format);
      image_title_format = o.has_title_format ? g_strdup(o.image_title_format.c_str()) : nullptr;
      break;
    default: break;
  }
}

// Here o is the snapshot at opening, r the running values now, p the pending values and po the
// pending values at opening. Settings that apply at once compare r with o; most that wait for a
// restart compare p with r.
PrefsSaveList prefs_save_list(const PrefsValues& o, const PrefsValues& r, const PrefsValues& p,
                              const PrefsValues& po) {
  PrefsSaveList out;
  // A keyword with an opposite is updated while the opposite is listed for removal, so that both
  // forms do not remain. Turning rulers off updates "show-rulers" and removes "dont-show-rulers".
  auto add = [&](bool changed, const char* keyword, const char* opposite = nullptr) {
    if (!changed) return;
    out.update.push_back(keyword);
    if (opposite) out.remove.push_back(opposite);
  };
  add(r.undo_levels != o.undo_levels, "undo-levels");
  add(r.marching_speed != o.marching_speed, "marching-ants-speed");
  add(r.allow_resize_windows != o.allow_resize_windows, "allow-resize-windows",
      "dont-allow-resize-windows");
  add(r.auto_save != o.auto_save, "auto-save", "dont-auto-save");
  // "cursor-updating" stores the opposite of the variable behind
  // "no-cursor-updating".
  add(r.no_cursor_updating != o.no_cursor_updating, "cursor-updating", "no-cursor-updating");
  add(r.show_tool_tips != o.show_tool_tips, "show-tool-tips", "dont-show-tool-tips");
  add(r.show_rulers != o.show_rulers, "show-rulers", "dont-show-rulers");
  add(r.show_statusbar != o.show_statusbar, "show-statusbar", "dont-show-statusbar");
  add(r.cubic_interpolation != o.cubic_interpolation, "cubic-interpolation");
  add(r.confirm_on_close != o.confirm_on_close, "confirm-on-close", "dont-confirm-on-close");
  add(r.save_session_info != o.save_session_info, "save-session-info",
      "dont-save-session-info");
  add(r.save_device_status != o.save_device_status, "save-device-status",
      "dont-save-device-status");
  // The running variable has already changed, so this compares with the opening value, yet it
  // still asks for a restart.
  if (r.show_indicators != o.show_indicators) {
    add(true, "show-indicators", "dont-show-indicators");
    out.restart = true;
  }
  add(r.always_restore_session != o.always_restore_session, "always-restore-session");
  // Width and height share one keyword, so a change from 256 to 300 in the width alone writes it
  // once for both.
  add(r.default_width != o.default_width || r.default_height != o.default_height,
      "default-image-size");
  add(r.default_units != o.default_units, "default-units");
  add(differ(r.default_xresolution, o.default_xresolution), "default-xresolution");
  add(differ(r.default_yresolution, o.default_yresolution), "default-yresolution");
  add(r.default_resolution_units != o.default_resolution_units, "default-resolution-units");
  add(r.default_type != o.default_type, "default-image-type");
  add(r.preview_size != o.preview_size, "preview-size");
  add(r.perfect_mouse != o.perfect_mouse, "perfect-mouse");
  add(r.transparency_type != o.transparency_type, "transparency-type");
  add(r.transparency_size != o.transparency_size, "transparency-size");
  // Switching the source of the monitor resolution must be saved even if the numbers happen to
  // agree, for example 72 before and after, so it forces both keywords.
  const bool source_changed = r.using_xserver_resolution != o.using_xserver_resolution;
  add(differ(r.monitor_xres, o.monitor_xres) || source_changed, "monitor-xresolution");
  add(differ(r.monitor_yres, o.monitor_yres) || source_changed, "monitor-yresolution");
  // Compared with the pending value like the restart settings, but added without asking for a
  // restart.
  add(p.num_processors != r.num_processors, "num-processors");
  auto restart = [&](bool changed, const char* keyword) {
    if (!changed) return;
    out.update.push_back(keyword);
    out.restart = true;
  };
  restart(p.stingy_memory_use != r.stingy_memory_use, "stingy-memory-use");
  restart(p.tile_cache_size != r.tile_cache_size, "tile-cache-size");
  // Against the pending value at opening: a change saved earlier and not
  // yet in effect is not written, nor announced, again.
  restart(p.install_cmap != po.install_cmap, "install-colormap");
  restart(p.cycled_marching_ants != r.cycled_marching_ants, "colormap-cycling");
  restart(p.last_opened_size != r.last_opened_size, "last-opened-size");
  for (int i = 0; i < 8; i++)
    restart(file_prefs_strcmp(p.paths[i].c_str(), r.paths[i].c_str()) != 0,
            prefs_path_keywords[i]);
  add(r.has_title_format != o.has_title_format || r.image_title_format != o.image_title_format,
      "image-title-format");
  add(r.global_paint_options != o.global_paint_options, "global-paint-options",
      "no-global-paint-options");
  add(r.max_new_image_size != o.max_new_image_size, "max-new-image-size");
  add(r.thumbnail_mode != o.thumbnail_mode, "thumbnail-mode");
  return out;
}

// Lends the pending values to the globals while the writer runs, then puts the running ones back,
// so the session goes on unchanged until a restart. Returns the writer's result, or TRUE without
// calling it when nothing changed.
gboolean prefs_save(const PrefsValues& opening, const PrefsValues& pending,
                    const PrefsValues& pending_opening,
                    gboolean (*write)(GList** update, GList** remove),
                    void (*server_resolution)(double* xres, double* yres)) {
  // Must be taken before the globals are overwritten below; it feeds both the comparison and the
  // way back.
  const PrefsValues running = prefs_running_values();
  char* kept_paths[8];
  for (int i = 0; i < 8; i++) kept_paths[i] = g_strdup(*path_variables[i]);
  const PrefsSaveList list = prefs_save_list(opening, running, pending, pending_opening);

  // The writer reads the running variables: the pending values go there.
  prefs_set_running_restart_values(pending);
  install_cmap = pending.install_cmap;
  // With the X server as the source, the writer sees 0.0 for both axes instead of the measured
  // numbers; the real ones are put back after the write.
  if (using_xserver_resolution) monitor_xres = monitor_yres = 0.0;
  GList* update = nullptr;
  GList* remove = nullptr;
  for (const std::string& k : list.update) update = g_list_append(update, g_strdup(k.c_str()));
  for (const std::string& k : list.remove) remove = g_list_append(remove, g_strdup(k.c_str()));
  // The writer may reorder the lists; it frees nothing.
  GList* owned = g_list_concat(g_list_copy(update), g_list_copy(remove));
  const gboolean ok = update || remove ? write(&update, &remove) : TRUE;
  g_list_free(update);
  g_list_free(remove);
  g_list_free_full(owned, g_free);

  // The zeros must not outlive the write. The server is asked again if it is the source and a
  // callback was given; otherwise the values from before the write return.
  if (using_xserver_resolution && server_resolution)
    server_resolution(&monitor_xres, &monitor_yres);
  else {
    monitor_xres = running.monitor_xres;
    monitor_yres = running.monitor_yres;
  }
  // Has to come before the loop below: it turns null paths into empty strings, which the loop then
  // replaces with the exact originals, handing ownership of the kept copies to the globals.
  prefs_set_running_restart_values(running);
  for (int i = 0; i < 8; i++) {
    g_free(*path_variables[i]);
    *path_variables[i] = kept_paths[i];
  }
  // A failed write was reported by the writer; nothing to restart for.
  if (ok && list.restart) g_message(_("You will need to restart KESP for these changes to take effect."));
  return ok;
}

// Values that were changed in the globals go back there from o, while the restart settings at the
// end go back in the pending copy from po.
void prefs_restore_opening(const PrefsValues& o, const PrefsValues& po, PrefsValues* pending) {
  levels_of_undo = o.undo_levels;
  marching_speed = o.marching_speed;
  num_processors = o.num_processors;
  default_width = o.default_width;
  default_height = o.default_height;
  default_units = o.default_units;
  default_resolution_units = o.default_resolution_units;
  default_type = o.default_type;
  thumbnail_mode = o.thumbnail_mode;
  allow_resize_windows = o.allow_resize_windows;
  auto_save = o.auto_save;
  no_cursor_updating = o.no_cursor_updating;
  show_tool_tips = o.show_tool_tips;
  show_rulers = o.show_rulers;
  show_statusbar = o.show_statusbar;
  cubic_interpolation = o.cubic_interpolation;
  confirm_on_close = o.confirm_on_close;
  save_session_info = o.save_session_info;
  save_device_status = o.save_device_status;
  show_indicators = o.show_indicators;
  always_restore_session = o.always_restore_session;
  perfectmouse = o.perfect_mouse;
  using_xserver_resolution = o.using_xserver_resolution;
  default_xresolution = o.default_xresolution;
  default_yresolution = o.default_yresolution;
  monitor_xres = o.monitor_xres;
  monitor_yres = o.monitor_yres;
  max_new_image_size = o.max_new_image_size;
  g_free(image_title_format);
  image_title_format = o.has_title_format ? g_strdup(o.image_title_format.c_str()) : nullptr;
  pending->stingy_memory_use = po.stingy_memory_use;
  pending->tile_cache_size = po.tile_cache_size;
  pending->install_cmap = po.install_cmap;
  pending->cycled_marching_ants = po.cycled_marching_ants;
  pending->last_opened_size = po.last_opened_size;
  for (int i = 0; i < 8; i++) pending->paths[i] = po.paths[i];
}

// Picks the largest unit that divides the size evenly, so prefs_mem_shown loses no remainder with
// it. Zero divides evenly by anything and gets PREFS_MEM_MB.
int prefs_mem_unit_for(size_t bytes) {
  if (bytes % PREFS_MEM_MB == 0) return PREFS_MEM_MB;
  if (bytes % PREFS_MEM_KB == 0) return PREFS_MEM_KB;
  return PREFS_MEM_BYTES;
}

// Drops the fraction before multiplying: 2.9 with a unit of 1024 gives 2048.
size_t prefs_mem_bytes(double number, int unit) {
  // Written as a negation so that NaN also ends up as 0, along with zero and negative numbers.
  if (!(number > 0) || unit < 1) return 0;
  const double bytes = trunc(number) * unit;
  // Compared as a double before the cast, so a product too large for 32 bits is capped: 5000 times
  // 1048576 gives 4294967295.
  if (bytes >= double(G_MAXUINT32)) return G_MAXUINT32;
  return size_t(bytes);
}

// Whole-number division rounds down: 1536 bytes in units of 1024 show as 1. A unit of zero or less
// gives 0 instead of dividing.
double prefs_mem_shown(size_t bytes, int unit) { return unit > 0 ? double(bytes / size_t(unit)) : 0; }

// Null and empty count as equal, and the sign of the result is that of strcmp.
int file_prefs_strcmp(const char* a, const char* b) {
  return strcmp(a ? a : "", b ? b : "");
}

// Null gives an allocated empty string, so the result can be used without a null test; the caller
// frees it with g_free.
char* file_prefs_strdup(const char* text) { return g_strdup(text ? text : ""); }

// The old string is freed before text is copied, so text must not point into it. A null text
// stores null.
void file_prefs_strset(char** address, const char* text) {
  g_free(*address);
  *address = g_strdup(text);
}
