/*
 * Keeps the gradients in memory, reads and writes their files, and computes their colours. Loading
 * parses a file into a chain of segments, mends the chain so that it covers 0 to 1, and inserts
 * the gradient into a list sorted by name; saving writes the same text format back. Colour lookup
 * finds the segment under a position, turns the position into a blend factor, and mixes the
 * segment's end colours in RGB or HSV. It works on the global current_gradient and caches the last
 * segment found in the gradient, so code that frees segments must reset that cache.
 */
#include "resources/gradients.h"

#include <glib-object.h>

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "base/check.h"
#include "base/datafiles.h"
#include "base/file_write.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/settings.h"
#include "resources/gradient_editor.h"
#include "resources/resource_files.h"

// The list owns the gradients; current_gradient and default_gradient_entry only point into it and
// must be reset when their gradient is freed. num_gradients has to be changed together with the
// list.
GSList* gradients_list = nullptr;
int num_gradients = 0;
Gradient* current_gradient = nullptr;
Gradient* default_gradient_entry = nullptr;

namespace {

// Segment lengths and midpoint distances below this count as zero, which keeps them out of
// divisions.
constexpr double kEpsilon = 1e-10;

// Returns a pointer into path, not a copy, so the loader duplicates it. "a/b/Sky" gives "Sky", and
// a path without a slash is returned whole.
const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Up to 11 doubles and 2 ints as "%lf" x 11 "%d%d" would convert them;
// returns how many were converted.
int parse_segment_line(const char* line, double values[11], int types[2]) {
  const char* p = line;
  for (int i = 0; i < 11; i++) {
    char* end = nullptr;
    // g_ascii_strtod expects a decimal point in any locale, matching what append_double writes.
    const double v = g_ascii_strtod(p, &end);
    // Nothing was converted, so the entries from i on keep the defaults the caller put there.
    if (end == p) return i;
    values[i] = v;
    p = end;
  }
  for (int i = 0; i < 2; i++) {
    char* end = nullptr;
    errno = 0;
    const long v = strtol(p, &end, 10);
    if (end == p) return 11 + i;
    // Clamped because a plain cast could wrap a bad number into a valid type: 4294967296 would
    // become 0, but the largest int stays out of range for repair_segments to reset.
    types[i] = int(CLAMP(v, long(G_MININT), long(G_MAXINT)));
    p = end;
  }
  return 13;
}

// Brings *v to a finite value in lo..hi; TRUE when it changed.
bool mend(double* v, double lo, double hi, double fallback) {
  const double old = *v;
  // Infinity takes the fallback too, not the nearer bound: a colour of 1.2 becomes 1.0, but an
  // infinite one becomes 0.0.
  if (!isfinite(*v)) *v = fallback;
  *v = CLAMP(*v, lo, hi);
  // Written as a negated equality so that a NaN, which equals nothing, counts as changed.
  return !(old == *v);
}

// Makes the chain a usable gradient (see the header); TRUE when anything
// changed. short_file: the file held fewer segments than it announced.
bool repair_segments(Gradient* grad, bool short_file) {
  bool changed = false;
  double previous_right = 0.0;
  for (GradientSegment* seg = grad->segments; seg; seg = seg->next) {
    double* colours[8] = {&seg->r0, &seg->g0, &seg->b0, &seg->a0,
                          &seg->r1, &seg->g1, &seg->b1, &seg->a1};
    for (double* c : colours) changed |= mend(c, 0.0, 1.0, 0.0);
    if (seg->type < SEGMENT_LINEAR || seg->type > SEGMENT_SPHERICAL_DECREASING) {
      seg->type = SEGMENT_LINEAR;
      changed = true;
    }
    if (seg->color < SEGMENT_RGB || seg->color > SEGMENT_HSV_CLOCKWISE) {
      seg->color = SEGMENT_RGB;
      changed = true;
    }
    // The left bound gives way to the previous right, closing gaps and overlaps alike: 0 to 0.4
    // followed by 0.5 to 1 makes the second segment start at 0.4. The negated comparison also
    // catches NaN.
    if (!(seg->left == previous_right)) {
      seg->left = previous_right;
      changed = true;
    }
    // A right bound before the left one, or one that is not finite, collapses the segment to zero
    // length; the segment stays in the chain.
    changed |= mend(&seg->right, seg->left, 1.0, seg->left);
    previous_right = seg->right;
  }
  GradientSegment* last = seg_find_last(grad->segments);
  if (last && last->right < 1.0) {
    changed = true;
    // A file cut short is stretched as a whole: if the segments read end at 0.25 and 0.5, the
    // factor 2 moves them to 0.5 and 1.0. A complete file that stops early just has its last
    // segment extended. The test for a positive right end avoids dividing by zero.
    if (short_file && last->right > 0.0) {
      // Contiguous bounds stay equal under the same factor.
      const double scale = 1.0 / last->right;
      for (GradientSegment* seg = grad->segments; seg; seg = seg->next) {
        seg->left = MIN(seg->left * scale, 1.0);
        seg->right = MIN(seg->right * scale, 1.0);
        if (isfinite(seg->middle)) seg->middle *= scale;
      }
    }
    // Set outright because the scaled product can round to just below 1.0.
    last->right = 1.0;
  }
  // Middles last, inside the final bounds; a missing one in the centre.
  for (GradientSegment* seg = grad->segments; seg; seg = seg->next)
    changed |= mend(&seg->middle, seg->left, seg->right, (seg->left + seg->right) / 2.0);
  return changed;
}

// Maps 0..middle onto 0..0.5 and the rest onto 0.5..1, for pos and middle within 0..1. With middle
// 0.25, pos 0.625 gives 0.5 + 0.5 * 0.375 / 0.75 = 0.75. The epsilon tests cover a middle at
// either end, where one side has no length to divide by.
double blend_linear(double middle, double pos) {
  if (pos <= middle) return middle < kEpsilon ? 0.0 : 0.5 * pos / middle;
  pos -= middle;
  middle = 1.0 - middle;
  return middle < kEpsilon ? 1.0 : 0.5 + 0.5 * pos / middle;
}

// The exponent is chosen so that pos = middle gives 0.5: for middle 0.25 it is log(0.5) /
// log(0.25) = 0.5, and 0.25 to the power 0.5 is 0.5.
double blend_curved(double middle, double pos) {
  // At 1 the exponent would be log(0.5) / 0.
  middle = CLAMP(middle, kEpsilon, 1.0 - kEpsilon);
  return pow(pos, log(0.5) / log(middle));
}

// Bends the linear factor along half a sine wave, keeping 0, 0.5 and 1 in place and flattening
// both ends: a linear 0.25 becomes about 0.146.
double blend_sine(double middle, double pos) {
  return (sin(-G_PI / 2.0 + G_PI * blend_linear(middle, pos)) + 1.0) / 2.0;
}

// Follows a quarter circle that rises fast at first: a linear 0.5 gives sqrt(0.75), about 0.866,
// where the decreasing form gives about 0.134. MAX keeps a rounding error from putting a negative
// number under the root.
double blend_sphere_increasing(double middle, double pos) {
  const double f = blend_linear(middle, pos) - 1.0;
  return sqrt(MAX(1.0 - f * f, 0.0));
}

double blend_sphere_decreasing(double middle, double pos) {
  const double f = blend_linear(middle, pos);
  return 1.0 - sqrt(MAX(1.0 - f * f, 0.0));
}

// Six decimals are kept, so 1/3 is stored as 0.333333. Bounds shared by neighbours are equal and
// print the same text, so the chain still joins up when it is read back.
void append_double(GString* text, double v, char separator) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  g_string_append(text, g_ascii_formatd(buffer, sizeof buffer, "%f", v));
  g_string_append_c(text, separator);
}

}  // namespace

// Picks the starting gradient: the configured default if loading met it, else the first by name,
// else a built-in one, so current_gradient is set on return. The built-in one is marked clean and
// is not written to disk unless it is edited.
void gradients_init(gboolean no_data) {
  if (!no_data) datafiles_read_directories(gradient_path, grad_load_gradient, 0);
  if (default_gradient_entry) {
    current_gradient = default_gradient_entry;
  } else if (gradients_list) {
    current_gradient = static_cast<Gradient*>(gradients_list->data);
  } else {
    Gradient* grad = grad_create_default_gradient();
    grad->name = g_strdup(_("Default"));
    grad->filename = build_user_filename(grad->name, gradient_path);
    grad->dirty = FALSE;
    gradients_insert(grad);
    current_gradient = grad;
  }
}

void gradients_free() {
  gradients_save_and_free();
  // What could not be written is lost now; its message has been given.
  g_slist_free_full(gradients_list, reinterpret_cast<GDestroyNotify>(grad_free_gradient));
  gradients_list = nullptr;
  num_gradients = 0;
}

void gradients_save_and_free() {
  gradients_save_all(TRUE);
  // Both may point at gradients just freed. Those that could not be saved are still in
  // gradients_list.
  current_gradient = nullptr;
  default_gradient_entry = nullptr;
}

void gradients_save_all(gboolean free_them) {
  GSList* kept = nullptr;
  for (GSList* l = gradients_list; l; l = l->next) {
    Gradient* grad = static_cast<Gradient*>(l->data);
    // grad_save_gradient clears dirty on success alone, so testing the flag again below tells
    // whether the edits reached the disk.
    if (grad->dirty) grad_save_gradient(grad, grad->filename);
    if (!free_them) continue;
    if (grad->dirty)
      kept = g_slist_prepend(kept, grad);  // its edits are not on disk
    else
      grad_free_gradient(grad);
  }
  if (!free_them) return;
  g_slist_free(gradients_list);
  // The kept gradients were prepended, so reversing restores the name order that gradients_insert
  // relies on.
  gradients_list = g_slist_reverse(kept);
  num_gradients = int(g_slist_length(gradients_list));
}

// The record is all zeros and has no segments; a chain must be attached before it is a usable
// gradient.
Gradient* grad_new_gradient() { return g_new0(Gradient, 1); }

Gradient* grad_create_default_gradient() {
  Gradient* grad = grad_new_gradient();
  grad->segments = seg_new_segment();
  return grad;
}

// Frees the record and what it owns, but does not take it out of gradients_list or reset the
// global pointers; that is up to the caller.
void grad_free_gradient(Gradient* grad) {
  kesp_assert(grad != NULL);
  g_free(grad->name);
  if (grad->segments) seg_free_segments(grad->segments);
  g_free(grad->filename);
  // The list preview, made by the editor (lists showing it hold their own).
  if (grad->pixmap) g_object_unref(grad->pixmap);
  g_free(grad);
}

// One unlinked segment over the whole range, from opaque black to opaque white. The loader also
// takes these values as defaults for numbers missing from a line.
GradientSegment* seg_new_segment() {
  GradientSegment* seg = g_new0(GradientSegment, 1);
  seg->left = 0.0;
  seg->middle = 0.5;
  seg->right = 1.0;
  seg->r0 = seg->g0 = seg->b0 = 0.0;
  seg->a0 = 1.0;
  seg->r1 = seg->g1 = seg->b1 = seg->a1 = 1.0;
  seg->type = SEGMENT_LINEAR;
  seg->color = SEGMENT_RGB;
  return seg;
}

// Neither the neighbours' links nor the gradient's last_visited are touched, so unlink the segment
// first.
void seg_free_segment(GradientSegment* seg) {
  kesp_assert(seg != NULL);
  g_free(seg);
}

// Frees from seg onward; earlier segments are not reached, so pass the head to free a whole chain.
void seg_free_segments(GradientSegment* seg) {
  kesp_assert(seg != NULL);
  while (seg) {
    GradientSegment* next = seg->next;
    g_free(seg);
    seg = next;
  }
}

// Returns the index of the new entry. Walking a pointer to the link lets an empty list, the head
// and the middle share one path: "B" put into "A", "C" lands at 1. The order is by bytes, and a
// name equal to an existing one goes in front of it.
int gradients_insert(Gradient* grad) {
  int position = 0;
  GSList** link = &gradients_list;
  while (*link && strcmp(static_cast<Gradient*>((*link)->data)->name, grad->name) < 0) {
    link = &(*link)->next;
    position++;
  }
  *link = g_slist_prepend(*link, grad);
  num_gradients++;
  return position;
}

// The gradient joins the list only after it has been parsed and mended, so each early return can
// free it without anyone having seen it. The line buffer comes from getline and is released with
// free, not g_free.
void grad_load_gradient(const char* filename) {
  kesp_return_if_fail(filename != NULL);
  FILE* fp = resource_open(filename);
  if (!fp) return;
  char* line = nullptr;
  size_t capacity = 0;
  // A file whose first line differs is skipped without a message.
  if (getline(&line, &capacity, fp) < 0 || strcmp(line, "KESP Gradient\n") != 0) {
    free(line);
    fclose(fp);
    return;
  }

  Gradient* grad = grad_new_gradient();
  grad->filename = g_strdup(filename);
  grad->name = g_strdup(base_name(filename));

  long long count = 0;
  if (getline(&line, &capacity, fp) >= 0) count = strtoll(line, nullptr, 10);
  if (count < 1) {
    g_message("grad_load_gradient(): invalid number of segments in \"%s\"", filename);
    free(line);
    fclose(fp);
    grad_free_gradient(grad);
    return;
  }

  // Only the segment lines that exist are made, whatever the count says.
  GradientSegment* prev = nullptr;
  long long read = 0;
  // The count is tested first, so no line beyond the announced segments is read.
  for (; read < count && getline(&line, &capacity, fp) >= 0; read++) {
    GradientSegment* seg = seg_new_segment();
    // Linked in before its line is parsed, so even a badly formatted line yields a segment, and
    // freeing the gradient frees it too.
    seg->prev = prev;
    if (prev)
      prev->next = seg;
    else
      grad->segments = seg;
    prev = seg;
    // Preset from the new segment, so a line with just three numbers sets the bounds and leaves
    // the black to white colours.
    double values[11] = {seg->left, seg->middle, seg->right, seg->r0, seg->g0, seg->b0,
                         seg->a0,   seg->r1,     seg->g1,    seg->b1, seg->a1};
    int types[2] = {SEGMENT_LINEAR, SEGMENT_RGB};
    const int converted = parse_segment_line(line, values, types);
    double* fields[11] = {&seg->left, &seg->middle, &seg->right, &seg->r0, &seg->g0, &seg->b0,
                          &seg->a0,   &seg->r1,     &seg->g1,    &seg->b1, &seg->a1};
    for (int i = 0; i < 11; i++) *fields[i] = values[i];
    // The two types are taken only from a complete line; otherwise the segment stays linear and
    // RGB.
    if (converted < 13) {
      g_message("grad_load_gradient(): badly formatted gradient segment %d in \"%s\" --- bad "
                "things may happen soon",
                int(read), filename);
    } else {
      seg->type = types[0];
      seg->color = types[1];
    }
  }
  free(line);
  fclose(fp);

  if (!grad->segments) {
    g_message("grad_load_gradient(): invalid number of segments in \"%s\"", filename);
    grad_free_gradient(grad);
    return;
  }
  const bool short_file = read < count;
  if (short_file)
    g_message("grad_load_gradient(): \"%s\" ends after %d of its %lld segments", filename,
              int(read), count);
  if (repair_segments(grad, short_file))
    g_message("grad_load_gradient(): the segments of \"%s\" did not cover 0.0 to 1.0 in order "
              "with valid values; they have been mended",
              filename);

  gradients_insert(grad);
  // The name compared is the file's base name. If several files share it, the last one loaded
  // becomes the default.
  if (default_gradient && strcmp(default_gradient, grad->name) == 0)
    default_gradient_entry = grad;
}

// Builds the complete text in memory and then writes it by begin, append and commit, with abort in
// place of commit when the append fails. On any failure dirty stays set, which is how
// gradients_save_all knows to keep the gradient.
gboolean grad_save_gradient(Gradient* grad, const char* filename) {
  kesp_return_val_if_fail(grad != NULL, FALSE);
  if (!filename) {
    g_message("grad_save_gradient(): can not save gradient with NULL filename");
    return FALSE;
  }
  // Counted beforehand because the number stands ahead of the segment lines in the file.
  int count = 0;
  for (GradientSegment* seg = grad->segments; seg; seg = seg->next) count++;
  GString* text = g_string_new("KESP Gradient\n");
  g_string_append_printf(text, "%d\n", count);
  for (GradientSegment* seg = grad->segments; seg; seg = seg->next) {
    const double values[11] = {seg->left, seg->middle, seg->right, seg->r0, seg->g0, seg->b0,
                               seg->a0,   seg->r1,     seg->g1,    seg->b1, seg->a1};
    for (double v : values) append_double(text, v, ' ');
    g_string_append_printf(text, "%d %d\n", seg->type, seg->color);
  }

  KespFileWrite* w = nullptr;
  int err = kesp_file_write_begin(filename, 0644, &w);
  if (err) {
    g_string_free(text, TRUE);
    g_message("grad_save_gradient(): can't open \"%s\"", filename);
    return FALSE;
  }
  err = kesp_file_write_append(w, text->str, text->len);
  g_string_free(text, TRUE);
  if (err) {
    kesp_file_write_abort(w);
  } else {
    err = kesp_file_write_commit(w);
  }
  if (err) {
    g_message("grad_save_gradient(): can't write \"%s\": %s", filename, g_strerror(err));
    return FALSE;
  }
  grad->dirty = FALSE;
  return TRUE;
}

// Uses just the first element of the path list: with "~/g;/usr/g" and "Sky" the result is the home
// directory followed by "/g/Sky". Null means no path, a rejected name or an unknown home
// directory, and grad_save_gradient refuses a null filename. The caller owns the string.
char* build_user_filename(const char* name, const char* path) {
  if (!path || !resource_name_is_safe(name)) return nullptr;
  GCharPtr copy(g_strdup(path));
  char* position = copy.get();
  const char* element = xstrsep(&position, ";");
  GCharPtr dir;
  if (element[0] == '~') {
    const char* home = kesp_home_dir();
    if (!home) return nullptr;
    dir.reset(g_strdup_printf("%s%s", home, element + 1));
  } else {
    dir.reset(g_strdup(element));
  }
  return g_strdup_printf("%s/%s", dir.get(), name);
}

// The first gradient of that name wins. When the editor exists the choice is handed to it instead
// of being set here.
gboolean gradients_set_active_by_name(const char* name) {
  if (!name) return FALSE;
  for (GSList* l = gradients_list; l; l = l->next) {
    Gradient* grad = static_cast<Gradient*>(l->data);
    if (strcmp(grad->name, name) != 0) continue;
    if (gradient_editor)
      gradient_editor_select(gradient_editor, grad);
    else
      current_gradient = grad;
    return TRUE;
  }
  return FALSE;
}

GradientSegment* seg_get_segment_at(Gradient* grad, double pos) {
  if (!grad || !grad->segments) return nullptr;
  if (!(pos >= 0.0)) pos = 0.0;  // also NaN
  if (pos > 1.0) pos = 1.0;
  // Starting from the last hit keeps the walk short when positions are sampled in order. Both
  // bounds are inclusive, so at a boundary the segment reached first wins: at 0.5 between two
  // segments, the cached one is returned if it is either of them.
  GradientSegment* seg = grad->last_visited ? grad->last_visited : grad->segments;
  // Remembers which way the walk goes; having to turn round means pos lies in a gap, and without
  // this the loop would bounce between the two neighbours for ever.
  int direction = 0;
  for (;;) {
    if (pos >= seg->left && pos <= seg->right) break;
    if (pos >= seg->left) {
      if (direction < 0 || !seg->next) break;  // in a gap after seg, or past the end
      direction = 1;
      seg = seg->next;
    } else {
      if (direction > 0 || !seg->prev) break;  // in a gap before seg, or before the start
      direction = -1;
      seg = seg->prev;
    }
  }
  if (!(pos >= seg->left && pos <= seg->right)) {
    // A gap: the nearer of the two segments around it.
    if (pos < seg->left && seg->prev && seg->left - pos > pos - seg->prev->right)
      seg = seg->prev;
    else if (pos > seg->right && seg->next && pos - seg->right > seg->next->left - pos)
      seg = seg->next;
  }
  grad->last_visited = seg;
  return seg;
}

// Returns the colour of current_gradient, so sampling another gradient means swapping the global,
// as gradient_select_run_callback does. Without a gradient or segments the result is transparent
// black.
void grad_get_color_at(double pos, double* r, double* g, double* b, double* a) {
  Gradient* grad = current_gradient;
  GradientSegment* seg = grad ? seg_get_segment_at(grad, pos) : nullptr;
  if (!seg) {
    *r = *g = *b = *a = 0.0;
    return;
  }
  // Repeated here because seg_get_segment_at limits only its own copy of pos.
  if (!(pos >= 0.0)) pos = 0.0;
  if (pos > 1.0) pos = 1.0;

  const double len = seg->right - seg->left;
  double middle, p;
  if (len < kEpsilon) {
    middle = 0.5;
    p = 0.5;
  } else {
    // Both are rescaled to the segment's own 0..1: for 0.2 to 0.6 with its middle at 0.3, position
    // 0.4 gives middle 0.25 and p 0.5, which blend_linear turns into about 0.667.
    middle = (seg->middle - seg->left) / len;
    p = CLAMP((pos - seg->left) / len, 0.0, 1.0);
  }
  double f;
  switch (seg->type) {
    case SEGMENT_CURVED: f = blend_curved(middle, p); break;
    case SEGMENT_SINUSOIDAL: f = blend_sine(middle, p); break;
    case SEGMENT_SPHERICAL_INCREASING: f = blend_sphere_increasing(middle, p); break;
    case SEGMENT_SPHERICAL_DECREASING: f = blend_sphere_decreasing(middle, p); break;
    default: f = blend_linear(middle, p); break;
  }

  *a = seg->a0 + (seg->a1 - seg->a0) * f;
  if (seg->color != SEGMENT_HSV_COUNTERCLOCKWISE && seg->color != SEGMENT_HSV_CLOCKWISE) {
    *r = seg->r0 + (seg->r1 - seg->r0) * f;
    *g = seg->g0 + (seg->g1 - seg->g0) * f;
    *b = seg->b0 + (seg->b1 - seg->b0) * f;
    return;
  }
  double hl = seg->r0, sl = seg->g0, vl = seg->b0;
  double hr = seg->r1, sr = seg->g1, vr = seg->b1;
  hsv_from_rgb_double(&hl, &sl, &vl);
  hsv_from_rgb_double(&hr, &sr, &vr);
  double s = sl + (sr - sl) * f;
  double v = vl + (vr - vl) * f;
  double h;
  // Counterclockwise raises the hue, wrapping past 1: from 0.9 to 0.1 at f = 0.75 gives 0.9 + 0.2
  // * 0.75 = 1.05, so 0.05. Clockwise lowers it in the same manner and wraps below 0. Equal hues
  // run through the full circle in both directions.
  if (seg->color == SEGMENT_HSV_COUNTERCLOCKWISE) {
    if (hl < hr) {
      h = hl + (hr - hl) * f;
    } else {
      h = hl + (1.0 - (hl - hr)) * f;
      if (h > 1.0) h -= 1.0;
    }
  } else {
    if (hr < hl) {
      h = hl - (hl - hr) * f;
    } else {
      h = hl - (1.0 - (hr - hl)) * f;
      if (h < 0.0) h += 1.0;
    }
  }
  rgb_from_hsv_double(&h, &s, &v);
  *r = h;
  *g = s;
  *b = v;
}

GradientSegment* seg_find_last(GradientSegment* seg) {
  if (!seg) return nullptr;
  while (seg->next) seg = seg->next;
  return seg;
}

// A segment's right end is reported as handle 1 of its successor, so *seg is null with handle 1 at
// the gradient's right end. For a segment from 0 to 1 with its middle at 0.5, 0.1 gives the left
// end, 0.4 the middle and 0.9 the right end. Ties go to the handle on the right.
void seg_nearest_handle(Gradient* grad, double pos, GradientSegment** seg, int* handle) {
  GradientSegment* s = seg_get_segment_at(grad, pos);
  *seg = s;
  if (!s) {
    *handle = 0;
    return;
  }
  if (pos < s->middle) {
    *handle = (pos - s->left < s->middle - pos) ? 1 : 2;
  } else if (pos - s->middle < s->right - pos) {
    *handle = 2;
  } else {
    *handle = 1;
    *seg = s->next;
  }
}

// Overwrites r, g, b with hue, saturation and value, the hue as a fraction of a turn. Pure blue
// gives 4 / 6, about 0.667; (1, 0, 0.5) gives -0.5 / 6, which wraps to about 0.917. Greys get hue
// 0, as there is no difference to divide by.
void hsv_from_rgb_double(double* r, double* g, double* b) {
  double max, min;
  if (*r > *g) {
    max = *r > *b ? *r : *b;
    min = *g < *b ? *g : *b;
  } else {
    max = *g > *b ? *g : *b;
    min = *r < *b ? *r : *b;
  }
  const double v = max;
  const double s = max != 0.0 ? (max - min) / max : 0.0;
  double h = 0.0;
  if (s != 0.0) {
    const double d = max - min;
    if (*r == max)
      h = (*g - *b) / d;
    else if (*g == max)
      h = 2.0 + (*b - *r) / d;
    else
      h = 4.0 + (*r - *g) / d;
    h /= 6.0;
    if (h < 0.0)
      h += 1.0;
    else if (h > 1.0)
      h -= 1.0;
  }
  *r = h;
  *g = s;
  *b = v;
}

void rgb_from_hsv_double(double* h, double* s, double* v) {
  const double sat = *s, val = *v;
  if (sat == 0.0) {
    *h = *s = *v = val;
    return;
  }
  // Hues outside 0..1 (also 1.0 itself and NaN) wrap onto the circle.
  double hue = *h;
  if (!isfinite(hue)) hue = 0.0;
  hue -= floor(hue);
  double h6 = hue * 6.0;
  // Subtracting the floor from a tiny negative hue can round to exactly 1.0, which would give a
  // seventh sector.
  if (h6 >= 6.0) h6 = 0.0;
  int i = CLAMP(int(h6), 0, 5);
  // f is the position within the sector; p is the lowest channel, q falls and t rises across it.
  // Hue 0.5 at full saturation and value is sector 3 with f = 0, giving (0, 1, 1).
  const double f = h6 - i;
  const double p = val * (1.0 - sat);
  const double q = val * (1.0 - sat * f);
  const double t = val * (1.0 - sat * (1.0 - f));
  double r, g, b;
  switch (i) {
    case 0: r = val; g = t; b = p; break;
    case 1: r = q; g = val; b = p; break;
    case 2: r = p; g = val; b = t; break;
    case 3: r = p; g = q; b = val; break;
    case 4: r = t; g = p; b = val; break;
    default: r = val; g = p; b = q; break;
  }
  *h = r;
  *s = g;
  *v = b;
}

// The '>' marks the segment cached in last_visited, and the pointers printed at the end of each
// line let the links be checked by eye.
void grad_debug_print(Gradient* grad, FILE* stream) {
  kesp_return_if_fail(grad != NULL);
  fprintf(stream, "Name: \"%s\"\n", grad->name ? grad->name : "");
  fprintf(stream, "Dirty: %d\n", grad->dirty);
  fprintf(stream, "Filename: \"%s\"\n", grad->filename ? grad->filename : "");
  for (GradientSegment* seg = grad->segments; seg; seg = seg->next) {
    fprintf(stream,
            "%c%p | %f %f %f | %f %f %f %f | %f %f %f %f | %d %d | %p %p\n",
            seg == grad->last_visited ? '>' : ' ', static_cast<void*>(seg), seg->left,
            seg->middle, seg->right, seg->r0, seg->g0, seg->b0, seg->a0, seg->r1, seg->g1,
            seg->b1, seg->a1, seg->type, seg->color, static_cast<void*>(seg->prev),
            static_cast<void*>(seg->next));
  }
}
