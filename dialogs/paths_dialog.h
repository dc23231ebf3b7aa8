// The paths page of the layers and channels window: the paths of the
// window's image with their previews, the current path (loaded into the
// Bezier tool when its row is picked), locks, and the "<Paths>" commands.
// At most one page (paths_dialog); it shows at most one image and holds
// that image's list, which it does not own. The copied path belongs to the
// page until it is pasted or replaced.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

struct KespImage;
struct Path;
struct PathImageList;
struct BezierSelect;

struct PathsDialog {
  GtkWidget* paths_list;  // two columns: lock, preview and name
  GtkWidget* vbox;
  GtkWidget* ops_menu;
  GtkAccelGroup* accel_group;
  GtkWidget* accel_window;
  double ratio;
  int image_width, image_height;    // of a preview's drawn area
  int gimage_width, gimage_height;  // of the image when sized
  GdkPixmap* pixmap_normal;  // the path icon, previews off
  GdkBitmap* mask_normal;
  GdkPixmap* pixmap_locked;
  GdkBitmap* mask_locked;
  gulong selsigid;
  KespImage* gimage;
  GdkGC* gc;
  GdkColor black, white;
  gint selected_row_num;  // -1: none
  gboolean been_selected;  // the loaded flag
  PathImageList* current_path_list;
  GtkWidget* file_dialog;
  gboolean file_load;  // the file selection's mode
};
extern PathsDialog* paths_dialog;

GtkWidget* paths_dialog_create();  // a second call returns the same page
void paths_dialog_free();
void paths_dialog_update(KespImage* image);
void paths_dialog_flush();
// A row for the path at position (-1: the end) of the shown list.
void paths_add_path(Path* path, int position);
void paths_update_preview(BezierSelect* bezier_sel);
// The copied path, or none.
Path* paths_dialog_copied_path();

// The commands of the "<Paths>" menu and the buttons.
void paths_dialog_new_path_callback(GtkWidget* w, gpointer data);
void paths_dialog_dup_path_callback(GtkWidget* w, gpointer data);
void paths_dialog_path_to_sel_callback(GtkWidget* w, gpointer data);
void paths_dialog_stroke_path_callback(GtkWidget* w, gpointer data);
void paths_dialog_delete_path_callback(GtkWidget* w, gpointer data);
void paths_dialog_copy_path_callback(GtkWidget* w, gpointer data);
void paths_dialog_paste_path_callback(GtkWidget* w, gpointer data);
void path_load_callback(GtkWidget* w, gpointer data);
void path_store_callback(GtkWidget* w, gpointer data);
// The shared file selection's OK: loads or stores with its file name.
void file_ok_callback(GtkWidget* w, gpointer data);
// Rename through the query box.
void paths_dialog_edit_path_query(GtkWidget* list);

// What the path model tells the page. Each does nothing unless the page
// shows that image (or list).
void paths_dialog_forget_list(PathImageList* list);
void paths_dialog_path_added(KespImage* image, Path* path, int position);
void paths_dialog_path_changed(KespImage* image, int index);
// Selects the row of index through the row handler; FALSE when the page
// does not show the image (the caller sets the index itself).
gboolean paths_dialog_select_index(KespImage* image, int index);
void paths_dialog_redraw_preview(KespImage* image, int index, Path* path);
void paths_dialog_paths_restored(KespImage* image);
void paths_dialog_curve_changed(KespImage* image, BezierSelect* bezier_sel);
// A new Bezier tool was made, or it stored a curve: the selected path has
// to be loaded again.
void paths_new_bezier_select_tool();
