/*
 * Shows the paths of one image as rows of a two-column list, a lock cell and a name with a small
 * drawing, and runs the menu, button and file commands on the selected row. Row n stands for the
 * nth path of the image's list, so a command changes the list and the rows together, at the same
 * index. Selecting a row by its second column loads the path into the Bezier tool, and edits made
 * there come back through paths_dialog_curve_changed to the row's drawing. paths_dialog_update
 * moves the page to another image or list. The state hangs on the one global page record, which
 * must exist before the helpers run.
 */
#include "dialogs/paths_dialog.h"

#include <cstring>
#include <vector>

#include "base/file_read.h"
#include "base/intl.h"
#include "base/settings.h"
#include "dialogs/lc_page.h"
#include "dialogs/path_file.h"
#include "dialogs/paths.h"
#include "display/qdisplay.h"
#include "model/kesp_image.h"
#include "pdb/pdb_ports.h"
#include "tools/bezier_select.h"
#include "widgets/kesp_ui.h"
#include "widgets/widgets_ports.h"

// Null before the page is made and again once it is destroyed; the public functions test it first,
// so they may be called with no page.
PathsDialog* paths_dialog = nullptr;

namespace {
// The copied path: in no list, owned here.
Path* copy_pp = nullptr;

// What each row carries: its preview and the path of the same index.
struct PathWidget {
  // Owned by the row. Null when previews are off, as the row then shows the shared icon.
  GdkPixmap* paths_pixmap;
  // Borrowed: the image's list owns the path, so a row must go before its path is freed.
  Path* bzp;
};

// Whether the copy, paste and the others may run: with no list they log
// the assertion naming themselves.
#define NEED_LIST(name)                                                                     \
  do {                                                                                      \
    if (!paths_dialog) return;                                                              \
    if (!paths_dialog->current_path_list) {                                                 \
      g_log(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL, "%s: assertion `%s' failed", name,          \
            "paths_dialog->current_path_list != NULL");                                     \
      return;                                                                               \
    }                                                                                       \
  } while (0)

// ---- Pictures (12 x 12) ----

const char* lock_xpm[] = {"12 12 2 1", ". c None", "# c #000000",
                          "............", "....####....", "...#....#...", "...#....#...",
                          "...#....#...", "..########..", "..#......#..", "..#..##..#..",
                          "..#..##..#..", "..#......#..", "..########..", "............"};
// Stands beside the name when previews are off.
const char* path_icon_xpm[] = {"12 12 2 1", ". c None", "# c #000000",
                               "............", ".#..........", ".#..........", "..#.........",
                               "..#.....##..", "...#...#..#.", "....###....#", "...........#",
                               "..........#.", ".........#..", "........#...", "............"};
const char* new_point_xpm[] = {"12 12 2 1", ". c None", "# c #000000",
                               "............", ".....##.....", ".....##.....", ".....##.....",
                               "..########..", "..########..", ".....##.....", ".....##.....",
                               ".....##.....", "............", "..##....##..", "..##....##.."};
const char* add_point_xpm[] = {"12 12 2 1", ". c None", "# c #000000",
                               "............", "......#.....", "......#.....", "....#####...",
                               "......#.....", "#.....#....#", ".#........#.", "..#......#..",
                               "...#....#...", "....####....", "............", "............"};
const char* delete_point_xpm[] = {"12 12 2 1", ". c None", "# c #000000",
                                  "............", "............", "............", "....#####...",
                                  "............", "#..........#", ".#........#.", "..#......#..",
                                  "...#....#...", "....####....", "............", "............"};
const char* edit_point_xpm[] = {"12 12 2 1", ". c None", "# c #000000",
                                "............", ".##.........", ".###........", ".####.......",
                                ".#####......", ".######.....", ".###........", ".#.##.......",
                                "....##......", ".....##.....", "............", "............"};
const char* to_selection_xpm[] = {"12 12 2 1", ". c None", "# c #000000",
                                  "############", "#..........#", "#.#.#.#.#..#", "#..........#",
                                  "#.#......#.#", "#..........#", "#.#......#.#", "#..........#",
                                  "#.#.#.#.#..#", "#..........#", "############", "............"};
const char* stroke_xpm[] = {"12 12 2 1", ". c None", "# c #000000",
                            "..........##", ".........###", "........###.", ".......###..",
                            "......###...", ".....###....", "....###.....", "...###......",
                            "..###.......", ".##.........", "##..........", "#..........."};

// A radio change signals the button that comes up as well as the one that goes down, so the mode
// is set just for the button that is now active. The three handlers below do the same.
void new_point_cb(GtkWidget* w, gpointer) {
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) bezier_select_set_mode(BEZ_MODE_NEW_POINT);
}
void add_point_cb(GtkWidget* w, gpointer) {
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) bezier_select_set_mode(BEZ_MODE_ADD_POINT);
}
void delete_point_cb(GtkWidget* w, gpointer) {
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)))
    bezier_select_set_mode(BEZ_MODE_DELETE_POINT);
}
void edit_point_cb(GtkWidget* w, gpointer) {
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) bezier_select_set_mode(BEZ_MODE_EDIT_POINT);
}

// The order counts: point_ops_button_set_sensitive takes an index from 0 to 3 into this table. The
// widget fields are null until the buttons are built.
OpsButton point_ops_buttons[] = {
    {new_point_xpm, new_point_cb, nullptr, N_("New Point"), nullptr, 0},
    {add_point_xpm, add_point_cb, nullptr, N_("Add Point"), nullptr, 0},
    {delete_point_xpm, delete_point_cb, nullptr, N_("Delete Point"), nullptr, 0},
    {edit_point_xpm, edit_point_cb, nullptr, N_("Edit Point"), nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};
// entry_button holds indexes into this table, so a moved row must be moved there too. The null
// pictures of rows 0, 1 and 4 are filled in by paths_dialog_create before the buttons are built.
OpsButton paths_ops_buttons[] = {
    {nullptr, paths_dialog_new_path_callback, nullptr, N_("New Path"), nullptr, 0},
    {nullptr, paths_dialog_dup_path_callback, nullptr, N_("Duplicate Path"), nullptr, 0},
    {to_selection_xpm, paths_dialog_path_to_sel_callback, nullptr, N_("Path to Selection"), nullptr, 0},
    {stroke_xpm, paths_dialog_stroke_path_callback, nullptr, N_("Stroke Path"), nullptr, 0},
    {nullptr, paths_dialog_delete_path_callback, nullptr, N_("Delete Path"), nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};
GtkTooltips* tooltips = nullptr;

// The menu entries with their buttons (-1: none).
enum { P_NEW, P_DUP, P_TO_SEL, P_STROKE, P_DELETE, P_COPY, P_PASTE, P_IMPORT, P_EXPORT, P_N };
// In the order of the enum above, which indexes it.
const char* const entry_paths[P_N] = {"/New Path", "/Duplicate Path", "/Path to Selection",
                                      "/Stroke Path", "/Delete Path", "/Copy Path",
                                      "/Paste Path", "/Import Path", "/Export Path"};
// Copy, Paste, Import and Export live in the menu alone, hence their -1.
const int entry_button[P_N] = {0, 1, 2, 3, 4, -1, -1, -1, -1};

// Keeps a menu entry and its button in the same state. P_DELETE, for example, is entry 4 and also
// button 4, while P_COPY is entry 5 with button -1, so just the menu changes.
void paths_ops_button_set_sensitive(int entry, gboolean sensitive) {
  if (entry < 0 || entry >= P_N) {
    g_warning("%s", _("paths_ops_button_set_sensitive:: invalid button specified"));
    return;
  }
  pdb_ports().menus.set_sensitive_translated("<Paths>", entry_paths[entry], sensitive);
  // The widget is still null if this runs before the buttons are built.
  if (entry_button[entry] >= 0 && paths_ops_buttons[entry_button[entry]].widget)
    gtk_widget_set_sensitive(paths_ops_buttons[entry_button[entry]].widget, sensitive);
}

void point_ops_button_set_sensitive(int button, gboolean sensitive) {
  if (button < 0 || button >= 4) {
    g_warning("%s", _("point_ops_button_set_sensitive:: invalid button specified"));
    return;
  }
  if (point_ops_buttons[button].widget)
    gtk_widget_set_sensitive(point_ops_buttons[button].widget, sensitive);
}

// Every path entry but New, Import and Export, and the point buttons;
// Paste only with a copied path.
void set_path_entries(gboolean sensitive) {
  for (int e : {P_DUP, P_TO_SEL, P_STROKE, P_DELETE, P_COPY}) paths_ops_button_set_sensitive(e, sensitive);
  paths_ops_button_set_sensitive(P_PASTE, sensitive && copy_pp != nullptr);
  for (int b = 0; b < 4; b++) point_ops_button_set_sensitive(b, sensitive);
}

// ---- Previews ----

void size_previews() {
  PathsDialog* pd = paths_dialog;
  KespImage* image = pd->gimage;
  // paths_dialog_flush compares the image with this size to see whether it was resized since the
  // rows were built.
  pd->gimage_width = image->width;
  pd->gimage_height = image->height;
  // With previews off, rows still take their height from image_height: 21 + 6 gives 27 pixels. The
  // zero ratio is not used, since redraw_row_preview returns before it draws.
  if (preview_size <= 0) {
    pd->image_width = pd->image_height = 21;
    pd->ratio = 0;
    return;
  }
  // Fits the longer side to preview_size. An image of 512 x 256 with a preview_size of 64 gets the
  // ratio 0.125 and a preview of 64 x 32.
  pd->ratio = image->height < image->width ? double(preview_size) / image->width
                                           : double(preview_size) / image->height;
  // A very flat image would round to nothing: 1000 x 3 at 64 gives a height of 0.19, cut to 0 and
  // raised to 1.
  pd->image_width = MAX(1, int(image->width * pd->ratio));
  pd->image_height = MAX(1, int(image->height * pd->ratio));
}

// The list has no window until it is realized; the root window then stands in as the model for
// pixmaps and colormap.
GdkWindow* drawing_window() {
  return paths_dialog->paths_list->window ? paths_dialog->paths_list->window
                                          : gdk_get_default_root_window();
}

// Makes the drawing context and its two colours on the first preview and keeps them for all later
// ones. A context fits drawables of its own depth, which holds here because the previews are
// created from the same window.
void make_gc(GdkDrawable* target) {
  PathsDialog* pd = paths_dialog;
  if (pd->gc) return;
  pd->gc = gdk_gc_new(target);
  // Three pixels on, then a gap of one in small previews, where a gap of three would leave too
  // little of a short curve.
  gint8 dash[2] = {3, gint8(preview_size < 64 ? 1 : 3)};
  gdk_gc_set_dashes(pd->gc, 2, dash, 2);
  // A pixmap carries no colormap of its own, so the window's is taken, or the system's if that has
  // none either.
  GdkColormap* cmap = gdk_drawable_get_colormap(drawing_window());
  if (!cmap) cmap = gdk_colormap_get_system();
  gdk_color_parse("black", &pd->black);
  gdk_color_parse("white", &pd->white);
  // Allocation fills in the pixel value, which gdk_gc_set_foreground reads; parsing the name sets
  // just the red, green and blue parts.
  gdk_colormap_alloc_color(cmap, &pd->black, FALSE, TRUE);
  gdk_colormap_alloc_color(cmap, &pd->white, FALSE, TRUE);
}

// One preview polyline in the making.
struct PreviewRun {
  // Points of the curve being followed, in pixmap coordinates; emptied at the end of each curve.
  std::vector<GdkPoint> pts;
  GdkDrawable* target;
  double ratio;
};

// Scales an image point down and moves it past the two frame lines. At a ratio of 0.125 the point
// (100, 50) becomes (12 + 2, 6 + 2) = (14, 8). Points that fall on the same pixel as the one
// before are dropped, which keeps the polyline short.
void preview_point(double x, double y, gpointer data) {
  auto* run = static_cast<PreviewRun*>(data);
  GdkPoint p = {gint(int(x * run->ratio) + 2), gint(int(y * run->ratio) + 2)};
  if (run->pts.empty() || run->pts.back().x != p.x || run->pts.back().y != p.y) run->pts.push_back(p);
}

// Draws the points gathered since the last curve, solid or dashed as the caller says. Clearing
// them afterwards keeps the next curve from being joined to this one.
void preview_end_curve(gboolean solid, gpointer data) {
  auto* run = static_cast<PreviewRun*>(data);
  GdkGC* gc = paths_dialog->gc;
  gdk_gc_set_line_attributes(gc, 1, solid ? GDK_LINE_SOLID : GDK_LINE_ON_OFF_DASH, GDK_CAP_BUTT,
                             GDK_JOIN_MITER);
  // A run of one point has no line to draw.
  if (run->pts.size() > 1) gdk_draw_lines(run->target, gc, run->pts.data(), gint(run->pts.size()));
  run->pts.clear();
}

// Paints the whole preview anew: white ground, double frame, then the curve. The pixmap must be
// image_width + 4 by image_height + 4, as paths_add_path makes it. A null curve leaves an empty
// frame.
void draw_preview_of(GdkPixmap* pixmap, BezierSelect* bs) {
  PathsDialog* pd = paths_dialog;
  const int w = pd->image_width, h = pd->image_height;
  make_gc(pixmap);
  gdk_gc_set_foreground(pd->gc, &pd->white);
  gdk_draw_rectangle(pixmap, pd->gc, TRUE, 0, 0, w + 4, h + 4);
  gdk_gc_set_foreground(pd->gc, &pd->black);
  gdk_gc_set_line_attributes(pd->gc, 1, GDK_LINE_SOLID, GDK_CAP_BUTT, GDK_JOIN_MITER);
  // An unfilled rectangle covers one pixel more than its width. With w = 64 the outer frame spans
  // columns 0 to 67 and the inner one 1 to 66, which leaves columns 2 to 65 for the curve.
  gdk_draw_rectangle(pixmap, pd->gc, FALSE, 0, 0, w + 3, h + 3);
  gdk_draw_rectangle(pixmap, pd->gc, FALSE, 1, 1, w + 1, h + 1);
  if (!bs) return;
  PreviewRun run = {{}, pixmap, pd->ratio};
  // About one preview pixel a step.
  bezier_draw_curve(bs, pd->ratio, preview_point, preview_end_curve, &run);
}

// Draws the row from the given curve, which stays the caller's, or from one converted from the
// path and freed here. The given curve lets the tool's current state show without converting the
// path again. Nothing happens when previews are off or the row has no data yet.
void redraw_row_preview(int row, Path* path, BezierSelect* given = nullptr) {
  PathsDialog* pd = paths_dialog;
  auto* pw = static_cast<PathWidget*>(gtk_clist_get_row_data(GTK_CLIST(pd->paths_list), row));
  if (!pw || preview_size <= 0) return;
  BezierSelect* bs = given ? given : path_to_beziersel(path);
  draw_preview_of(pw->paths_pixmap, bs);
  if (!given) beziersel_free(bs);
  // Drawing into the pixmap does not repaint the list; setting the cell again does, and it also
  // brings the name up to date.
  gtk_clist_set_pixtext(GTK_CLIST(pd->paths_list), row, 1, pw->bzp->name->str, 2, pw->paths_pixmap,
                        nullptr);
}

// The list calls this when a row is removed or the rows are cleared. The path is left alone, as it
// belongs to the image.
void free_row_data(gpointer data) {
  auto* pw = static_cast<PathWidget*>(data);
  if (pw->paths_pixmap) g_object_unref(pw->paths_pixmap);
  g_free(pw);
}

void show_lock(int row, gboolean locked) {
  PathsDialog* pd = paths_dialog;
  if (locked)
    gtk_clist_set_pixmap(GTK_CLIST(pd->paths_list), row, 0, pd->pixmap_locked, pd->mask_locked);
  else
    gtk_clist_set_text(GTK_CLIST(pd->paths_list), row, 0, "");
}

// Made once, at the first row, and kept until the page is destroyed; pixmap_locked tells whether
// that has happened.
void make_pictures() {
  PathsDialog* pd = paths_dialog;
  if (pd->pixmap_locked) return;
  GdkWindow* w = drawing_window();
  pd->pixmap_locked = gdk_pixmap_create_from_xpm_d(w, &pd->mask_locked, nullptr,
                                                   const_cast<gchar**>(lock_xpm));
  pd->pixmap_normal = gdk_pixmap_create_from_xpm_d(w, &pd->mask_normal, nullptr,
                                                   const_cast<gchar**>(path_icon_xpm));
}

// ---- Rows ----

void select_row_blocked(int row) {
  // Moves the selection without running paths_select_row, so the Bezier tool keeps its curve. The
  // handler is what normally sets selected_row_num, so it has to be set here.
  PathsDialog* pd = paths_dialog;
  g_signal_handler_block(pd->paths_list, pd->selsigid);
  gtk_clist_select_row(GTK_CLIST(pd->paths_list), row, 1);
  g_signal_handler_unblock(pd->paths_list, pd->selsigid);
  pd->selected_row_num = row;
}

// The path the commands act on, found through the row's data. Null with no page, no selected row
// or no list, so each caller tests it.
Path* selected_path() {
  PathsDialog* pd = paths_dialog;
  if (!pd || pd->selected_row_num < 0 || !pd->current_path_list) return nullptr;
  auto* pw = static_cast<PathWidget*>(
      gtk_clist_get_row_data(GTK_CLIST(pd->paths_list), pd->selected_row_num));
  return pw ? pw->bzp : nullptr;
}

// The result may be null, for which the callers test before they use the tool.
QDisplay* image_display() {
  PathsDialog* pd = paths_dialog;
  return qdisplay_check_valid(pd->current_path_list ? pd->current_path_list->qdisp : nullptr,
                              pd->gimage);
}

// Loads the path into the Bezier tool on a display of the image.
void load_into_tool(Path* path, BezierSelect* bs) {
  QDisplay* display = image_display();
  if (!display) {
    g_warning("%s", _("Lost image which bezier curve belonged to"));
    return;
  }
  (void)path;
  bezier_select_load(display, bs);
}

// Handles a click or a selection made by code. Column 0 toggles the lock and any other column
// selects, so the calls in the code below pass column 1 to avoid touching a lock.
void paths_select_row(GtkWidget*, gint row, gint column, GdkEventButton*, gpointer) {
  PathsDialog* pd = paths_dialog;
  auto* pw = static_cast<PathWidget*>(gtk_clist_get_row_data(GTK_CLIST(pd->paths_list), row));
  // In browse mode the list selects its first row as soon as it is inserted, before paths_add_path
  // has given the row its data; that early signal ends here.
  if (!pw || !pd->current_path_list) return;
  Path* path = pw->bzp;
  if (column == 0) {
    path->locked = !path->locked;
    show_lock(row, path->locked);
    if (!path->locked) redraw_row_preview(row, path);
    // The selection stays where it was.
    if (pd->selected_row_num >= 0) select_row_blocked(pd->selected_row_num);
    return;
  }
  // been_selected says that the selected row's path was handed to the tool. Where the row was
  // changed without that, it is cleared, and a click on the same row then still loads the path.
  if (row == pd->selected_row_num && pd->been_selected) return;
  pd->selected_row_num = row;
  // Kept with the image's list, so that paths_dialog_update can select the same row when the image
  // is shown again.
  pd->current_path_list->last_selected_row = row;
  pd->been_selected = TRUE;
  // One conversion serves both the tool and the preview and is freed after the two.
  BezierSelect* bs = path_to_beziersel(path);
  load_into_tool(path, bs);
  redraw_row_preview(row, path, bs);
  beziersel_free(bs);
}

gboolean paths_list_events(GtkWidget* widget, GdkEvent* event, gpointer) {
  PathsDialog* pd = paths_dialog;
  // The row of the latest press if it was already selected then, else -1. It has to outlive the
  // call because the press and the double press are separate events.
  static gint press_row = -1;
  switch (event->type) {
    case GDK_BUTTON_PRESS: {
      auto* b = &event->button;
      gint row = -1, column = -1;
      // A press outside the rows leaves both at -1.
      gtk_clist_get_selection_info(GTK_CLIST(widget), int(b->x), int(b->y), &row, &column);
      press_row = row == pd->selected_row_num ? row : -1;
      // FALSE is returned even after the menu is opened, so the list still handles the press
      // itself.
      if ((b->button == 2 || b->button == 3) && pd->ops_menu)
        gtk_menu_popup(GTK_MENU(pd->ops_menu), nullptr, nullptr, nullptr, nullptr, b->button, b->time);
      return FALSE;
    }
    case GDK_2BUTTON_PRESS: {
      auto* b = &event->button;
      gint row = -1, column = -1;
      gtk_clist_get_selection_info(GTK_CLIST(widget), int(b->x), int(b->y), &row, &column);
      // GDK sends a plain press just before the double press, so press_row tells whether the row
      // was selected by then. The lock column is left out, as clicks there toggle the lock.
      if (column == 1 && row >= 0 && row == press_row) {
        paths_dialog_edit_path_query(widget);
        return TRUE;
      }
      return FALSE;
    }
    case GDK_KEY_PRESS:
      // TRUE swallows the Up and Down keys, so the list does not move its selection by them; other
      // keys pass on.
      return event->key.keyval == GDK_Up || event->key.keyval == GDK_Down;
    default:
      return FALSE;
  }
}

// The shown image's going empties the page, whether or not it has paths.
gulong image_destroy_handler = 0;

// The handler is disconnected while gimage still names the image it was connected to. Rows and
// current_path_list are left as they are, for the caller to replace.
void forget_image() {
  PathsDialog* pd = paths_dialog;
  if (pd->gimage && image_destroy_handler)
    g_signal_handler_disconnect(pd->gimage, image_destroy_handler);
  image_destroy_handler = 0;
  pd->gimage = nullptr;
}

void empty_rows();

// The image is already being destroyed, so its handler id is just dropped instead of disconnected.
// The list pointer is let go without freeing the list.
void image_gone(GtkObject*, gpointer) {
  if (!paths_dialog) return;
  image_destroy_handler = 0;
  paths_dialog->gimage = nullptr;
  paths_dialog->current_path_list = nullptr;
  empty_rows();
}

// Clearing the list frees each row's data through free_row_data; the paths stay.
void empty_rows() {
  gtk_clist_clear(GTK_CLIST(paths_dialog->paths_list));
  paths_dialog->selected_row_num = -1;
}

// The page's shortcuts are attached while it is visible and taken off again in page_unmap.
void page_map(GtkWidget* w, gpointer) {
  lc_page_attach_accels(w, paths_dialog->accel_group, &paths_dialog->accel_window);
  if (paths_dialog->gimage) size_previews();
}
void page_unmap(GtkWidget*, gpointer) {
  lc_page_detach_accels(paths_dialog->accel_group, &paths_dialog->accel_window);
}
// Reached from the widget's destroy signal and from paths_dialog_free; the null test turns a
// second run away. The copied path is not freed here and outlives the page.
void page_destroyed(GtkWidget*, gpointer) {
  if (!paths_dialog) return;
  forget_image();
  PathsDialog* pd = paths_dialog;
  // Cleared before the rest goes, so that a callback started by the teardown finds no page.
  paths_dialog = nullptr;
  if (pd->gc) g_object_unref(pd->gc);
  for (GdkPixmap* p : {pd->pixmap_locked, pd->pixmap_normal}) if (p) g_object_unref(p);
  for (GdkBitmap* p : {pd->mask_locked, pd->mask_normal}) if (p) g_object_unref(p);
  // A window of its own, not a child of the page's box, so it has to be destroyed separately.
  if (pd->file_dialog) gtk_widget_destroy(pd->file_dialog);
  g_free(pd);
}

GtkWidget* buttons_of(OpsButton* table, int type) {
  return lc_page_buttons_new(paths_dialog->vbox, &tooltips, table, type);
}

// ---- The rename box ----

void rename_ok(GtkWidget*, gpointer, gpointer value) {
  // The text is handed over to this callback and freed on every way out, even when no row is
  // selected any more.
  auto* text = static_cast<char*>(value);
  Path* path = selected_path();
  if (path && text) {
    g_string_assign(path->name, text);
    redraw_row_preview(paths_dialog->selected_row_num, path);
    // With previews off redraw_row_preview does nothing, so the new name is put in the cell here,
    // beside the icon.
    if (preview_size <= 0)
      gtk_clist_set_pixtext(GTK_CLIST(paths_dialog->paths_list), paths_dialog->selected_row_num,
                            1, text, 2, paths_dialog->pixmap_normal, paths_dialog->mask_normal);
  }
  g_free(text);
}

// ---- The file selection ----

void file_cancel(GtkWidget*, gpointer) { gtk_widget_hide(paths_dialog->file_dialog); }
// TRUE keeps GTK from destroying the window; it is hidden and used again by the next load or
// store.
gboolean file_delete(GtkWidget* w, GdkEvent*, gpointer) {
  gtk_widget_hide(w);
  return TRUE;
}

void make_file_dlg() {
  PathsDialog* pd = paths_dialog;
  if (pd->file_dialog) return;
  pd->file_dialog = gtk_file_selection_new(_("Load/Store Bezier Curves"));
  gtk_window_set_position(GTK_WINDOW(pd->file_dialog), GTK_WIN_POS_MOUSE);
  GtkFileSelection* fs = GTK_FILE_SELECTION(pd->file_dialog);
  g_signal_connect(fs->cancel_button, "clicked", G_CALLBACK(file_cancel), nullptr);
  g_signal_connect(fs->ok_button, "clicked", G_CALLBACK(file_ok_callback), nullptr);
  g_signal_connect(pd->file_dialog, "delete_event", G_CALLBACK(file_delete), nullptr);
}

void open_file_dlg(gboolean load) {
  if (!paths_dialog) return;
  make_file_dlg();
  // A dialog already open keeps its purpose: asking to store while the load dialog is up changes
  // neither the title nor file_load.
  if (gtk_widget_get_visible(paths_dialog->file_dialog)) return;
  gtk_window_set_title(GTK_WINDOW(paths_dialog->file_dialog), load ? _("Load Path") : _("Store Path"));
  // file_ok_callback reads this to choose between load_from and store_to.
  paths_dialog->file_load = load;
  gtk_widget_show(paths_dialog->file_dialog);
}

// The format must hold one %s, or two when a reason is given.
void report(const char* format, const char* file, const char* why = nullptr) {
  char* text = why ? g_strdup_printf(format, file, why) : g_strdup_printf(format, file);
  g_message("%s", text);
  g_free(text);
}

void store_to(const char* filename) {
  PathsDialog* pd = paths_dialog;
  Path* path = selected_path();
  if (!path) return;
  // Set by the store once the file is open, which tells a failed write from a failed open in the
  // message.
  gboolean begun = FALSE;
  // A failed write is no success: the selection stays for another try.
  if (int error = path_file_store(filename, path, &begun)) {
    report(begun ? _("write failed on %s: %s\n") : _("open failed on %s: %s\n"), filename,
           g_strerror(error));
    return;
  }
  gtk_widget_hide(pd->file_dialog);
}

// The most a path file may hold: a path of a million points.
constexpr size_t kPathFileBound = size_t(64) << 20;

void load_from(const char* filename) {
  PathsDialog* pd = paths_dialog;
  KespImage* image = pd->gimage;
  if (!image) return;
  // Taken once, so each path of the file goes in at this same row. With row 2 selected the first
  // path lands at 2 and the second pushes it down to 3, so they end up in reverse order; with no
  // selection the rows are appended.
  const int position = pd->selected_row_num;
  // A regular file only, of at most kPathFileBound bytes: a FIFO, a device or
  // a directory is refused at once instead of stopping the window.
  int open_error = 0;
  FILE* f = kesp_file_fopen_regular(filename, kPathFileBound, KESP_READ_REGULAR, &open_error);
  if (!f) {
    report(_("Unable to open file %s"), filename);
    return;
  }
  const char* error = nullptr;
  std::vector<PathFileBlock> blocks = path_file_read(f, &error);
  fclose(f);
  size_t last_points = 0;
  for (const PathFileBlock& b : blocks) {
    GSList* points = nullptr;
    // Prepending and then reversing keeps the file's order without walking to the end of the list
    // for each point.
    for (const PathPoint& p : b.points) points = g_slist_prepend(points, pathpoint_new(p.type, p.x, p.y));
    Path* path = path_new(image, 1, g_slist_reverse(points), b.closed, b.state, 0, 0,
                          b.name.c_str());
    // The image may have had no list until now. It must be set before the row is selected, because
    // paths_select_row ignores a row while there is no list.
    pd->current_path_list = path_add_to_current(pd->current_path_list, path, image, position);
    paths_add_path(path, position);
    // The list's current path, through the row handler.
    gtk_clist_select_row(GTK_CLIST(pd->paths_list), pd->current_path_list->last_selected_row, 1);
    last_points = b.points.size();
  }
  // The last path read is the one judged: with no points in it the entries are turned off.
  if (!blocks.empty()) set_path_entries(last_points != 0);
  // Paths read before the error have been added by now and are kept.
  if (error) report(error, filename);
  gtk_widget_hide(pd->file_dialog);
}
}  // namespace

// ---- The page ----

GtkWidget* paths_dialog_create() {
  // A second call gives back the same page, so there is one page at a time.
  if (paths_dialog) return paths_dialog->vbox;
  paths_dialog = g_new0(PathsDialog, 1);
  PathsDialog* pd = paths_dialog;
  // The zeroed record would name the first row; -1 means none.
  pd->selected_row_num = -1;
  pdb_ports().menus.get("<Paths>", &pd->ops_menu, &pd->accel_group);
  pd->vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(pd->vbox), 2);

  GtkWidget* points = buttons_of(point_ops_buttons, OPS_BUTTON_RADIO);
  gtk_container_set_border_width(GTK_CONTAINER(points), 7);
  gtk_box_pack_start(GTK_BOX(pd->vbox), points, FALSE, FALSE, 2);
  gtk_widget_show(points);

  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_ALWAYS);
  gtk_widget_set_size_request(scrolled, 200, 150);
  gtk_box_pack_start(GTK_BOX(pd->vbox), scrolled, TRUE, TRUE, 0);
  pd->paths_list = gtk_clist_new(2);
  gtk_clist_set_column_width(GTK_CLIST(pd->paths_list), 0, 30);
  // Browse mode allows one selected row at a time, which the single selected_row_num relies on.
  gtk_clist_set_selection_mode(GTK_CLIST(pd->paths_list), GTK_SELECTION_BROWSE);
  gtk_container_add(GTK_CONTAINER(scrolled), pd->paths_list);
  GtkWidget* vbar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scrolled));
  if (vbar) gtk_widget_set_can_focus(vbar, FALSE);
  gtk_container_set_focus_vadjustment(
      GTK_CONTAINER(pd->paths_list),
      gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled)));
  // The id is kept so that select_row_blocked can silence this one handler.
  pd->selsigid = g_signal_connect(pd->paths_list, "select_row", G_CALLBACK(paths_select_row), nullptr);
  g_signal_connect(pd->paths_list, "event", G_CALLBACK(paths_list_events), nullptr);
  gtk_widget_show(pd->paths_list);
  gtk_widget_show(scrolled);

  // These have to be in the table before buttons_of reads it.
  paths_ops_buttons[0].xpm_data = lc_button_picture(LC_PICTURE_NEW);
  paths_ops_buttons[1].xpm_data = lc_button_picture(LC_PICTURE_DUPLICATE);
  paths_ops_buttons[4].xpm_data = lc_button_picture(LC_PICTURE_DELETE);
  GtkWidget* buttons = buttons_of(paths_ops_buttons, OPS_BUTTON_NORMAL);
  gtk_box_pack_start(GTK_BOX(pd->vbox), buttons, FALSE, FALSE, 2);
  gtk_widget_show(buttons);

  // New, Import and Export are left as they are, since they need no existing path.
  for (int e : {P_DUP, P_TO_SEL, P_STROKE, P_DELETE, P_COPY, P_PASTE}) paths_ops_button_set_sensitive(e, FALSE);
  for (int b = 0; b < 4; b++) point_ops_button_set_sensitive(b, FALSE);

  g_signal_connect(pd->vbox, "map", G_CALLBACK(page_map), nullptr);
  g_signal_connect(pd->vbox, "unmap", G_CALLBACK(page_unmap), nullptr);
  g_signal_connect(pd->vbox, "destroy", G_CALLBACK(page_destroyed), nullptr);
  gtk_widget_show(pd->vbox);
  return pd->vbox;
}

void paths_dialog_free() {
  if (!paths_dialog) return;
  // Must come first, as page_unmap reads the record that page_destroyed frees.
  page_unmap(nullptr, nullptr);
  page_destroyed(nullptr, nullptr);
}

// Shows the image's paths, rebuilding the rows if the image or its list differs from what is
// shown. A null image leaves the page as it is.
void paths_dialog_update(KespImage* image) {
  PathsDialog* pd = paths_dialog;
  if (!pd || !image) return;
  auto* list = static_cast<PathImageList*>(kesp_image_get_paths(image));
  if (!list) set_path_entries(FALSE);
  // Both are compared, as the shown image may have gained or lost its list in the meantime.
  if (pd->gimage == image && pd->current_path_list == list) return;
  forget_image();
  pd->gimage = image;
  image_destroy_handler = g_signal_connect(image, "destroy", G_CALLBACK(image_gone), nullptr);
  // Comes before the rows are added, because paths_add_path sizes the pixmaps and the row height
  // from the result.
  size_previews();
  empty_rows();
  pd->current_path_list = list;
  // No path of this image has been given to the tool yet, so the first click loads one even on the
  // row selected below.
  pd->been_selected = FALSE;
  if (!list) return;
  set_path_entries(TRUE);
  if (list->qimage != image) g_warning("%s", _("paths list: internal list error"));
  // A position of -1 appends, which keeps the order of the list and leaves selected_row_num alone.
  for (GSList* l = list->bz_paths; l; l = l->next) paths_add_path(static_cast<Path*>(l->data), -1);
  const int rows = GTK_CLIST(pd->paths_list)->rows;
  // The remembered row may be -1 or lie past the end, and then nothing is selected.
  if (list->last_selected_row >= 0 && list->last_selected_row < rows) {
    // Blocked, so that changing images does not replace the tool's curve.
    select_row_blocked(list->last_selected_row);
    gtk_clist_moveto(GTK_CLIST(pd->paths_list), list->last_selected_row, 0, 0.5, 0.0);
  }
}

// Rebuilds the rows when the image's size has changed, since the preview size and scale depend on
// it.
void paths_dialog_flush() {
  PathsDialog* pd = paths_dialog;
  if (!pd || !pd->gimage) return;
  KespImage* image = pd->gimage;
  if (image->width == pd->gimage_width && image->height == pd->gimage_height) return;
  // Clears gimage, without which paths_dialog_update would see the same image and list and return
  // at once.
  forget_image();
  paths_dialog_update(image);
}

// Adds the row alone: the caller puts the path into the image's list at the same position. A
// negative position appends.
void paths_add_path(Path* path, int position) {
  PathsDialog* pd = paths_dialog;
  if (!pd) return;
  make_pictures();
  auto* pw = g_new0(PathWidget, 1);
  pw->bzp = path;
  const char* texts[2] = {"", path->name->str};
  const int row = position < 0 ? gtk_clist_append(GTK_CLIST(pd->paths_list), const_cast<char**>(texts))
                               : gtk_clist_insert(GTK_CLIST(pd->paths_list), position,
                                                  const_cast<char**>(texts));
  // From here the list owns the record and frees it with the row.
  gtk_clist_set_row_data_full(GTK_CLIST(pd->paths_list), row, pw, free_row_data);
  gtk_clist_set_row_height(GTK_CLIST(pd->paths_list), pd->image_height + 6);
  if (preview_size > 0) {
    // Four more than the picture for the two frame lines on each side; the depth of -1 takes the
    // window's.
    pw->paths_pixmap = gdk_pixmap_new(drawing_window(), pd->image_width + 4, pd->image_height + 4, -1);
    redraw_row_preview(row, path);
  } else {
    gtk_clist_set_pixtext(GTK_CLIST(pd->paths_list), row, 1, path->name->str, 2, pd->pixmap_normal,
                          pd->mask_normal);
  }
  if (path->locked) show_lock(row, TRUE);
  // A row put in at or above the selected one pushes it down: with row 2 selected, an insert at 2
  // makes it row 3. The same path so stays selected.
  if (pd->selected_row_num >= row && position >= 0) pd->selected_row_num++;
}

// Redraws the selected row from the tool's curve; with a null curve it is drawn from the path's
// own points.
void paths_update_preview(BezierSelect* bezier_sel) {
  PathsDialog* pd = paths_dialog;
  if (!pd || !pd->current_path_list || pd->selected_row_num < 0) return;
  Path* path = selected_path();
  if (path) redraw_row_preview(pd->selected_row_num, path, bezier_sel);
}

// Stays owned here, and may be null.
Path* paths_dialog_copied_path() { return copy_pp; }

// ---- Commands ----

void paths_dialog_new_path_callback(GtkWidget*, gpointer) {
  PathsDialog* pd = paths_dialog;
  if (!pd || !pd->gimage) return;
  const int position = pd->selected_row_num;
  // Takes the address of the list pointer, as an image without paths gets its list here.
  Path* path = paths_dialog_new_path(&pd->current_path_list, nullptr, pd->gimage, position);
  paths_add_path(path, position);
  // Looked up, since the position is -1 when nothing was selected and then does not name the new
  // row.
  pd->current_path_list->last_selected_row = g_slist_index(pd->current_path_list->bz_paths, path);
  select_row_blocked(pd->current_path_list->last_selected_row);
  // The selection was made with the handler blocked, so the tool has not been given this path.
  pd->been_selected = FALSE;
  set_path_entries(TRUE);
}

void paths_dialog_dup_path_callback(GtkWidget*, gpointer) {
  NEED_LIST("paths_dialog_dup_path_callback");
  Path* path = selected_path();
  if (!path) return;
  PathsDialog* pd = paths_dialog;
  const int row = pd->selected_row_num;
  Path* copy = path_copy(pd->gimage, path);
  path_add_to_current(pd->current_path_list, copy, pd->gimage, row);
  // Also moves selected_row_num on. Duplicating row 1 puts the copy at 1 and leaves the original
  // selected at 2.
  paths_add_path(copy, row);
  // The list's current path is the same path, one row further down.
  pd->current_path_list->last_selected_row = pd->selected_row_num;
  select_row_blocked(pd->selected_row_num);
}

void paths_dialog_path_to_sel_callback(GtkWidget*, gpointer) {
  NEED_LIST("paths_dialog_path_to_sel_callback");
  Path* path = selected_path();
  if (!path || !path->path_details) return;
  QDisplay* display = image_display();
  if (!display) return;
  if (path->closed) {
    BezierSelect* bs = path_to_beziersel(path);
    bezier_to_selection(bs, display);
    beziersel_free(bs);
    return;
  }
  // A selection needs a closed outline. A copy is closed instead of the path, which stays open in
  // the list.
  Path* copy = path_copy(nullptr, path);
  path_close(copy);
  BezierSelect* bs = path_to_beziersel(copy);
  bezier_to_selection(bs, display);
  beziersel_free(bs);
  path_free(copy);
  // The tool gets the path's own open outline, not that of the closed copy.
  bs = path_to_beziersel(path);
  bezier_select_load(display, bs);
  beziersel_free(bs);
}

void paths_dialog_stroke_path_callback(GtkWidget*, gpointer) {
  NEED_LIST("paths_dialog_stroke_path_callback");
  Path* path = selected_path();
  if (!path) return;
  paths_stroke(paths_dialog->gimage, paths_dialog->current_path_list, path);
}

void paths_dialog_delete_path_callback(GtkWidget*, gpointer) {
  NEED_LIST("paths_dialog_delete_path_callback");
  PathsDialog* pd = paths_dialog;
  Path* path = selected_path();
  if (!path) return;
  // Saved first, because removing the row can make the list select another one and so change
  // selected_row_num.
  const int row = pd->selected_row_num;
  PathImageList* list = pd->current_path_list;
  list->bz_paths = g_slist_remove(list->bz_paths, path);
  gtk_clist_remove(GTK_CLIST(pd->paths_list), row);
  // Freed last, after neither the list nor a row refers to it.
  path_free(path);
  const int left = int(g_slist_length(list->bz_paths));
  if (left == 0) {
    // The last path takes the list with it. The handler is disconnected and the image's pointer
    // cleared before the list is freed, as the handler's id is stored in the list and the image
    // would otherwise point to freed memory.
    g_signal_handler_disconnect(pd->gimage, list->sig_id);
    kesp_image_set_paths(pd->gimage, nullptr);
    pathimagelist_free(list);
    pd->current_path_list = nullptr;
    pd->selected_row_num = -1;
  } else {
    // The row that moved up takes the selection, or the new last one: deleting row 2 of three
    // leaves two, and MIN(2, 1) selects row 1.
    const int now = MIN(row, left - 1);
    list->last_selected_row = now;
    pd->been_selected = FALSE;
    select_row_blocked(now);
  }
  for (int e : {P_DUP, P_TO_SEL, P_STROKE, P_DELETE, P_COPY, P_PASTE}) paths_ops_button_set_sensitive(e, left > 0);
  for (int b = 0; b < 4; b++) point_ops_button_set_sensitive(b, left > 0);
}

void paths_dialog_copy_path_callback(GtkWidget*, gpointer) {
  NEED_LIST("paths_dialog_copy_path_callback");
  Path* path = selected_path();
  // A path of five points or fewer is not copied, and an earlier copy then stays.
  if (!path || g_slist_length(path->path_details) <= 5) return;
  if (copy_pp) path_free(copy_pp);
  copy_pp = path_copy(paths_dialog->gimage, path);
  // The copy is closed so that it can be put in front of another path's points as a finished
  // curve; the source path is unchanged.
  if (!copy_pp->closed) path_close(copy_pp);
  paths_ops_button_set_sensitive(P_PASTE, TRUE);
}

void paths_dialog_paste_path_callback(GtkWidget*, gpointer) {
  NEED_LIST("paths_dialog_paste_path_callback");
  Path* path = selected_path();
  if (!path || !copy_pp) return;
  // The copy's points move over to the path before the record goes.
  GSList* pasted = copy_pp->path_details;
  // Emptied so that path_free below does not free the points now used by the path.
  copy_pp->path_details = nullptr;
  // A path without points simply becomes the copied one, with its state.
  if (!path->path_details) {
    path->path_details = pasted;
    path->state = copy_pp->state;
    path->closed = 1;
  } else {
    // The copied points go in front, so the path's former first point ends up inside the list. Its
    // new type marks where the second curve starts.
    static_cast<PathPoint*>(path->path_details->data)->type = BEZIER_CURVE_START;
    path->path_details = g_slist_concat(pasted, path->path_details);
  }
  path_free(copy_pp);
  // The copy is used up by one paste; another needs a new copy.
  copy_pp = nullptr;
  paths_ops_button_set_sensitive(P_PASTE, FALSE);
  BezierSelect* bs = path_to_beziersel(path);
  if (QDisplay* display = image_display()) bezier_select_load(display, bs);
  redraw_row_preview(paths_dialog->selected_row_num, path, bs);
  beziersel_free(bs);
}

void path_load_callback(GtkWidget*, gpointer) { open_file_dlg(TRUE); }
void path_store_callback(GtkWidget*, gpointer) { open_file_dlg(FALSE); }

void file_ok_callback(GtkWidget*, gpointer) {
  PathsDialog* pd = paths_dialog;
  if (!pd || !pd->file_dialog) return;
  const char* filename = gtk_file_selection_get_filename(GTK_FILE_SELECTION(pd->file_dialog));
  // Each of the two hides the dialog when it succeeds; after a failed open it stays up for another
  // name.
  if (pd->file_load)
    load_from(filename);
  else
    store_to(filename);
}

void paths_dialog_edit_path_query(GtkWidget*) {
  Path* path = selected_path();
  if (!path) return;
  // Nothing is changed yet: rename_ok sets the name once the box is accepted.
  widgets_ports().query.string_box(_("Rename path"), _("Enter a new name for the path"),
                                    path->name->str, GTK_OBJECT(paths_dialog->vbox), "destroy",
                                    rename_ok, nullptr);
}

// ---- From the path model ----

void paths_dialog_forget_list(PathImageList* list) {
  // Drops the list if it is the one shown, without freeing it. The image stays, so a later
  // paths_dialog_update can pick up a new list.
  PathsDialog* pd = paths_dialog;
  if (!pd || pd->current_path_list != list) return;
  pd->current_path_list = nullptr;
  empty_rows();
}

void paths_dialog_path_added(KespImage* image, Path* path, int position) {
  PathsDialog* pd = paths_dialog;
  if (!pd || pd->gimage != image) return;
  // Read again because this may be the image's first path, when the page had no list; the row
  // handler needs it for the selection below.
  pd->current_path_list = static_cast<PathImageList*>(kesp_image_get_paths(image));
  paths_add_path(path, position);
  // Not blocked, so the list's current path is loaded into the tool.
  gtk_clist_select_row(GTK_CLIST(pd->paths_list), pd->current_path_list->last_selected_row, 1);
  set_path_entries(TRUE);
}

void paths_dialog_path_changed(KespImage* image, int index) {
  PathsDialog* pd = paths_dialog;
  if (!pd || pd->gimage != image) return;
  Path* path = static_cast<Path*>(g_slist_nth_data(pd->current_path_list->bz_paths, guint(index)));
  // An index past the end gives a null path and no redraw.
  if (path) redraw_row_preview(index, path);
  gtk_clist_select_row(GTK_CLIST(pd->paths_list), index, 1);
}

// FALSE tells the caller that the page does not show this image and nothing was selected.
gboolean paths_dialog_select_index(KespImage* image, int index) {
  PathsDialog* pd = paths_dialog;
  if (!pd || pd->gimage != image) return FALSE;
  gtk_clist_select_row(GTK_CLIST(pd->paths_list), index, 1);
  return TRUE;
}

void paths_dialog_redraw_preview(KespImage* image, int index, Path* path) {
  PathsDialog* pd = paths_dialog;
  if (!pd || pd->gimage != image) return;
  redraw_row_preview(index, path);
}

void paths_dialog_paths_restored(KespImage* image) {
  PathsDialog* pd = paths_dialog;
  if (!pd || pd->gimage != image || !pd->current_path_list) return;
  int row = 0;
  // The row count follows the list, as row n shows the nth path.
  for (GSList* l = pd->current_path_list->bz_paths; l; l = l->next, row++)
    redraw_row_preview(row, static_cast<Path*>(l->data));
  if (pd->selected_row_num >= 0) {
    // Without this the handler would take the row as already loaded and leave the tool with the
    // points from before the restore.
    pd->been_selected = FALSE;
    gtk_clist_select_row(GTK_CLIST(pd->paths_list), pd->selected_row_num, 1);
  }
}

void paths_dialog_curve_changed(KespImage* image, BezierSelect* bezier_sel) {
  PathsDialog* pd = paths_dialog;
  if (!pd || pd->gimage != image) return;
  // Done before the preview, so the entries come on even when no row is selected and nothing is
  // redrawn.
  set_path_entries(TRUE);
  paths_update_preview(bezier_sel);
}

void paths_new_bezier_select_tool() {
  // A new tool holds none of the curves handed out before, so the next selection has to load its
  // path, even on the same row.
  if (paths_dialog) paths_dialog->been_selected = FALSE;
}
