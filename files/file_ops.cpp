/*
 * Keeps the lists of load and save handlers and picks one of them for a given file. Registrations
 * prepend definitions obtained from the plug-in host; file_ops_post_init then turns the lists
 * round and makes the menu entries, so it has to run once, after the start-up registrations. A
 * search tries the magic tests first, reading the file's head one time and passing it down to the
 * single tests, and falls back to the prefixes and then the extension of the name. The lists are
 * the shared state, and their order decides between handlers that match equally well.
 */
#include "files/file_ops.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "base/file_read.h"
#include "base/intl.h"
#include "files/files_ports.h"
#include "pdb/plug_in_def.h"
#include "pdb/procedural_db.h"

GSList* load_handlers = nullptr;
GSList* save_handlers = nullptr;

namespace {

constexpr int kHeadSize = 256;
constexpr int kMaxMagicString = 256;

// The declared arguments begin with these types.
bool takes(const ProcedureRecord* proc, std::initializer_list<PDBArgType> types) {
  // Checking the count first keeps the loop inside the args array. Further arguments after these
  // are accepted.
  if (proc->num_args < int(types.size())) return false;
  int i = 0;
  for (PDBArgType t : types)
    if (proc->args[i++].arg_type != t) return false;
  return true;
}

// A number that must begin with a digit: decimal, "0x" hexadecimal or "0"
// octal. FALSE when there is none.
bool parse_number(const char* text, unsigned long* out) {
  // strtoul alone would accept leading blanks and a sign, and would turn text without digits into
  // 0.
  if (!g_ascii_isdigit(*text)) return false;
  *out = strtoul(text, nullptr, 0);
  return true;
}

// len bytes at offset, from the head when they lie in it, else from the file.
bool file_bytes(long offset, int len, int head_size, const guchar* head, FILE* file,
                guchar* out) {
  // A range that straddles the end of the head, such as 4 bytes at offset 254 of 256, is read
  // wholly from the file. Moving the file position is harmless, as each such read seeks first.
  if (int64_t(offset) + len <= head_size) {
    memcpy(out, head + offset, size_t(len));
    return true;
  }
  if (!file || fseek(file, offset, SEEK_SET) != 0) return false;
  return fread(out, 1, size_t(len), file) == size_t(len);
}

}  // namespace

void file_ops_pre_init() {}

void file_ops_post_init() {
  // Prepending left the newest first: registrations A, B, C are held as C, B, A and become A, B, C
  // here. A second call would turn them back.
  load_handlers = g_slist_reverse(load_handlers);
  save_handlers = g_slist_reverse(save_handlers);
  // A handler without a menu path has no entry to make.
  for (GSList* l = load_handlers; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    if (def->menu_path) files_ports().menus.add_load_entry(def);
  }
  for (GSList* l = save_handlers; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    if (def->menu_path) files_ports().menus.add_save_entry(def);
  }
}

void file_ops_reset() {
  // Frees the list cells but not the definitions, which the plug-in host owns.
  g_slist_free(load_handlers);
  g_slist_free(save_handlers);
  load_handlers = save_handlers = nullptr;
}

gboolean file_register_magic_load_handler(const char* name, const char* extensions,
                                          const char* prefixes, const char* magics) {
  if (!name) return FALSE;
  // A name that is not in the database is not refused here; the host's answer below then decides.
  if (ProcedureRecord* proc = procedural_db_lookup(name)) {
    if (!takes(proc, {PDB_INT32, PDB_STRING, PDB_STRING}) || proc->num_values < 1 ||
        proc->values[0].arg_type != PDB_IMAGE) {
      g_message(_("load handler \"%s\" does not take the standard load handler args"), name);
      return FALSE;
    }
  }
  PlugInProcDef* def = plug_in_set_file_handler(name, extensions, prefixes, magics);
  if (!def) {
    g_message(_("attempt to register non-existant load handler \"%s\""), name);
    return FALSE;
  }
  load_handlers = g_slist_prepend(load_handlers, def);
  return TRUE;
}

gboolean file_register_save_handler(const char* name, const char* extensions,
                                    const char* prefixes) {
  if (!name) return FALSE;
  if (ProcedureRecord* proc = procedural_db_lookup(name)) {
    if (!takes(proc, {PDB_INT32, PDB_IMAGE, PDB_DRAWABLE, PDB_STRING, PDB_STRING})) {
      g_message(_("save handler \"%s\" does not take the standard save handler args"), name);
      return FALSE;
    }
  }
  PlugInProcDef* def = plug_in_set_file_handler(name, extensions, prefixes, nullptr);
  if (!def) {
    g_message(_("attempt to register non-existant save handler \"%s\""), name);
    return FALSE;
  }
  save_handlers = g_slist_prepend(save_handlers, def);
  return TRUE;
}

// The result may contain zero bytes and gets no terminator, so callers must go by the returned
// length. Text beyond the capacity is dropped.
int file_magic_unescape(const char* text, guchar* buffer, int capacity) {
  int n = 0;
  const char* p = text;
  while (*p && n < capacity) {
    if (*p != '\\') {
      buffer[n++] = guchar(*p++);
      continue;
    }
    p++;
    if (!*p) {
      buffer[n++] = '\\';  // a backslash at the very end stands for itself
      break;
    }
    if (*p >= '0' && *p <= '3') {
      int value = 0, digits = 0;
      // Up to four octal digits make one byte, of which the low eight bits are kept: \0101 gives
      // 65. An escape starting with 4 to 7 does not come here, so \7 gives the character 7 itself.
      while (digits < 4 && *p >= '0' && *p <= '7') {
        value = value * 8 + (*p++ - '0');
        digits++;
      }
      buffer[n++] = guchar(value & 0xFF);
      continue;
    }
    char c = *p++;
    switch (c) {
      case 'a': c = 7; break;
      case 'b': c = 8; break;
      case 't': c = 9; break;
      case 'n': c = 10; break;
      case 'v': c = 11; break;
      case 'f': c = 12; break;
      case 'r': c = 13; break;
      default: break;
    }
    buffer[n++] = guchar(c);
  }
  return n;
}

int file_magic_test(const char* offset_text, const char* type, const char* value, int head_size,
                    const guchar* head, FILE* file) {
  if (!offset_text || !type || !value) return 0;
  char* end = nullptr;
  // Text after the number is left alone, because an & there is the mark that file_magic_list_check
  // looks for.
  long offset = strtol(offset_text, &end, 10);
  if (end == offset_text || offset < 0) return 0;

  if (strcmp(type, "string") == 0) {
    guchar expect[kMaxMagicString];
    int len = file_magic_unescape(value, expect, kMaxMagicString);
    // An empty value would compare zero bytes and so match whatever the file holds.
    if (len == 0) return 0;
    guchar got[kMaxMagicString];
    if (!file_bytes(offset, len, head_size, head, file, got)) return 0;
    return memcmp(got, expect, size_t(len)) == 0 ? 1 : 0;
  }

  int width = 0;
  const char* rest = nullptr;
  bool size_test = false;
  // Comparing just the start of the type leaves rest at a mask, if there is one, as in
  // "short&0xff00".
  if (strncmp(type, "byte", 4) == 0) {
    width = 1;
    rest = type + 4;
  } else if (strncmp(type, "short", 5) == 0) {
    width = 2;
    rest = type + 5;
  } else if (strncmp(type, "long", 4) == 0) {
    width = 4;
    rest = type + 4;
  } else if (strncmp(type, "size", 4) == 0) {
    size_test = true;
  } else {
    return 0;
  }
  bool masked = false;
  unsigned long mask = 0;
  if (rest && *rest == '&') {
    if (!parse_number(rest + 1, &mask)) return 0;
    masked = true;
  }

  char compare = '=';
  if (*value == '=' || *value == '>' || *value == '<') compare = *value++;
  unsigned long wanted;
  if (!parse_number(value, &wanted)) return 0;

  guint32 in_file = 0;
  if (size_test) {
    struct stat st;
    if (!file || fstat(fileno(file), &st) != 0) return 0;
    in_file = guint32(st.st_size);
  } else {
    guchar bytes[4];
    if (!file_bytes(offset, width, head_size, head, file, bytes)) return 0;
    // The first byte is the most significant, whatever the host's byte order: a short stored as 12
    // 34 hex becomes 0x1234.
    for (int i = 0; i < width; i++) in_file = in_file << 8 | bytes[i];
  }
  // The mask applies to the file's value and not to the wanted one. With "short&0xff00", 0x1234
  // becomes 0x1200, and that is what the value must equal.
  if (masked) in_file &= guint32(mask);
  const guint32 v = guint32(wanted);
  const bool match = compare == '=' ? in_file == v : compare == '>' ? in_file > v : in_file < v;
  if (!match) return 0;
  // The separate result lets file_handler_find treat a size match as weak evidence, since
  // unrelated files can have the same length.
  return size_test ? 2 : 1;
}

int file_magic_list_check(GSList* magics, int head_size, const guchar* head, FILE* file) {
  bool and_flag = false;
  int result = 0;
  // An incomplete group at the end of the list is ignored.
  for (GSList* l = magics; l && l->next && l->next->next; l = l->next->next->next) {
    const char* offset = static_cast<const char*>(l->data);
    const char* type = static_cast<const char*>(l->next->data);
    const char* value = static_cast<const char*>(l->next->next->data);
    int test = file_magic_test(offset, type, value, head_size, head, file);
    if (and_flag)
      result = result && test ? 1 : 0;
    else
      result = test;
    // An & in the offset text joins this group to the next one. For offsets "0&" and "4" both
    // tests must pass; a failure keeps result at 0 until the chain ends, and the group after it
    // starts afresh.
    and_flag = strchr(offset, '&') != nullptr;
    // A chain yields the value of its last test, so one that ends in a size test gives 2 even if
    // byte tests came before.
    if (!and_flag && result) return test;
  }
  return 0;
}

PlugInProcDef* file_handler_find(GSList* handlers, const char* name, const char* path) {
  if (!name) return nullptr;
  const char* dot = strrchr(name, '.');
  const char* extension = dot ? dot + 1 : nullptr;

  FILE* file = nullptr;
  bool opened = false;
  guchar head[kHeadSize];
  int head_size = 0;
  PlugInProcDef* size_match = nullptr;
  int size_matches = 0;
  for (GSList* l = handlers; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    if (!def->magics_list) continue;
    // The file is opened at the first handler with magics, so a list without them never touches
    // it. The flag is set before the attempt, so a failed open is not repeated for the next
    // handler.
    if (!opened) {
      opened = true;
      // Only a regular file is looked into: a FIFO would stop the editor
      // here, a device feed it. Anything else matches by name alone, and its
      // loader says what is wrong with it.
      int fd = -1;
      if (path && kesp_file_open_regular(path, KESP_READ_REGULAR, &fd) == 0) {
        file = fdopen(fd, "rb");
        // After a successful fdopen the stream owns the descriptor and fclose closes both; after a
        // failure it must be closed here.
        if (!file) close(fd);
      }
      if (file) head_size = int(fread(head, 1, sizeof head, file));
    }
    if (head_size < 4) continue;
    int r = file_magic_list_check(def->magics_list, head_size, head, file);
    if (r == 1) {
      fclose(file);
      return def;
    }
    // Size matches are held back while the remaining handlers may still give a firm match.
    if (r == 2) {
      size_match = def;
      size_matches++;
    }
  }
  if (file) fclose(file);
  // Two or more size matches settle nothing, and the choice passes to the name.
  if (size_matches == 1) return size_match;

  // The whole list is tried for prefixes before extensions are looked at, so a prefix of a late
  // handler beats the extension of an early one.
  for (GSList* l = handlers; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    for (GSList* p = def->prefixes_list; p; p = p->next) {
      const char* prefix = static_cast<const char*>(p->data);
      if (strncmp(name, prefix, strlen(prefix)) == 0) return def;
    }
  }
  if (!extension) return nullptr;
  for (GSList* l = handlers; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    for (GSList* e = def->extensions_list; e; e = e->next)
      if (g_ascii_strcasecmp(extension, static_cast<const char*>(e->data)) == 0) return def;
  }
  return nullptr;
}
