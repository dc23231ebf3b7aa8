// Font names: the field edges, the default size of unsized scalable names,
// tripling the sizes for supersampling and making the y resolution whole,
// "*" fields and short names.
#include <string>

#include "tests/support/kesp_test.h"
#include "tools/text/text_xlfd.h"

namespace {

// Runs font names through the field finder, the in-place rewriters and the functions that return a
// new name, and compares the text that comes back. Fields count from 0 at the first hyphen, so in
// this sample 6 is the pixel size 13, 7 the point size 120 in tenths of a point, and 8 and 9 the
// resolutions. The rewriters take the address of a heap string, since a rewrite may leave another
// pointer there; the caller frees whatever the pointer holds afterwards.
const char* kName = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1";

// Covers the last field, one past the end, an empty field in the middle, a name too short for the
// field and an empty name. A missing field has to give an empty range, not an error.
TEST(TextXlfd, FieldEdges) {
  struct Case {
    const char* name;
    int n;
    const char* field;
  } cases[] = {
      {kName, 0, "misc"}, {kName, 5, ""}, {kName, 6, "13"}, {kName, 7, "120"},
      {kName, 13, "1"},   {kName, 14, ""}, {"-a-b", 6, ""},  {"", 0, ""},
  };
  for (const Case& c : cases) {
    int start, end;
    text_field_edges(c.name, c.n, &start, &end);
    // Checked before the length is taken: a negative difference cast to size_t would become a huge
    // count and the string would read far out of bounds.
    ASSERT_LE(start, end);
    EXPECT_EQ(std::string(c.name + start, size_t(end - start)), c.field) << c.name << " " << c.n;
  }
}

// The result is copied into a std::string before g_free, so callers can compare it without owning
// anything.
std::string resized(const char* name, int factor) {
  char* s = g_strdup(name);
  text_resize_font(&s, factor);
  std::string out = s;
  g_free(s);
  return out;
}

std::string resolved(const char* name, double xres, double yres) {
  char* s = g_strdup(name);
  text_set_resolution(&s, xres, yres);
  std::string out = s;
  g_free(s);
  return out;
}

// Only a name with both sizes 0 takes the default; "*" or one size given
// keeps it as it is.
TEST(TextXlfd, UnsizedScalableNamesTakeTheDefault) {
  struct Case {
    const char* name;
    bool changed;
    // The 240 goes into field 7, the point size, while the pixel size stays 0. The match is on the
    // text of the field: "00" is not taken as 0, and names without both size fields come back
    // unchanged.
    const char* expect;
  } cases[] = {
      {"-a-b-c-d-e--0-0-0-0-p-0-x-y", true, "-a-b-c-d-e--0-240-0-0-p-0-x-y"},
      {"-a-b-c-d-e--0-0-75-75-m-0-x-y", true, "-a-b-c-d-e--0-240-75-75-m-0-x-y"},
      {"-a-b-c-d-e--0-0", true, "-a-b-c-d-e--0-240"},
      {kName, false, kName},
      {"-a-b-c-d-e--0-120-75-75-c-0-x-y", false, "-a-b-c-d-e--0-120-75-75-c-0-x-y"},
      {"-a-b-c-d-e--13-0-75-75-c-0-x-y", false, "-a-b-c-d-e--13-0-75-75-c-0-x-y"},
      {"-a-b-c-d-e--*-*-*-*-p-*-x-y", false, "-a-b-c-d-e--*-*-*-*-p-*-x-y"},
      {"-a-b-c-d-e--00-0-0-0-p-0-x-y", false, "-a-b-c-d-e--00-0-0-0-p-0-x-y"},
      {"-a-b", false, "-a-b"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    char* s = g_strdup(c.name);
    // The cast folds any nonzero gboolean to true before the comparison. The string is checked as
    // well, so a name reported as unchanged must also be left intact.
    EXPECT_EQ(bool(text_size_unsized(&s, TEXT_DEFAULT_DECIPOINTS)), c.changed) << c.name;
    EXPECT_STREQ(s, c.expect) << c.name;
    g_free(s);
  }
}

// Both sizes are multiplied, 13 to 39 and 120 to 360, and the resolutions stay. A "*" has no
// number to multiply and is kept even when the other size is a number.
TEST(TextXlfd, ResizeFont) {
  EXPECT_EQ(resized(kName, 3), "-misc-fixed-medium-r-normal--39-360-75-75-c-70-iso8859-1");
  EXPECT_EQ(resized("-a-b-c-d-e-f-*-*-0-0-p-0-x-y", 3), "-a-b-c-d-e-f-*-*-0-0-p-0-x-y");
  EXPECT_EQ(resized("-a-b-c-d-e-f-*-100-0-0", 3), "-a-b-c-d-e-f-*-300-0-0");
  // Short names stay in bounds: the missing sizes are added at the end.
  EXPECT_EQ(resized("-a-b", 3), "-a-b-0-0");
  // Even an empty name gains both size fields, as 0, because there was no size to triple.
  EXPECT_EQ(resized("", 3), "-0-0");
}

// The y resolution is cut to a whole number of at least 1 and the other two values make up for it.
// For 72 by 72.5, y becomes 72, the size 120 * 72.5 / 72 = 120.8 is cut to 120, and x 72 * 72 /
// 72.5 = 71.5 is cut to 71. At 0.5 by 0.5, y rises to 1, so the size halves to 60 and x doubles to
// 1.
TEST(TextXlfd, SetResolution) {
  struct Case {
    const char* what;
    const char* name;
    double xres, yres;
    const char* expect;
  } cases[] = {
      {"whole resolutions", kName, 100, 100,
       "-misc-fixed-medium-r-normal--13-120-100-100-c-70-iso8859-1"},
      {"a fractional y resolution: the point size compensates", kName, 72, 72.5,
       "-misc-fixed-medium-r-normal--13-120-71-72-c-70-iso8859-1"},
      {"y resolution below 1", kName, 0.5, 0.5,
       "-misc-fixed-medium-r-normal--13-60-1-1-c-70-iso8859-1"},
      {"x resolution clamped", kName, 100000, 1,
       "-misc-fixed-medium-r-normal--13-120-65536-1-c-70-iso8859-1"},
      {"a point size of * keeps the resolutions", "-a-b-c-d-e-f-13-*-75-75-c-70-x-y", 100, 100,
       "-a-b-c-d-e-f-13-*-75-75-c-70-x-y"},
      {"a resolution below 1/65536 changes nothing", kName, 100, 0.00001, kName},
      {"a short name kept in bounds", "-a", 10, 10, "-a-0-10-10"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolved(c.name, c.xres, c.yres), c.expect) << c.what;
}

}  // namespace

namespace {

// The procedures' rewriting: the size field set, everything else kept.
TEST(TextXlfd, InsertSize) {
  const char* star = "-misc-fixed-medium-r-normal--*-*-*-*-c-*-iso8859-1";
  struct Case {
    const char* what;
    const char* name;
    double size;
    // The type picks the field that is written: pixels go to field 6, points to field 7.
    // Resolutions of 0 mean none was given, and fields 8 and 9 then keep their text.
    int type;
    double xres, yres;
    gboolean antialias;
    const char* expected;  // nullptr: no name
  } cases[] = {
      {"12 px over a number", kName, 12, TEXT_SIZE_PIXELS, 0, 0, FALSE,
       "-misc-fixed-medium-r-normal--12-120-75-75-c-70-iso8859-1"},
      {"12 px over *", star, 12, TEXT_SIZE_PIXELS, 0, 0, FALSE,
       "-misc-fixed-medium-r-normal--12-*-*-*-c-*-iso8859-1"},
      {"10.9 px cut", star, 10.9, TEXT_SIZE_PIXELS, 0, 0, FALSE,
       "-misc-fixed-medium-r-normal--10-*-*-*-c-*-iso8859-1"},
      {"antialias triples", star, 12, TEXT_SIZE_PIXELS, 0, 0, TRUE,
       "-misc-fixed-medium-r-normal--36-*-*-*-c-*-iso8859-1"},
      // Kept as scripts use it: without a resolution the number is not in
      // tenths of a point.
      {"12 pt without resolution", star, 12, TEXT_SIZE_POINTS, 0, 0, FALSE,
       "-misc-fixed-medium-r-normal--*-12-*-*-c-*-iso8859-1"},
      {"12 pt at 75 dpi", star, 12, TEXT_SIZE_POINTS, 75, 75, FALSE,
       "-misc-fixed-medium-r-normal--*-120-75-75-c-*-iso8859-1"},
      {"12 pt at 0.5 dpi in y", star, 12, TEXT_SIZE_POINTS, 75, 0.5, FALSE,
       "-misc-fixed-medium-r-normal--*-60-150-1-c-*-iso8859-1"},
      {"a whole y resolution", star, 10, TEXT_SIZE_POINTS, 100, 72.5, FALSE,
       "-misc-fixed-medium-r-normal--*-100-99-72-c-*-iso8859-1"},
      {"resolution below 1/65536 ignored", star, 12, TEXT_SIZE_POINTS, 75, 1e-6, FALSE,
       "-misc-fixed-medium-r-normal--*-12-*-*-c-*-iso8859-1"},
      {"pixels ignore the resolution", star, 12, TEXT_SIZE_PIXELS, 75, 75, FALSE,
       "-misc-fixed-medium-r-normal--12-*-*-*-c-*-iso8859-1"},
      {"ends inside the size field", "-a-b-c-d-e--13", 20, TEXT_SIZE_PIXELS, 0, 0, FALSE,
       "-a-b-c-d-e--20"},
      {"ends right after its hyphen", "-a-b-c-d-e--", 20, TEXT_SIZE_PIXELS, 0, 0, FALSE,
       "-a-b-c-d-e--20"},
      {"ends before the field", "-a-b-c", 20, TEXT_SIZE_PIXELS, 0, 0, FALSE, "-a-b-c"},
      {"an alias", "fixed", 20, TEXT_SIZE_PIXELS, 0, 0, FALSE, "fixed"},
      {"huge sizes stay within the field", star, 1e300, TEXT_SIZE_PIXELS, 0, 0, TRUE,
       "-misc-fixed-medium-r-normal--1000000000-*-*-*-c-*-iso8859-1"},
      {"size 0", star, 0, TEXT_SIZE_PIXELS, 0, 0, FALSE, nullptr},
      {"negative size", star, -1, TEXT_SIZE_POINTS, 0, 0, FALSE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char* out = text_xlfd_insert_size(c.name, c.size, c.type, c.xres, c.yres, c.antialias);
    // Sizes of 0 and below must give a null pointer, not a copy of the name. There is nothing to
    // free in that case, so the loop moves on.
    if (!c.expected) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.expected);
    g_free(out);
  }
}

TEST(TextXlfd, CreateLeavesStyleSizesAndResolutionsOpen) {
  // Eight fields are given; the five between "normal" and "c", and the average width after "c",
  // are filled with "*" so that the font server may match anything there.
  char* name = text_xlfd_create("misc", "fixed", "bold", "r", "normal", "c", "iso8859", "1");
  EXPECT_STREQ(name, "-misc-fixed-bold-r-normal-*-*-*-*-*-c-*-iso8859-1");
  g_free(name);
}

}  // namespace
