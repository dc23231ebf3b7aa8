// The "Paths" group: listing, reading, making, selecting and stroking the
// paths of an image (dialogs/paths.h), and path names against tattoos.
// Declared as in pdb/procs/proc_decl.h.
#include "pdb/procs/paths_cmds.h"

#include <glib.h>
#include <string.h>

#include "dialogs/paths.h"
#include "model/kesp_image.h"
#include "pdb/procs/proc_decl.h"

namespace {

// Gives procedure callers access to the paths of an image. An image's paths hang off a
// PathImageList, which may be absent: it holds the linked list of paths and the row number of the
// current one. Procedures reach a path in one of three ways: by name through path_named, as the
// current one through current_path, or by tattoo. Reading is done here by walking the lists, while
// selecting, changing points, stroking and measuring are passed on to the paths_ functions.
// Lookups that find no path fail the call, but listing an image without paths succeeds.
PathImageList* list_of(KespImage* image) {
  return static_cast<PathImageList*>(kesp_image_get_paths(image));
}

// The first path with exactly this name, or none.
Path* path_named(KespImage* image, const char* name) {
  PathImageList* list = list_of(image);
  // An absent list is treated like an empty one, so both end in the NULL below.
  for (GSList* l = list ? list->bz_paths : nullptr; l; l = l->next) {
    auto* path = static_cast<Path*>(l->data);
    // The comparison is case-sensitive and covers the whole name. Paths without a name are
    // skipped, and where two paths share a name the one nearer the head of the list is returned.
    if (path->name && strcmp(path->name->str, name) == 0) return path;
  }
  return nullptr;
}

// The path the list's current index names, or none.
Path* current_path(KespImage* image) {
  PathImageList* list = list_of(image);
  // A negative row means that no path is selected. It must be caught before the cast to unsigned
  // below, which would turn -1 into a very large index.
  if (!list || list->last_selected_row < 0) return nullptr;
  // A row past the end of the list gives NULL from g_slist_nth_data, so a stale row reads as no
  // current path.
  return static_cast<Path*>(g_slist_nth_data(list->bz_paths, guint(list->last_selected_row)));
}

// Shared pieces for argument tables; being constexpr, they can be copied into the tables that use
// them.
constexpr ProcArg image_arg = arg::image("image", "The ID of the image to list the paths from");
constexpr ProcArg pathname_arg = arg::string_non_null("pathname", "the name of the path");

constexpr ProcArg path_list_inargs[] = {image_arg};
constexpr ProcArg path_list_outargs[] = {
    out::int32("num_paths", "The number of paths returned"),
    out::stringarray("paths_list", "List of the paths belonging to this image")};
bool path_list_invoker(ProcCall& c) {
  PathImageList* list = list_of(c.image(0));
  // An image with no list object and one with an empty list both give NULL here, which GLib treats
  // as a list of length 0.
  GSList* paths = list ? list->bz_paths : nullptr;
  const guint n = g_slist_length(paths);
  // The array has exactly n entries and no closing NULL, so the count in slot 0 is what tells a
  // reader where it ends. With no paths the array is NULL, the count is 0 and the call still
  // succeeds.
  char** names = n ? g_new(char*, n) : nullptr;
  guint i = 0;
  for (GSList* l = paths; l; l = l->next)
    names[i++] = g_strdup(static_cast<Path*>(l->data)->name->str);
  c.set_int32(0, gint32(n));
  // Both the array and the copied strings pass to the call. Since the names were duplicated, a
  // path may later be renamed or removed without touching the result.
  c.take_pointer(1, names);
  return true;
}
constexpr ProcDecl path_list_proc = {
    "kesp_path_list", "List the paths associated with the passed image.",
    "List the paths associated with the passed image.", "1999", path_list_inargs,
    path_list_outargs, path_list_invoker};

constexpr ProcArg path_get_points_inargs[] = {
    arg::image("image", "The ID of the image to list the paths from"),
    arg::string_non_null("pathname", "the name of the path whose points should be listed")};
constexpr ProcArg path_get_points_outargs[] = {
    out::int32("paths_type", "The type of the path. Currently only one type (1 = Bezier) is "
               "supported"),
    out::int32("path_closed", "Return if the path is closed. {0=path open, 1= path closed}"),
    out::int32("num_path_point_details", "The number of points returned. Each point is made up "
               "of (x,y,pnt_type) of floats"),
    out::value(PDB_FLOATARRAY, "points_pairs", "The points in the path represented as 3 floats. "
               "The first is the x pos, next is the y pos, last is the type of the pnt. The type "
               "field is dependant on the path type. For beziers (type 1 paths) the type can "
               "either be {1.0= BEZIER_ANCHOR, 2.0= BEZIER_CONTROL, 3.0= BEZIER_MOVE}. Note all "
               "points are returned in pixel resolution")};
bool path_get_points_invoker(ProcCall& c) {
  Path* path = path_named(c.image(0), c.string(1));
  // An unknown name and a path without points both give 0 here, so the one test below fails the
  // call for either. Past that test path is known not to be NULL.
  const guint n = path ? g_slist_length(path->path_details) : 0;
  if (!n) return false;
  // Three doubles for each point, in the order x, y, type. The loop below writes exactly that
  // many, as n was counted on the same list.
  double* points = g_new(double, 3 * n);
  double* p = points;
  for (GSList* l = path->path_details; l; l = l->next) {
    auto* pt = static_cast<PathPoint*>(l->data);
    *p++ = pt->x;
    *p++ = pt->y;
    *p++ = double(pt->type);
  }
  c.set_int32(0, path->pathtype);
  c.set_int32(1, path->closed);
  // This is the number of doubles in the array, not of points: a path with 4 points reports 12. A
  // reader steps through the array in threes.
  c.set_int32(2, gint32(3 * n));
  // The array is handed over to the call and must not be freed here.
  c.take_pointer(3, points);
  return true;
}
constexpr ProcDecl path_get_points_proc = {
    "kesp_path_get_points", "List the points associated with the named path.",
    "List the points associated with the named path.", "1999", path_get_points_inargs,
    path_get_points_outargs, path_get_points_invoker};

constexpr ProcArg path_get_current_inargs[] = {
    arg::image("image", "The ID of the image to get the current paths from")};
constexpr ProcArg path_get_current_outargs[] = {
    out::string("current_path_name", "The name of the current path")};
bool path_get_current_invoker(ProcCall& c) {
  // NULL covers an image without paths as well as one where none is selected; in both cases there
  // is no name to return, so the call fails.
  Path* path = current_path(c.image(0));
  if (!path) return false;
  c.set_string(0, path->name->str);
  return true;
}
constexpr ProcDecl path_get_current_proc = {
    "kesp_path_get_current", "The name of the current path. Error if no paths.",
    "The name of the current path. Error if no paths.", "1999", path_get_current_inargs,
    path_get_current_outargs, path_get_current_invoker};

constexpr ProcArg path_set_current_inargs[] = {
    arg::image("image", "The ID of the image to list set the paths in"),
    arg::string_non_null("set_current_path_name", "The name of the path to set the current path "
                         "to")};
// The result of paths_set_path is the result of the procedure, so a refusal there reaches the
// caller as a failed call.
bool path_set_current_invoker(ProcCall& c) { return paths_set_path(c.image(0), c.string(1)); }
constexpr ProcDecl path_set_current_proc = {
    "kesp_path_set_current", "List the paths associated with the passed image.",
    "List the paths associated with the passed image.", "1999", path_set_current_inargs, {},
    path_set_current_invoker};

// The count in slot 3 covers single coordinates and the array in slot 4 holds them in x, y pairs.
// The count has a lower bound of 1, so an empty path cannot be asked for.
constexpr ProcArg path_set_points_inargs[] = {
    arg::image("image", "The ID of the image to set the paths in"),
    arg::string_non_null("pathname", "The name of the path to create (if it exists then all "
                         "current points are removed). This will not be set as the current path. "
                         "You will have to do that after creating the path"),
    arg::int32("ptype", "The type of the path. Currently only one type (1 = Bezier) is "
               "supported"),
    arg::range("num_path_points", "The number of points in the path. Each point is made up of "
               "(x,y) of floats. Currently only the creation of bezier curves is allowed. The "
               "type parameter must be set to (1) to indicate a BEZIER type curve. For BEZIERS. "
               "Note the that points must be given in the following order... ACCACCAC ... If the "
               "path is not closed the last control point is missed off. Points consist of "
               "three control points (control/anchor/control) so for a curve that is not closed "
               "there must be at least two points passed (2 x,y pairs). If num_path_pnts % 3 = 0 "
               "then the path is assumed to be closed and the points are ACCACCACCACC.",
               1, G_MAXINT32),
    arg::coord_array("points_pairs", "The points in the path represented as 2 floats. The first "
                     "is the x pos, next is the y pos. The order of points define there types "
                     "(see num_path_points comment).")};
// The count of points says whether the path is closed: a whole number of
// anchor-control-control triples, or that less the closing pair.
bool path_set_points_invoker(ProcCall& c) {
  // Halving turns coordinates into points, and the remainder by 3 then decides. A count of 12
  // gives 6 points, remainder 0, a closed path of two triples. A count of 10 gives 5 points,
  // remainder 2, an open path whose last two controls are left off. A count of 8 gives 4 points,
  // remainder 1, which fits neither form and fails before the image is touched.
  const int npoints = c.int32(3) / 2;
  int closed;
  if (npoints % 3 == 0)
    closed = 1;
  else if (npoints % 3 == 2)
    closed = 0;
  else
    return false;
  // Passes on the coordinate count as received, not the halved npoints, together with the closed
  // flag worked out above.
  return paths_set_path_points(c.image(0), c.string(1), c.int32(2), closed, c.int32(3),
                               c.reals(4));
}
constexpr ProcDecl path_set_points_proc = {
    "kesp_path_set_points", "Set the points associated with the named path.",
    "Set the points associated with the named path.", "1999", path_set_points_inargs, {},
    path_set_points_invoker};

constexpr ProcArg path_stroke_current_inargs[] = {
    arg::image("image", "The ID of the image which contains the path to stroke")};
// Strokes on a display of the image; without one nothing is painted and
// the call still succeeds (scripts rely on that).
bool path_stroke_current_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  // The current path is looked up before anything is drawn; with none selected the call fails.
  Path* path = current_path(image);
  if (!path) return false;
  // list_of cannot give NULL here, because current_path has just found a path in that same list.
  // The stroke's outcome is not examined, so from this point the procedure succeeds.
  paths_stroke(image, list_of(image), path);
  return true;
}
constexpr ProcDecl path_stroke_current_proc = {
    "kesp_path_stroke_current", "Stroke the current path in the passed image.",
    "Stroke the current path in the passed image with the paintbrush on its active drawable. "
    "The stroke is made on a display of the image: without one nothing is painted, and the "
    "call still succeeds.", "1999", path_stroke_current_inargs, {},
    path_stroke_current_invoker};

constexpr ProcArg path_get_point_at_dist_inargs[] = {
    arg::image("image", "The ID of the image the paths belongs to"),
    arg::coord("distance", "The distance along the path")};
constexpr ProcArg path_get_point_at_dist_outargs[] = {
    out::int32("x_point", "The x position of the point"),
    out::int32("y_point", "The y position of the point"),
    out::real("gradient", "The gradient at the specified point")};
bool path_get_point_at_dist_invoker(ProcCall& c) {
  // Measures along the current path, not a named one, so a caller has to select the path first
  // with kesp_path_set_current.
  Path* path = current_path(c.image(0));
  gint32 x = 0, y = 0;
  double gradient = 0;
  // The order matters: path is tested before paths_distance uses it. When either part fails, the
  // three results are left unset, so a caller never takes the initial zeros for a position.
  if (!path || !paths_distance(path, c.real(1), &x, &y, &gradient)) return false;
  c.set_int32(0, x);
  c.set_int32(1, y);
  c.set_real(2, gradient);
  return true;
}
constexpr ProcDecl path_get_point_at_dist_proc = {
    "kesp_path_get_point_at_dist", "Get point on a path at a specified distance along the path",
    "This will return the x,y position of a point at a given distance along the bezier curve. "
    "The distance will the obtained by first digitizing the curve internally an then walking "
    "along the curve. For a closed curve the start of the path is the first point on the path "
    "that was created. This might not also be the last point. The gradient is also returned. It "
    "will pass 0 for a gradient of a vertical line.",
    "1999", path_get_point_at_dist_inargs, path_get_point_at_dist_outargs,
    path_get_point_at_dist_invoker};

// The two tattoo procedures are opposites: this one goes from name to tattoo, the next from tattoo
// to name. A script can keep the tattoo and ask for the name again later, even if the path was
// renamed meanwhile.
constexpr ProcArg path_get_tattoo_inargs[] = {
    arg::image("image", "The image"),
    arg::string_non_null("pathname", "the name of the path whose tattoo should be obtained")};
constexpr ProcArg path_get_tattoo_outargs[] = {out::int32("tattoo", "The tattoo associated with "
                                                          "the name path")};
bool path_get_tattoo_invoker(ProcCall& c) {
  // The name must match exactly, and if it occurs twice the first path in the list supplies the
  // tattoo.
  Path* path = path_named(c.image(0), c.string(1));
  if (!path) return false;
  c.set_int32(0, paths_get_tattoo(path));
  return true;
}
constexpr ProcDecl path_get_tattoo_proc = {
    "kesp_path_get_tattoo", "Returns the tattoo associated with the name path.",
    "This procedure returns the tattoo associated with the specified path. A tattoo is a unique "
    "and permanent identifier attached to a path that can be used to uniquely identify a path "
    "within an image even between sessions.",
    "1999", path_get_tattoo_inargs, path_get_tattoo_outargs, path_get_tattoo_invoker};

constexpr ProcArg get_path_by_tattoo_inargs[] = {
    arg::image("image", "The image"),
    arg::int32("tattoo", "The tattoo of the required path")};
constexpr ProcArg get_path_by_tattoo_outargs[] = {
    out::string("path_name", "The name of the path with the specified tattoo")};
bool get_path_by_tattoo_invoker(ProcCall& c) {
  // The search is confined to the given image, since a tattoo is unique within one image and may
  // occur again in another.
  Path* path = paths_get_path_by_tattoo(c.image(0), c.int32(1));
  if (!path) return false;
  c.set_string(0, path->name->str);
  return true;
}
constexpr ProcDecl get_path_by_tattoo_proc = {
    "kesp_get_path_by_tattoo", "Return the name of the path with the given tattoo.",
    "The procedure returns the name of the path in the specified image which has the passed "
    "tattoo. The tattoos are unique within the image and will be preserved across sessions and "
    "through renaming of the path. An error is returned if no path woth the specified tattoo "
    "can be found.",
    "1999", get_path_by_tattoo_inargs, get_path_by_tattoo_outargs, get_path_by_tattoo_invoker};

}  // namespace

void paths_procedures_register() {
  // The nine records are registered as one group in the order written here. A procedure added
  // above has to be named here too, as its record is used nowhere else.
  proc_register_group<path_list_proc, path_get_points_proc, path_get_current_proc,
                      path_set_current_proc, path_set_points_proc, path_stroke_current_proc,
                      path_get_point_at_dist_proc, path_get_tattoo_proc,
                      get_path_by_tattoo_proc>();
}
