#include "dialogs/tips_file.h"

#include <string.h>

#include <string>

#include "base/file_read.h"
#include "base/intl.h"

void store_tip(TipTable* table, const char* text) {
  if (!table->tips) table->tips = g_ptr_array_new_with_free_func(g_free);
  g_ptr_array_add(table->tips, g_strdup(text));
}

int tips_count(const TipTable* table) { return table->tips ? int(table->tips->len) : 0; }

const char* tips_get(const TipTable* table, int index) {
  if (index < 0 || index >= tips_count(table)) return "";
  return static_cast<const char*>(g_ptr_array_index(table->tips, guint(index)));
}

void read_tips_input(TipTable* table, FILE* fp) {
  char line[1024];
  std::string tip;
  bool collecting = false;
  while (fgets(line, sizeof line, fp)) {
    // A piece that starts with a NUL byte holds no text (the line is read
    // only up to it).
    if (line[0] == '\0') continue;
    if (line[0] == '\n' || line[0] == '#') {
      if (collecting) {
        // The last line feed goes; a line of exactly 1023 characters ends in
        // its own piece, and keeps its last character.
        if (tip.back() == '\n') tip.pop_back();
        store_tip(table, tip.c_str());
        tip.clear();
        collecting = false;
      }
    } else {
      tip += line;
      collecting = true;
    }
  }
  if (collecting) store_tip(table, tip.c_str());
}

void read_tips_file(TipTable* table, const char* path) {
  // A regular file of at most 4 MiB: the shipped file is a few kilobytes.
  int error = 0;
  FILE* fp = kesp_file_fopen_regular(path, size_t(4) << 20, KESP_READ_REGULAR, &error);
  if (fp) {
    read_tips_input(table, fp);
    fclose(fp);
  }
  // A file without tips would leave nothing to show or step through.
  if (tips_count(table) == 0)
    store_tip(table, _("Your KESP tips file appears to be missing!\n"
                       "There should be a file called kesp_tips.txt in the\n"
                       "KESP data directory.  Please check your installation."));
}

int tips_valid_index(int index, int count) { return index < 0 || index >= count ? 0 : index; }

int tips_step(int index, int count, const char* direction) {
  if (count <= 0) return 0;
  if (direction && strcmp(direction, "prev") == 0) return index <= 0 ? count - 1 : index - 1;
  return index >= count - 1 ? 0 : index + 1;
}

void tips_decode_logo(const char* text, int pixels, guchar* out) {
  for (int i = 0; i < pixels; i++) {
    const int a = text[i * 4] - 33, b = text[i * 4 + 1] - 33, c = text[i * 4 + 2] - 33,
              d = text[i * 4 + 3] - 33;
    out[i * 3] = guchar(a * 4 + b / 16);
    out[i * 3 + 1] = guchar((b % 16) * 16 + c / 4);
    out[i * 3 + 2] = guchar((c % 4) * 64 + d);
  }
}
