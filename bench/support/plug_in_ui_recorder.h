// A recording stand-in for the interface the plug-in host talks to: menu
// entries, sensitivity, displays by ID and the progress display. Tests read
// what the host asked for. install() puts it in place.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/support/model_port.h"
#include "pdb/pdb_ports.h"

namespace plug_in_ui_recorder {

// Keeps in inline globals what the plug-in host asks of its user interface, so that all sources
// including the header share one set of records. The lambdas in table write the records and tests
// read them directly. Lookups go the other way: install() points the model's display port at
// display_by_ID, which answers from whatever the test put in displays. clear() empties the records
// and drops the hooks, but leaves the ports installed.
struct MenuEntry {
  std::string path;
  std::string accelerator;  // "" for none
  PlugInMenuCallback callback;
  gpointer data;
};

inline std::vector<MenuEntry> menus;
// Paths passed to remove_entry. The entry itself stays in menus, so find_menu still finds it after
// its removal.
inline std::vector<std::string> destroyed;
inline std::map<std::string, bool> sensitive;
inline std::vector<std::string> progress;  // "start ID MESSAGE", "restart MESSAGE", "update F", "end"
inline std::map<int, QDisplay*> displays;
inline PlugInProgressCancel cancel = nullptr;
inline gpointer cancel_data = nullptr;
inline std::function<void()> on_start;
// Starts less ends; a restart leaves it as it is. clear() doesn't reset it.
inline int live_progress = 0;

inline void clear() {
  menus.clear();
  destroyed.clear();
  sensitive.clear();
  progress.clear();
  displays.clear();
  cancel = nullptr;
  cancel_data = nullptr;
  on_start = nullptr;
}

// Gives the first entry with this path, or null. The pointer goes into menus, so a later
// add_entries or clear() can leave it dangling.
inline const MenuEntry* find_menu(const std::string& path) {
  for (const MenuEntry& e : menus)
    if (e.path == path) return &e;
  return nullptr;
}

inline QDisplay* display_by_ID(int id) {
  auto it = displays.find(id);
  return it == displays.end() ? nullptr : it->second;
}

inline const PdbPorts table = {
    .menus =
        {
            .add_entries =
                [](const PlugInMenuEntry* entries, int n) {
                  for (int i = 0; i < n; i++)
                    menus.push_back({entries[i].path,
                                     entries[i].accelerator ? entries[i].accelerator : "",
                                     entries[i].callback, entries[i].callback_data});
                },
            .remove_entry = [](const char* path) { destroyed.push_back(path); },
            .set_sensitive = [](const char* path, gboolean s) { sensitive[path] = s != FALSE; },
            .set_sensitive_translated =
                [](const char* prefix, const char* path, gboolean s) {
                  sensitive[std::string(prefix) + path] = s != FALSE;
                },
        },
    .progress =
        {
            .start = [](QDisplay* d, const char* message, gboolean important,
                        PlugInProgressCancel c, gpointer data) -> gpointer {
              // Stays 0 for a display that isn't in the map. The loop runs on after a match, so a
              // display filed under IDs 2 and 5 is logged as 5.
              int id = 0;
              for (auto& [k, v] : displays)
                if (v == d) id = k;
              progress.push_back("start " + std::to_string(id) + " " + message +
                                 (important ? "" : " (unimportant)"));
              cancel = c;
              cancel_data = data;
              live_progress++;
              // Runs last, when cancel, cancel_data and the count are already set, so the hook can
              // call cancel at once.
              if (on_start) on_start();
              // The int only serves as a distinct non-null handle. restart hands the same one
              // back, so a single end frees it.
              return new int(0);
            },
            .restart = [](gpointer p, const char* message, PlugInProgressCancel c,
                          gpointer data) -> gpointer {
              progress.push_back(std::string("restart ") + (message ? message : "Please wait..."));
              cancel = c;
              cancel_data = data;
              return p;
            },
            .update =
                [](gpointer, float f) {
                  char buf[32];
                  g_snprintf(buf, sizeof buf, "update %.2f", double(f));
                  progress.push_back(buf);
                },
            .end =
                [](gpointer p) {
                  progress.push_back("end");
                  live_progress--;
                  delete static_cast<int*>(p);
                },
        },
};

// The table, and the displays by ID through the model's display port,
// which the host asks.
inline void install() {
  pdb_ports_install(table);
  // Works on a copy with one member changed, so the rest of the display port keeps its present
  // functions.
  ModelDisplayPort display = model_ports().display;
  display.get_by_ID = display_by_ID;
  replace_model_port(&ModelPorts::display, display);
}

}  // namespace plug_in_ui_recorder
