// Resource files written by the tests: binary brush and pattern headers,
// and a recorder of the paint context's announcements.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "bench/support/model_port.h"
#include "resources/paint_context.h"
#include "resources/palettes.h"

namespace resfix {

inline std::string be32(uint32_t v) {
  std::string s(4, '\0');
  s[0] = char(v >> 24);
  s[1] = char(v >> 16);
  s[2] = char(v >> 8);
  s[3] = char(v);
  return s;
}

// A brush file: version 2 has the magic and the spacing; name_field is the
// field's exact bytes (add the NUL yourself).
inline std::string brush_file(uint32_t version, uint32_t width, uint32_t height,
                              const std::string& name_field, const std::string& mask,
                              uint32_t spacing = 20, uint32_t bytes = 1,
                              const std::string& magic = "KESP") {
  const uint32_t fixed = version == 1 ? 20 : 28;
  std::string s = be32(fixed + uint32_t(name_field.size())) + be32(version) + be32(width) +
                  be32(height) + be32(bytes);
  if (version != 1) s += magic + be32(spacing);
  return s + name_field + mask;
}

inline std::string pattern_file(uint32_t version, uint32_t width, uint32_t height, uint32_t bytes,
                                const std::string& name_field, const std::string& pixels,
                                const std::string& magic = "KPAT") {
  return be32(24 + uint32_t(name_field.size())) + be32(version) + be32(width) + be32(height) +
         be32(bytes) + magic + name_field + pixels;
}

// While it is alive: records what the paint context announces ("brush",
// "pattern", "tool", and "foreground R,G,B" or "background R,G,B" with the
// colour as the palette gives it then), and answers the model's paint
// context for the colour area's active colour.
class ContextRecorder {
 public:
  ContextRecorder() {
    current_ = this;
    ModelContextPort context_port = saved_context_;
    context_port.active_color = [] { return current_->active; };
    replace_model_port(&ModelPorts::context, context_port);
    GtkObject* context = paint_context();
    handlers_ = {
        gtk_signal_connect(context, "brush_changed", GTK_SIGNAL_FUNC(note), (gpointer) "brush"),
        gtk_signal_connect(context, "pattern_changed", GTK_SIGNAL_FUNC(note),
                           (gpointer) "pattern"),
        gtk_signal_connect(context, "tool_changed", GTK_SIGNAL_FUNC(note), (gpointer) "tool"),
        gtk_signal_connect(context, "foreground_changed", GTK_SIGNAL_FUNC(note),
                           (gpointer) "foreground"),
        gtk_signal_connect(context, "background_changed", GTK_SIGNAL_FUNC(note),
                           (gpointer) "background")};
  }
  ~ContextRecorder() {
    for (gulong id : handlers_) gtk_signal_disconnect(paint_context(), id);
    replace_model_port(&ModelPorts::context, saved_context_);
    current_ = nullptr;
  }
  std::vector<std::string> calls;
  int active = 0;

 private:
  static void note(GtkObject*, gpointer what) {
    std::string call = static_cast<const char*>(what);
    guchar c[3];
    if (call == "foreground") palette_get_foreground(&c[0], &c[1], &c[2]);
    if (call == "background") palette_get_background(&c[0], &c[1], &c[2]);
    if (call == "foreground" || call == "background")
      call += " " + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    current_->calls.push_back(call);
  }
  std::vector<gulong> handlers_;
  const ModelContextPort saved_context_ = model_ports().context;
  static inline ContextRecorder* current_ = nullptr;
};

}  // namespace resfix
