// Input devices for the tests: a fake window system's device list (Xvfb has
// only the core pointer), and brush and pattern lists read from files the
// test writes.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "dialogs/devices.h"
#include "resources/brushes.h"
#include "resources/patterns.h"
#include "tests/resources/resource_fixtures.h"
#include "tests/support/kesp_test.h"

namespace devfix {

// The window system's devices, and the modes set on them.
inline std::vector<DeviceLayerDevice> fake_devices;
inline std::vector<std::string> layer_calls;

inline DeviceLayerDevice* fake(guint32 id) {
  for (DeviceLayerDevice& d : fake_devices)
    if (d.id == id) return &d;
  return nullptr;
}

// The event's "device" is the fake id in the button/motion record's x.
inline const DeviceLayer fake_layer = {
    [] { return fake_devices; },
    [](guint32 id, int mode) {
      layer_calls.push_back("mode " + std::to_string(mode));
      fake(id)->mode = mode;
    },
    [](guint32 id, int axis, int use) { fake(id)->axes.at(size_t(axis)) = use; },
    [](guint32 id, int index, guint keyval, int modifiers) {
      fake(id)->keys.at(size_t(index)) = {int32_t(keyval), modifiers};
    },
    [](GdkEvent* e) -> guint32 {
      switch (e->type) {
        case GDK_MOTION_NOTIFY:
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
        case GDK_PROXIMITY_OUT: return guint32(e->button.x);
        default: return current_device;
      }
    },
};

// A one-byte brush file of w × h whose mask bytes are all `value`.
inline std::string brush_of(const std::string& name, int w, int h, char value = char(200)) {
  return resfix::brush_file(2, uint32_t(w), uint32_t(h), name + std::string(1, '\0'),
                            std::string(size_t(w * h), value));
}
// A pattern file of w × h pixels of `bytes` bytes, each byte `value`.
inline std::string pattern_of(const std::string& name, int w, int h, int bytes, char value) {
  return resfix::pattern_file(1, uint32_t(w), uint32_t(h), uint32_t(bytes),
                              name + std::string(1, '\0'),
                              std::string(size_t(w * h * bytes), value));
}

using Files = std::vector<std::pair<std::string, std::string>>;

// Writes the files into directory dir and makes it the search path.
inline void fill_path(char** path, const std::string& dir, const Files& files) {
  mkdir(dir.c_str(), 0700);
  for (const auto& f : files) write_file(dir + "/" + f.first, f.second);
  g_free(*path);
  *path = g_strdup(dir.c_str());
}
// Those files as the brush (or pattern) path, and the list read again.
inline void load_brushes(const std::string& dir, const Files& files) {
  fill_path(&brush_path, dir, files);
  brushes_init(FALSE);
}
inline void load_patterns(const std::string& dir, const Files& files) {
  fill_path(&pattern_path, dir, files);
  patterns_init(FALSE);
}

}  // namespace devfix
