// KespParasite: a named, flagged block of bytes attached to a drawable, an
// image or the program as a whole.
//
// Flags: bit 0 persistent, bit 1 undoable; the second byte holds the flags
// meant for the owner's parent (0x8000: also attach to the parent), the third
// byte those for the grandparent (0x800000). parasite_new, and so every copy,
// keeps only the low 8 bits; parasites received from plug-ins keep their full
// flags until they are copied.
#pragma once

#include <glib.h>
#include <stdint.h>

#define PARASITE_PERSISTENT 1u
#define PARASITE_UNDOABLE 2u
#define PARASITE_ATTACH_PARENT 0x8000u
#define PARASITE_ATTACH_GRANDPARENT 0x800000u

struct KespParasite {
  char* name;      // owned; never null in a valid parasite
  guint32 flags;
  guint32 size;
  void* data;      // owned; null when size is 0
};

// Copies name and data; flags & 0xFF. A null name gives null.
KespParasite* parasite_new(const char* name, guint32 flags, guint32 size, const void* data);
void parasite_free(KespParasite* parasite);  // null allowed
KespParasite* parasite_copy(const KespParasite* parasite);
gboolean parasite_compare(const KespParasite* a, const KespParasite* b);
gboolean parasite_is_type(const KespParasite* parasite, const char* name);
guint32 parasite_flags(const KespParasite* parasite);
gboolean parasite_is_persistent(const KespParasite* parasite);
gboolean parasite_is_undoable(const KespParasite* parasite);
guint32 parasite_has_flag(const KespParasite* parasite, guint32 mask);
const char* parasite_name(const KespParasite* parasite);
const void* parasite_data(const KespParasite* parasite);
guint32 parasite_data_size(const KespParasite* parasite);
// The parent's flag byte becomes the parasite's own (flags >> 8).
void parasite_shift_parent(KespParasite* parasite);
