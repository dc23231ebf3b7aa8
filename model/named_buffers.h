// Named edit buffers: private copies of cut or copied pixels kept under a
// name the user gives. The Edit menu's commands and the "Paste Named Buffer"
// dialog that use them are in model/ui/named_buffers_ui.h.
//
// All named buffers are in one program-wide list in order of creation; each
// owns its tiles and name.
#pragma once

#include <glib.h>

#include "pixel/tile_manager.h"

struct NamedBuffer {
  TileManager* buf;
  char* name;
};

// Appends a copy (sharing whole tiles copy-on-write) of the tiles under a
// copy of the name; nothing without tiles.
void named_buffer_new(TileManager* tiles, const char* name);
// Removes the buffer from the list and frees it; nothing for a buffer not in
// the list.
void named_buffer_delete(NamedBuffer* nb);
// The buffers, oldest first (owned by the list).
GSList* named_buffers_list();
void named_buffers_free();

// PORT: the dialogs that show the list (above the model) are told after a
// buffer was deleted. One listener; null removes it.
using NamedBuffersChanged = void (*)();
void named_buffers_set_listener(NamedBuffersChanged changed);
