// The paths of an image: named Bezier outlines in image pixels, kept in a
// per-image list that the paths page shows and edits, the Bezier tool
// stores its curve into and loads from, path files and the native format
// read and write, and whose locked members follow the transform tools.
//
// Ownership: a PathImageList owns its paths, a Path its points and name.
// The image holds its list (kesp_image_get_paths); the list goes with the
// image's "destroy" or with the last path deleted on the paths page.
// Paths take no part in undo except the transform of locked paths.
// All of it runs on the main loop's thread.
#pragma once

#include <glib.h>

#include "files/tvd_paths.h"

struct KespImage;
struct QDisplay;
struct DrawCore;
struct BezierSelect;

enum { BEZIER_ANCHOR = 1, BEZIER_CONTROL = 2, BEZIER_CURVE_START = 3 };

struct PathPoint {
  gint32 type;
  double x, y;
};

struct Path {
  GSList* path_details;  // of PathPoint*, owned
  gint32 pathtype;       // always 1 (Bezier)
  gint32 closed;
  gint32 state;   // the Bezier tool's editing state, handed back on load
  gint32 locked;  // follows transforms of the image
  gint32 tattoo;  // unique in the image
  GString* name;
};

struct PathImageList {
  KespImage* qimage;
  QDisplay* qdisp;  // nothing fills it: qdisplay_check_valid falls back
  GSList* bz_paths;  // of Path*, owned, in row order
  gulong sig_id;     // the image's "destroy" handler
  gint32 last_selected_row;  // the current path's index
};

PathPoint* pathpoint_new(gint32 type, double x, double y);
// Takes the point list; copies the name; tattoo 0 takes a new one of the
// image.
Path* path_new(KespImage* image, gint32 pathtype, GSList* points, gint32 closed, gint32 state,
               gint32 locked, gint32 tattoo, const char* name);
// "path <number>", made unique in the image; open, unlocked, a new tattoo.
Path* path_dialog_new(KespImage* image, int number, GSList* points);
void path_free(Path* path);
// A deep copy, unlocked, its name made unique in the image and a new
// tattoo; with no image the name and tattoo are kept.
Path* path_copy(KespImage* image, Path* path);
// Closes an open path: the last curve gets its closing control, after
// padding a path too short to hold a curve with whole anchor-control
// triples; state 4.
void path_close(Path* path);
GSList* pathpoints_copy(GSList* points);
void pathpoints_free(GSList* points);

// Nothing when no path of the image has this name (or the image has no
// list), else a new string "base#n" with the first free n.
char* unique_name(KespImage* image, const char* name);
// A new copy without a trailing "#<number>" written without leading zeros.
char* strip_off_cnumber(const char* name);
// The first anchor of the last curve: the first point of the list, or the
// point that a curve start with a successor begins.
GSList* path_start_last_seg(GSList* points);
int number_curves_in_path(GSList* points);

PathImageList* pathsList_new(KespImage* image, gint32 current, GSList* paths);
void pathimagelist_free(PathImageList* list);
// Inserts the path at position (appends when negative), making the image's
// list first when there is none; returns the list.
PathImageList* path_add_to_current(PathImageList* list, Path* path, KespImage* image,
                                   int position);
// A numbered path from the session's counter, added at position; *list is
// updated.
Path* paths_dialog_new_path(PathImageList** list, GSList* points, KespImage* image,
                            int position);
// The image's "destroy" handler: the page forgets the list, which is
// freed.
void paths_dialog_destroy_cb(KespImage* image, gpointer data);

// Conversion to and from the Bezier tool's curve record. The record from
// path_to_beziersel is the caller's, freed with beziersel_free.
BezierSelect* path_to_beziersel(Path* path);
void beziersel_free(BezierSelect* bezier_sel);
GSList* pathpoints_create(BezierSelect* bezier_sel);
// Replaces the current path's points with the curve; 0 when the list
// names no current path.
int paths_replaced_current(PathImageList* list, BezierSelect* bezier_sel);
// Stores the Bezier tool's curve in the current path, or in a new one.
void paths_first_button_press(BezierSelect* bezier_sel, QDisplay* display);
void paths_newpoint_current(BezierSelect* bezier_sel, QDisplay* display);

// For procedures: make the named path current (1) or 0 when none has it.
int paths_set_path(KespImage* image, const char* name);
// Sets or makes the named path from count coordinates (x, y pairs); 0 on a
// count that is no whole curve.
int paths_set_path_points(KespImage* image, const char* name, int pathtype, int closed,
                          int num_coords, const double* coords);
void paths_stroke(KespImage* image, PathImageList* list, Path* path);
// The point at that distance along the path's digitised curve from its
// first point and the gradient there (what the Bezier tool measures for
// it); FALSE without a path or when the curve is shorter.
gboolean paths_distance(Path* path, double distance, gint32* x, gint32* y, double* gradient);
gint32 paths_get_tattoo(Path* path);
Path* paths_get_path_by_tattoo(KespImage* image, gint32 tattoo);

// Copies of every locked path of the image, in list order (tattoos kept);
// none when there is none. Freed by paths_transform_free_undo.
GSList* paths_transform_start_undo(KespImage* image);
void paths_transform_free_undo(GSList* saved);
// Puts the saved points back into the image's paths of the same tattoos;
// a path deleted since is skipped.
void paths_transform_do_undo(KespImage* image, GSList* saved);
// Moves every locked path of the image through the matrix; with
// preview_only copies are moved, for the paths page's previews.
void paths_transform_current_path(KespImage* image, const double matrix[3][3],
                                  gboolean preview_only);
// Draws the display's current path, when locked, through the matrix with
// the core's inverting context.
void paths_draw_current(QDisplay* display, DrawCore* core, const double matrix[3][3]);

// The image's paths in the native format's plain form (the files' paths
// port): FALSE when the image has none. Setting builds the image's list,
// replacing one it had.
bool paths_file_record(KespImage* image, TvdPaths* out);
void paths_set_file_record(KespImage* image, const TvdPaths& paths);
