// Gradients: the file format, the repairs at load, writing, the list and
// the colour lookup.
#include <gtest/gtest.h>
#include <math.h>
#include <sys/stat.h>

#include <limits>
#include <string>
#include <vector>

#include "base/settings.h"
#include "resources/gradients.h"
#include "tests/support/kesp_test.h"

namespace {

struct Rgba {
  double r, g, b, a;
};

// The lookup takes no gradient argument: it reads the global current_gradient, and it also depends
// on which segment the previous call ended in, so the order of samples matters.
Rgba sample(double pos) {
  Rgba c;
  grad_get_color_at(pos, &c.r, &c.g, &c.b, &c.a);
  return c;
}

// The invariant every loaded gradient keeps.
void expect_usable(Gradient* grad) {
  // A failed ASSERT here ends just this helper, not the test that called it.
  ASSERT_TRUE(grad->segments);
  // The ends are compared exactly, since loading must set them to 0 and 1 rather than come close.
  EXPECT_EQ(grad->segments->left, 0.0);
  EXPECT_EQ(seg_find_last(grad->segments)->right, 1.0);
  for (GradientSegment* s = grad->segments; s; s = s->next) {
    EXPECT_LE(s->left, s->middle);
    EXPECT_LE(s->middle, s->right);
    // Neighbours must share the very same boundary value, so that no position falls between two
    // segments or inside both.
    if (s->next) EXPECT_EQ(s->right, s->next->left);
    for (double v : {s->r0, s->g0, s->b0, s->a0, s->r1, s->g1, s->b1, s->a1}) {
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
    }
    // Both range checks rely on the enumerators being numbered without gaps between the two named
    // ends.
    EXPECT_TRUE(s->type >= SEGMENT_LINEAR && s->type <= SEGMENT_SPHERICAL_DECREASING);
    EXPECT_TRUE(s->color >= SEGMENT_RGB && s->color <= SEGMENT_HSV_CLOCKWISE);
  }
}

class GradientTest : public KespTest {
 protected:
  // The gradients go before the base fixture is torn down. Some tests have already called
  // gradients_free() themselves, so a second call on an empty list must do no harm.
  void TearDown() override {
    gradients_free();
    KespTest::TearDown();
  }
  // Writes the text to a file in the test directory, loads it and makes it the active gradient.
  // The list is emptied first, so its head is the new gradient, or the result is null when the
  // file was refused. Pointers from an earlier load must not be used afterwards.
  Gradient* load(const std::string& text, const std::string& name = "G") {
    gradients_free();
    const std::string path = dir_.file(name);
    EXPECT_TRUE(write_file(path, text));
    grad_load_gradient(path.c_str());
    current_gradient = gradients_list ? static_cast<Gradient*>(gradients_list->data) : nullptr;
    return current_gradient;
  }
};

TEST_F(GradientTest, DefaultGradientWhenThereAreNoFiles) {
  const std::string d = dir_.file("grads");
  mkdir(d.c_str(), 0700);
  ASSERT_TRUE(write_file(d + "/readme", "not a gradient"));
  // The path is a list split at semicolons. The built-in gradient takes its file name from the
  // first entry, even though nothing is written there yet.
  gradient_path = g_strdup((d + ";/elsewhere").c_str());
  gradients_init(FALSE);
  ASSERT_EQ(num_gradients, 1);
  Gradient* grad = current_gradient;
  ASSERT_TRUE(grad);
  EXPECT_STREQ(grad->name, "Default");
  EXPECT_EQ(std::string(grad->filename), d + "/Default");
  // The dirty flag decides whether shut-down writes the gradient, so the built-in one has to start
  // clean or it would leave a file behind.
  EXPECT_FALSE(grad->dirty);
  Rgba mid = sample(0.5);
  EXPECT_DOUBLE_EQ(mid.r, 0.5);
  EXPECT_DOUBLE_EQ(mid.a, 1.0);
  // A position below the range is answered as 0, the black end.
  EXPECT_DOUBLE_EQ(sample(-3).r, 0.0);
  gradients_free();
  // Clean: not written at shut-down.
  EXPECT_FALSE(g_file_test((d + "/Default").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(GradientTest, LoadTable) {
  // A null message means the log must stay empty: files with a foreign header, or one ending in CR
  // LF, are passed over in silence, while a bad count after a good header is reported. Rows that
  // load and still have a message are damaged files of which the readable part is kept.
  const struct {
    const char* what;
    std::string text;
    bool loads;
    int segments;
    const char* message;
  } cases[] = {
      {"two segments",
       "KESP Gradient\n2\n0 0.25 0.5 0 0 0 1 1 0 0 1 0 0\n0.5 0.75 1 1 0 0 1 1 1 1 1 2 1\n", true,
       2, nullptr},
      {"CR LF", "KESP Gradient\r\n1\r\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\r\n", false, 0, nullptr},
      {"foreign", "ZORQ Gradient\n1\n", false, 0, nullptr},
      {"count 0", "KESP Gradient\n0\n", false, 0, "invalid number of segments in \""},
      {"count not a number", "KESP Gradient\nmany\n", false, 0, "invalid number of segments"},
      {"12 values", "KESP Gradient\n1\n0 0.5 1 0.1 0.2 0.3 1 0.4 0.5 0.6 1 3\n", true, 1,
       "badly formatted gradient segment 0 in \""},
      {"huge count in a short file",
       "KESP Gradient\n2147483647\n0 0.25 0.5 0 0 0 1 1 1 1 1 0 0\n", true, 1,
       "ends after 1 of its 2147483647 segments"},
      {"count over 64 bits", "KESP Gradient\n99999999999999999999999\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n",
       true, 1, "ends after 1 of its"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The log gathers messages across rows, so an earlier row's message would otherwise satisfy or
    // spoil this one.
    log_.clear();
    Gradient* grad = load(c.text);
    EXPECT_EQ(grad != nullptr, c.loads);
    // The streamed text is evaluated only when the expectation fails, that is when there is a
    // message, so element 0 exists whenever it is read.
    if (c.message)
      EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, c.message));
    else
      EXPECT_TRUE(log_.messages().empty()) << log_.messages()[0].text;
    if (!grad) continue;
    EXPECT_STREQ(grad->name, "G");
    int n = 0;
    for (GradientSegment* s = grad->segments; s; s = s->next) n++;
    EXPECT_EQ(n, c.segments);
    expect_usable(grad);
  }
}

TEST_F(GradientTest, TwelveValuesKeepWhatWasRead) {
  Gradient* grad = load("KESP Gradient\n1\n0 0.5 1 0.1 0.2 0.3 1 0.4 0.5 0.6 1 3\n");
  ASSERT_TRUE(grad);
  GradientSegment* s = grad->segments;
  EXPECT_DOUBLE_EQ(s->r0, 0.1);
  EXPECT_DOUBLE_EQ(s->b1, 0.6);
  // The line stops after its twelfth value, the type 3, and lacks the colour. Both fields fall
  // back to their defaults, so a type is not taken from an incomplete line, while the positions
  // and colours before it are.
  EXPECT_EQ(s->type, SEGMENT_LINEAR);
  EXPECT_EQ(s->color, SEGMENT_RGB);
}

TEST_F(GradientTest, RepairsAtLoad) {
  // The earlier segment wins a conflict. In the overlap row the first segment keeps its right end
  // at 0.6, the second has its left raised from 0.4 to 0.6, and its middle, 0.5, is then raised to
  // 0.6 as well to stay inside.
  const struct {
    const char* what;
    std::string segments;
    std::vector<double> bounds;  // left, middle, right of each segment after repair
  } cases[] = {
      {"gap", "0 0.1 0.2 0 0 0 1 1 1 1 1 0 0\n0.6 0.7 1 0 0 0 1 1 1 1 1 0 0\n",
       {0, 0.1, 0.2, 0.2, 0.7, 1}},
      {"overlap", "0 0.3 0.6 0 0 0 1 1 1 1 1 0 0\n0.4 0.5 1 0 0 0 1 1 1 1 1 0 0\n",
       {0, 0.3, 0.6, 0.6, 0.6, 1}},
      {"nan positions", "nan nan nan 0 0 0 1 1 1 1 1 0 0\n", {0, 0.5, 1}},
      {"outside 0..1", "-2 0.5 7 0 0 0 1 1 1 1 1 0 0\n", {0, 0.5, 1}},
      {"short of the end", "0 0.4 0.8 0 0 0 1 1 1 1 1 0 0\n", {0, 0.4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Three bounds describe one segment, so six values give a count of 2 for the file's second
    // line.
    const int n = int(c.bounds.size() / 3);
    Gradient* grad = load("KESP Gradient\n" + std::to_string(n) + "\n" + c.segments);
    ASSERT_TRUE(grad);
    expect_usable(grad);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "have been mended"));
    int i = 0;
    // The index moves three bounds per segment, in step with the list, so a repair must keep the
    // number of segments.
    for (GradientSegment* s = grad->segments; s; s = s->next, i += 3) {
      EXPECT_DOUBLE_EQ(s->left, c.bounds[i]);
      EXPECT_DOUBLE_EQ(s->middle, c.bounds[i + 1]);
      EXPECT_DOUBLE_EQ(s->right, c.bounds[i + 2]);
    }
  }
  // Colours, types and a truncated file rescaled to the whole range.
  Gradient* grad = load("KESP Gradient\n4\n0 0.1 0.25 nan 2 -1 inf 0 0 0 1 9 -3\n"
                        "0.25 0.3 0.5 0 0 0 1 1 1 1 1 1 2\n");
  ASSERT_TRUE(grad);
  expect_usable(grad);
  GradientSegment* s = grad->segments;
  // NaN and infinity both become 0, which is why the infinite alpha below is not cut to 1. The
  // finite green value 2 is cut to 1.
  EXPECT_EQ(s->r0, 0.0);
  EXPECT_EQ(s->g0, 1.0);
  EXPECT_EQ(s->a0, 0.0);
  // The type 9 and colour -3 are out of range and become the defaults, not the nearest valid
  // value.
  EXPECT_EQ(s->type, SEGMENT_LINEAR);
  EXPECT_EQ(s->color, SEGMENT_RGB);
  // Two of four promised segments were read and they end at 0.5, so all positions are divided by
  // 0.5: 0.25 becomes 0.5 and 0.3 becomes 0.6. A complete file that stops short only has its last
  // right end moved, as in the table above.
  EXPECT_DOUBLE_EQ(s->right, 0.5);
  EXPECT_DOUBLE_EQ(s->next->middle, 0.6);
  EXPECT_EQ(s->next->type, SEGMENT_CURVED);
}

TEST_F(GradientTest, LookupNeverFailsOrHangs) {
  Gradient* grad = load("KESP Gradient\n3\n0 0.5 0.3 1 0 0 1 0 0 1 1 1 1\n"
                        "0.3 0.3 0.6 0 1 0 1 1 1 0 1 1 2\n0.6 1 1 0.2 0.2 0.2 1 1 1 1 1 4 0\n");
  ASSERT_TRUE(grad);
  // Make a gap by hand, as an editing slip could.
  grad->segments->next->left = 0.4;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 0.35 lies in the gap between 0.3 and 0.4, where no segment holds it. The moved left end also
  // leaves the second segment's middle, 0.3, outside that segment, and the third has its middle on
  // its right end, so divisions by a zero or negative length are provoked too.
  for (double pos : {nan, inf, -inf, -1.0, 2.0, 0.0, 0.35, 0.3, 0.6, 1.0, 0.999999}) {
    SCOPED_TRACE(pos);
    Rgba c = sample(pos);
    for (double v : {c.r, c.g, c.b, c.a}) {
      EXPECT_TRUE(std::isfinite(v));
      // The slack admits rounding in the blend and the HSV conversion, nothing more.
      EXPECT_GE(v, -1e-12);
      EXPECT_LE(v, 1 + 1e-12);
    }
  }
  // NaN compares false with everything, so it needs a fixed answer: the colour at position 0.
  Rgba at_nan = sample(nan), at_zero = sample(0.0);
  EXPECT_EQ(at_nan.r, at_zero.r);
  EXPECT_NE(seg_get_segment_at(grad, 0.35), nullptr);
  // With no active gradient the lookup still fills in all four outputs, with zeros.
  current_gradient = nullptr;
  Rgba none = sample(0.5);
  EXPECT_EQ(none.r + none.g + none.b + none.a, 0.0);
}

TEST_F(GradientTest, BoundaryDependsOnTheLastLookup) {
  Gradient* grad = load("KESP Gradient\n2\n0 0.25 0.5 0 0 0 1 0 0 0 1 0 0\n"
                        "0.5 0.75 1 1 1 1 1 1 1 1 1 0 0\n");
  ASSERT_TRUE(grad);
  // Position 0.5 belongs to both segments, and the one visited last is kept if it still fits.
  // Coming from 0.1 gives the black segment, coming from 0.9 the white one. Without these two
  // samples the expectations would have no defined starting point.
  sample(0.1);
  EXPECT_EQ(sample(0.5).r, 0.0);
  sample(0.9);
  EXPECT_EQ(sample(0.5).r, 1.0);
}

TEST_F(GradientTest, BlendingFunctions) {
  // Middles at 0 and 1 are the hard cases. For the curved type the exponent is log(0.5) /
  // log(middle): a middle of 0 is treated as 1e-10, giving about 0.98 at 0.5, and a middle of 1
  // makes the exponent infinite, giving 0 below the end and 1 at it.
  const struct {
    int type;
    double middle, pos, expected;
  } cases[] = {
      {SEGMENT_LINEAR, 0.5, 0.25, 0.25},
      {SEGMENT_LINEAR, 0.0, 0.0, 0.0},
      {SEGMENT_LINEAR, 1.0, 1.0, 0.5},
      {SEGMENT_CURVED, 0.5, 0.3, 0.3},
      {SEGMENT_CURVED, 0.0, 0.5, pow(0.5, log(0.5) / log(1e-10))},
      {SEGMENT_CURVED, 1.0, 0.5, 0.0},
      {SEGMENT_CURVED, 1.0, 1.0, 1.0},
      {SEGMENT_SINUSOIDAL, 0.5, 0.5, 0.5},
      {SEGMENT_SPHERICAL_INCREASING, 0.5, 0.5, sqrt(0.75)},
      {SEGMENT_SPHERICAL_DECREASING, 0.5, 0.5, 1 - sqrt(0.75)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " m=" << c.middle << " p=" << c.pos);
    Gradient* grad = load("KESP Gradient\n1\n0 " + std::to_string(c.middle) + " 1 0 0 0 0 1 1 1 1 " +
                          std::to_string(c.type) + " 0\n");
    ASSERT_TRUE(grad);
    Rgba v = sample(c.pos);
    EXPECT_TRUE(std::isfinite(v.r));
    // The segment runs from transparent black to opaque white, so each channel equals the blending
    // factor itself; alpha must be blended by the same factor as the colours.
    EXPECT_NEAR(v.r, c.expected, 1e-9);
    EXPECT_NEAR(v.a, c.expected, 1e-9);
  }
  // A segment of no length gives the factor at (0.5, 0.5) everywhere.
  Gradient* grad = load("KESP Gradient\n2\n0 0 0 0 0 0 1 1 1 1 1 0 0\n0 0.5 1 1 1 1 1 1 1 1 1 0 0\n");
  // Forgetting the last visited segment makes the search start afresh, so position 0 finds the
  // empty first segment. Black to white at factor 0.5 gives 0.5; the second segment is all white
  // and would give 1.
  grad->last_visited = nullptr;
  EXPECT_DOUBLE_EQ(sample(0.0).r, 0.5);
}

TEST_F(GradientTest, HsvSegments) {
  // Equal hues run once around the circle; up counter-clockwise, down clockwise.
  Gradient* grad = load("KESP Gradient\n1\n0 0.5 1 1 0 0 1 1 0 0 1 0 1\n");
  Rgba quarter = sample(1.0 / 6.0 / 2.0 * 2.0);  // hue 1/6: yellow
  EXPECT_NEAR(quarter.r, 1.0, 1e-9);
  EXPECT_NEAR(quarter.g, 1.0, 1e-9);
  EXPECT_NEAR(quarter.b, 0.0, 1e-9);
  // Changing the field in place is enough, because the lookup reads the colour mode at each call.
  grad->segments->color = SEGMENT_HSV_CLOCKWISE;
  Rgba back = sample(1.0 / 6.0);  // hue 5/6: magenta
  EXPECT_NEAR(back.r, 1.0, 1e-9);
  EXPECT_NEAR(back.g, 0.0, 1e-9);
  EXPECT_NEAR(back.b, 1.0, 1e-9);
  // At the end the hue has gone full circle and must be red again.
  Rgba end = sample(1.0);
  EXPECT_NEAR(end.r, 1.0, 1e-9);
  EXPECT_NEAR(end.g, 0.0, 1e-9);

  // Conversions: grey has hue 0; hue 1, 6 and beyond wrap; NaN hue is red.
  double h = 0.5, s = 0.5, v = 0.5;
  // The conversion works in place: the three variables go in as red, green and blue and come out
  // as hue, saturation and value.
  hsv_from_rgb_double(&h, &s, &v);
  EXPECT_EQ(h, 0.0);
  EXPECT_EQ(s, 0.0);
  for (double hue : {1.0, 2.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    // Here r, g and b go in as hue, saturation and value. Full saturation and value at a
    // whole-number hue is pure red.
    double r = hue, g = 1.0, b = 1.0;
    rgb_from_hsv_double(&r, &g, &b);
    EXPECT_DOUBLE_EQ(r, 1.0) << hue;
    EXPECT_DOUBLE_EQ(g, 0.0) << hue;
    EXPECT_DOUBLE_EQ(b, 0.0) << hue;
  }
}

TEST_F(GradientTest, SaveRoundTripAndDirtyFlag) {
  Gradient* grad = load("KESP Gradient\n2\n0 0.2 0.4 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 1 2\n"
                        "0.4 0.7 1 0.9 0.8 0.7 0.6 0.5 0.4 0.3 0.2 4 1\n");
  ASSERT_TRUE(grad);
  grad->dirty = TRUE;
  const std::string out = dir_.file("Saved");
  ASSERT_TRUE(grad_save_gradient(grad, out.c_str()));
  EXPECT_FALSE(grad->dirty);
  // Values are written with six decimals. The 32 characters compared stop one digit short of the
  // end of 0.200000.
  EXPECT_EQ(read_file(out).substr(0, 32), "KESP Gradient\n2\n0.000000 0.20000");
  // The values are copied out because the next load drops this gradient along with the list.
  std::vector<double> before;
  for (GradientSegment* s = grad->segments; s; s = s->next)
    before.insert(before.end(), {s->left, s->middle, s->right, s->r0, s->a1, double(s->type), double(s->color)});
  log_.clear();
  Gradient* again = load(read_file(out), "Again");
  // A silent reload shows that the saved file needed no repair.
  EXPECT_TRUE(log_.messages().empty());
  std::vector<double> after;
  for (GradientSegment* s = again->segments; s; s = s->next)
    after.insert(after.end(), {s->left, s->middle, s->right, s->r0, s->a1, double(s->type), double(s->color)});
  ASSERT_EQ(after.size(), before.size());
  // Six decimals allow an error of half a unit in the last place, 5e-7.
  for (size_t i = 0; i < after.size(); i++) EXPECT_NEAR(after[i], before[i], 5e-7);
}

TEST_F(GradientTest, FailedSaveStaysDirtyAndListed) {
  Gradient* grad = load("KESP Gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n");
  ASSERT_TRUE(grad);
  grad->dirty = TRUE;
  g_free(grad->filename);
  // The directory "missing" does not exist, so opening the file for writing fails.
  grad->filename = g_strdup(dir_.file("missing/G").c_str());
  EXPECT_FALSE(grad_save_gradient(grad, grad->filename));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "grad_save_gradient(): can't open \""));
  // The flag may be cleared only after a successful write, or the next save would skip the unsaved
  // edits.
  EXPECT_TRUE(grad->dirty);
  // A refresh keeps it; so does one without a file name.
  Gradient* nameless = grad_create_default_gradient();
  nameless->name = g_strdup("nameless");
  nameless->dirty = TRUE;
  gradients_insert(nameless);
  // Dirty gradients are written first, and one whose save fails stays in the list so that its
  // edits are not lost. Both fail here, one on opening its file and one for lack of a file name.
  gradients_save_and_free();
  EXPECT_EQ(num_gradients, 2);
  EXPECT_TRUE(g_slist_find(gradients_list, grad));
  EXPECT_TRUE(g_slist_find(gradients_list, nameless));
  // The selection is dropped even though the gradient is still listed, so a caller has to choose
  // one again.
  EXPECT_EQ(current_gradient, nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "can not save gradient with NULL filename"));
}

TEST_F(GradientTest, ListDefaultAndActiveByName) {
  const std::string a = dir_.file("a"), b = dir_.file("b");
  mkdir(a.c_str(), 0700);
  mkdir(b.c_str(), 0700);
  const std::string one = "KESP Gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n";
  ASSERT_TRUE(write_file(a + "/Same", one));
  ASSERT_TRUE(write_file(b + "/Same", one));
  ASSERT_TRUE(write_file(a + "/Zed", one));
  ASSERT_TRUE(write_file(a + "/Alpha", one));
  gradient_path = g_strdup((a + ";" + b).c_str());
  // The default's name has to be set before gradients_init(), which looks it up among the loaded
  // gradients.
  default_gradient = g_strdup("Same");
  gradients_init(FALSE);
  ASSERT_EQ(num_gradients, 4);
  // The list is sorted by name: Alpha, Same, Same, Zed. Of two equal names the one loaded later
  // comes first, so index 1 is the file from b, and a search by name finds that one.
  Gradient* later = static_cast<Gradient*>(g_slist_nth_data(gradients_list, 1));
  EXPECT_EQ(std::string(later->filename), b + "/Same");
  EXPECT_EQ(default_gradient_entry, later);
  EXPECT_EQ(current_gradient, later);
  EXPECT_TRUE(gradients_set_active_by_name("Zed"));
  EXPECT_STREQ(current_gradient->name, "Zed");
  // An unknown name reports failure and leaves the active gradient as it was.
  EXPECT_FALSE(gradients_set_active_by_name("None"));
  EXPECT_STREQ(current_gradient->name, "Zed");
}

TEST_F(GradientTest, UserFileNames) {
  g_setenv("HOME", "/home/u", TRUE);
  // The file goes in the first directory of the path, with a leading ~ expanded. Without a path
  // the result is null, as it is for names that contain a slash or a line break or begin with a
  // dot.
  const struct {
    const char* name;
    const char* path;
    const char* expected;
  } cases[] = {
      {"Default", "/a;/b", "/a/Default"},
      {"X", "~/grads", "/home/u/grads/X"},
      {"X", nullptr, nullptr},
      {"../up", "/a", nullptr},
      {"a/b", "/a", nullptr},
      {".hidden", "/a", nullptr},
      {"new\nline", "/a", nullptr},
  };
  for (const auto& c : cases) {
    char* got = build_user_filename(c.name, c.path);
    if (c.expected)
      EXPECT_STREQ(got, c.expected);
    else
      EXPECT_EQ(got, nullptr) << c.name;
    // The caller owns the returned string; g_free() accepts the null of the refused names.
    g_free(got);
  }
}

TEST_F(GradientTest, NearestHandle) {
  Gradient* grad = load("KESP Gradient\n2\n0 0.2 0.5 0 0 0 1 1 1 1 1 0 0\n0.5 0.7 1 0 0 0 1 1 1 1 1 0 0\n");
  GradientSegment* seg;
  int handle;
  // Handle 1 is a segment's left end and 2 its middle. From 0.05 the left end at 0 is nearer than
  // the middle at 0.2.
  seg_nearest_handle(grad, 0.05, &seg, &handle);
  EXPECT_EQ(seg, grad->segments);
  EXPECT_EQ(handle, 1);
  seg_nearest_handle(grad, 0.15, &seg, &handle);
  EXPECT_EQ(handle, 2);
  // The nearest point is the shared boundary at 0.5, which is reported as the left handle of the
  // segment after it, not as the right end of the first.
  seg_nearest_handle(grad, 0.45, &seg, &handle);
  EXPECT_EQ(seg, grad->segments->next);
  EXPECT_EQ(handle, 1);
}

}  // namespace
