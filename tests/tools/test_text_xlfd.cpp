// Font names: the field edges, tripling the sizes for supersampling and
// making the y resolution whole, "*" fields and short names.
#include <string>

#include "tests/support/kesp_test.h"
#include "tools/text/text_xlfd.h"

namespace {

const char* kName = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1";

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
    ASSERT_LE(start, end);
    EXPECT_EQ(std::string(c.name + start, size_t(end - start)), c.field) << c.name << " " << c.n;
  }
}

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

TEST(TextXlfd, ResizeFont) {
  EXPECT_EQ(resized(kName, 3), "-misc-fixed-medium-r-normal--39-360-75-75-c-70-iso8859-1");
  EXPECT_EQ(resized("-a-b-c-d-e-f-*-*-0-0-p-0-x-y", 3), "-a-b-c-d-e-f-*-*-0-0-p-0-x-y");
  EXPECT_EQ(resized("-a-b-c-d-e-f-*-100-0-0", 3), "-a-b-c-d-e-f-*-300-0-0");
  // Short names stay in bounds: the missing sizes are added at the end.
  EXPECT_EQ(resized("-a-b", 3), "-a-b-0-0");
  EXPECT_EQ(resized("", 3), "-0-0");
}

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
