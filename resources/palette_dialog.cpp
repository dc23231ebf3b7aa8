/*
 * Builds and runs the two palette windows, a main one and an editor, from one constructor whose
 * layout argument chooses between them. Each window keeps its palette, selected colour and RGB
 * grid buffer in a PaletteDialog; callbacks change the palette, redraw the buffer and pass the
 * change on to the other window. Both windows point into the shared palettes_list and do not own
 * its palettes, so they must let go of them before they are freed, as palettes_refresh does.
 * Closing only hides a window; palette_dialogs_free destroys both.
 */
#include "resources/palette_dialog.h"

#include <errno.h>
#include <glib/gstdio.h>
#include <string.h>

#include <algorithm>

#include "base/intl.h"
#include "model/model_ports.h"
#include "resources/palette_grid.h"
#include "resources/palette_import.h"
#include "resources/palette_import_dialog.h"
#include "resources/palettes.h"
#include "resources/select_popup.h"
#include "widgets/color_select.h"
#include "widgets/kesp_ui.h"
#include "widgets/widgets_ports.h"

PaletteDialog* palette_main_dialog = nullptr;
PaletteDialog* palette_edit_dialog = nullptr;

namespace {

constexpr int kRowHeight = 37;

// The zoom buttons' glyphs: black with a grey shadow on a clear ground.
const char* zoom_in_xpm[] = {
    "20 19 3 1",            "  c None",             ". c #000000",          "+ c #7F7F7F",
    "                    ", "                    ", "        ..          ", "        ..+         ",
    "        ..+         ", "        ..+         ", "        ..+         ", "   ............     ",
    "   ............+    ", "    ++++..++++++    ", "        ..+         ", "        ..+         ",
    "        ..+         ", "        ..+         ", "        ..+         ", "         ++         ",
    "                    ", "                    ", "                    "};
const char* zoom_out_xpm[] = {
    "20 20 3 1",            "  c None",             ". c #000000",          "+ c #7F7F7F",
    "                    ", "                    ", "                    ", "                    ",
    "                    ", "                    ", "                    ", "                    ",
    "   ............     ", "   ............+    ", "    ++++++++++++    ", "                    ",
    "                    ", "                    ", "                    ", "                    ",
    "                    ", "                    ", "                    ", "                    "};

// Active colour 0 is the foreground and any other value the background. A click in the grid and an
// accepted edit both end here.
void set_active_painting_colour(int r, int g, int b) {
  if (model_ports().context.active_color() == 0)
    palette_set_foreground(r, g, b);
  else
    palette_set_background(r, g, b);
}

// Matches by pointer, not by name, so two palettes with the same name keep separate rows. Gives -1
// when there is no list or the palette has no row in it.
int row_of(GtkWidget* clist, Palette* palette) {
  return clist ? gtk_clist_find_row_from_data(GTK_CLIST(clist), palette) : -1;
}

// The grid buffer of the dialog's palette, with the selected colour framed
// when asked; the widget keeps the grid's size.
void draw_grid(PaletteDialog* d, bool framed) {
  int w = 0, h = 0;
  const int n = d->palette ? d->palette->n_colors : 0;
  palette_grid_size(d->zoom_factor, n, &w, &h);
  // The size request changes only with the grid's size, so redrawing the same palette at the same
  // zoom causes no new layout.
  if (w != d->grid_width || h != d->grid_height) {
    d->grid_width = w;
    d->grid_height = h;
    if (d->color_area) gtk_widget_set_size_request(d->color_area, w, h);
  }
  // Three bytes a pixel: a 209 by 122 grid takes 76494 bytes. The cast makes the whole product a
  // size_t, so it is not computed in int.
  d->pixels.assign(size_t(w) * h * 3, 0);
  GridCanvas canvas = {d->pixels.data(), w, h, 3};
  // The frame goes by the colour's stored position, so positions must be up to date here; -1 asks
  // for no frame.
  palette_grid_draw(canvas, d->palette, d->zoom_factor,
                    framed && d->color ? d->color->position : -1);
  if (d->color_area && !d->freeze_update) gtk_widget_queue_draw(d->color_area);
}

void scroll_grid_home(PaletteDialog* d) {
  if (!d->scrolled_window) return;
  GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(d->scrolled_window);
  gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(sw), 0);
  gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(sw), 0);
}

// The entry shows text without counting as a change of the colour's name.
void set_entry_quietly(PaletteDialog* d, const char* text, gboolean editable) {
  if (!d->color_name) return;
  // Without the block, name_changed would take the shown text for typing: it would store the
  // converted display name, or "?", as the colour's own name and mark the palette changed.
  g_signal_handler_block(d->color_name, d->entry_signal);
  gtk_entry_set_text(GTK_ENTRY(d->color_name), text);
  gtk_editable_set_editable(GTK_EDITABLE(d->color_name), editable);
  g_signal_handler_unblock(d->color_name, d->entry_signal);
}

// Needs d->color to be set; the callers assign or check it first. Afterwards the entry is
// editable, and typing in it renames this colour.
void show_selected_colour(PaletteDialog* d) {
  draw_grid(d, true);
  char* shown = palette_display_name(d->color->name);
  set_entry_quietly(d, shown, TRUE);
  g_free(shown);
}

// Keeps the selector, so that colour_edit can show it again with another colour; free_color_select
// is for when the palette changes or the window goes.
void hide_color_select(PaletteDialog* d) {
  if (d->color_select && d->color_select_active) color_select_hide(d->color_select);
  d->color_select_active = FALSE;
}

void free_color_select(PaletteDialog* d) {
  if (d->color_select) color_select_free(d->color_select);
  d->color_select = nullptr;
  d->color_select_active = FALSE;
}

// The palette's thumbnail pixmap, made on the dialog's window the first
// time and repainted from the colours.
GdkPixmap* thumbnail(PaletteDialog* d, Palette* palette, bool repaint) {
  // Without a realized shell there is no GdkWindow to make the pixmap for, and set_row_cells then
  // leaves the picture cell alone.
  if (!d->shell || !d->shell->window) return nullptr;
  // The pixmap is kept in the palette, not in the window, so both lists show the same one and a
  // repaint for one serves the other.
  auto* pixmap = static_cast<GdkPixmap*>(palette->preview);
  if (!pixmap) {
    pixmap = gdk_pixmap_new(d->shell->window, kPaletteThumbWidth, kPaletteThumbHeight, -1);
    palette->preview = pixmap;
    // A new pixmap has undefined contents, so it is painted whatever the caller asked.
    repaint = true;
  }
  if (repaint) {
    std::vector<guchar> rgb(size_t(kPaletteThumbWidth) * kPaletteThumbHeight * 3);
    GridCanvas canvas = {rgb.data(), kPaletteThumbWidth, kPaletteThumbHeight, 3};
    palette_thumbnail_draw(canvas, palette);
    gdk_draw_rgb_image(pixmap, d->gc, 0, 0, kPaletteThumbWidth, kPaletteThumbHeight,
                       GDK_RGB_DITHER_NORMAL, rgb.data(), kPaletteThumbWidth * 3);
  }
  return pixmap;
}

void set_row_cells(PaletteDialog* d, int row, Palette* palette, bool repaint) {
  GtkCList* clist = GTK_CLIST(d->clist);
  if (GdkPixmap* pixmap = thumbnail(d, palette, repaint))
    gtk_clist_set_pixmap(clist, row, 0, pixmap, nullptr);
  // An int takes at most 11 characters and the final null, so 16 bytes are enough.
  char count[16];
  g_snprintf(count, sizeof count, "%d", palette->n_colors);
  gtk_clist_set_text(clist, row, 1, count);
}

void clist_insert(PaletteDialog* d, Palette* palette, int index) {
  if (!d->clist) return;
  char* name = palette_display_name(palette->name);
  char* texts[3] = {const_cast<char*>(""), const_cast<char*>(""), name};
  // GtkCList copies the texts, so the name can be freed at once. The data and cells go to the
  // returned row, since an index out of range is not the row the list uses.
  const int row = gtk_clist_insert(GTK_CLIST(d->clist), index, texts);
  g_free(name);
  // This pointer is how row_of and the selection code get from a row to its palette.
  gtk_clist_set_row_data(GTK_CLIST(d->clist), row, palette);
  set_row_cells(d, row, palette, false);
}

void clist_fill(PaletteDialog* d) {
  if (!d->clist) return;
  GtkCList* clist = GTK_CLIST(d->clist);
  // Frozen, the list is redrawn once at the thaw instead of after every inserted row.
  gtk_clist_freeze(clist);
  gtk_clist_clear(clist);
  int i = 0;
  // Rows follow palettes_list, so a row number equals the palette's place in that list;
  // palette_main_insert relies on this when it inserts at a list index.
  for (GSList* l = palettes_list; l; l = l->next) clist_insert(d, static_cast<Palette*>(l->data), i++);
  gtk_clist_thaw(clist);
}

// Lets go of every palette the dialog holds.
void forget_palettes(PaletteDialog* d) {
  if (!d) return;
  hide_color_select(d);
  d->palette = nullptr;
  d->color = nullptr;
  set_entry_quietly(d, _("Undefined"), FALSE);
  if (d->clist) gtk_clist_clear(GTK_CLIST(d->clist));
}

// Also takes null, for an empty palettes_list: the grid is then drawn for no colours. No colour is
// selected afterwards, so the entry is read-only and the Edit and Delete of the colour menu do
// nothing until a colour is clicked or added.
void show_palette(PaletteDialog* d, Palette* palette) {
  free_color_select(d);  // a later Edit opens a new one
  d->palette = palette;
  d->color = nullptr;
  palette_dialog_redraw(d);
  scroll_grid_home(d);
  set_entry_quietly(d, _("Undefined"), FALSE);
}

// The palette's colours changed in d: its rows are updated, and the other
// window, when it shows the same palette, redraws its grid and lets go of
// a colour that is gone.
void colours_changed(PaletteDialog* d, const PaletteColor* removed = nullptr) {
  // When d is the editor this also updates the main window's row and, if it shows the same
  // palette, its grid, through palette_main_update_ncols.
  palette_dialog_update_row(d);
  PaletteDialog* other = d == palette_main_dialog ? palette_edit_dialog : palette_main_dialog;
  if (!other || other == d || other->palette != d->palette) return;
  if (removed && other->color == removed) {
    hide_color_select(other);
    other->color = nullptr;
    set_entry_quietly(other, _("Undefined"), FALSE);
  }
  palette_dialog_redraw(other);
}

// ---- colour operations ----

void colour_new(GtkWidget*, gpointer data) {
  auto* d = static_cast<PaletteDialog*>(data);
  if (!d->palette) return;
  guchar r, g, b;
  if (model_ports().context.active_color() == 0)
    palette_get_foreground(&r, &g, &b);
  else
    palette_get_background(&r, &g, &b);
  // The new colour starts as the active foreground or background and becomes the selected one,
  // ready to be renamed in the entry.
  d->color = palette_add_color(d->palette, _("Untitled"), r, g, b);
  palette_dialog_redraw(d);
  show_selected_colour(d);
  colours_changed(d);
}

void colour_edited(int r, int g, int b, int state, gpointer data) {
  auto* d = static_cast<PaletteDialog*>(data);
  // An update leaves the selector open and changes nothing. OK stores the colour, and any other
  // state only hides the selector.
  if (state == NOTEBOOK_STATE_UPDATE) return;
  if (state == NOTEBOOK_STATE_OK && d->color && d->palette) {
    d->color->red = guchar(r);
    d->color->green = guchar(g);
    d->color->blue = guchar(b);
    d->palette->changed = TRUE;
    set_active_painting_colour(r, g, b);
    show_selected_colour(d);
    colours_changed(d);
  }
  hide_color_select(d);
}

void colour_edit(GtkWidget*, gpointer data) {
  auto* d = static_cast<PaletteDialog*>(data);
  if (!d->palette || !d->color) return;
  const PaletteColor* c = d->color;
  // The selector is made once and then reused with the colour's current values, until show_palette
  // or dialog_free drops it.
  if (!d->color_select) {
    d->color_select = color_select_new(c->red, c->green, c->blue, colour_edited, d, FALSE);
  } else {
    color_select_show(d->color_select);
    color_select_set_color(d->color_select, c->red, c->green, c->blue, TRUE);
  }
  d->color_select_active = TRUE;
}

// Makes each position equal to the colour's index in the list again. The grid's frame and
// colour_delete use the position as an index, so after a removal without this the frame would land
// on the wrong cell.
void renumber(Palette* palette) {
  int i = 0;
  for (GSList* l = palette->colors; l; l = l->next)
    static_cast<PaletteColor*>(l->data)->position = i++;
}

void colour_delete(GtkWidget*, gpointer data) {
  auto* d = static_cast<PaletteDialog*>(data);
  Palette* palette = d->palette;
  if (!palette || !d->color) return;
  const int position = d->color->position;
  PaletteColor* removed = d->color;
  palette->colors = g_slist_remove(palette->colors, removed);
  palette->n_colors--;
  palette->changed = TRUE;
  renumber(palette);
  d->color = nullptr;
  // The palette keeps at least one colour: deleting the only one puts black in its place.
  // Otherwise the colour that moved into the freed position is selected, or the new last one:
  // deleting position 4 of 5 leaves n_colors at 4, and min(4, 3) selects position 3.
  if (palette->n_colors == 0)
    d->color = palette_add_color(palette, _("Black"), 0, 0, 0);
  else
    d->color = static_cast<PaletteColor*>(
        g_slist_nth_data(palette->colors, guint(std::min(position, palette->n_colors - 1))));
  palette_dialog_redraw(d);
  show_selected_colour(d);
  colours_changed(d, removed);
  // Freed last, because the other window may have this colour selected until colours_changed has
  // made it let go.
  palette_color_free(removed);
}

// Runs at every change of the entry's text, so the name follows the typing and is stored as the
// UTF-8 that GTK gives, whatever its encoding was before.
void name_changed(GtkWidget* entry, gpointer data) {
  auto* d = static_cast<PaletteDialog*>(data);
  if (!d->color || !d->palette) return;
  g_free(d->color->name);
  d->color->name = g_strdup(gtk_entry_get_text(GTK_ENTRY(entry)));
  d->palette->changed = TRUE;
}

// ---- the grid ----

gboolean grid_expose(GtkWidget* widget, GdkEventExpose*, gpointer data) {
  auto* d = static_cast<PaletteDialog*>(data);
  // The buffer is empty until the first draw_grid. Later exposures are served from it, without
  // drawing the palette again.
  if (!d->pixels.empty())
    select_canvas_draw(widget, d->pixels.data(), d->grid_width, d->grid_height, 3);
  return TRUE;
}

gboolean grid_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* d = static_cast<PaletteDialog*>(data);
  // A double click also brings a GDK_2BUTTON_PRESS event besides its plain presses; only the plain
  // ones count here.
  if (event->type != GDK_BUTTON_PRESS || !d->palette) return FALSE;
  if (event->button != 1 && event->button != 3) return FALSE;
  const int index = palette_grid_index_at(d->zoom_factor, int(event->x), int(event->y),
                                          d->palette->n_colors);
  // A negative index means that no colour lies under the pointer; the selection and the painting
  // colour then stay as they are. The right button selects too, not only the left.
  if (index >= 0) {
    d->color = static_cast<PaletteColor*>(g_slist_nth_data(d->palette->colors, guint(index)));
    set_active_painting_colour(d->color->red, d->color->green, d->color->blue);
    show_selected_colour(d);
  }
  // The colour under the pointer was selected just above, so Edit and Delete in the full menu act
  // on it; beside the colours only New is offered.
  if (event->button == 3)
    gtk_menu_popup(GTK_MENU(index >= 0 ? d->popup_menu : d->popup_small_menu), nullptr, nullptr,
                   nullptr, nullptr, 3, event->time);
  return TRUE;
}

// The grid is redrawn without a frame although d->color stays selected; the frame comes back with
// the next show_selected_colour.
void zoom(PaletteDialog* d, int direction) {
  d->zoom_factor = palette_grid_zoom_step(d->zoom_factor, direction);
  d->columns = kPaletteColumns;
  palette_dialog_redraw(d);
  scroll_grid_home(d);
}
void zoom_in(GtkWidget*, gpointer data) { zoom(static_cast<PaletteDialog*>(data), 1); }
void zoom_out(GtkWidget*, gpointer data) { zoom(static_cast<PaletteDialog*>(data), -1); }

// ---- the list and the buttons ----

void row_selected(GtkCList* clist, int row, int, GdkEvent*, gpointer data) {
  auto* d = static_cast<PaletteDialog*>(data);
  auto* palette = static_cast<Palette*>(gtk_clist_get_row_data(clist, row));
  // A list in browse mode selects its first row while that row is being inserted, before
  // clist_insert has attached the palette; such a row has null data and is skipped.
  if (palette) show_palette(d, palette);
}

void edit_palette(GtkWidget*, gpointer data) {
  auto* d = static_cast<PaletteDialog*>(data);
  // The selection holds row numbers stored as pointers, and the first one is used; the main
  // window's browse list has at most one.
  GList* selection = GTK_CLIST(d->clist)->selection;
  if (!selection) return;
  palette_editor_open(
      static_cast<Palette*>(gtk_clist_get_row_data(GTK_CLIST(d->clist), GPOINTER_TO_INT(selection->data))));
}

void new_palette_named(GtkWidget*, gpointer data, gpointer value) {
  auto* d = static_cast<PaletteDialog*>(data);
  // The name box hands over the text as value. When palette_create returns null nothing more is
  // done.
  if (Palette* palette = palette_create(d, static_cast<char*>(value))) palette_dialog_show_new(d, palette);
}

void new_palette(GtkWidget*, gpointer data) {
  widgets_ports().query.string_box(_("New Palette"), _("Enter a name for new palette"), nullptr,
                                     nullptr, nullptr, new_palette_named, data);
}

void merge_named(GtkWidget*, gpointer data, gpointer value) {
  auto* d = static_cast<PaletteDialog*>(data);
  // The selection is read when the name is confirmed, not when Merge is pressed, and before
  // palette_create, so that the new palette cannot be one of its own sources.
  const std::vector<Palette*> sources = palette_dialog_selected(d);
  Palette* palette = palette_create(d, static_cast<char*>(value));
  if (!palette) return;
  palette_merge_into(palette, sources);
  palette_dialog_show_new(d, palette);
}

void merge_palettes(GtkWidget*, gpointer data) {
  widgets_ports().query.string_box(_("Merge Palette"), _("Enter a name for merged palette"),
                                     nullptr, nullptr, nullptr, merge_named, data);
}

void delete_palette(GtkWidget*, gpointer data) {
  auto* d = static_cast<PaletteDialog*>(data);
  Palette* palette = d->palette;
  if (!palette) return;
  // A file that cannot be removed keeps its palette: it would come back at
  // the next reading anyway.
  if (palette->filename && g_unlink(palette->filename) != 0 && errno != ENOENT) {
    g_message(_("can't delete palette file \"%s\": %s"), palette->filename, g_strerror(errno));
    return;
  }
  // Off the list before palettes_refresh, which saves, frees and reloads what the list holds. The
  // palette is freed only at the end, because the windows point to it until the refresh has
  // cleared them. A file that is already gone (ENOENT) does not stop the deletion.
  palettes_list = g_slist_remove(palettes_list, palette);
  num_palettes--;
  if (default_palette_entry == palette) default_palette_entry = nullptr;
  palettes_refresh();  // no window shows it afterwards
  palette_free(palette);
}

void save_palettes(GtkWidget*, gpointer) { palettes_save_changed(); }
void refresh_palettes(GtkWidget*, gpointer) { palettes_refresh(); }
void import_palette(GtkWidget*, gpointer data) {
  palette_import_open(static_cast<PaletteDialog*>(data));
}

// Hides the window but keeps its widgets, palette and list for the next opening; the import window
// is closed along with it.
void close_dialog(GtkWidget*, gpointer data) {
  auto* d = static_cast<PaletteDialog*>(data);
  hide_color_select(d);
  palette_import_close();
  gtk_widget_hide(d->shell);
}

gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  close_dialog(nullptr, data);
  // TRUE stops GTK from destroying the shell, which the PaletteDialog still points to and will
  // show again.
  return TRUE;
}

// Puts a button or menu item into its container, wired to the callback.
GtkWidget* add_wired(GtkWidget* container, GtkWidget* child, const char* signal, GCallback callback,
                     PaletteDialog* d) {
  g_signal_connect(child, signal, callback, d);
  gtk_container_add(GTK_CONTAINER(container), child);
  gtk_widget_show(child);
  return child;
}

GtkWidget* menu_item(GtkWidget* menu, const char* label, GCallback callback, PaletteDialog* d) {
  return add_wired(menu, gtk_menu_item_new_with_label(label), "activate", callback, d);
}

GtkWidget* pixmap_button(GtkWidget* parent, const char** xpm, GCallback callback, PaletteDialog* d) {
  GtkWidget* button = gtk_button_new();
  GdkBitmap* mask = nullptr;
  // Uses parent->window, so the parent must be realized before this is called.
  GdkPixmap* pixmap = gdk_pixmap_create_from_xpm_d(parent->window, &mask, nullptr,
                                                   const_cast<char**>(xpm));
  GtkWidget* image = gtk_image_new_from_pixmap(pixmap, mask);
  // The image holds its own references to the pixmap and mask, so the ones from their creation are
  // dropped here.
  g_object_unref(pixmap);
  if (mask) g_object_unref(mask);
  gtk_container_add(GTK_CONTAINER(button), image);
  g_signal_connect(button, "clicked", callback, d);
  gtk_widget_show_all(button);
  return button;
}

GtkWidget* ops_button(GtkWidget* box, const char* label, GCallback callback, PaletteDialog* d) {
  return add_wired(box, gtk_button_new_with_label(label), "clicked", callback, d);
}

// Layout 1 makes the main window, with the grid and the list on two notebook pages and an Edit
// button; 0 makes the editor, with both side by side, the palette operations and a Refresh button.
// The shell is not shown and the grid not drawn here: the callers do both.
PaletteDialog* palette_dialog_new(int layout) {
  auto* d = new PaletteDialog{};
  d->layout = layout;
  d->shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(d->shell), "color_palette", "Kesp");
  gtk_window_set_title(GTK_WINDOW(d->shell),
                       layout ? _("Color Palette") : _("Color Palette Edit"));
  gtk_window_set_policy(GTK_WINDOW(d->shell), TRUE, TRUE, FALSE);
  gtk_window_set_default_size(GTK_WINDOW(d->shell), layout ? 230 : 615, layout ? 300 : 200);
  g_signal_connect(d->shell, "delete_event", G_CALLBACK(delete_event), d);
  // The graphics context, the zoom buttons' pixmaps and the list's thumbnails all need the shell's
  // GdkWindow, which exists only once the shell is realized.
  gtk_widget_realize(d->shell);
  d->gc = gdk_gc_new(d->shell->window);

  // The grid, its colour name and the zoom buttons.
  GtkWidget* grid_box = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(grid_box), 1);
  d->scrolled_window = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(d->scrolled_window), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start(GTK_BOX(grid_box), d->scrolled_window, TRUE, TRUE, 0);
  d->color_area = gtk_drawing_area_new();
  gtk_widget_set_size_request(d->color_area, 209, 122);
  // A drawing area gets no button presses unless it asks for them, and the mask has to be set
  // before the widget is realized.
  gtk_widget_set_events(d->color_area, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK |
                                           GDK_ENTER_NOTIFY_MASK);
  g_signal_connect(d->color_area, "expose_event", G_CALLBACK(grid_expose), d);
  g_signal_connect(d->color_area, "button_press_event", G_CALLBACK(grid_press), d);
  // With zero scale the drawing area keeps its requested size at the top left instead of being
  // stretched to the viewport.
  GtkWidget* align = gtk_alignment_new(0, 0, 0, 0);
  gtk_container_add(GTK_CONTAINER(align), d->color_area);
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(d->scrolled_window), align);

  GtkWidget* name_row = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(grid_box), name_row, FALSE, FALSE, 0);
  d->color_name = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(d->color_name), _("Undefined"));
  gtk_editable_set_editable(GTK_EDITABLE(d->color_name), FALSE);
  // Connected after the first text is set, so that this text does not reach name_changed; the id
  // lets set_entry_quietly block the handler.
  d->entry_signal = g_signal_connect(d->color_name, "changed", G_CALLBACK(name_changed), d);
  gtk_box_pack_start(GTK_BOX(name_row), d->color_name, TRUE, TRUE, 0);
  d->zoom_in = pixmap_button(d->shell, zoom_in_xpm, G_CALLBACK(::zoom_in), d);
  d->zoom_out = pixmap_button(d->shell, zoom_out_xpm, G_CALLBACK(::zoom_out), d);
  gtk_box_pack_start(GTK_BOX(name_row), d->zoom_in, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(name_row), d->zoom_out, FALSE, FALSE, 0);

  // The palette list.
  GtkWidget* list_window = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(list_window), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_ALWAYS);
  gtk_container_set_border_width(GTK_CONTAINER(list_window), 4);
  gtk_widget_set_size_request(list_window, 203, layout ? 90 : -1);
  const char* titles[3] = {_("Palette"), _("Ncols"), _("Name")};
  d->clist = gtk_clist_new_with_titles(3, const_cast<char**>(titles));
  GtkCList* clist = GTK_CLIST(d->clist);
  gtk_clist_set_row_height(clist, kRowHeight);
  gtk_clist_set_column_width(clist, 0, 100);
  gtk_clist_column_titles_passive(clist);
  // Browse keeps to one selected row; extended allows several, which Merge takes as its sources.
  gtk_clist_set_selection_mode(clist, layout ? GTK_SELECTION_BROWSE : GTK_SELECTION_EXTENDED);
  g_signal_connect(d->clist, "select_row", G_CALLBACK(row_selected), d);
  gtk_container_add(GTK_CONTAINER(list_window), d->clist);

  GtkWidget* vbox = GTK_DIALOG(d->shell)->vbox;
  if (layout) {
    GtkWidget* notebook = gtk_notebook_new();
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), grid_box, gtk_label_new(_("Palette")));
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), list_window, gtk_label_new(_("Select")));
    gtk_box_pack_start(GTK_BOX(vbox), notebook, TRUE, TRUE, 0);
  } else {
    GtkWidget* top = gtk_hbox_new(FALSE, 1);
    gtk_box_pack_start(GTK_BOX(top), grid_box, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(top), list_window, FALSE, FALSE, 0);
    GtkWidget* frame = gtk_frame_new(_("Palette Ops"));
    gtk_container_set_border_width(GTK_CONTAINER(frame), 5);
    GtkWidget* ops = gtk_vbutton_box_new();
    gtk_container_set_border_width(GTK_CONTAINER(ops), 6);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(ops), GTK_BUTTONBOX_SPREAD);
    gtk_box_set_spacing(GTK_BOX(ops), 0);
    gtk_button_box_set_child_size(GTK_BUTTON_BOX(ops), 44, 22);
    gtk_button_box_set_child_ipadding(GTK_BUTTON_BOX(ops), 17, 0);
    d->new_button = ops_button(ops, _("New"), G_CALLBACK(new_palette), d);
    d->delete_button = ops_button(ops, _("Delete"), G_CALLBACK(delete_palette), d);
    d->save_button = ops_button(ops, _("Save"), G_CALLBACK(save_palettes), d);
    d->import_button = ops_button(ops, _("Import"), G_CALLBACK(import_palette), d);
    d->merge_button = ops_button(ops, _("Merge"), G_CALLBACK(merge_palettes), d);
    gtk_container_add(GTK_CONTAINER(frame), ops);
    gtk_box_pack_start(GTK_BOX(top), frame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), top, TRUE, TRUE, 0);
  }

  ActionAreaButton buttons[2] = {
      {N_("Close"), close_dialog, d, nullptr},
      {layout ? N_("Edit") : N_("Refresh"), layout ? edit_palette : refresh_palettes, d, nullptr}};
  gtk_container_set_border_width(GTK_CONTAINER(GTK_DIALOG(d->shell)->action_area), 2);
  action_area_build(GTK_DIALOG(d->shell), buttons, 2, 0);
  // The button widgets are read back from the array, so this has to follow action_area_build.
  d->close_button = buttons[0].widget;
  (layout ? d->edit_button : d->refresh_button) = buttons[1].widget;

  d->popup_menu = gtk_menu_new();
  menu_item(d->popup_menu, _("Edit"), G_CALLBACK(colour_edit), d);
  menu_item(d->popup_menu, _("New"), G_CALLBACK(colour_new), d);
  menu_item(d->popup_menu, _("Delete"), G_CALLBACK(colour_delete), d);
  d->popup_small_menu = gtk_menu_new();
  menu_item(d->popup_small_menu, _("New"), G_CALLBACK(colour_new), d);

  gtk_widget_show_all(vbox);
  d->palette = default_palette_entry ? default_palette_entry
                                     : palettes_list ? static_cast<Palette*>(palettes_list->data)
                                                     : nullptr;
  clist_fill(d);
  return d;
}

void dialog_free(PaletteDialog* d) {
  if (!d) return;
  // The selector's callback carries d, so the selector goes before d is deleted.
  free_color_select(d);
  if (d->shell) {
    // Otherwise a selection change while the list is being destroyed could call row_selected,
    // which would work on widgets that are going away.
    g_signal_handlers_disconnect_matched(d->clist, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, d);
    gtk_widget_destroy(d->shell);
  }
  // The popup menus are not children of the shell, so destroying the shell does not take them
  // along.
  if (d->popup_menu) gtk_widget_destroy(d->popup_menu);
  if (d->popup_small_menu) gtk_widget_destroy(d->popup_small_menu);
  if (d->gc) g_object_unref(d->gc);
  delete d;
}

void show_or_raise(GtkWidget* shell) {
  if (!GTK_WIDGET_VISIBLE(shell))
    gtk_widget_show(shell);
  else
    gdk_window_raise(shell->window);
}

}  // namespace

// Returns a new string in every case, which the caller frees. A name that is not valid UTF-8 is
// read as Latin-1: a lone byte E9 becomes C3 A9, an e with an acute accent. Null gives an empty
// string, and a failed conversion "?".
char* palette_display_name(const char* name) {
  if (!name) return g_strdup("");
  if (g_utf8_validate(name, -1, nullptr)) return g_strdup(name);
  char* shown = g_convert(name, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
  return shown ? shown : g_strdup("?");
}

gboolean palette_dialog_shown(const PaletteDialog* dialog) {
  return dialog && dialog->shell && GTK_WIDGET_VISIBLE(dialog->shell);
}

void palette_dialog_create() {
  if (!palette_main_dialog) {
    palette_main_dialog = palette_dialog_new(1);
    // Restored before the window is shown, so that it does not first appear elsewhere.
    widgets_ports().places.restore(palette_main_dialog->shell, WINDOW_PLACE_PALETTE);
    widgets_ports().dialogs.add(palette_main_dialog->shell);
    gtk_widget_show(palette_main_dialog->shell);
    palette_dialog_redraw(palette_main_dialog);
    palette_dialog_select_current(palette_main_dialog);
  } else {
    show_or_raise(palette_main_dialog->shell);
  }
}

// Null only opens or raises the editor with the palette it already has; a newly made editor starts
// with the default palette, else the first in the list.
void palette_editor_open(Palette* palette) {
  if (!palette_edit_dialog) {
    palette_edit_dialog = palette_dialog_new(0);
    gtk_widget_show(palette_edit_dialog->shell);
    palette_dialog_redraw(palette_edit_dialog);
  } else if (!GTK_WIDGET_VISIBLE(palette_edit_dialog->shell)) {
    gtk_widget_show(palette_edit_dialog->shell);
    palette_dialog_redraw(palette_edit_dialog);
  } else {
    gdk_window_raise(palette_edit_dialog->shell->window);
  }
  if (palette) {
    show_palette(palette_edit_dialog, palette);
    palette_dialog_select_current(palette_edit_dialog);
  }
}

void palette_dialogs_free() {
  // The import window was opened with a pointer to a palette dialog, so it is closed before the
  // dialogs are deleted.
  palette_import_close();
  dialog_free(palette_edit_dialog);
  palette_edit_dialog = nullptr;
  if (palette_main_dialog) {
    // The place is recorded while the shell still exists; dialog_free destroys it.
    widgets_ports().places.record(palette_main_dialog->shell, WINDOW_PLACE_PALETTE, 0,
                                           0);
    dialog_free(palette_main_dialog);
    palette_main_dialog = nullptr;
  }
}

void palette_dialog_insert(PaletteDialog* dialog, Palette* palette, int index) {
  if (dialog && palette) clist_insert(dialog, palette, index);
}

void palette_dialog_redraw(PaletteDialog* dialog) {
  if (dialog) draw_grid(dialog, false);
}

void palette_dialog_update_row(PaletteDialog* dialog) {
  if (!dialog || !dialog->palette) return;
  const int row = row_of(dialog->clist, dialog->palette);
  if (row >= 0) set_row_cells(dialog, row, dialog->palette, true);
  if (dialog != palette_main_dialog) palette_main_update_ncols(dialog->palette);
}

void palette_dialog_show_new(PaletteDialog* dialog, Palette* palette) {
  palette_dialog_update_row(dialog);
  palette_dialog_redraw(dialog);
  palette_main_insert(palette);
  palette_dialog_select_current(dialog);
}

void palette_dialog_select_current(PaletteDialog* dialog) {
  if (!dialog || !dialog->clist) return;
  GtkCList* clist = GTK_CLIST(dialog->clist);
  gtk_clist_unselect_all(clist);
  const int row = row_of(dialog->clist, dialog->palette);
  if (row < 0) return;
  // Selecting emits select_row, so row_selected runs and shows the palette again; a colour
  // selected before this call is no longer selected after it.
  gtk_clist_select_row(clist, row, -1);
  gtk_clist_moveto(clist, row, 0, 0.0, 0.0);
}

void palette_main_insert(Palette* palette) {
  PaletteDialog* d = palette_main_dialog;
  if (!d || !palette) return;
  const int index = g_slist_index(palettes_list, palette);
  // A palette that is not in palettes_list, or already has a row, is skipped, so a second call
  // adds no duplicate.
  if (index >= 0 && row_of(d->clist, palette) < 0) clist_insert(d, palette, index);
}

// Besides the count this repaints the thumbnail, and redraws the main grid when it shows this
// palette.
void palette_main_update_ncols(Palette* palette) {
  PaletteDialog* d = palette_main_dialog;
  if (!d || !palette) return;
  const int row = row_of(d->clist, palette);
  if (row >= 0) set_row_cells(d, row, palette, true);
  if (d->palette == palette) palette_dialog_redraw(d);
}

void palette_main_refresh() {
  PaletteDialog* d = palette_main_dialog;
  if (!d) return;
  forget_palettes(d);
  clist_fill(d);
  show_palette(d, palettes_list ? static_cast<Palette*>(palettes_list->data) : nullptr);
  palette_dialog_select_current(d);
}

void palettes_refresh() {
  // Both windows, hidden or not, drop their pointers before palettes_save_and_free; their row
  // data, palette and selected colour would otherwise point to freed memory.
  forget_palettes(palette_edit_dialog);
  forget_palettes(palette_main_dialog);
  palettes_save_and_free();
  palettes_load(FALSE);
  // The editor starts again with the default palette, else the first one; the main window,
  // refreshed last, goes to the first.
  if (PaletteDialog* d = palette_edit_dialog) {
    clist_fill(d);
    show_palette(d, default_palette_entry ? default_palette_entry
                    : palettes_list       ? static_cast<Palette*>(palettes_list->data)
                                          : nullptr);
    palette_dialog_select_current(d);
  }
  palette_main_refresh();
}

std::vector<Palette*> palette_dialog_selected(PaletteDialog* dialog) {
  std::vector<Palette*> selected;
  if (!dialog || !dialog->clist) return selected;
  GtkCList* clist = GTK_CLIST(dialog->clist);
  // The palettes come in the order of the list's selection, which need not be row order, and
  // merge_named passes them on in that order.
  for (GList* l = clist->selection; l; l = l->next)
    if (auto* p = static_cast<Palette*>(gtk_clist_get_row_data(clist, GPOINTER_TO_INT(l->data))))
      selected.push_back(p);
  return selected;
}
