#include "tools/text/text_xlfd.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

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
  if (start > 0 && name[start - 1] == '-') start--;
  return std::string(name, size_t(start));
}

// The name from the "-" after field n.
std::string rest_after(const char* name, int n) {
  int start, end;
  text_field_edges(name, n, &start, &end);
  return std::string(name + end);
}

std::string number_or_star(long v) { return v >= 0 ? std::to_string(v) : std::string("*"); }

void replace(char** name, const std::string& s) {
  g_free(*name);
  *name = g_strdup(s.c_str());
}

}  // namespace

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
  const long pixels = (px == "*" ? -1 : atol(px.c_str())) * factor;
  const long points = (pt == "*" ? -1 : atol(pt.c_str())) * factor;
  replace(name, prefix_before(*name, PIXEL_SIZE) + "-" + number_or_star(pixels) + "-" +
                    number_or_star(points) + rest_after(*name, POINT_SIZE));
}

void text_set_resolution(char** name, double xres, double yres) {
  const std::string pt = field(*name, POINT_SIZE);
  if (xres < 1.0 / 65536.0 || yres < 1.0 / 65536.0 || pt == "*") return;
  double points = g_ascii_strtod(pt.c_str(), nullptr);
  if (yres < 1.0) {
    points *= yres;
    xres /= yres;
    yres = 1.0;
  }
  const double whole = double(long(yres));
  points = points * yres / whole;
  xres = xres * whole / yres;
  xres = CLAMP(xres, 1.0, 65536.0);
  replace(name, prefix_before(*name, POINT_SIZE) + "-" + number_or_star(long(points)) + "-" +
                    number_or_star(long(xres)) + "-" + number_or_star(long(whole)) +
                    rest_after(*name, YRES));
}
