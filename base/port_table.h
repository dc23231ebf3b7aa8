// Port tables: the calls a folder makes into the folders above it, which it
// may not include. A call upward is one of three kinds, and only the last
// needs a table:
//
//  - a direct call, where the folder links the provider's library (the
//    dialogs call the brushes and the tools, the paint tools and the
//    internal procedures call the displays);
//  - a signal, where the call says that something changed: the object that
//    changed emits and does not name its listeners, and the shell connects
//    them in install_ports (app/ports.h), in the order they must run;
//  - a port slot, where the folder asks a service above it to do or answer
//    something.
//
// The signals that carry what changed:
//  - each image (model/kesp_image.h), reached through the image set's
//    handlers: "repaint", "repaint_all", "title_changed", "resize",
//    "restructure" and "colormap_changed" for its displays (which follow
//    every image, qdisplays_follow_images), "rename" for the displays, the
//    layers and channels dialog and the palette import dialog, "destroy"
//    for the palette import dialog and the toolbox;
//  - the image set: "add" for the palette import dialog, "flush" when the
//    images' queued redraws are due;
//  - the displays (display/qdisplay.h): "flushed" after every flush of all
//    displays and "opened" with the image of a new display, for the layers
//    and channels dialog;
//  - the paint context (resources/paint_context.h): "brush_changed",
//    "pattern_changed", "foreground_changed", "background_changed" and
//    "tool_changed", for the toolbox's colour area and indicators, the
//    device status window and the display colours.
//
// Each folder that calls a service above it keeps one table,
// `<Folder>Ports` in `<folder>/<folder>_ports.h`, installed with
// `<folder>_ports_install` and read with `<folder>_ports()`. A service has
// one table, in the lowest folder that every one of its callers links, and
// the shell installs it once:
//  - model/: the displays, the tools, the paint core's stroke, the paint
//    context (colours, active colour, global opacity and paint mode) and
//    the dialogs the model's undo and cut buffer reach;
//  - widgets/: the toolbox colour area's drawing, the window places of the
//    session, the dialog list (Tab and busy cursors) and the query boxes;
//  - pdb/: the menus and their sensitivity, the progress indicators and the
//    plug-in host's own call;
//  - display/, files/, dialogs/, resources/, tools/, pdb/procs/: what only
//    that folder asks.
//
// A table is a struct of service tables, each made from one slot list, an
// X-macro in the header: every slot is written once there and once where
// the shell fills it (install_ports, by name). A slot's line reads
//
//     SLOT(name, "provider", result type, (parameters), { default body })
//
// with the provider the folder whose code answers it. name and provider
// stand on the SLOT's first line: scripts/check-includes.sh reads them and
// fails when a slot's provider is a library its table's folder links, or
// when a folder that links the provider reads the slot (it calls it
// directly instead). The default body, the least that is honest without the
// subsystem above, makes the default function. PORT_SLOT_MEMBER declares
// the slot; PORT_SLOT_DEFAULT and PORT_SLOT_NAME give the table's defaults
// and its `slot_names[]` in the table's `*_ports.cpp` (a table of several
// service tables prefixes each name with its member: "display.active").
//
// Installing copies the table; a null slot takes the default, so installing
// an empty table restores every default.
#pragma once

#include <stddef.h>
#include <string.h>

#include <string>
#include <type_traits>
#include <vector>

#define PORT_SLOT_MEMBER(name, provider, result, parameters, ...) result(*name) parameters;
#define PORT_SLOT_DEFAULT(name, provider, result, parameters, ...) \
  [] parameters -> result __VA_ARGS__,
#define PORT_SLOT_NAME(name, provider, result, parameters, ...) #name,

namespace port_table {

using Slot = void (*)();

template <typename Table>
constexpr size_t slot_count() {
  static_assert(std::is_trivially_copyable_v<Table>);
  static_assert(sizeof(Table) % sizeof(Slot) == 0, "a port table holds function pointers only");
  return sizeof(Table) / sizeof(Slot);
}

// into = given, with the default in every slot that given leaves null.
template <typename Table>
void fill(Table& into, const Table& given, const Table& defaults) {
  constexpr size_t n = slot_count<Table>();
  Slot g[n], d[n];
  memcpy(g, &given, sizeof g);
  memcpy(d, &defaults, sizeof d);
  for (size_t i = 0; i < n; i++)
    if (!g[i]) g[i] = d[i];
  memcpy(&into, g, sizeof g);
}

// The names of the slots that still hold their default; names lists every
// slot in the order of the table's members.
template <typename Table, size_t N>
std::vector<std::string> unfilled(const Table& current, const Table& defaults,
                                  const char* const (&names)[N]) {
  constexpr size_t n = slot_count<Table>();
  static_assert(N == n, "one name per slot");
  Slot c[n], d[n];
  memcpy(c, &current, sizeof c);
  memcpy(d, &defaults, sizeof d);
  std::vector<std::string> left;
  for (size_t i = 0; i < n; i++)
    if (c[i] == d[i]) left.push_back(names[i]);
  return left;
}

}  // namespace port_table
