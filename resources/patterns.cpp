/*
 * Reads pattern files into one list sorted by name, keeps track of the active pattern and opens or
 * frees the main pattern dialog. patterns_init drops the old list, has pattern_file_load called
 * for the files on the path and numbers the result. A file is checked step by step and joins the
 * list only when complete, so a refused one leaves no trace. Pattern pointers and indexes last
 * only until the next patterns_free, which patterns_init calls when a list exists.
 */
#include "resources/patterns.h"

#include <string.h>

#include "base/check.h"
#include "base/datafiles.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/settings.h"
#include "resources/pattern_select.h"
#include "resources/resource_files.h"
#include "resources/paint_context.h"
#include "widgets/widgets_ports.h"

GSList* patterns_list = nullptr;
// Written only after patterns_init has numbered the list, so it is 0 while the files are being
// read.
int num_patterns = 0;
PatternSelect* pattern_select_dialog = nullptr;

namespace {
// Borrowed from patterns_list, and reset together with it in patterns_free.
Pattern* active_pattern = nullptr;

// Matches the header word after its big-endian read, so the file holds the letters K, P, A, T in
// that order.
constexpr uint32_t kMagic = ('K' << 24) | ('P' << 16) | ('A' << 8) | 'T';

// Gives up a pattern that is not yet in the list. It may be half filled: g_new0 left unset members
// null, and pattern_free copes with those.
void refuse(Pattern* pattern, FILE* fp) {
  if (fp) fclose(fp);
  pattern_free(pattern);
}
}  // namespace

// Without a pattern_path the list ends up empty. Numbering waits for the last file, since each
// sorted insertion may shift the patterns behind it.
void patterns_init(gboolean no_data) {
  if (patterns_list) patterns_free();
  if (!pattern_path) return;
  if (!no_data) datafiles_read_directories(pattern_path, pattern_file_load, 0);
  int index = 0;
  for (GSList* l = patterns_list; l; l = l->next)
    static_cast<Pattern*>(l->data)->index = index++;
  num_patterns = index;
}

void pattern_file_load(const char* filename) {
  kesp_return_if_fail(filename != NULL);
  Pattern* pattern = g_new0(Pattern, 1);
  pattern->filename = g_strdup(filename);
  FILE* fp = resource_open(filename);
  if (!fp) return refuse(pattern, nullptr);

  unsigned char header[24];
  if (resource_read(fp, header, sizeof header) < sizeof header) return refuse(pattern, fp);
  const uint32_t header_size = resource_be32(header);
  const uint32_t version = resource_be32(header + 4);
  const uint32_t width = resource_be32(header + 8);
  const uint32_t height = resource_be32(header + 12);
  const uint32_t bytes = resource_be32(header + 16);
  const uint32_t magic = resource_be32(header + 20);
  if (magic != kMagic && version != 1) return refuse(pattern, fp);
  if (version != 1) {
    g_message(_("Unknown KESP version #%d in \"%s\"\n"), int(version), filename);
    return refuse(pattern, fp);
  }
  // Testing for less than 24 first keeps the unsigned subtraction from wrapping. A header size of
  // 32 means a name field of 8 bytes.
  if (header_size < 24 || header_size - 24 > kResourceMaxNameField) {
    g_message(_("Error in KESP pattern file...aborting."));
    return refuse(pattern, fp);
  }

  // The name first: nothing is allocated for the pixels of a file whose
  // header is already broken.
  const uint32_t name_length = header_size - 24;
  if (name_length) {
    GCharPtr field(static_cast<char*>(g_malloc(name_length)));
    if (resource_read(fp, field.get(), name_length) < name_length) {
      g_message(_("Error in KESP pattern file...aborting."));
      return refuse(pattern, fp);
    }
    pattern->name = resource_field_name(field.get(), name_length);
  } else {
    // From here on the name is never null, which the strcmp calls on listed patterns rely on.
    pattern->name = g_strdup(_("Unnamed"));
  }

  const uint64_t size = uint64_t(width) * height * bytes;
  if (width == 0 || height == 0 || (bytes != 1 && bytes != 3) || size > kResourceMaxPixelBytes) {
    g_message(_("KESP pattern file \"%s\" announces unusable pixels (%u x %u, %u bytes per pixel)."),
              filename, width, height, bytes);
    return refuse(pattern, fp);
  }
  pattern->mask = temp_buf_new(int(width), int(height), int(bytes), 0, 0, nullptr);
  guchar* data = temp_buf_data(pattern->mask);
  const size_t got = resource_read(fp, data, size_t(size));
  if (got < size) {
    // Clears only what did not arrive: if 12000 of 12288 bytes were read, the last 288 become 0.
    memset(data + got, 0, size_t(size) - got);
    g_message(_("KESP pattern file appears to be truncated."));
  }
  fclose(fp);

  patterns_list = pattern_list_insert(patterns_list, pattern);
  if (default_pattern) {
    // Only the part after the last slash is compared, so default_pattern is a bare file name
    // without its directory.
    const char* base = strrchr(filename, '/');
    base = base ? base + 1 : filename;
    if (strcmp(default_pattern, base) == 0) patterns_set_active(pattern);
  }
}

// Compares byte by byte, so capital ASCII letters sort before small ones.
int pattern_compare_names(const Pattern* a, const Pattern* b) { return strcmp(a->name, b->name); }

// Walks the links rather than the nodes, so inserting at the head needs no special case. The head
// may change, and the caller must store the result. A duplicate name goes in front of the earlier
// one.
GSList* pattern_list_insert(GSList* list, Pattern* pattern) {
  GSList** link = &list;
  while (*link && pattern_compare_names(static_cast<Pattern*>((*link)->data), pattern) < 0)
    link = &(*link)->next;
  *link = g_slist_prepend(*link, pattern);
  return list;
}

void patterns_free() {
  for (GSList* l = patterns_list; l; l = l->next) pattern_free(static_cast<Pattern*>(l->data));
  g_slist_free(patterns_list);
  patterns_list = nullptr;
  active_pattern = nullptr;
  num_patterns = 0;
}

// Does not unlink the pattern from patterns_list; patterns_free releases the list nodes
// separately.
void pattern_free(Pattern* pattern) {
  if (!pattern) return;
  if (pattern->mask) temp_buf_free(pattern->mask);
  g_free(pattern->filename);
  g_free(pattern->name);
  g_free(pattern);
}

// Creates the dialog once. Closing it only hides it, so later calls show it again or raise the
// window that is already visible.
void pattern_dialog_create() {
  if (!pattern_select_dialog) {
    pattern_select_dialog = pattern_select_new(nullptr, nullptr);
    widgets_ports().dialogs.add(pattern_select_dialog->shell);
  } else if (!GTK_WIDGET_VISIBLE(pattern_select_dialog->shell)) {
    gtk_widget_show(pattern_select_dialog->shell);
  } else if (pattern_select_dialog->shell->window) {
    gdk_window_raise(pattern_select_dialog->shell->window);
  }
}

void pattern_dialog_free() {
  if (!pattern_select_dialog) return;
  GtkWidget* shell = pattern_select_dialog->shell;
  // Must run while pattern_select_dialog is still set: pattern_select_free compares against it to
  // record the window place. The shell was saved above because the record is deleted here.
  pattern_select_free(pattern_select_dialog);
  pattern_select_dialog = nullptr;
  gtk_widget_destroy(shell);
}

// The fallback to the first pattern is remembered, but unlike patterns_set_active it announces
// nothing.
Pattern* patterns_get_active() {
  if (!active_pattern && patterns_list) active_pattern = static_cast<Pattern*>(patterns_list->data);
  return active_pattern;
}

void patterns_set_active(Pattern* pattern) {
  kesp_return_if_fail(pattern != NULL);
  // Stored before the dialog is updated, because the dialog reads its label text back through
  // patterns_get_active.
  active_pattern = pattern;
  if (pattern_select_dialog) pattern_select_select_index(pattern_select_dialog, pattern->index);
  paint_context_changed(PAINT_CONTEXT_PATTERN);
}

// Among patterns of the same name the first in the list wins, which is the one inserted last.
Pattern* pattern_list_find_by_name(GSList* list, const char* name) {
  if (!name) return nullptr;
  for (GSList* l = list; l; l = l->next) {
    Pattern* pattern = static_cast<Pattern*>(l->data);
    if (strcmp(pattern->name, name) == 0) return pattern;
  }
  return nullptr;
}

// An index past the end gives null, as does the -1 that select_grid_index_at returns for a click
// outside the cells.
Pattern* pattern_list_get_by_index(int index) {
  if (index < 0) return nullptr;
  return static_cast<Pattern*>(g_slist_nth_data(patterns_list, guint(index)));
}
