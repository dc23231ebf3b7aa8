// The path model headless, on real images: names, closing, coordinate
// counts, the Bezier curve conversion, setting points, locked paths under a
// real rotation and its undo, and the native format's plain form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dialogs/paths.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "pixel/tile_manager.h"
#include "tests/support/kesp_test.h"
#include "bench/support/model_port.h"
#include "tools/bezier_select.h"
#include "tools/rotate_tool.h"
#include "tools/tools_ports.h"

namespace {

// The defaulted comparison is exact on the doubles, so whole point lists can be checked with one
// EXPECT_EQ. Results that carry rounding error, such as rotated points, need EXPECT_NEAR on single
// fields.
struct Pt {
  int type;
  double x, y;
  bool operator==(const Pt&) const = default;
};

// Keeps the order of pts. The caller owns the new list until it is given to path_new or freed with
// pathpoints_free. An empty vector gives nullptr, which is how a path without points is held.
GSList* points_of(const std::vector<Pt>& pts) {
  GSList* l = nullptr;
  for (const Pt& p : pts) l = g_slist_append(l, pathpoint_new(p.type, p.x, p.y));
  return l;
}

// Copies the values out and leaves the list with its owner, so the result stays usable after the
// list is freed.
std::vector<Pt> pts_of(GSList* l) {
  std::vector<Pt> v;
  for (; l; l = l->next) {
    auto* p = static_cast<PathPoint*>(l->data);
    v.push_back({p->type, p->x, p->y});
  }
  return v;
}

// Takes over a g_malloc'ed string and frees it. A null result turns into "(none)", so a table of
// expected strings can also say that no string was returned.
std::string str(char* s) {
  std::string r = s ? s : "(none)";
  g_free(s);
  return r;
}

PathImageList* list_of(KespImage* im) {
  return static_cast<PathImageList*>(kesp_image_get_paths(im));
}

// Once added, the path belongs to the image's list, and the returned pointer is just for looking
// at it. The image's list is fetched anew on each call, because the first add on a fresh image
// starts without one.
Path* add(KespImage* im, const char* name, const std::vector<Pt>& pts, int closed = 0) {
  Path* p = path_new(im, 1, points_of(pts), closed, 2, 0, 0, name);
  path_add_to_current(list_of(im), p, im, -1);
  return p;
}

constexpr int A = BEZIER_ANCHOR, C = BEZIER_CONTROL, S = BEZIER_CURVE_START;

// Each test gets its own image, and the single unref in TearDown is the creator's. The log is a
// member, so it is set up before SetUp and still capturing while TearDown releases the image.
class PathsModel : public ::testing::Test {
 protected:
  void SetUp() override { im = kesp_image_new(100, 80, RGB); }
  void TearDown() override { gtk_object_unref(GTK_OBJECT(im)); }
  KespImage* im = nullptr;
  LogCapture log;
};

// These names are the ones already taken. They mix real copy numbers with suffixes that only
// resemble them: a leading zero, a bare zero, nothing before the mark.
TEST_F(PathsModel, UniqueNames) {
  for (const char* n : {"path 3", "path 3#1", "a#012", "a#0", "b#007", "#007",
                        "x#123456789012345678901234567890"})
    add(im, n, {});
  // A null answer means the name is free. Otherwise the copy number is stripped and the lowest
  // free one is put on: "path 3#1" becomes "path 3", #1 is taken, so the answer is "path 3#2".
  // "a#012" has a leading zero, so the whole of it is kept as the base and gives "a#012#1".
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"free", "(none)"},
      {"path 3", "path 3#2"},
      {"path 3#1", "path 3#2"},
      {"a#012", "a#012#1"},
      {"a#0", "a#0#1"},
      {"b#007", "b#007#1"},
      {"#007", "#007#1"},
      // A long run of digits is a copy number like any other.
      {"x#123456789012345678901234567890", "x#1"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(unique_name(im, c.name)), c.want) << c.name;
  // Duplicating again takes the next number.
  add(im, "path 3#2", {});
  // The base is again "path 3", and #1 and #2 are both in the list by now.
  EXPECT_EQ(str(unique_name(im, "path 3#2")), "path 3#3");
  // Just the last suffix goes, and only if it is digits without a leading zero: "a#1#2" keeps its
  // "#1", and "#5" leaves an empty name.
  for (auto [in, out] : std::vector<std::pair<const char*, const char*>>{
           {"path 3#12", "path 3"}, {"a#012", "a#012"}, {"a#0", "a#0"}, {"a#x", "a#x"},
           {"a#", "a#"}, {"a#1#2", "a#1"}, {"#5", ""}})
    EXPECT_EQ(str(strip_off_cnumber(in)), out) << in;
  // No list: nothing to clash with.
  KespImage* other = kesp_image_new(10, 10, RGB);
  EXPECT_EQ(unique_name(other, "path 3"), nullptr);
  EXPECT_EQ(unique_name(nullptr, "path 3"), nullptr);
  gtk_object_unref(GTK_OBJECT(other));
}

// With an image, a copy becomes a path of its own, with a new name, a new tattoo and no lock.
// Without one it keeps the identity of its source.
TEST_F(PathsModel, CopiesAndNumberedPaths) {
  Path* p = add(im, "path 3", {{A, 1, 2}, {C, 3, 4}});
  p->locked = 1;
  Path* copy = path_copy(im, p);
  EXPECT_EQ(std::string(copy->name->str), "path 3#1");
  EXPECT_EQ(copy->locked, 0);
  EXPECT_NE(copy->tattoo, p->tattoo);
  EXPECT_EQ(pts_of(copy->path_details), pts_of(p->path_details));
  // Different addresses show that the points themselves were duplicated, so freeing the copy below
  // leaves the source whole.
  EXPECT_NE(copy->path_details->data, p->path_details->data);
  // The copy was never added to the image's list, so the test has to free it.
  path_free(copy);
  // Without an image: the same name and tattoo.
  copy = path_copy(nullptr, p);
  EXPECT_EQ(std::string(copy->name->str), "path 3");
  EXPECT_EQ(copy->tattoo, p->tattoo);
  path_free(copy);

  PathImageList* list = list_of(im);
  // Position 0 puts the new path at the head of the list and -1 at its end.
  Path* a = paths_dialog_new_path(&list, nullptr, im, 0);
  Path* b = paths_dialog_new_path(&list, nullptr, im, -1);
  EXPECT_EQ(list->bz_paths->data, a);
  EXPECT_EQ(g_slist_last(list->bz_paths)->data, b);
  int na = 0, nb = 0;
  ASSERT_EQ(sscanf(a->name->str, "path %d", &na), 1);
  ASSERT_EQ(sscanf(b->name->str, "path %d", &nb), 1);
  // The test does not assume where the numbering starts, so it checks just the step from one new
  // path to the next.
  EXPECT_EQ(nb, na + 1);
  EXPECT_EQ(a->state, 0);
  EXPECT_EQ(a->closed, 0);
  EXPECT_NE(a->tattoo, b->tattoo);
}

// A whole closed curve is anchor, control, control, repeated, with at least two anchors. From
// {5,5} alone, two controls at (5,5) fill the first group, then an anchor one unit off at (6,6)
// and two more controls at (5,5) make six points. Five points lack only the last control, which is
// placed on the first anchor.
TEST_F(PathsModel, ClosingPadsToAWholeCurve) {
  struct Case {
    const char* what;
    std::vector<Pt> in, want;
  } cases[] = {
      {"three points: the anchor lands where an anchor belongs",
       {{A, 10, 20}, {C, 11, 21}, {C, 12, 22}},
       {{A, 10, 20}, {C, 11, 21}, {C, 12, 22}, {A, 11, 21}, {C, 10, 20}, {C, 10, 20}}},
      {"two points",
       {{A, 10, 20}, {C, 11, 21}},
       {{A, 10, 20}, {C, 11, 21}, {C, 10, 20}, {A, 11, 21}, {C, 10, 20}, {C, 10, 20}}},
      {"one point",
       {{A, 5, 5}},
       {{A, 5, 5}, {C, 5, 5}, {C, 5, 5}, {A, 6, 6}, {C, 5, 5}, {C, 5, 5}}},
      {"an open curve of two anchors only gets its closing control",
       {{A, 0, 0}, {C, 1, 0}, {C, 2, 0}, {A, 3, 3}, {C, 4, 4}},
       {{A, 0, 0}, {C, 1, 0}, {C, 2, 0}, {A, 3, 3}, {C, 4, 4}, {C, 0, 0}}},
      {"a later curve closes to its own first anchor",
       {{A, 0, 0}, {C, 1, 0}, {C, 2, 0}, {A, 3, 3}, {C, 4, 4}, {C, 0, 0},
        {S, 50, 50}, {C, 51, 51}, {C, 52, 52}, {A, 53, 53}, {C, 54, 54}},
       {{A, 0, 0}, {C, 1, 0}, {C, 2, 0}, {A, 3, 3}, {C, 4, 4}, {C, 0, 0},
        {S, 50, 50}, {C, 51, 51}, {C, 52, 52}, {A, 53, 53}, {C, 54, 54}, {C, 50, 50}}},
  };
  for (const Case& c : cases) {
    Path* p = path_new(im, 1, points_of(c.in), 0, 2, 0, 0, "p");
    path_close(p);
    EXPECT_EQ(pts_of(p->path_details), c.want) << c.what;
    EXPECT_EQ(p->closed, 1) << c.what;
    // The path was made with state 2; closing moves it to 4, the same pair paths_set_path_points
    // gives open and closed paths.
    EXPECT_EQ(p->state, 4) << c.what;
    // A closed path stays as it is.
    path_close(p);
    EXPECT_EQ(pts_of(p->path_details), c.want) << c.what;
    path_free(p);
  }
}

// The result is a node inside the given list, not a copy, hence the comparison by address. The
// count is of further curve starts, so a path with a single curve gives 0.
TEST_F(PathsModel, LastSegmentStartsAtTheAnchorOfTheLastCurve) {
  GSList* one = points_of({{A, 1, 1}, {C, 2, 2}});
  EXPECT_EQ(path_start_last_seg(one), one);
  EXPECT_EQ(number_curves_in_path(one), 0);
  GSList* two = points_of({{A, 1, 1}, {C, 2, 2}, {S, 9, 9}, {C, 8, 8}, {S, 7, 7}});
  // The last curve start has no successor: it does not count.
  EXPECT_EQ(path_start_last_seg(two), g_slist_nth(two, 2));
  EXPECT_EQ(number_curves_in_path(two), 1);
  pathpoints_free(one);
  pathpoints_free(two);
}

// Two values make a point, and an odd last value is dropped. Open paths need 3n + 2 points with n
// at least 1: 10 values are 5 points and pass, 4 values are 2 points and fail. Closed paths need a
// multiple of 3: 7 values give 3 points and pass.
TEST_F(PathsModel, CoordinateCounts) {
  struct Case {
    int values;
    bool open_ok, closed_ok;
  } cases[] = {{4, false, false},  {6, false, true},  {8, false, false}, {10, true, false},
               {12, false, true}, {16, true, false}, {5, false, false}, {7, false, true}};
  std::vector<double> coords(16);
  for (size_t i = 0; i < coords.size(); i++) coords[i] = double(i);
  for (const Case& c : cases)
    for (int closed : {0, 1}) {
      // Cleared for every call, so a warning found below comes from this call and not from an
      // earlier refusal.
      log.clear();
      // A name not used before makes a new path at the end of the list, which is where it is
      // looked up below. A repeated name would change the existing path instead.
      std::string name = "n" + std::to_string(c.values) + "c" + std::to_string(closed);
      int got = paths_set_path_points(im, name.c_str(), 1, closed, c.values, coords.data());
      bool want = closed ? c.closed_ok : c.open_ok;
      EXPECT_EQ(got, want ? 1 : 0) << c.values << " values, closed " << closed;
      EXPECT_EQ(log.contains(G_LOG_LEVEL_WARNING, "wrong number of points"), !want);
      if (!want) continue;
      Path* p = static_cast<Path*>(g_slist_last(list_of(im)->bz_paths)->data);
      EXPECT_EQ(p->state, closed ? 4 : 2);
      std::vector<Pt> pts = pts_of(p->path_details);
      ASSERT_EQ(int(pts.size()), c.values / 2);
      for (size_t i = 0; i < pts.size(); i++) {
        // The input carries no types; they follow from the position, with an anchor at every third
        // point.
        EXPECT_EQ(pts[i].type, i % 3 == 0 ? A : C);
        EXPECT_EQ(pts[i].x, coords[2 * i]);
        EXPECT_EQ(pts[i].y, coords[2 * i + 1]);
      }
    }
  // The first path made the list and stays current.
  EXPECT_EQ(list_of(im)->last_selected_row, 0);
}

// Setting points under an existing name reuses that path, so p stays valid. Points and closed flag
// are replaced and the lock is dropped, while tattoo, state and type stay.
TEST_F(PathsModel, SettingPointsOfALockedPath) {
  double first[6] = {1, 1, 2, 2, 3, 3};
  ASSERT_EQ(paths_set_path_points(im, "p", 1, 1, 6, first), 1);
  Path* p = static_cast<Path*>(list_of(im)->bz_paths->data);
  p->locked = 1;
  // A value the call would not produce itself, so finding it afterwards shows the state was left
  // alone.
  p->state = 7;
  const gint32 tattoo = p->tattoo;
  double second[10] = {9, 9, 8, 8, 7, 7, 6, 6, 5, 5};
  // Type 5 is passed here, yet the path keeps the type 1 it was made with.
  ASSERT_EQ(paths_set_path_points(im, "p", 5, 0, 10, second), 1);
  EXPECT_EQ(g_slist_length(list_of(im)->bz_paths), 1u);
  EXPECT_EQ(p->locked, 0);
  EXPECT_EQ(p->tattoo, tattoo);
  EXPECT_EQ(p->state, 7);
  EXPECT_EQ(p->closed, 0);
  EXPECT_EQ(p->pathtype, 1);
  EXPECT_EQ(pts_of(p->path_details).size(), 5u);
  // Found by name and by tattoo.
  EXPECT_EQ(paths_set_path(im, "p"), 1);
  EXPECT_EQ(paths_set_path(im, "none"), 0);
  EXPECT_EQ(paths_get_path_by_tattoo(im, tattoo), p);
  // Tattoo 0 matches no path, which fits the 0 that paths_get_tattoo returns for a null path.
  EXPECT_EQ(paths_get_path_by_tattoo(im, 0), nullptr);
  EXPECT_EQ(paths_get_tattoo(nullptr), 0);
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_WARNING, "paths_get_tattoo: invalid path"));
}

// Three curves, the last without its closing control: 17 points when open, 18 when closed. The
// fractions show the rounding: 0.4 goes to 0, 0.6 to 1 and 20.5 to 21.
TEST_F(PathsModel, BezierConversionBothWays) {
  const std::vector<Pt> pts = {
      {S, 0.4, 0.6},  {C, 1, 1},   {C, 2, 2},   {A, 3, 3},   {C, 4, 4},   {C, 5, 5},
      {S, 10, 10},    {C, 11, 11}, {C, 12, 12}, {A, 13, 13}, {C, 14, 14}, {C, 15, 15},
      {S, 20.5, 21},  {C, 21, 21}, {C, 22, 22}, {A, 23, 23}, {C, 24, 24}};
  for (int closed : {0, 1}) {
    std::vector<Pt> in = pts;
    if (closed) in.push_back({C, 20, 20});
    Path* p = path_new(im, 1, points_of(in), closed, closed ? 4 : 2, 0, 0, "p");
    BezierSelect* bs = path_to_beziersel(p);
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->num_points, int(in.size()));
    EXPECT_EQ(bs->closed, closed);
    EXPECT_EQ(bs->state, closed ? 4 : 2);
    // A leading curve start simply begins the first curve; each curve
    // before a further one is a ring.
    EXPECT_EQ(bs->points->type, BEZ_ANCHOR);
    // Six points form the first ring, so five steps forward from its start reach the point just
    // before it.
    EXPECT_EQ(bs->points->prev, bs->points->next->next->next->next->next);
    EXPECT_EQ(bs->points->x, 0);  // rounded
    EXPECT_EQ(bs->points->y, 1);
    if (closed) {
      EXPECT_EQ(bs->cur_anchor, bs->points);
      EXPECT_EQ(bs->cur_control, bs->points->next);
      // Going on from the last point leads to the start of the third curve, 20.5 rounded to 21,
      // and not to the start of the first.
      EXPECT_EQ(bs->last_point->next->x, 21);  // the last curve's ring
      EXPECT_EQ(bs->last_point->next->prev, bs->last_point);
    }
    log.clear();
    GSList* created = pathpoints_create(bs);
    std::vector<Pt> back = pts_of(created);
    pathpoints_free(created);
    EXPECT_FALSE(log.contains(G_LOG_LEVEL_WARNING, "of sync"));
    std::vector<Pt> want;
    for (const Pt& q : in)
      want.push_back({q.type, std::round(q.x), std::round(q.y)});
    want[0].type = A;  // the first curve's start is a plain anchor again
    EXPECT_EQ(back, want) << "closed " << closed;
    // The tool's curve replaces the current path, keeping its name and lock.
    PathImageList* list = list_of(im);
    Path* current = add(im, "current", {});
    current->locked = 1;
    // The first add gives the image its list, so a pointer read before it may be null.
    list = list_of(im);
    // The second pass adds another path of the same name, so the row is found by address.
    list->last_selected_row = int(g_slist_index(list->bz_paths, current));
    EXPECT_EQ(paths_replaced_current(list, bs), 1);
    EXPECT_EQ(pts_of(current->path_details), want);
    EXPECT_EQ(current->locked, 1);
    EXPECT_EQ(current->closed, closed);
    list->last_selected_row = 99;
    // A selected row beyond the end of the list replaces nothing and returns 0, as does a missing
    // list.
    EXPECT_EQ(paths_replaced_current(list, bs), 0);
    EXPECT_EQ(paths_replaced_current(nullptr, bs), 0);
    beziersel_free(bs);
    path_free(p);
  }
  EXPECT_EQ(path_to_beziersel(nullptr), nullptr);
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_WARNING, "path_to_beziersel:: NULL bzp"));
}

// The tools' port with the real locked-path calls; no progress.
void install_paths_in_tools() {
  const ToolsTransformPort port = {
      .paths_transform_start_undo = paths_transform_start_undo,
      .paths_transform_current_path = paths_transform_current_path,
      .paths_draw_current = paths_draw_current,
  };
  // Installing sets the whole group of ports, so the paths member already in place is passed along
  // to keep it.
  tools_ports_install({.transform = port, .paths = tools_ports().paths});
}

TEST_F(PathsModel, LockedPathsFollowARotationAndItsUndo) {
  if (!image_set) image_set_init();
  install_paths_in_tools();
  // The current port is copied first, so that only the two path calls change and the others stay
  // as they were.
  ModelDialogsPort dialogs = model_ports().dialogs;
  dialogs.paths_restore_saved_locked = paths_transform_do_undo;
  dialogs.paths_free_saved_locked = paths_transform_free_undo;
  replace_model_port(&ModelPorts::dialogs, dialogs);
  ModelToolsPort tools = model_ports().tools;
  tools.active_tool = [](KespActiveTool* t) -> gboolean {
    *t = {0, 1, FALSE, nullptr};
    return TRUE;
  };
  tools.transform_state = [](int, KespTransformState*) -> gboolean { return FALSE; };
  replace_model_port(&ModelPorts::tools, tools);

  const std::vector<Pt> shape = {{A, 20, 10}, {C, 30, 10}, {C, 30, 20}, {A, 20, 20}, {C, 10, 20}};
  Path* first = add(im, "first", shape);
  Path* loose = add(im, "loose", shape);
  Path* second = add(im, "second", shape);
  first->locked = second->locked = 1;
  // Must come before the rotation, since it saves the points as they are now. Two of the three
  // paths are saved, the locked ones, in list order.
  GSList* saved = paths_transform_start_undo(im);
  ASSERT_EQ(g_slist_length(saved), 2u);
  EXPECT_EQ(static_cast<Path*>(saved->data)->tattoo, first->tattoo);

  KespLayer* layer = layer_new(im, 10, 10, RGBA_GIMAGE, "l", 255, 0);
  TileManager* src = tile_manager_new(10, 10, 4);
  double m[3][3];
  rotate_tool_matrix(G_PI / 2, 20, 20, m);
  // The locked paths are moved as a side effect of transforming the tiles.
  TileManager* out = rotate_tool_transform(im, KESP_DRAWABLE(layer), nullptr, G_PI / 2, src,
                                           FALSE, m);
  ASSERT_NE(out, nullptr);
  // (x, y) turns about (20, 20) to (20 - (y - 20), 20 + (x - 20)).
  auto* moved = static_cast<PathPoint*>(first->path_details->data);
  // The first point (20, 10) goes to x = 20 - (10 - 20) = 30 and y = 20 + (20 - 20) = 20. The
  // tolerance is there because the cosine of G_PI / 2 is not exactly zero in floating point.
  EXPECT_NEAR(moved->x, 30, 1e-9);
  EXPECT_NEAR(moved->y, 20, 1e-9);
  EXPECT_EQ(pts_of(loose->path_details), shape);
  EXPECT_NEAR(static_cast<PathPoint*>(second->path_details->data)->x, 30, 1e-9);

  // The undo puts the saved points back by tattoo; a path deleted since
  // restores nothing and leaves the others.
  PathImageList* list = list_of(im);
  // Unlinked before it is freed, so the list never holds a dead pointer. Its saved copy stays in
  // the undo data with a tattoo that no longer matches a path.
  list->bz_paths = g_slist_remove(list->bz_paths, second);
  path_free(second);
  // The undo step takes over this record and the saved paths in it; the test frees neither.
  auto* u = g_new0(TransformUndoData, 1);
  u->tool_ID = 1;
  u->path_undo = saved;
  undo_push_group_start(im, UNDO_GROUP_TRANSFORM);
  ASSERT_TRUE(undo_push_transform(im, u));
  undo_push_group_end(im);
  ASSERT_TRUE(undo_pop(im));
  // Exact equality holds because the saved points are put back, rather than the moved ones being
  // rotated back.
  EXPECT_EQ(pts_of(first->path_details), shape);
  EXPECT_EQ(g_slist_length(list->bz_paths), 2u);

  tile_manager_destroy(out);
  tile_manager_destroy(src);
  layer_delete(layer);
  // The undo stacks are emptied while the dialogs port still leads to paths_transform_free_undo;
  // the ports are reset after that.
  undo_free(im);
  tools_ports_install({.paths = tools_ports().paths});
  reset_model_port(&ModelPorts::tools);
  reset_model_port(&ModelPorts::dialogs);
}

TEST_F(PathsModel, NativeFormatFormRoundTripAndTheImageFreesItsList) {
  TvdPaths none;
  // An image without a path list has nothing to record, which is reported as false.
  EXPECT_FALSE(paths_file_record(im, &none));
  TvdPaths in;
  in.last_selected_row = 1;
  // The two records differ in lock, closed flag, state and number of points, so a mixed-up or
  // dropped field shows in the comparison. The tattoos are given here and must come back
  // unchanged.
  in.paths.push_back({"one", true, 1, 4, 1, 1, 40, {{1, 1.5, 2.5}, {2, 3, 4}, {2, 5, 6}}});
  in.paths.push_back({"two", true, 0, 2, 0, 1, 41, {{1, 7, 8}, {2, 9, 10}}});
  paths_set_file_record(im, in);
  TvdPaths out;
  ASSERT_TRUE(paths_file_record(im, &out));
  EXPECT_EQ(out, in);
  // Loading again replaces the list (its handler goes with it).
  paths_set_file_record(im, in);
  ASSERT_TRUE(paths_file_record(im, &out));
  EXPECT_EQ(out, in);
  // A new path's tattoo comes from the image and does not clash.
  Path* fresh = path_new(im, 1, nullptr, 0, 0, 0, 0, "x");
  EXPECT_GT(fresh->tattoo, 0);
  path_free(fresh);
}

// Stands outside the fixture because it releases the creator's reference itself, which the
// fixture's TearDown would do a second time.
TEST(PathsModelLifetime, DestroyingTheImageFreesItsPaths) {
  LogCapture log;
  KespImage* im = kesp_image_new(10, 10, RGB);
  double c[6] = {1, 1, 2, 2, 3, 3};
  ASSERT_EQ(paths_set_path_points(im, "p", 1, 1, 6, c), 1);
  ASSERT_NE(kesp_image_get_paths(im), nullptr);
  // The extra reference keeps the object's memory alive past the destroy, so that the image can
  // still be asked for its list.
  gtk_object_ref(GTK_OBJECT(im));
  gtk_object_destroy(GTK_OBJECT(im));
  EXPECT_EQ(kesp_image_get_paths(im), nullptr);
  gtk_object_unref(GTK_OBJECT(im));
  gtk_object_unref(GTK_OBJECT(im));  // the creator's reference
  // A handler or list released twice, or an unref too many, would typically show up as a critical
  // message.
  EXPECT_EQ(log.count(G_LOG_LEVEL_CRITICAL), 0);
}

}  // namespace
