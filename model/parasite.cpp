/*
 * Creates, copies, compares and queries single parasites. Every copy goes through parasite_new,
 * which decides what a parasite may hold; the accessors answer null or zero for a null parasite.
 */
#include "model/parasite.h"

#include <string.h>

KespParasite* parasite_new(const char* name, guint32 flags, guint32 size, const void* data) {
  if (!name) return nullptr;
  KespParasite* p = g_new0(KespParasite, 1);
  p->name = g_strdup(name);
  p->flags = flags & 0xFF;
  p->size = size;
  p->data = (size && data) ? g_memdup2(data, size) : nullptr;
  // Keeps size and data in step: a size of 5 with null data is stored as size 0.
  if (!p->data) p->size = 0;
  return p;
}

void parasite_free(KespParasite* p) {
  if (!p) return;
  g_free(p->name);
  g_free(p->data);
  g_free(p);
}

KespParasite* parasite_copy(const KespParasite* p) {
  if (!p) return nullptr;
  return parasite_new(p->name, p->flags, p->size, p->data);
}

gboolean parasite_compare(const KespParasite* a, const KespParasite* b) {
  if (!a || !b || !a->name || !b->name) return FALSE;
  // Full flags are compared, so a parasite with 0x8003 differs from its own copy, which keeps
  // 0x03.
  if (strcmp(a->name, b->name) != 0 || a->flags != b->flags || a->size != b->size) return FALSE;
  if (!a->data && !b->data) return TRUE;
  if (!a->data || !b->data) return FALSE;
  return memcmp(a->data, b->data, a->size) == 0;
}

gboolean parasite_is_type(const KespParasite* p, const char* name) {
  return p && p->name && name && strcmp(p->name, name) == 0;
}

guint32 parasite_flags(const KespParasite* p) { return p ? p->flags : 0; }
gboolean parasite_is_persistent(const KespParasite* p) { return p && (p->flags & PARASITE_PERSISTENT); }
gboolean parasite_is_undoable(const KespParasite* p) { return p && (p->flags & PARASITE_UNDOABLE); }
guint32 parasite_has_flag(const KespParasite* p, guint32 mask) { return p ? (p->flags & mask) : 0; }
const char* parasite_name(const KespParasite* p) { return p ? p->name : nullptr; }
const void* parasite_data(const KespParasite* p) { return p ? p->data : nullptr; }
guint32 parasite_data_size(const KespParasite* p) { return p ? p->size : 0; }

void parasite_shift_parent(KespParasite* p) {
  if (!p) return;
  // 0x800000 becomes 0x8000, so a grandparent request turns into a parent request. Shift before
  // copying, since a copy has already lost the upper bytes.
  p->flags >>= 8;
}
