/*
 * Rewrites the size and resolution fields of hyphen-separated font names. One group of functions
 * finds a field by counting hyphens, cuts the name around it and swaps the caller's string for a
 * rebuilt one; text_xlfd_insert_size instead copies the name in a single pass and returns a new
 * string. Both keep the y resolution whole by moving its fraction into the point size and the x
 * resolution.
 */
#include "tools/text/text_xlfd.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Counted from 0 after the leading hyphen: foundry is 0, family 1, and so on to style 5, which
// puts the pixel size at 6.
enum { PIXEL_SIZE = 6, POINT_SIZE = 7, XRES = 8, YRES = 9 };

std::string field(const char* name, int n) {
  int start, end;
  text_field_edges(name, n, &start, &end);
  return std::string(name + start, size_t(end - start));
}

// The name up to (not including) the "-" before field n.
std::string prefix_before(const char* name, int n) {
  int start, end;
  text_field_edges(name, n, &start, &end);
  // Callers put the hyphen back themselves. For a missing field the whole name is returned, less a
  // hyphen at its very end.
  if (start > 0 && name[start - 1] == '-') start--;
  return std::string(name, size_t(start));
}

// The name from the "-" after field n.
std::string rest_after(const char* name, int n) {
  int start, end;
  text_field_edges(name, n, &start, &end);
  return std::string(name + end);
}

// A negative number stands for a "*" field.
std::string number_or_star(long v) { return v >= 0 ? std::to_string(v) : std::string("*"); }

// The new text is a separate string, complete before the old name is freed, so it may be built
// from *name.
void replace(char** name, const std::string& s) {
  g_free(*name);
  *name = g_strdup(s.c_str());
}

}  // namespace

// In "-a-b-c", field 1 begins after the second hyphen: *start is 3 and *end is 4. A missing field
// gives the length for both, so the end never precedes the start.
void text_field_edges(const char* name, int n, int* start, int* end) {
  const int len = int(strlen(name));
  int i = 0, dashes = 0;
  while (i < len && dashes < n + 1) {
    if (name[i] == '-') dashes++;
    i++;
  }
  if (dashes < n + 1) i = len;
  *start = i;
  const char* next = strchr(name + i, '-');
  *end = next ? int(next - name) : len;
}

void text_resize_font(char** name, int factor) {
  const std::string px = field(*name, PIXEL_SIZE), pt = field(*name, POINT_SIZE);
  // A "*" is carried as -1; times a positive factor it stays negative and is written as "*" again.
  // With factor 3, sizes 24 and 240 become 72 and 720.
  const long pixels = (px == "*" ? -1 : atol(px.c_str())) * factor;
  const long points = (pt == "*" ? -1 : atol(pt.c_str())) * factor;
  replace(name, prefix_before(*name, PIXEL_SIZE) + "-" + number_or_star(pixels) + "-" +
                    number_or_star(points) + rest_after(*name, POINT_SIZE));
}

void text_set_resolution(char** name, double xres, double yres) {
  const std::string pt = field(*name, POINT_SIZE);
  if (xres < 1.0 / 65536.0 || yres < 1.0 / 65536.0 || pt == "*") return;
  double points = g_ascii_strtod(pt.c_str(), nullptr);
  // Lifts a y resolution below 1 to 1, so that the whole part divided by below is never zero. With
  // 240 points at 1 by 0.5 this gives 120 points at 2 by 1.
  if (yres < 1.0) {
    points *= yres;
    xres /= yres;
    yres = 1.0;
  }
  // Points times y resolution stays the same: 240 at 72.5 becomes 241.67 at 72, both 17400. The
  // points are then cut to 241 when written.
  const double whole = double(long(yres));
  points = points * yres / whole;
  xres = xres * whole / yres;
  xres = CLAMP(xres, 1.0, 65536.0);
  replace(name, prefix_before(*name, POINT_SIZE) + "-" + number_or_star(long(points)) + "-" +
                    number_or_star(long(xres)) + "-" + number_or_star(long(whole)) +
                    rest_after(*name, YRES));
}

gboolean text_size_unsized(char** name, int decipoints) {
  // The fields are compared as text, so "*" or a missing field does not count as 0.
  if (field(*name, PIXEL_SIZE) != "0" || field(*name, POINT_SIZE) != "0") return FALSE;
  // The server works out the pixel size from the points and resolution.
  replace(name, prefix_before(*name, POINT_SIZE) + "-" + std::to_string(decipoints) +
                    rest_after(*name, POINT_SIZE));
  return TRUE;
}

char* text_xlfd_create(const char* foundry, const char* family, const char* weight,
                       const char* slant, const char* set_width, const char* spacing,
                       const char* registry, const char* encoding) {
  return g_strdup_printf("-%s-%s-%s-%s-%s-*-*-*-*-*-%s-*-%s-%s", foundry, family, weight, slant,
                         set_width, spacing, registry, encoding);
}

namespace {

// A whole number cut toward zero, within what "%d" in a field may name.
long long field_number(double v) {
  // Written this way round so that NaN gives 0 too; the upper limit keeps the conversion to an
  // integer from overflowing.
  if (!(v > 0)) return 0;
  return v >= 1e9 ? 1000000000LL : (long long)v;
}

}  // namespace

char* text_xlfd_insert_size(const char* name, double size, int size_type, double xres,
                            double yres, gboolean antialias) {
  if (!name || !(size > 0)) return nullptr;
  const bool points = size_type == TEXT_SIZE_POINTS;
  const double tiny = 1.0 / 65536.0;
  // Zero marks a resolution as not given, and its field then keeps its old text.
  if (!(xres >= tiny) || !(yres >= tiny) || !points) {
    xres = yres = 0;
  } else {
    xres = MIN(xres, 65536.0);
    yres = MIN(yres, 65536.0);
  }
  if (antialias) size *= 3;
  if (points && xres != 0) {
    size *= 10;  // tenths of a point
    if (yres < 1) {
      size /= 1 / yres;
      xres *= 1 / yres;
      yres = 1;
    }
    // A whole y resolution; the size and x resolution keep the ratio.
    const double f = yres / double((long long)yres);
    // At a y resolution of 72.5, f is about 1.007: 240 tenths become 241.67, and the x resolution
    // shrinks by the same factor.
    size *= f;
    xres = CLAMP(xres / f, 1.0, 65536.0);
  }
  const long long numbers[3] = {field_number(size), field_number(xres), field_number(yres)};
  // The hyphen after which each number goes, 0 for none.
  const int after[3] = {points ? 8 : 7, points && xres > 0 ? 9 : 0, points && yres > 0 ? 10 : 0};

  GString* out = g_string_sized_new(strlen(name) + 32);
  int hyphens = 0;
  for (const char* p = name; *p;) {
    const char ch = *p++;
    g_string_append_c(out, ch);
    if (ch != '-') continue;
    hyphens++;
    for (int k = 0; k < 3; k++) {
      // Hyphen n opens field n - 1, so the pixel size follows hyphen 7. A 0 in after never
      // matches, since the count is at least 1 here.
      if (after[k] != hyphens) continue;
      // Only the field's old text is skipped; its closing hyphen is left for the outer loop to
      // copy and count.
      g_string_append_printf(out, "%lld", numbers[k]);
      while (*p && *p != '-') p++;
    }
  }
  return g_string_free(out, FALSE);
}
