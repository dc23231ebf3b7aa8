/*
 * Keeps the list of named colour palettes in step with their files and holds the two painting
 * colours. palette_file_load parses a file and inserts the result by name, palette_create makes an
 * empty entry and has it written, and palette_file_save turns an entry back into the same text
 * format. The changed flag links them: edits set it, a successful save clears it, and
 * palettes_save_and_free uses it to decide what may be freed. The foreground and background live
 * in two static arrays, written by setters that store first and then notify the paint context.
 */
#include "resources/palettes.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "base/check.h"
#include "base/datafiles.h"
#include "base/file_write.h"
#include "base/flags.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/settings.h"
#include "model/model_ports.h"
#include "resources/palette_dialog.h"
#include "resources/resource_files.h"
#include "resources/paint_context.h"

GSList* palettes_list = nullptr;
int num_palettes = 0;
// Points at an entry of palettes_list and owns nothing, so palettes_save_and_free clears it when
// the entries may be freed.
Palette* default_palette_entry = nullptr;

namespace {

guchar foreground[3] = {0, 0, 0};
guchar background[3] = {255, 255, 255};

const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The next strtok-style field of [*p, end): delimiters before it are
// skipped, the one delimiter that ends it is consumed.
bool next_field(const char** p, const char* end, const char* delimiters, std::string* field) {
  // strchr also finds the terminating NUL of delimiters, so a NUL byte in the line counts as a
  // delimiter.
  const char* s = *p;
  while (s < end && strchr(delimiters, *s)) s++;
  if (s == end) {
    *p = s;
    return false;
  }
  const char* e = s;
  while (e < end && !strchr(delimiters, *e)) e++;
  // Consuming just one delimiter lets the caller switch delimiters: in "255 0 0\tDark Red\n" the
  // tab after the third number is taken, and the next call with "\n" gets "Dark Red" whole.
  field->assign(s, size_t(e - s));
  *p = e < end ? e + 1 : e;
  return true;
}

// A decimal integer with optional sign at the field's start, 0 without
// digits; beyond the range of an int it saturates as strtol would.
long long leading_integer(const std::string& field) {
  size_t i = 0;
  while (i < field.size() && g_ascii_isspace(field[i])) i++;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  // Holding the value at G_MAXINT + 1 keeps value * 10 from overflowing however many digits
  // follow, and still leaves room for -2147483648. "12abc" gives 12.
  long long value = 0;
  for (; i < field.size() && g_ascii_isdigit(field[i]); i++)
    value = MIN(value * 10 + (field[i] - '0'), (long long)G_MAXINT + 1);
  if (negative) return MAX(-value, (long long)G_MININT);
  return MIN(value, (long long)G_MAXINT);
}

}  // namespace

void palettes_init(gboolean no_data) {
  palettes_load(no_data);
}

void palettes_load(gboolean no_data) {
  if (!no_data) datafiles_read_directories(palette_path, palette_file_load, 0);
}

void palette_file_load(const char* filename) {
  kesp_return_if_fail(filename != NULL);
  FILE* fp = resource_open(filename);
  if (!fp) {
    g_warning("failed to open palette file %s: can't happen?", filename);
    return;
  }
  // One byte more than the 13 that are read, and zeroed, so strcmp finds an end. A file with DOS
  // line ends has "\r" as its thirteenth byte and gets its own message.
  char magic[14] = {0};
  const size_t got = resource_read(fp, magic, 13);
  if (got < 13 || strcmp(magic, "KESP Palette\n") != 0) {
    if (got == 13 && strcmp(magic, "KESP Palette\r") == 0)
      g_message(_("Loading palette %s:\nCorrupt palette: missing magic header\n"
                  "Does this file need converting from DOS?"),
                filename);
    else
      g_message(_("Loading palette %s:\nCorrupt palette: missing magic header"), filename);
    fclose(fp);
    return;
  }

  Palette* palette = g_new0(Palette, 1);
  palette->filename = g_strdup(filename);
  palette->name = g_strdup(base_name(filename));
  GSList* reversed = nullptr;  // colours in reverse order while reading
  int line_number = 1;
  // Kept across lines, so a missing component repeats the previous line's value. After "10 20 30"
  // a blank line reads its newline as red 0, misses green and blue, and becomes 0 20 30.
  long long r = 0, g = 0, b = 0;
  char* line = nullptr;
  size_t capacity = 0;
  for (;;) {
    errno = 0;
    const ssize_t length = getline(&line, &capacity, fp);
    if (length < 0) {
      // getline returns a negative length both at the end of the file and on an error, and feof
      // tells them apart. An error drops the whole palette.
      if (feof(fp)) break;
      g_message(_("Loading palette %s (line %d):\nRead error"), filename, line_number);
      free(line);
      fclose(fp);
      // The colours hang on reversed alone until the loop ends, so palette_free would not reach
      // them.
      g_slist_free_full(reversed, reinterpret_cast<GDestroyNotify>(palette_color_free));
      palette->colors = nullptr;
      palette_free(palette);
      return;
    }
    line_number++;
    if (line[0] == '#') continue;

    const char* p = line;
    const char* end = line + length;
    std::string field;
    static const char* const missing[3] = {
        N_("Loading palette %s (line %d):\nMissing RED component"),
        N_("Loading palette %s (line %d):\nMissing GREEN component"),
        N_("Loading palette %s (line %d):\nMissing BLUE component")};
    long long* component[3] = {&r, &g, &b};
    for (int i = 0; i < 3; i++) {
      if (next_field(&p, end, " \t", &field))
        *component[i] = leading_integer(field);
      else
        g_message(_(missing[i]), filename, line_number);
    }
    std::string name;
    const bool named = next_field(&p, end, "\n", &name);
    // Values out of range are reported but still stored by their low eight bits: 300 becomes 44
    // and -1 becomes 255.
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
      g_message(_("Loading palette %s (line %d):\nRGB value out of range"), filename,
                line_number);

    PaletteColor* color = g_new0(PaletteColor, 1);
    color->red = guchar(r & 0xff);
    color->green = guchar(g & 0xff);
    color->blue = guchar(b & 0xff);
    color->name = g_strdup(named ? name.c_str() : _("Untitled"));
    color->position = palette->n_colors++;
    reversed = g_slist_prepend(reversed, color);
  }
  free(line);
  fclose(fp);
  palette->colors = g_slist_reverse(reversed);
  palette->changed = FALSE;

  // Stops at the first greater name, so an equal name stays in front: into "a", "b", "d" a new "b"
  // goes at index 2. Without a greater name the index is the list's length, which appends.
  int index = 0;
  for (GSList* l = palettes_list; l; l = l->next, index++)
    if (strcmp(static_cast<Palette*>(l->data)->name, palette->name) > 0) break;
  palettes_list = palette_list_insert(palettes_list, palette, index);
  if (default_palette && strcmp(default_palette, palette->name) == 0)
    default_palette_entry = palette;
}

void palettes_save_and_free() {
  GSList* kept = nullptr;
  for (GSList* l = palettes_list; l; l = l->next) {
    Palette* palette = static_cast<Palette*>(l->data);
    if (palette->changed && palette->filename) palette_file_save(palette, palette->filename);
    // Tested again because palette_file_save clears the flag only on success. A changed palette
    // without a filename is kept as well.
    if (palette->changed)
      kept = g_slist_prepend(kept, palette);  // its edits are not on disk
    else
      palette_free(palette);
  }
  // Frees only the links, as the palettes were freed or kept above. Prepending turned the kept
  // ones around, so reversing restores the name order.
  g_slist_free(palettes_list);
  palettes_list = g_slist_reverse(kept);
  num_palettes = int(g_slist_length(palettes_list));
  default_palette_entry = nullptr;
}

void palettes_free() {
  palettes_save_and_free();
  // Palettes that could not be saved are freed here too, and their edits are lost.
  g_slist_free_full(palettes_list, reinterpret_cast<GDestroyNotify>(palette_free));
  palettes_list = nullptr;
  num_palettes = 0;
}

void palettes_save_changed() {
  for (GSList* l = palettes_list; l; l = l->next) {
    Palette* palette = static_cast<Palette*>(l->data);
    if (palette->changed && palette->filename) palette_file_save(palette, palette->filename);
  }
}

GSList* palette_list_insert(GSList* list, Palette* palette, int index) {
  num_palettes++;
  return g_slist_insert(list, palette, index);
}

PaletteColor* palette_add_color(Palette* palette, const char* name, int r, int g, int b) {
  if (!palette) return nullptr;
  PaletteColor* color = g_new0(PaletteColor, 1);
  color->red = guchar(r);
  color->green = guchar(g);
  color->blue = guchar(b);
  color->name = g_strdup(name ? name : _("Untitled"));
  color->position = palette->n_colors;
  palette->colors = g_slist_append(palette->colors, color);
  palette->n_colors++;
  palette->changed = TRUE;
  return color;
}

namespace {
// The first directory of the path, "~" taken from the home directory.
char* first_directory(const char* path) {
  if (!path) return nullptr;
  GCharPtr copy(g_strdup(path));
  char* position = copy.get();
  // With the home directory "/home/u", the path "~/palettes;/usr/share/palettes" gives the element
  // "~/palettes" and the result "/home/u/palettes".
  char* element = xstrsep(&position, ";");
  if (element[0] == '~') {
    const char* home = kesp_home_dir();
    return g_strconcat(home ? home : "", element + 1, nullptr);
  }
  return g_strdup(element);
}
}  // namespace

Palette* palette_create(PaletteDialog* dialog, char* name) {
  // Takes the name over at once, so each early return frees it.
  GCharPtr owned_name(name);
  if (!dialog || !name) return nullptr;
  if (!resource_name_is_safe(name)) {
    g_message(_("A palette cannot be named \"%s\": the name must not be empty, begin with "
                "\".\" or hold \"/\" or control characters."),
              name);
    return nullptr;
  }
  // Without a palette path there is no filename: the palette is still made and listed, but
  // palettes_save_changed passes it over and it stays marked as changed.
  GCharPtr dir(first_directory(palette_path));
  GCharPtr filename(dir ? g_strdup_printf("%s/%s", dir.get(), name) : nullptr);
  if (filename) {
    // The list is checked besides the disk because a palette whose save failed has a filename but
    // perhaps no file.
    bool taken = g_file_test(filename.get(), G_FILE_TEST_EXISTS);
    for (GSList* l = palettes_list; l && !taken; l = l->next) {
      const char* other = static_cast<Palette*>(l->data)->filename;
      taken = other && strcmp(other, filename.get()) == 0;
    }
    if (taken) {
      g_message(_("A palette cannot be named \"%s\": the file \"%s\" exists already."), name,
                filename.get());
      return nullptr;
    }
  }

  Palette* palette = g_new0(Palette, 1);
  palette->name = owned_name.release();
  palette->filename = filename.release();
  palette->changed = TRUE;
  int index = 0;
  for (GSList* l = palettes_list; l; l = l->next, index++)
    if (strcmp(static_cast<Palette*>(l->data)->name, name) > 0) break;
  palettes_list = palette_list_insert(palettes_list, palette, index);
  palette_dialog_insert(dialog, palette, index);
  dialog->palette = palette;
  dialog->color = nullptr;
  // Writes every changed palette that has a filename, not only this one, whose file holds no
  // colours yet.
  palettes_save_changed();
  return palette;
}

gboolean palette_file_save(Palette* palette, const char* filename) {
  kesp_return_val_if_fail(palette != NULL, FALSE);
  if (!filename) return FALSE;
  // The first line must match the magic checked by palette_file_load, the second is skipped there
  // as a comment, and the tab before each colour's name ends the blue field.
  GString* text = g_string_new("KESP Palette\n");
  g_string_append_printf(text, "# %s -- KESP Palette file\n", palette->name);
  for (GSList* l = palette->colors; l; l = l->next) {
    const PaletteColor* color = static_cast<PaletteColor*>(l->data);
    g_string_append_printf(text, "%d %d %d\t%s\n", color->red, color->green, color->blue,
                           color->name);
  }
  const int err = kesp_file_write_contents(filename, text->str, text->len, 0644);
  g_string_free(text, TRUE);
  // On failure the changed flag stays as it was, so a later save of a changed palette tries again.
  if (err) {
    g_message(_("can't save palette \"%s\"\n"), filename);
    return FALSE;
  }
  palette->changed = FALSE;
  return TRUE;
}

// Neither takes the palette out of palettes_list nor clears default_palette_entry; that is up to
// the caller.
void palette_free(Palette* palette) {
  if (!palette) return;
  g_slist_free_full(palette->colors, reinterpret_cast<GDestroyNotify>(palette_color_free));
  g_free(palette->name);
  g_free(palette->filename);
  if (palette->preview) g_object_unref(palette->preview);
  g_free(palette);
}

void palette_color_free(PaletteColor* color) {
  if (!color) return;
  g_free(color->name);
  g_free(color);
}

void palette_get_foreground(guchar* r, guchar* g, guchar* b) {
  *r = foreground[0];
  *g = foreground[1];
  *b = foreground[2];
}

void palette_get_background(guchar* r, guchar* g, guchar* b) {
  *r = background[0];
  *g = background[1];
  *b = background[2];
}

void palette_set_foreground(int r, int g, int b) {
  foreground[0] = guchar(r);
  foreground[1] = guchar(g);
  foreground[2] = guchar(b);
  if (!no_interface) paint_context_changed(PAINT_CONTEXT_FOREGROUND);
}

void palette_set_background(int r, int g, int b) {
  background[0] = guchar(r);
  background[1] = guchar(g);
  background[2] = guchar(b);
  if (!no_interface) paint_context_changed(PAINT_CONTEXT_BACKGROUND);
}

void palette_set_default_colors() {
  palette_set_foreground(0, 0, 0);
  palette_set_background(255, 255, 255);
}

void palette_swap_colors() {
  guchar fr, fg, fb, br, bg, bb;
  // Both colours are read before either is set. The setters notify one at a time, so at the first
  // notice foreground and background are equal.
  palette_get_foreground(&fr, &fg, &fb);
  palette_get_background(&br, &bg, &bb);
  palette_set_foreground(br, bg, bb);
  palette_set_background(fr, fg, fb);
}

void palette_set_active_color(int r, int g, int b, int state) {
  // Only an editor on the screen takes the colour: a hidden one would
  // collect picks the user never sees.
  PaletteDialog* editor = palette_edit_dialog;
  // States other than 0 and 1 leave the palette alone, and so does state 1 when no colour is
  // selected. The painting colour below is set without regard to state.
  if (palette_dialog_shown(editor) && editor->palette && (state == 0 || state == 1)) {
    if (state == 0) {
      editor->color = palette_add_color(editor->palette, _("Untitled"), r, g, b);
    } else if (editor->color) {
      editor->color->red = guchar(r);
      editor->color->green = guchar(g);
      editor->color->blue = guchar(b);
      editor->palette->changed = TRUE;
    }
    palette_dialog_redraw(editor);
    palette_dialog_update_row(editor);
  }
  const int active = model_ports().context.active_color();
  if (active == 0)
    palette_set_foreground(r, g, b);
  else if (active == 1)
    palette_set_background(r, g, b);
}
