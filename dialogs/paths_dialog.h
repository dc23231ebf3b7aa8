// The paths page of the layers and channels window: the paths of the
// window's image with their previews, the current path, locks, and the
// "<Paths>" commands. At most one page; it shows at most one image.
#pragma once

#include <gtk/gtk.h>

struct KespImage;
struct Path;
struct PathImageList;
struct BezierSelect;

GtkWidget* paths_dialog_create();  // a second call returns the same page
void paths_dialog_free();
void paths_dialog_update(KespImage* image);
void paths_dialog_flush();

// What the path model tells the page. Each does nothing unless the page
// shows that image (or list).
// The list goes: the page forgets it and empties its rows.
void paths_dialog_forget_list(PathImageList* list);
// A path was added to the image's list at position (-1: the end).
void paths_dialog_path_added(KespImage* image, Path* path, int position);
// The path at index took new points: its row becomes the selected one.
void paths_dialog_path_changed(KespImage* image, int index);
// Selects the row of index through the row handler; FALSE when the page
// does not show the image (the caller sets the index itself).
gboolean paths_dialog_select_index(KespImage* image, int index);
// Redraws the preview of the row of index from the path given.
void paths_dialog_redraw_preview(KespImage* image, int index, Path* path);
// Saved locked paths were put back: every preview is redrawn and the
// current path reloaded into an active Bezier tool.
void paths_dialog_paths_restored(KespImage* image);
// The Bezier tool's curve changed on this image.
void paths_dialog_curve_changed(KespImage* image, BezierSelect* bezier_sel);
// A new Bezier tool was made, or it stored a curve: the selected path has
// to be loaded again.
void paths_new_bezier_select_tool();
