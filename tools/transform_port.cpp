/*
 * Holds one table of calls that starts as a copy of the do-nothing defaults, so callers go through
 * the port without testing a member for null.
 */
#include "tools/transform_port.h"

namespace {
const TransformDialogsPort defaults = {
    [](QDisplay*, const char*, gboolean) -> void* { return nullptr; },
    [](int, int, int, void*) {},
    [](void*) {},
    [](KespImage*) -> GSList* { return nullptr; },
    [](KespImage*, const double[3][3], gboolean) {},
    [](QDisplay*, DrawCore*, const double[3][3]) {}};
TransformDialogsPort port = defaults;
}  // namespace

void transform_dialogs_port_install(const TransformDialogsPort* p) {
  // Going back to the defaults first drops what an earlier install set: a table holding only
  // progress_end leaves the other five members at their defaults.
  port = defaults;
  if (!p) return;
  if (p->progress_start) port.progress_start = p->progress_start;
  if (p->progress_update_and_flush) port.progress_update_and_flush = p->progress_update_and_flush;
  if (p->progress_end) port.progress_end = p->progress_end;
  if (p->paths_transform_start_undo) port.paths_transform_start_undo = p->paths_transform_start_undo;
  if (p->paths_transform_current_path)
    port.paths_transform_current_path = p->paths_transform_current_path;
  if (p->paths_draw_current) port.paths_draw_current = p->paths_draw_current;
}

const TransformDialogsPort& transform_dialogs_port() { return port; }
