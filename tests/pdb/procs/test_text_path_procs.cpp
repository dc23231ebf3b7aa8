// The "Paths" group through procedural_db_execute (path counts, point
// types, the current path, tattoos, the point at a distance), and the
// "Text procedures" refusals that need no window system: a process
// without a display renders and measures nothing.
#include <math.h>

#include <string>
#include <vector>

#include "dialogs/paths.h"
#include "tests/pdb/procs/procs_test_util.h"

namespace {

using namespace procs_test;

// Passes only the address of the first element, so v must stay alive through the call and its
// length has to go in a separate argument.
inline Argument FA(const std::vector<double>& v) { return P(PDB_FLOATARRAY, v.data()); }

// n points (2n coordinates) along a straight line.
std::vector<double> line_points(int n) {
  // For n = 3 this gives 10, 20, 20, 20, 30, 20; for n = 0 it stays empty.
  std::vector<double> v;
  for (int i = 0; i < n; i++) {
    v.push_back(10 + 10 * i);
    v.push_back(20);
  }
  return v;
}

class PathProcs : public Procs {
 protected:
  // Stores a path of type 1. coords counts doubles, not points, and must be even: 5 would build
  // two points, 4 doubles, yet announce 5 to the procedure.
  Reply set_points(gint32 img, const char* name, int coords) {
    const std::vector<double> pts = line_points(coords / 2);
    return call("kesp_path_set_points", {IMG(img), S(name), I(1), I(coords), FA(pts)});
  }
  // The names in list order, copied so that they outlive the reply. The check is an EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  std::vector<std::string> list(gint32 img) {
    Reply r = call("kesp_path_list", {IMG(img)});
    EXPECT_TRUE(r.ok());
    std::vector<std::string> names;
    auto** v = static_cast<char**>(r.value(1).value.pdb_pointer);
    // With a count of 0 the array is not touched, so an image without paths gives an empty vector.
    for (int i = 0; i < r.i(0); i++) names.push_back(v[i]);
    return names;
  }
};

TEST_F(PathProcs, TheCountOfCoordinatesSaysClosedOpenOrRefused) {
  // A whole number of point triples is closed: 6 coordinates are 3 points, 12 are 6. Five points,
  // two more than a triple, are open. The other counts are refused, among them 4, whose two points
  // also leave two over but hold no curve. A closed of -1 marks a refused case and is not
  // compared.
  struct Case {
    int coords;
    int status;
    int closed;
  } cases[] = {{12, PDB_SUCCESS, 1}, {10, PDB_SUCCESS, 0}, {8, PDB_EXECUTION_ERROR, -1},
               {4, PDB_EXECUTION_ERROR, -1}, {6, PDB_SUCCESS, 1}, {2, PDB_EXECUTION_ERROR, -1},
               {0, PDB_EXECUTION_ERROR, -1}, {14, PDB_EXECUTION_ERROR, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.coords);
    // A new image for each case, so that a refused one can be checked to have left no path at all.
    gint32 img = image(64, 64);
    EXPECT_EQ(set_points(img, "p", k.coords).status(), k.status);
    Reply got = call("kesp_path_get_points", {IMG(img), S("p")});
    if (k.status != PDB_SUCCESS) {
      EXPECT_EQ(got.status(), PDB_EXECUTION_ERROR);
      EXPECT_TRUE(list(img).empty());
      continue;
    }
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.i(0), 1);
    EXPECT_EQ(got.i(1), k.closed);
    // A point is read back as x, y and type, three values for the two written: 12 coordinates
    // return 18, 10 return 15.
    EXPECT_EQ(got.i(2), 3 * k.coords / 2);
  }
}

TEST_F(PathProcs, PointsReadBackWithAnchorControlControlTypes) {
  gint32 img = image(64, 64);
  ASSERT_TRUE(set_points(img, "p", 12).ok());
  Reply got = call("kesp_path_get_points", {IMG(img), S("p")});
  ASSERT_TRUE(got.ok());
  auto* v = static_cast<const double*>(got.value(3).value.pdb_pointer);
  const std::vector<double> pts = line_points(6);
  // Pairs go in and triples come out, hence the steps of 2 and 3. Points 0 and 3 are anchors with
  // type 1.0, the four others controls with type 2.0. Exact comparison works because the
  // coordinates are small whole numbers.
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v[3 * i], pts[2 * i]);
    EXPECT_EQ(v[3 * i + 1], pts[2 * i + 1]);
    EXPECT_EQ(v[3 * i + 2], i % 3 == 0 ? 1.0 : 2.0);
  }
  EXPECT_EQ(call("kesp_path_get_points", {IMG(img), S("none")}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_path_get_points", {IMG(img), S(nullptr)}).status(), PDB_EXECUTION_ERROR);
}

TEST_F(PathProcs, TheFirstPathBecomesCurrentAndLaterOnesAreAppended) {
  gint32 img = image(64, 64);
  EXPECT_TRUE(list(img).empty()) << "no paths: an empty list, success";
  // Unlike the empty list, a missing current path is an error, and stroking it fails in the same
  // way.
  Reply none = call("kesp_path_get_current", {IMG(img)});
  EXPECT_EQ(none.status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(none.cleared());
  EXPECT_EQ(call("kesp_path_stroke_current", {IMG(img)}).status(), PDB_EXECUTION_ERROR);

  ASSERT_TRUE(set_points(img, "first", 10).ok());
  EXPECT_STREQ(call("kesp_path_get_current", {IMG(img)}).s(0), "first");
  ASSERT_TRUE(set_points(img, "second", 12).ok());
  // Adding a second path does not move the current one; only kesp_path_set_current below does.
  EXPECT_STREQ(call("kesp_path_get_current", {IMG(img)}).s(0), "first");
  EXPECT_EQ(list(img), (std::vector<std::string>{"first", "second"}));

  ASSERT_TRUE(call("kesp_path_set_current", {IMG(img), S("second")}).ok());
  EXPECT_STREQ(call("kesp_path_get_current", {IMG(img)}).s(0), "second");
  // A name is looked up among the paths of the image; an unknown one and NULL are both refused.
  EXPECT_EQ(call("kesp_path_set_current", {IMG(img), S("third")}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_path_set_current", {IMG(img), S(nullptr)}).status(), PDB_EXECUTION_ERROR);
  // Kept as scripts expect: without a display the stroke paints nothing and
  // succeeds.
  EXPECT_TRUE(call("kesp_path_stroke_current", {IMG(img)}).ok());
}

TEST_F(PathProcs, ATattooSurvivesNewPoints) {
  gint32 img = image(64, 64);
  ASSERT_TRUE(set_points(img, "p", 10).ok());
  ASSERT_TRUE(set_points(img, "q", 10).ok());
  Reply t = call("kesp_path_get_tattoo", {IMG(img), S("p")});
  ASSERT_TRUE(t.ok());
  // 0 is no path's tattoo, and looking it up is refused further down.
  EXPECT_NE(t.i(0), 0);
  EXPECT_NE(t.i(0), call("kesp_path_get_tattoo", {IMG(img), S("q")}).i(0));
  // The same name with 12 coordinates in place of 10 replaces the points: the closed value turns
  // from 0 to 1 while the tattoo stays.
  ASSERT_TRUE(set_points(img, "p", 12).ok());
  EXPECT_EQ(call("kesp_path_get_points", {IMG(img), S("p")}).i(1), 1) << "new points";
  EXPECT_EQ(call("kesp_path_get_tattoo", {IMG(img), S("p")}).i(0), t.i(0));
  EXPECT_STREQ(call("kesp_get_path_by_tattoo", {IMG(img), I(t.i(0))}).s(0), "p");
  EXPECT_EQ(call("kesp_get_path_by_tattoo", {IMG(img), I(0)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_get_path_by_tattoo", {IMG(img), I(t.i(0) + 100)}).status(),
            PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_path_get_tattoo", {IMG(img), S("r")}).status(), PDB_EXECUTION_ERROR);
  // Tattoos are looked up within one image: a number that finds p above finds nothing in an image
  // without paths.
  gint32 bare = image(8, 8);
  EXPECT_EQ(call("kesp_get_path_by_tattoo", {IMG(bare), I(t.i(0))}).status(),
            PDB_EXECUTION_ERROR);
}

TEST_F(PathProcs, PointAtADistanceAlongAStraightPath) {
  gint32 img = image(64, 64);
  // The procedure takes no path name and works on the current path, so it fails until set_points
  // below creates one.
  EXPECT_EQ(call("kesp_path_get_point_at_dist", {IMG(img), F(5)}).status(), PDB_EXECUTION_ERROR);
  // An open path of five points from (10, 20) to (50, 20): one curve from
  // (10, 20) to (40, 20) with its controls on the line, then (50, 20).
  ASSERT_TRUE(set_points(img, "line", 10).ok());
  // The curve is 30 long and starts at x = 10, so a distance d lands on x = 10 + d: 15 gives 25,
  // and 29 gives 39, just short of the end at 40.
  struct Case {
    double distance;
    int x, y;
  } cases[] = {{0, 10, 20}, {15, 25, 20}, {29, 39, 20}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.distance);
    Reply r = call("kesp_path_get_point_at_dist", {IMG(img), F(k.distance)});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.i(0), k.x);
    EXPECT_EQ(r.i(1), k.y);
    // The third value is the slope, 0 all along a horizontal line.
    EXPECT_EQ(r.f(2), 0.0);
  }
  // Beyond the end of the curve there is no point.
  Reply beyond = call("kesp_path_get_point_at_dist", {IMG(img), F(500)});
  EXPECT_EQ(beyond.status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(beyond.cleared());
  EXPECT_EQ(call("kesp_path_get_point_at_dist", {IMG(img), F(NAN)}).status(), PDB_CALLING_ERROR);
  // Four coordinates alone would be an execution error, as the table of counts shows. The calling
  // error therefore proves that the NaN is caught before the count is judged.
  const std::vector<double> nan_pts = {1, 2, NAN, 4};
  EXPECT_EQ(call("kesp_path_set_points", {IMG(img), S("p"), I(1), I(4), FA(nan_pts)}).status(),
            PDB_CALLING_ERROR);
}

// ---- Text without a window system ----

class TextProcs : public Procs {};

TEST_F(TextProcs, RefusalsComeBeforeTheFontAndWithoutADisplayNothingIsMade) {
  gint32 img = image(64, 64);
  const char* font = "-misc-fixed-medium-r-normal--*-*-*-*-c-*-iso8859-1";
  // Fills in the arguments that do not vary. DRW(-1) means no drawable, so a call that went
  // through would add a layer to img.
  auto fontname = [&](const char* text, int border, double size, int size_type,
                      const char* name) {
    return call("kesp_text_fontname", {IMG(img), DRW(-1), F(1), F(1), S(text), I(border), I(0),
                                       F(size), I(size_type), S(name)});
  };
  // The calls run while the table is being built, in the order written; the loop afterwards only
  // inspects the stored replies.
  struct Case {
    const char* what;
    Reply reply;
    int status;
  } cases[] = {
      {"NULL text", fontname(nullptr, 0, 12, 0, font), PDB_EXECUTION_ERROR},
      {"NULL font", fontname("A", 0, 12, 0, nullptr), PDB_EXECUTION_ERROR},
      {"border -2", fontname("A", -2, 12, 0, font), PDB_EXECUTION_ERROR},
      {"size 0", fontname("A", 0, 0, 0, font), PDB_EXECUTION_ERROR},
      {"size type 2", fontname("A", 0, 12, 2, font), PDB_EXECUTION_ERROR},
      {"size inf", fontname("A", 0, INFINITY, 0, font), PDB_CALLING_ERROR},
      {"no display", fontname("A", -1, 12, 0, font), PDB_EXECUTION_ERROR},
      {"extents, no display",
       call("kesp_text_get_extents_fontname", {S("A"), F(12), I(0), S(font)}),
       PDB_EXECUTION_ERROR},
      {"one NULL property",
       call("kesp_text", {IMG(img), DRW(-1), F(1), F(1), S("A"), I(0), I(0), F(12), I(0), S("misc"),
                          S("fixed"), S("medium"), S("r"), S(nullptr), S("c"), S("iso8859"),
                          S("1")}),
       PDB_EXECUTION_ERROR},
      {"extents, one NULL property",
       call("kesp_text_get_extents", {S("A"), F(12), I(0), S("misc"), S("fixed"), S("medium"),
                                      S("r"), S("normal"), S("c"), S(nullptr), S("1")}),
       PDB_EXECUTION_ERROR},
  };
  // Only the infinite size is a calling error; the rest are execution errors. The plain "no
  // display" case passes border -1, the lowest one accepted, so its arguments are valid and the
  // display is what it lacks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.reply.status(), c.status);
    EXPECT_TRUE(c.reply.cleared());
  }
  // All the calls that could make a layer were given img, so one count at the end covers them
  // together.
  EXPECT_EQ(call("kesp_image_get_layers", {IMG(img)}).i(0), 0);
}

}  // namespace
