/*
 * Keeps the records of plug-in programs and their procedures, and carries them between memory and
 * the pluginrc cache. Cached definitions come in through plug_in_def_add_from_rc, which checks
 * them and passes them to plug_in_def_add; there they replace the matching entry of plug_in_defs
 * or are dropped. plug_in_write_rc writes plug_in_defs back in the same form. Procedures in use
 * stand in proc_defs, sorted in by menu path, and a record may be in that list and in its
 * program's own list at once. While a program is being queried, file handler and image type
 * lookups see only that program's procedures.
 */
#include "pdb/plug_in_def.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_write.h"
#include "base/intl.h"
#include "base/kesprc.h"

// A record here may also be in the proc_defs list of its program, so it must be unlinked from both
// before it is freed.
GSList* proc_defs = nullptr;
GSList* plug_in_statement_defs = nullptr;
GSList* plug_in_defs = nullptr;
// Raised when a cached definition names a program that plug_in_defs does not hold, since the cache
// file then lists a stale entry.
gboolean write_pluginrc = FALSE;

namespace {

PlugInCurrentDefFunc current_def_func = nullptr;
PlugInMenuDestroyFunc menu_destroy_func = nullptr;

// NULL both when no function is set and when that function reports no program; callers then fall
// back to the global proc_defs.
PlugInDef* current_def() { return current_def_func ? current_def_func() : nullptr; }

// A missing name equals nothing, not even another missing name, so a record emptied by
// plug_in_proc_def_destroy is not found again.
bool same_name(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The cache file writes an absent text as an empty one, so an empty text read back becomes NULL
// again.
char* dup_or_none(const std::string& s) { return s.empty() ? nullptr : g_strdup(s.c_str()); }

void free_text(const char* s) { g_free(const_cast<char*>(s)); }

// n must be the count stored beside the array, because the array has no end mark of its own.
void free_arg_defs(ProcedureArgDef* defs, int n) {
  if (!defs) return;
  for (int i = 0; i < n; i++) {
    free_text(defs[i].name);
    free_text(defs[i].description);
  }
  g_free(defs);
}

// Relies on the array types standing next to each other in the enumeration, from PDB_INT32ARRAY to
// PDB_STRINGARRAY.
bool is_array_type(int type) { return type >= PDB_INT32ARRAY && type <= PDB_STRINGARRAY; }

}  // namespace

PlugInProcDef* plug_in_proc_def_find(GSList* list, const char* name) {
  for (GSList* l = list; l; l = l->next) {
    auto* d = static_cast<PlugInProcDef*>(l->data);
    if (same_name(d->db_info.name, name)) return d;
  }
  return nullptr;
}

void plug_in_def_set_current_func(PlugInCurrentDefFunc func) { current_def_func = func; }
void plug_in_def_set_menu_destroy_func(PlugInMenuDestroyFunc func) { menu_destroy_func = func; }

// Takes over def: it ends up in the list or is freed, so the caller must not touch it afterwards
// unless it knows which happened. superseded is told about the losing record while that record
// still exists, so other lists can drop their pointers to it.
void plug_in_proc_def_insert(PlugInProcDef* def, PlugInSupersededFunc superseded) {
  for (GSList* l = proc_defs; l; l = l->next) {
    auto* entry = static_cast<PlugInProcDef*>(l->data);
    if (same_name(entry->db_info.name, def->db_info.name)) {
      if (entry->internal) {
        // The program's own handler is static data: the newcomer gives way.
        if (superseded) superseded(def);
        plug_in_proc_def_destroy(def, FALSE);
        return;
      }
      // The newcomer takes the old entry's list cell and also its menu path and accelerator, so
      // the cell's place still fits the path it was sorted by. The two pointers are cleared in the
      // old entry, otherwise destroying it would free texts that def now owns.
      l->data = def;
      g_free(def->menu_path);
      g_free(def->accelerator);
      def->menu_path = entry->menu_path;
      def->accelerator = entry->accelerator;
      entry->menu_path = nullptr;
      entry->accelerator = nullptr;
      if (superseded) superseded(entry);
      plug_in_proc_def_destroy(entry, FALSE);
      return;
    }
    // Entries without a menu path are passed over by a def that has one, and a def without one
    // goes in at the first entry compared. With entries (none), "<Image>/A", "<Image>/C", a def at
    // "<Image>/B" passes the first two and is inserted before the third.
    if (!def->menu_path || (entry->menu_path && strcmp(def->menu_path, entry->menu_path) < 0)) {
      proc_defs = g_slist_insert_before(proc_defs, l, def);
      return;
    }
  }
  proc_defs = g_slist_append(proc_defs, def);
}

// Only unlinks the record from the programs' lists, where g_slist_remove ignores a list that does
// not hold it. Freeing is left to the caller.
void plug_in_proc_def_dead(PlugInProcDef* def) {
  g_warning("removing duplicate PDB procedure \"%s\"", def->db_info.name ? def->db_info.name : "");
  for (GSList* l = plug_in_defs; l; l = l->next) {
    auto* program = static_cast<PlugInDef*>(l->data);
    program->proc_defs = g_slist_remove(program->proc_defs, def);
  }
}

// The order matters: the menu entry is found by the menu path and the database entry by the
// record, so both must go before the texts are freed. The structure itself stays allocated,
// emptied, because only its data is destroyed.
void plug_in_proc_def_remove(PlugInProcDef* def) {
  if (def->menu_path && menu_destroy_func) menu_destroy_func(_(def->menu_path));
  // Exactly this record: another plug-in may hold a procedure of the same name.
  procedural_db_unregister_record(&def->db_info);
  proc_defs = g_slist_remove(proc_defs, def);
  plug_in_proc_def_destroy(def, TRUE);
}

// Each pointer is cleared and each count set to zero after freeing, so with data_only the
// structure can be filled again or destroyed a second time. It unlinks nothing: lists holding the
// record are the caller's concern.
void plug_in_proc_def_destroy(PlugInProcDef* def, gboolean data_only) {
  if (!def) return;
  char** texts[] = {&def->prog,     &def->menu_path, &def->accelerator, &def->extensions,
                    &def->prefixes, &def->magics,    &def->image_types};
  for (char** t : texts) {
    g_free(*t);
    *t = nullptr;
  }
  ProcedureRecord* r = &def->db_info;
  const char** record_texts[] = {&r->name, &r->blurb, &r->help, &r->author, &r->copyright,
                                 &r->date};
  for (const char** t : record_texts) {
    free_text(*t);
    *t = nullptr;
  }
  free_arg_defs(r->args, r->num_args);
  free_arg_defs(r->values, r->num_values);
  r->args = r->values = nullptr;
  r->num_args = r->num_values = 0;
  GSList** lists[] = {&def->extensions_list, &def->prefixes_list, &def->magics_list};
  for (GSList** l : lists) {
    g_slist_free_full(*l, g_free);
    *l = nullptr;
  }
  if (!data_only) g_free(def);
}

// Takes over all three strings, also when there is no name and they are merely freed.
void plug_in_add(char* name, char* menu_path, char* accelerator) {
  if (!name) {
    g_free(menu_path);
    g_free(accelerator);
    return;
  }
  // Statements are stored under the full procedure name: "blur" becomes "plug_in_blur", while
  // "plug_in_blur" stays as it is. This must precede the search, or the two spellings would give
  // two entries.
  if (strncmp(name, "plug_in_", 8) != 0) {
    char* prefixed = g_strdup_printf("plug_in_%s", name);
    g_free(name);
    name = prefixed;
  }
  PlugInProcDef* def = plug_in_proc_def_find(plug_in_statement_defs, name);
  if (def) {
    // A repeated statement reuses the record in its list cell, so the later menu path and
    // accelerator win and the list keeps its order.
    plug_in_proc_def_destroy(def, TRUE);
  } else {
    def = g_new0(PlugInProcDef, 1);
    plug_in_statement_defs = g_slist_prepend(plug_in_statement_defs, def);
  }
  def->db_info.name = name;
  def->menu_path = menu_path;
  def->accelerator = accelerator;
}

// The record goes to the front without sorting or a name check. The internal mark makes
// plug_in_proc_def_insert refuse a newcomer that meets this record under the same name, rather
// than free it.
void plug_in_add_internal(PlugInProcDef* def) {
  def->internal = TRUE;
  proc_defs = g_slist_prepend(proc_defs, def);
}

PlugInProcDef* plug_in_set_file_handler(const char* name, const char* extensions,
                                        const char* prefixes, const char* magics) {
  PlugInDef* current = current_def();
  // A program being queried can thus change only handlers it installed itself.
  PlugInProcDef* def = plug_in_proc_def_find(current ? current->proc_defs : proc_defs, name);
  if (!def) return nullptr;
  struct {
    char** text;
    const char* value;
    GSList** list;
  } parts[] = {{&def->extensions, extensions, &def->extensions_list},
               {&def->prefixes, prefixes, &def->prefixes_list},
               {&def->magics, magics, &def->magics_list}};
  for (auto& p : parts) {
    // A caller may pass the record's own text back in; freeing it first would leave nothing valid
    // to copy. The list is rebuilt in either case, and a NULL value clears both text and list.
    if (*p.text != p.value) {
      g_free(*p.text);
      *p.text = g_strdup(p.value);
    }
    g_slist_free_full(*p.list, g_free);
    *p.list = plug_in_extensions_parse(*p.text);
  }
  return def;
}

// Acts only on a file procedure whose three handler texts are all absent, so anything the plug-in
// set itself stays.
void plug_in_proc_def_default_file_handler(PlugInProcDef* def) {
  if (def->extensions || def->prefixes || def->magics || !def->menu_path) return;
  if (strncmp(def->menu_path, "<Load>", 6) == 0 || strncmp(def->menu_path, "<Save>", 6) == 0)
    def->extensions = g_strdup("");
}

GSList* plug_in_extensions_parse(const char* text) {
  GSList* list = nullptr;
  if (!text) return nullptr;
  char** words = g_strsplit_set(text, ", \t", -1);
  // Neighbouring separators yield empty words, which are skipped: "jpg, jpeg" splits into "jpg",
  // "" and "jpeg" and gives two entries. Prepending and reversing at the end keeps the text's
  // order without walking the list for each word.
  for (char** w = words; *w; w++)
    if (**w) list = g_slist_prepend(list, g_strdup(*w));
  g_strfreev(words);
  return g_slist_reverse(list);
}

// NULL means the three types without alpha, whereas a text with no known word gives 0. The table
// is tried from the top, so longer words must stand before their beginnings: with "RGB" first,
// "RGBA" would match it and lose its alpha bit. "RGB*, GRAY" sets the RGB, RGBA and GRAY bits.
int plug_in_image_types_parse(const char* text) {
  if (!text) return PLUG_IN_RGB_IMAGE | PLUG_IN_GRAY_IMAGE | PLUG_IN_INDEXED_IMAGE;
  static const struct {
    const char* word;
    int bits;
  } words[] = {
      {"RGBA", PLUG_IN_RGBA_IMAGE},
      {"RGB*", PLUG_IN_RGB_IMAGE | PLUG_IN_RGBA_IMAGE},
      {"RGB", PLUG_IN_RGB_IMAGE},
      {"GRAYA", PLUG_IN_GRAYA_IMAGE},
      {"GRAY*", PLUG_IN_GRAY_IMAGE | PLUG_IN_GRAYA_IMAGE},
      {"GRAY", PLUG_IN_GRAY_IMAGE},
      {"INDEXEDA", PLUG_IN_INDEXEDA_IMAGE},
      {"INDEXED*", PLUG_IN_INDEXED_IMAGE | PLUG_IN_INDEXEDA_IMAGE},
      {"INDEXED", PLUG_IN_INDEXED_IMAGE},
  };
  int bits = 0;
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == ',') p++;
    if (!*p) break;
    bool matched = false;
    for (const auto& w : words) {
      size_t n = strlen(w.word);
      if (strncmp(p, w.word, n) == 0) {
        bits |= w.bits;
        p += n;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    // Step over at least one character, so "GREY" or "RED" cannot loop.
    p++;
    while (*p && *p != 'R' && *p != 'G' && *p != 'I') p++;
  }
  return bits;
}

// A procedure without a menu path may take whatever arguments it likes, apart from the array rule.
// bad_arg is written only for PLUG_IN_PROC_ARRAY_STANDARD.
PlugInProcCheck plug_in_proc_check(const char* menu_path, const ProcedureArgDef* args,
                                   int nargs, int* bad_arg) {
  if (menu_path) {
    struct Location {
      const char* location;
      int nargs;
      PDBArgType types[5];
    };
    static const Location locations[] = {
        {"<Toolbox>", 1, {PDB_INT32}},
        {"<Image>", 3, {PDB_INT32, PDB_IMAGE, PDB_DRAWABLE}},
        {"<Load>", 3, {PDB_INT32, PDB_STRING, PDB_STRING}},
        {"<Save>", 5, {PDB_INT32, PDB_IMAGE, PDB_DRAWABLE, PDB_STRING, PDB_STRING}},
    };
    const Location* found = nullptr;
    for (const auto& l : locations)
      if (strncmp(menu_path, l.location, strlen(l.location)) == 0) found = &l;
    if (!found) return PLUG_IN_PROC_BAD_LOCATION;
    // Testing the count first keeps the loop inside args. Arguments beyond the standard ones are
    // allowed: an "<Image>" procedure needs three and may declare more.
    if (nargs < found->nargs) return PLUG_IN_PROC_NO_STANDARD_ARGS;
    for (int i = 0; i < found->nargs; i++)
      if (args[i].arg_type != found->types[i]) return PLUG_IN_PROC_NO_STANDARD_ARGS;
  }
  for (int i = 0; i < nargs; i++) {
    // An array must directly follow a PDB_INT32. An array at index 0 fails, as does one at index 1
    // after a string, which reports 1 in bad_arg.
    if (is_array_type(args[i].arg_type) && (i == 0 || args[i - 1].arg_type != PDB_INT32)) {
      if (bad_arg) *bad_arg = i;
      return PLUG_IN_PROC_ARRAY_STANDARD;
    }
  }
  return PLUG_IN_PROC_OK;
}

// Without free_procs the procedure records survive and only the list cells go. Nothing is removed
// from plug_in_defs or proc_defs, so a definition or record still listed there must be taken out
// by the caller.
void plug_in_def_free(PlugInDef* def, gboolean free_procs) {
  if (!def) return;
  if (free_procs)
    for (GSList* l = def->proc_defs; l; l = l->next)
      plug_in_proc_def_destroy(static_cast<PlugInProcDef*>(l->data), FALSE);
  g_slist_free(def->proc_defs);
  g_free(def->prog);
  g_free(def);
}

// Directories are ignored: "/a/blur" finds a program at "/b/blur". A caller that needs the same
// file must compare the full paths, as plug_in_def_add does.
PlugInDef* plug_in_def_find_program(const char* path) {
  const char* base = base_name(path);
  for (GSList* l = plug_in_defs; l; l = l->next) {
    auto* def = static_cast<PlugInDef*>(l->data);
    if (strcmp(base, base_name(def->prog)) == 0) return def;
  }
  return nullptr;
}

// Takes over def in every branch: it is either put into plug_in_defs or freed.
void plug_in_def_add(PlugInDef* def) {
  for (GSList* l = def->proc_defs; l; l = l->next)
    plug_in_proc_def_default_file_handler(static_cast<PlugInProcDef*>(l->data));
  PlugInDef* found = plug_in_def_find_program(def->prog);
  if (!found) {
    write_pluginrc = TRUE;
    printf("\"%s\" executable not found\n", def->prog);
    plug_in_def_free(def, TRUE);
  } else if (strcmp(def->prog, found->prog) == 0 && def->mtime == found->mtime) {
    // Same path and same modification time: the cached procedures still hold, so the program need
    // not be queried. The cached definition takes over the list cell and the old one is freed,
    // which invalidates pointers to it.
    def->query = 0;
    g_slist_find(plug_in_defs, found)->data = def;
    plug_in_def_free(found, TRUE);
  } else {
    // The program changed or lies elsewhere, so the cached data is dropped and the listed
    // definition stays as it was.
    plug_in_def_free(def, TRUE);
  }
}

namespace {
// The records of the arguments or values read; an unknown type makes the
// definition unsound.
ProcedureArgDef* arg_defs_from_rc(const std::vector<KesprcProcArg>& read, bool* sound) {
  if (read.empty()) return nullptr;
  auto* defs = g_new0(ProcedureArgDef, read.size());
  for (size_t i = 0; i < read.size(); i++) {
    const KesprcProcArg& a = read[i];
    // Reading goes on after an unknown type, so the array is complete and the caller can free it
    // in the ordinary way.
    if (a.arg_type < PDB_INT32 || a.arg_type > PDB_STATUS) *sound = false;
    defs[i].arg_type = static_cast<PDBArgType>(a.arg_type);
    defs[i].name = g_strdup(a.name.c_str());
    defs[i].description = g_strdup(a.description.c_str());
  }
  return defs;
}
}  // namespace

// Copies everything out of read. An unsound entry is still built to the end and then freed as a
// whole, so one damaged procedure discards the entire program's definition.
void plug_in_def_add_from_rc(const KesprcPlugInDef& read) {
  auto* def = g_new0(PlugInDef, 1);
  def->prog = g_strdup(read.prog.c_str());
  def->mtime = read.mtime;
  bool sound = !read.prog.empty();
  for (const KesprcProcDef& p : read.procs) {
    auto* pd = g_new0(PlugInProcDef, 1);
    // Linked before it is filled, so plug_in_def_free reaches the record whatever is found wrong
    // later. Appending keeps the file's order.
    def->proc_defs = g_slist_append(def->proc_defs, pd);
    pd->prog = g_strdup(read.prog.c_str());
    pd->mtime = read.mtime;
    pd->menu_path = dup_or_none(p.menu_path);
    pd->extensions = dup_or_none(p.extensions);
    pd->prefixes = dup_or_none(p.prefixes);
    pd->magics = dup_or_none(p.magics);
    pd->image_types = dup_or_none(p.image_types);
    // No text means the default types, as at installation.
    pd->image_types_val = plug_in_image_types_parse(pd->image_types);
    pd->extensions_list = plug_in_extensions_parse(pd->extensions);
    pd->prefixes_list = plug_in_extensions_parse(pd->prefixes);
    pd->magics_list = plug_in_extensions_parse(pd->magics);
    ProcedureRecord* r = &pd->db_info;
    r->name = g_strdup(p.name.c_str());
    r->blurb = g_strdup(p.blurb.c_str());
    r->help = g_strdup(p.help.c_str());
    r->author = g_strdup(p.author.c_str());
    r->copyright = g_strdup(p.copyright.c_str());
    r->date = g_strdup(p.date.c_str());
    r->proc_type = static_cast<ProcType>(p.proc_type);
    // These counts come from the same vectors as the arrays below, and plug_in_proc_check and the
    // freeing code depend on that match.
    r->num_args = static_cast<gint32>(p.args.size());
    r->num_values = static_cast<gint32>(p.values.size());
    r->args = arg_defs_from_rc(p.args, &sound);
    r->values = arg_defs_from_rc(p.values, &sound);
    // A damaged cache must not produce what installation would refuse.
    if (p.name.empty() || (p.proc_type != PLUGIN && p.proc_type != EXTENSION) ||
        plug_in_proc_check(pd->menu_path, r->args, r->num_args, nullptr) != PLUG_IN_PROC_OK)
      sound = false;
  }
  // A cached program without procedures is one whose query gave nothing.
  def->failed = def->proc_defs == nullptr;
  if (!sound) {
    g_message("%s", _("error parsing pluginrc"));
    plug_in_def_free(def, TRUE);
    return;
  }
  plug_in_def_add(def);
}

// The two hooks differ in ownership: plug_in_add keeps the strings it is given, while
// plug_in_def_add_from_rc only reads its argument.
void plug_in_def_install_rc_hooks() {
  kesprc_hooks.plug_in_add = plug_in_add;
  kesprc_hooks.plug_in_def_add = plug_in_def_add_from_rc;
}

// Appends to out and writes NULL as an empty quoted text, so every field keeps its place. Quotes
// and backslashes are escaped because they would otherwise end the text or alter what follows;
// bytes not listed, such as those of UTF-8 letters, pass unchanged.
void plug_in_write_rc_string(std::string* out, const char* text) {
  *out += '"';
  for (const char* p = text ? text : ""; *p; p++) {
    switch (*p) {
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case 26: *out += "\\z"; break;
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      default: *out += *p; break;
    }
  }
  *out += '"';
}

namespace {

const char* const kIndent13 = "             ";
const char* const kIndent23 = "                       ";

void write_proc_def(std::string* out, const PlugInProcDef* pd) {
  const ProcedureRecord* r = &pd->db_info;
  *out += kIndent13;
  *out += "(proc-def ";
  // Escaped like every other text, so a quote in a name cannot break the file.
  plug_in_write_rc_string(out, r->name);
  *out += " " + std::to_string(static_cast<int>(r->proc_type)) + "\n";
  // No keywords are written with these ten texts, so only their order tells them apart; absent
  // ones must still be written.
  const char* texts[] = {r->blurb,      r->help,       r->author,   r->copyright,
                         r->date,       pd->menu_path, pd->extensions, pd->prefixes,
                         pd->magics,    pd->image_types};
  for (const char* t : texts) {
    *out += kIndent23;
    plug_in_write_rc_string(out, t);
    *out += '\n';
  }
  *out += kIndent23 + std::to_string(r->num_args) + " " + std::to_string(r->num_values) + "\n";
  int total = r->num_args + r->num_values;
  for (int i = 0; i < total; i++) {
    // One index runs through arguments and then values: with 3 arguments and 1 value, i = 3 picks
    // values[0].
    const ProcedureArgDef* a = i < r->num_args ? &r->args[i] : &r->values[i - r->num_args];
    *out += kIndent23;
    *out += "(proc-arg " + std::to_string(static_cast<int>(a->arg_type)) + " ";
    plug_in_write_rc_string(out, a->name);
    plug_in_write_rc_string(out, a->description);
    *out += ')';
    // No line break after the last entry, so the closing parenthesis of the procedure follows it
    // directly.
    if (i < total - 1) *out += '\n';
  }
  *out += ')';
}

}  // namespace

// The whole text is built in memory before the file is written in one call. TRUE means that call
// reported success.
gboolean plug_in_write_rc(const char* filename) {
  if (!filename) return FALSE;
  std::string out;
  for (GSList* l = plug_in_defs; l; l = l->next) {
    auto* def = static_cast<PlugInDef*>(l->data);
    // A program with neither procedures nor a failed query has nothing worth caching.
    if (!def->proc_defs && !def->failed) continue;
    out += "(plug-in-def ";
    plug_in_write_rc_string(&out, def->prog);
    out += " " + std::to_string(static_cast<long>(def->mtime));
    // An entry without procedures is read back by plug_in_def_add_from_rc as failed, so the mark
    // survives a restart.
    if (def->failed) {
      // Only the program and its time: it is not queried again until it changes.
      out += ")\n";
    } else {
      out += "\n";
      for (GSList* p = def->proc_defs; p; p = p->next) {
        write_proc_def(&out, static_cast<PlugInProcDef*>(p->data));
        if (p->next) out += '\n';
      }
      out += ")\n";
    }
    if (l->next) out += '\n';
  }
  return kesp_file_write_contents(filename, out.data(), out.size(), 0644) == 0;
}

// The text returned still belongs to the record and lasts only as long as it does; NULL means no
// such procedure or no text set.
const char* plug_in_image_types(const char* name) {
  PlugInDef* current = current_def();
  PlugInProcDef* def = plug_in_proc_def_find(current ? current->proc_defs : proc_defs, name);
  return def ? def->image_types : nullptr;
}

// The programs' own lists are searched first and decide even when their record has no menu path.
// proc_defs then covers procedures that belong to no listed program, such as those from
// plug_in_add_internal.
const char* plug_in_menu_path(const char* name) {
  for (GSList* l = plug_in_defs; l; l = l->next) {
    PlugInProcDef* def = plug_in_proc_def_find(static_cast<PlugInDef*>(l->data)->proc_defs, name);
    if (def) return def->menu_path;
  }
  PlugInProcDef* def = plug_in_proc_def_find(proc_defs, name);
  return def ? def->menu_path : nullptr;
}
