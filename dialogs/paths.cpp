/*
 * Keeps an image's list of paths, hung on the image itself, and turns a path's points into the
 * Bezier tool's curves and back. Most entry points fetch the list from the image, find a path by
 * name, tattoo or selected row, change it, and then tell the paths dialog so that it follows. A
 * list is made when the first path is added and freed when the image is destroyed or another file
 * record is loaded. Drawing, stroking and measuring work on a temporary BezierSelect built from
 * the stored points, while curves edited with the tool come back as fresh points that replace the
 * old ones.
 */
#include "dialogs/paths.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/check.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "dialogs/paths_dialog.h"
#include "display/qdisplay.h"
#include "model/kesp_image.h"
#include "tools/bezier_select.h"
#include "tools/transform/matrix.h"

namespace {
// Numbers the default names "path 0", "path 1", ... for the session.
int path_counter = 0;

// Null both for no image and for an image that has no list yet, so callers test the result before
// they use it.
PathImageList* list_of(KespImage* image) {
  return image ? static_cast<PathImageList*>(kesp_image_get_paths(image)) : nullptr;
}

bool name_taken(PathImageList* list, const char* name) {
  for (GSList* l = list->bz_paths; l; l = l->next)
    if (strcmp(static_cast<Path*>(l->data)->name->str, name) == 0) return true;
  return false;
}

// The first path with exactly this name wins. *index is written only on a match, and a null list
// simply finds nothing.
Path* path_named(PathImageList* list, const char* name, int* index) {
  int i = 0;
  for (GSList* l = list ? list->bz_paths : nullptr; l; l = l->next, i++) {
    auto* p = static_cast<Path*>(l->data);
    if (strcmp(p->name->str, name) == 0) {
      if (index) *index = i;
      return p;
    }
  }
  return nullptr;
}

// A negative row means that nothing is selected. A row past the end also gives null, because
// g_slist_nth_data runs off the list.
Path* current_path(PathImageList* list) {
  if (!list || list->last_selected_row < 0) return nullptr;
  return static_cast<Path*>(g_slist_nth_data(list->bz_paths, guint(list->last_selected_row)));
}

// Overwrites the points in place; a caller that must keep the originals passes a copy.
void transform_points(Path* path, const double m[3][3]) {
  for (GSList* l = path->path_details; l; l = l->next) {
    auto* pt = static_cast<PathPoint*>(l->data);
    double x, y;
    matrix3_transform_point(m, pt->x, pt->y, &x, &y);
    pt->x = x;
    pt->y = y;
  }
}
}  // namespace

PathPoint* pathpoint_new(gint32 type, double x, double y) {
  auto* p = g_new(PathPoint, 1);
  p->type = type;
  p->x = x;
  p->y = y;
  return p;
}

// Takes over the points list without copying it, so the caller must not free it afterwards; the
// name is copied. A tattoo of 0 asks the image for a new one, and stays 0 when there is no image.
Path* path_new(KespImage* image, gint32 pathtype, GSList* points, gint32 closed, gint32 state,
               gint32 locked, gint32 tattoo, const char* name) {
  auto* path = g_new0(Path, 1);
  path->path_details = points;
  path->pathtype = pathtype;
  path->closed = closed;
  path->state = state;
  path->locked = locked;
  path->tattoo = tattoo ? tattoo : (image ? kesp_image_get_new_tattoo(image) : 0);
  path->name = g_string_new(name ? name : "");
  return path;
}

// The path is only made here, not put into the image's list. If "path 3" is already taken there,
// the name becomes "path 3#1".
Path* path_dialog_new(KespImage* image, int number, GSList* points) {
  GCharPtr name(g_strdup_printf(_("path %d"), number));
  if (char* unique = unique_name(image, name.get())) name.reset(unique);
  return path_new(image, 1, points, 0, 0, 0, 0, name.get());
}

void path_free(Path* path) {
  kesp_return_if_fail(path != nullptr);
  g_string_free(path->name, TRUE);
  pathpoints_free(path->path_details);
  g_free(path);
}

// The copy is never locked. With an image it gets a new tattoo and, if needed, a numbered name;
// without one it keeps both the name and the tattoo, which is how the transform undo finds the
// original again.
Path* path_copy(KespImage* image, Path* path) {
  char* name = unique_name(image, path->name->str);
  Path* copy = path_new(image, path->pathtype, pathpoints_copy(path->path_details), path->closed,
                        path->state, 0, image ? 0 : path->tattoo,
                        name ? name : path->name->str);
  g_free(name);
  return copy;
}

// Prepending and reversing once keeps this linear, where appending would walk the list for each
// point.
GSList* pathpoints_copy(GSList* points) {
  GSList* copy = nullptr;
  for (GSList* l = points; l; l = l->next) {
    auto* p = static_cast<PathPoint*>(l->data);
    copy = g_slist_prepend(copy, pathpoint_new(p->type, p->x, p->y));
  }
  return g_slist_reverse(copy);
}

void pathpoints_free(GSList* points) {
  for (GSList* l = points; l; l = l->next) g_free(l->data);
  g_slist_free(points);
}

// A curve start with no point after it does not count as a segment. Without any counted start the
// whole list is the last segment, and an empty list gives null.
GSList* path_start_last_seg(GSList* points) {
  GSList* start = points;
  for (GSList* l = points; l; l = l->next)
    if (static_cast<PathPoint*>(l->data)->type == BEZIER_CURVE_START && l->next) start = l;
  return start;
}

int number_curves_in_path(GSList* points) {
  int n = 0;
  for (GSList* l = points; l; l = l->next)
    if (static_cast<PathPoint*>(l->data)->type == BEZIER_CURVE_START && l->next) n++;
  return n;
}

// Does nothing on a path already closed. Only the last curve is completed, and the added controls
// lie on its first point. A path without points is still marked closed.
void path_close(Path* path) {
  if (path->closed) return;
  path->closed = 1;
  path->state = 4;
  GSList* start = path_start_last_seg(path->path_details);
  if (!start) return;
  auto* first = static_cast<PathPoint*>(start->data);
  const double fx = first->x, fy = first->y;
  // The last curve must be an open curve of at least two anchors (anchor,
  // control, control, anchor, control) before its closing control: pad it
  // with the points its positions call for.
  guint n = g_slist_length(start);
  GSList* tail = g_slist_last(start);
  // Position modulo 3 decides the kind: 0 is an anchor, 1 and 2 are controls. With 4 points one
  // control makes 5, and the closing control below makes 6. A lone anchor gets two controls, an
  // anchor one pixel off, and a control, which again makes 5 before the closing one.
  while (n < 5 || n % 3 != 2) {
    PathPoint* p = n % 3 == 0 ? pathpoint_new(BEZIER_ANCHOR, fx + 1, fy + 1)
                              : pathpoint_new(BEZIER_CONTROL, fx, fy);
    tail->next = g_slist_prepend(nullptr, p);
    tail = tail->next;
    n++;
  }
  tail->next = g_slist_prepend(nullptr, pathpoint_new(BEZIER_CONTROL, fx, fy));
}

// Cuts a copy number off the end: "a#12" gives "a", and "a#b#3" gives "a#b" because only the last
// # is looked at. The result is a new string in either case, for the caller to free.
char* strip_off_cnumber(const char* name) {
  const char* hash = strrchr(name, '#');
  if (hash && hash[1]) {
    const char* digits = hash + 1;
    size_t len = strlen(digits);
    // Only a plain decimal written without leading zeros is a copy
    // number, so "a#012" and "a#0" stay whole.
    bool plain = digits[0] >= '1' && digits[0] <= '9';
    for (size_t i = 0; plain && i < len; i++) plain = g_ascii_isdigit(digits[i]);
    if (plain) return g_strndup(name, size_t(hash - name));
  }
  return g_strdup(name);
}

// Null means that the name is free and can be used as it stands; otherwise the caller owns the
// returned string. With "a#1" taken the base is "a", so "a#1" is tried and found taken, then
// "a#2". The search ends because the list is finite.
char* unique_name(KespImage* image, const char* name) {
  PathImageList* list = list_of(image);
  if (!list || !name_taken(list, name)) return nullptr;
  GCharPtr base(strip_off_cnumber(name));
  for (unsigned long n = 1;; n++) {
    GCharPtr candidate(g_strdup_printf("%s#%lu", base.get(), n));
    if (!name_taken(list, candidate.get())) return candidate.release();
  }
}

// The dialog must let go of the list before it is freed, and the image's pointer is cleared so
// that later lookups find no list.
void paths_dialog_destroy_cb(KespImage* image, gpointer) {
  PathImageList* list = list_of(image);
  if (!list) return;
  paths_dialog_forget_list(list);
  pathimagelist_free(list);
  kesp_image_set_paths(image, nullptr);
}

// Takes over the paths but does not hang the list on the image; the caller does that with
// kesp_image_set_paths. The handler id is kept so that the list can be replaced while the image
// lives.
PathImageList* pathsList_new(KespImage* image, gint32 current, GSList* paths) {
  auto* list = g_new0(PathImageList, 1);
  list->qimage = image;
  list->bz_paths = paths;
  list->last_selected_row = current;
  list->sig_id = gtk_signal_connect(GTK_OBJECT(image), "destroy",
                                    GTK_SIGNAL_FUNC(paths_dialog_destroy_cb), nullptr);
  return list;
}

// Frees the list and its paths only. The destroy handler and the image's pointer to the list are
// left for the caller to deal with.
void pathimagelist_free(PathImageList* list) {
  kesp_return_if_fail(list != nullptr);
  for (GSList* l = list->bz_paths; l; l = l->next) path_free(static_cast<Path*>(l->data));
  g_slist_free(list->bz_paths);
  g_free(list);
}

// Takes over the path. A negative position, or one past the end, appends. The caller must go on
// with the returned list, since a null one is replaced by a new list here.
PathImageList* path_add_to_current(PathImageList* list, Path* path, KespImage* image,
                                   int position) {
  if (!list) {
    list = pathsList_new(image, 0, nullptr);
    kesp_image_set_paths(image, list);
  }
  list->bz_paths = g_slist_insert(list->bz_paths, path, position < 0 ? -1 : position);
  return list;
}

Path* paths_dialog_new_path(PathImageList** list, GSList* points, KespImage* image,
                            int position) {
  // The counter moves on with each call and is shared by all images, so a second image's first
  // default path need not be "path 0".
  Path* path = path_dialog_new(image, path_counter++, points);
  *list = path_add_to_current(*list, path, image, position);
  return path;
}

// Builds a separate record that the caller frees with beziersel_free; the path itself is not
// changed. Coordinates are rounded to whole pixels on the way.
BezierSelect* path_to_beziersel(Path* path) {
  if (!path) {
    g_warning("path_to_beziersel:: NULL bzp");
    return nullptr;
  }
  auto* bs = g_new0(BezierSelect, 1);
  bezier_select_reset(bs);
  bs->state = path->state;
  bs->closed = path->closed;
  for (GSList* l = path->path_details; l; l = l->next) {
    auto* pt = static_cast<PathPoint*>(l->data);
    // The previous curve has to be closed before the next one starts. At the very first point
    // there is no last_point yet, so a path that opens with a curve start closes nothing.
    if (pt->type == BEZIER_CURVE_START && bs->last_point) {
      bezier_close_last_curve(bs);
      bs->cur_anchor = bs->cur_control = nullptr;
    }
    bezier_add_point(bs, pt->type == BEZIER_CURVE_START ? BEZ_NEW_CURVE : pt->type,
                     std::round(pt->x), std::round(pt->y));
  }
  // The last curve has no curve start after it, so the loop never closes it; a closed path needs
  // that done here.
  if (path->closed && bs->points) {
    bezier_close_last_curve(bs);
    bs->cur_anchor = bs->points;
    bs->cur_control = bs->points->next;
  }
  // The record's own state, closed flag and points stand; keep them.
  bs->state = path->state;
  bs->closed = path->closed;
  return bs;
}

void beziersel_free(BezierSelect* bezier_sel) {
  bezier_select_reset(bezier_sel);
  g_free(bezier_sel);
}

// Flattens the tool's linked curves into one list. The first point of each curve after the first
// is stored as a curve start, which is what path_to_beziersel splits on.
GSList* pathpoints_create(BezierSelect* bezier_sel) {
  GSList* list = nullptr;
  BezierPoint* p = bezier_sel->points;
  BezierPoint* curve_first = p;
  bool starts_curve = false;
  // The count ends the walk, because the points of a closed curve link back to its first one and
  // next never becomes null.
  for (int i = 0; p && i < bezier_sel->num_points; i++) {
    list = g_slist_prepend(
        list, pathpoint_new(starts_curve ? BEZIER_CURVE_START : p->type, p->x, p->y));
    starts_curve = false;
    // next_curve is set on a curve's last point, whose next should lead back to that curve's first
    // point. A mismatch is only warned about, and the walk goes on with the next curve.
    if (p->next_curve) {
      if (p->next != curve_first) g_warning("Curve of of sync");
      p = curve_first = p->next_curve;
      starts_curve = true;
    } else {
      p = p->next;
    }
  }
  return g_slist_reverse(list);
}

// Returns 0 and changes nothing when no path is selected. Otherwise the points, closed flag and
// state are replaced, while the name, tattoo and lock stay.
int paths_replaced_current(PathImageList* list, BezierSelect* bezier_sel) {
  Path* path = current_path(list);
  if (!path) return 0;
  pathpoints_free(path->path_details);
  path->path_details = pathpoints_create(bezier_sel);
  path->closed = bezier_sel->closed;
  path->state = bezier_sel->state;
  return 1;
}

void paths_first_button_press(BezierSelect* bezier_sel, QDisplay* display) {
  paths_new_bezier_select_tool();
  KespImage* image = display ? display->image : nullptr;
  if (!image) return;
  PathImageList* list = list_of(image);
  // With a path selected the curve goes into it; only without one is a new path appended. Its
  // closed flag and state are filled in before the dialog hears of it.
  if (paths_replaced_current(list, bezier_sel)) return;
  Path* path = paths_dialog_new_path(&list, pathpoints_create(bezier_sel), image, -1);
  path->closed = bezier_sel->closed;
  path->state = bezier_sel->state;
  paths_dialog_path_added(image, path, -1);
}

// The dialog is shown the changed curve before the stored points are replaced.
void paths_newpoint_current(BezierSelect* bezier_sel, QDisplay* display) {
  if (display) paths_dialog_curve_changed(display->image, bezier_sel);
  paths_first_button_press(bezier_sel, display);
}

int paths_set_path(KespImage* image, const char* name) {
  PathImageList* list = list_of(image);
  int index = 0;
  if (!path_named(list, name, &index)) return 0;
  // When the dialog does not take the selection, the row is recorded in the list directly. The
  // list exists at this point, since the name was found in it.
  if (!paths_dialog_select_index(image, index)) list->last_selected_row = index;
  return 1;
}

int paths_set_path_points(KespImage* image, const char* name, int pathtype, int closed,
                          int num_coords, const double* coords) {
  const int npoints = num_coords / 2;
  // Two coordinates make a point. A closed path needs a multiple of 3 points, so 12 coordinates (6
  // points) pass; an open one ends with an anchor and a control, so 10 (5 points) pass and 8 (4
  // points) are refused.
  if (num_coords < 6 || (closed ? npoints % 3 != 0 : npoints % 3 != 2)) {
    g_warning("%s", _("wrong number of points\n"));
    return 0;
  }
  (void)pathtype;
  // The types follow from the position alone, so the coordinates always describe a single curve.
  GSList* points = nullptr;
  for (int i = 0; i < npoints; i++)
    points = g_slist_prepend(points, pathpoint_new(i % 3 == 0 ? BEZIER_ANCHOR : BEZIER_CONTROL,
                                                   coords[2 * i], coords[2 * i + 1]));
  points = g_slist_reverse(points);
  PathImageList* list = list_of(image);
  int index = 0;
  // An existing path of that name is refilled in place and keeps its tattoo and its row; the new
  // points now belong to it.
  if (Path* path = path_named(list, name, &index)) {
    pathpoints_free(path->path_details);
    path->path_details = points;
    path->pathtype = 1;
    path->closed = closed;
    path->locked = 0;
    paths_dialog_path_changed(image, index);
    return 1;
  }
  Path* path = path_new(image, 1, points, closed, closed ? 4 : 2, 0, 0, name);
  if (!list) {
    list = pathsList_new(image, 0, g_slist_append(nullptr, path));
    kesp_image_set_paths(image, list);
  } else {
    list->bz_paths = g_slist_append(list->bz_paths, path);
  }
  paths_dialog_path_added(image, path, -1);
  return 1;
}

void paths_stroke(KespImage* image, PathImageList* list, Path* path) {
  QDisplay* display = qdisplay_check_valid(list ? list->qdisp : nullptr, image);
  if (!display || !path) return;
  BezierSelect* bs = path_to_beziersel(path);
  bezier_stroke(bs, display, 1000, !path->closed);
  beziersel_free(bs);
}

// *x and *y are written only when a point was found at that distance.
gboolean paths_distance(Path* path, double distance, gint32* x, gint32* y, double* gradient) {
  if (!path) return FALSE;
  BezierSelect* bs = path_to_beziersel(path);
  int ix = 0, iy = 0;
  const gboolean found = bezier_point_at_distance(bs, !path->closed, distance, &ix, &iy, gradient);
  beziersel_free(bs);
  if (found) {
    *x = ix;
    *y = iy;
  }
  return found;
}

gint32 paths_get_tattoo(Path* path) {
  if (!path) {
    g_warning("%s", _("paths_get_tattoo: invalid path"));
    return 0;
  }
  return path->tattoo;
}

Path* paths_get_path_by_tattoo(KespImage* image, gint32 tattoo) {
  PathImageList* list = list_of(image);
  // A tattoo of 0 stands for none, so it never matches a path.
  if (!list || !tattoo) return nullptr;
  for (GSList* l = list->bz_paths; l; l = l->next)
    if (static_cast<Path*>(l->data)->tattoo == tattoo) return static_cast<Path*>(l->data);
  return nullptr;
}

// Saves only locked paths, the ones paths_transform_current_path moves. Copying without an image
// keeps each tattoo, by which paths_transform_do_undo finds the path to restore.
GSList* paths_transform_start_undo(KespImage* image) {
  PathImageList* list = list_of(image);
  GSList* saved = nullptr;
  for (GSList* l = list ? list->bz_paths : nullptr; l; l = l->next) {
    auto* p = static_cast<Path*>(l->data);
    if (p->locked) saved = g_slist_prepend(saved, path_copy(nullptr, p));
  }
  return g_slist_reverse(saved);
}

void paths_transform_free_undo(GSList* saved) {
  for (GSList* l = saved; l; l = l->next) path_free(static_cast<Path*>(l->data));
  g_slist_free(saved);
}

// A path deleted since the save is skipped. The points are copied, so the saved list stays whole
// and is still to be freed with paths_transform_free_undo. The dialog is told once at the end, and
// only if something was restored.
void paths_transform_do_undo(KespImage* image, GSList* saved) {
  bool restored = false;
  for (GSList* l = saved; l; l = l->next) {
    auto* s = static_cast<Path*>(l->data);
    Path* p = paths_get_path_by_tattoo(image, s->tattoo);
    if (!p) continue;
    pathpoints_free(p->path_details);
    p->path_details = pathpoints_copy(s->path_details);
    p->closed = s->closed;
    p->state = s->state;
    p->pathtype = s->pathtype;
    restored = true;
  }
  if (restored) paths_dialog_paths_restored(image);
}

void paths_transform_current_path(KespImage* image, const double matrix[3][3],
                                  gboolean preview_only) {
  PathImageList* list = list_of(image);
  int index = 0;
  // The index also advances past unlocked paths, so it stays the path's row in the list.
  for (GSList* l = list ? list->bz_paths : nullptr; l; l = l->next, index++) {
    auto* p = static_cast<Path*>(l->data);
    if (!p->locked) continue;
    // A preview moves a copy that is dropped after the redraw; otherwise the stored points
    // themselves move.
    Path* moved = preview_only ? path_copy(nullptr, p) : p;
    transform_points(moved, matrix);
    paths_dialog_redraw_preview(image, index, moved);
    if (moved != p) path_free(moved);
  }
}

// Draws the selected path, when it is locked, as the matrix would place it. Only a copy is
// transformed, so repeated calls do not add up.
void paths_draw_current(QDisplay* display, DrawCore* core, const double matrix[3][3]) {
  Path* path = current_path(list_of(display ? display->image : nullptr));
  if (!path || !path->locked) return;
  Path* copy = path_copy(nullptr, path);
  transform_points(copy, matrix);
  BezierSelect* bs = path_to_beziersel(copy);
  bs->core = core;
  bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
  bezier_select_draw(display, bs);
  beziersel_free(bs);
  path_free(copy);
}

// False, with *out untouched, when the image has no list.
bool paths_file_record(KespImage* image, TvdPaths* out) {
  PathImageList* list = list_of(image);
  if (!list) return false;
  *out = TvdPaths{};
  // A row of -1 is stored as 4294967295 and becomes -1 again when paths_set_file_record casts it
  // back.
  out->last_selected_row = uint32_t(list->last_selected_row);
  for (GSList* l = list->bz_paths; l; l = l->next) {
    auto* p = static_cast<Path*>(l->data);
    TvdPath t;
    t.name = p->name->str;
    t.locked = uint32_t(p->locked);
    t.state = uint8_t(p->state);
    t.closed = uint32_t(p->closed);
    t.path_type = uint32_t(p->pathtype);
    t.tattoo = uint32_t(p->tattoo);
    for (GSList* k = p->path_details; k; k = k->next) {
      auto* pt = static_cast<PathPoint*>(k->data);
      t.points.push_back({uint32_t(pt->type), pt->x, pt->y});
    }
    out->paths.push_back(std::move(t));
  }
  return true;
}

void paths_set_file_record(KespImage* image, const TvdPaths& paths) {
  // The old list goes first: the dialog forgets it, and its handler is disconnected while sig_id
  // can still be read, because pathsList_new connects a new one.
  if (PathImageList* old = list_of(image)) {
    paths_dialog_forget_list(old);
    g_signal_handler_disconnect(image, old->sig_id);
    pathimagelist_free(old);
    kesp_image_set_paths(image, nullptr);
  }
  // An empty record leaves the image with no list at all.
  if (paths.paths.empty()) return;
  GSList* list = nullptr;
  for (const TvdPath& t : paths.paths) {
    GSList* points = nullptr;
    for (const TvdPathPoint& pt : t.points)
      points = g_slist_prepend(points, pathpoint_new(gint32(pt.type), pt.x, pt.y));
    // Names are taken as stored, without making them unique. A stored tattoo is kept, and a 0 gets
    // a new one from the image.
    list = g_slist_prepend(list, path_new(image, gint32(t.path_type), g_slist_reverse(points),
                                          gint32(t.closed), t.state, gint32(t.locked),
                                          gint32(t.tattoo), t.name.c_str()));
  }
  kesp_image_set_paths(image,
                       pathsList_new(image, gint32(paths.last_selected_row), g_slist_reverse(list)));
}
