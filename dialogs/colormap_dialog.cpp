/*
 * Shows the colormap of one indexed image of a set as a grid of coloured cells and lets the user
 * pick, edit and append entries. The image menu, rebuilt whenever the set or an image name
 * changes, hands its choice to ipal_set_image, which resets the selection and redraws. Edits from
 * the hex entry, the Add command and the colour selection write straight into the image's cmap and
 * then go through colour_written; the resulting colormap_changed signal brings the repaint back
 * here. Cells are drawn into the pixels buffer first and copied from there to the preview, and the
 * grid computed by the last full draw is what clicks are measured against.
 */
#include "dialogs/colormap_dialog.h"

#include <gdk/gdkkeysyms.h>
#include <string.h>

#include <algorithm>

#include "base/check.h"
#include "base/intl.h"
#include "dialogs/lc_dialog.h"
#include "display/image_render.h"
#include "display/qdisplay_update.h"
#include "model/kesp_image.h"
#include "model/kesp_set.h"
#include "widgets/color_select.h"
#include "widgets/kesp_ui.h"

// Edit: the colour selection on the selected entry (also a right click).
void ipal_edit_callback(GtkWidget* widget, gpointer dialog);

namespace {

// Set when the class is initialised, which happens before the first dialog exists, so an emission
// on a dialog finds it filled.
guint selected_signal = 0;
GtkDialogClass* parent_class = nullptr;

using Dialog = KespColormapDialog;

// The check tables may not exist yet, in which case fixed greys stand in: 255 here and 204 for the
// dark shade.
guchar light_shade() { return render_blend_light_check ? render_blend_light_check[0] : 255; }
guchar dark_shade() { return render_blend_dark_check ? render_blend_dark_check[0] : 204; }

// Zero without an image, so a test such as col_index < colours(d) fails even for index 0 and
// guards the cmap access behind it.
int colours(Dialog* d) { return d->image ? d->image->num_cols : 0; }

// The order of the tests matters: the base type is read only from an image the set still has, so a
// pointer kept from earlier can be passed in.
bool is_indexed_member(Dialog* d, KespImage* image) {
  return image && kesp_set_have(d->context, image) && kesp_image_base_type(image) == INDEXED;
}

// GTK counts blocks, and two blocks would need two unblocks. The flag keeps the count at 0 or 1,
// so callers may ask for the same state repeatedly.
void block_events(Dialog* d, bool block) {
  if (block == bool(d->blocked)) return;
  if (block)
    g_signal_handler_block(d->palette, d->event_handler);
  else
    g_signal_handler_unblock(d->palette, d->event_handler);
  d->blocked = block;
}

// Puts rows of the buffer into the preview and repaints them.
void paint_rows(Dialog* d, int x, int y, int w, int h) {
  // The buffer is packed RGB with pixels_width pixels to a row. With a width of 160, x = 40 and r
  // = 10 the row starts at byte (10 × 160 + 40) × 3 = 4920.
  for (int r = y; r < y + h; r++)
    gtk_preview_draw_row(GTK_PREVIEW(d->palette),
                         d->pixels + (size_t(r) * d->pixels_width + x) * 3, x, r, w);
  gtk_widget_queue_draw_area(d->palette, x, y, w, h);
}

// The old contents are dropped and the new buffer is zeroed, so the caller has to draw everything
// again. Buffer and preview are at least 1 × 1 even when w or h is 0.
void resize_pixels(Dialog* d, int w, int h) {
  g_free(d->pixels);
  d->pixels = g_new0(guchar, size_t(std::max(w, 1)) * std::max(h, 1) * 3);
  d->pixels_width = w;
  d->pixels_height = h;
  gtk_preview_size(GTK_PREVIEW(d->palette), std::max(w, 1), std::max(h, 1));
}

// The room the area leaves the palette inside its frame.
void palette_room(Dialog* d, int* w, int* h) {
  // The border and the frame's thickness lie on both sides. An area 260 wide with border 0 and
  // thickness 2 leaves 260 - 2 × 2 = 256.
  const int edge = GTK_CONTAINER(d->frame)->border_width;
  *w = d->area->allocation.width - 2 * (edge + d->frame->style->xthickness);
  *h = d->area->allocation.height - 2 * (edge + d->frame->style->ythickness);
}

// Fills the palette's present allocation with the check pattern instead of fitting a grid, since
// there are no colours to lay out.
void ipal_clear(Dialog* d) {
  const int w = std::max(d->palette->allocation.width, 1);
  const int h = std::max(d->palette->allocation.height, 1);
  resize_pixels(d, w, h);
  colormap_clear_rows(w, h, light_shade(), dark_shade(), d->pixels);
  paint_rows(d, 0, 0, w, h);
}

// Fits the grid to the room available and redraws every cell. The preview shrinks to whole cells,
// so 16 columns of 15 pixels make it 240 wide even if 250 were free; frame_size_alloc_cb then
// centres it.
void ipal_draw(Dialog* d) {
  const int n = colours(d);
  int w, h;
  palette_room(d, &w, &h);
  if (n <= 0 || !d->image->cmap) {
    // An empty grid makes ipal_area_events and ipal_draw_cell turn away until the next full draw
    // with colours.
    d->grid = ColormapGrid{0, 0, 0};
    ipal_clear(d);
    return;
  }
  d->grid = colormap_grid(w, h, n);
  const int pw = d->grid.columns * d->grid.cell_size, ph = d->grid.rows * d->grid.cell_size;
  resize_pixels(d, pw, ph);
  colormap_draw_grid(d->image->cmap, n, d->grid, d->col_index, light_shade(), dark_shade(),
                     d->pixels);
  paint_rows(d, 0, 0, pw, ph);
}

// Redraws one cell in place. It does nothing if the index is outside the colormap or the buffer
// doesn't cover the grid, so callers may pass an old selection without checking it.
void ipal_draw_cell(Dialog* d, int index) {
  if (!d->image || !d->image->cmap || index < 0 || index >= colours(d) ||
      d->grid.columns <= 0 || d->pixels_width < d->grid.columns * d->grid.cell_size ||
      d->pixels_height < d->grid.rows * d->grid.cell_size)
    return;
  colormap_draw_cell(d->image->cmap + 3 * index, d->grid, index, index == d->col_index,
                     d->pixels_width, d->pixels);
  const int s = d->grid.cell_size;
  // With 16 columns and cells of 10 pixels, index 20 is column 4 of row 1, so the square at (40,
  // 10) is repainted.
  paint_rows(d, (index % d->grid.columns) * s, (index / d->grid.columns) * s, s, s);
}

// Writes the selection into both entries. Setting the text doesn't emit "activate", so this can't
// loop back into the entry callbacks that call it.
void ipal_update_entries(Dialog* d) {
  if (!d->image) {
    gtk_entry_set_text(GTK_ENTRY(d->index_entry), "");
    gtk_entry_set_text(GTK_ENTRY(d->hex_entry), "");
    gtk_widget_set_sensitive(d->index_entry, FALSE);
    gtk_widget_set_sensitive(d->hex_entry, FALSE);
    return;
  }
  char text[16];
  g_snprintf(text, sizeof text, "%d", d->col_index);
  gtk_entry_set_text(GTK_ENTRY(d->index_entry), text);
  if (d->col_index < colours(d) && d->image->cmap) {
    const guchar* c = d->image->cmap + 3 * d->col_index;
    g_snprintf(text, sizeof text, "#%02x%02x%02x", c[0], c[1], c[2]);
  } else {
    // With an empty colormap the index still reads 0, but there is no colour to show.
    text[0] = 0;
  }
  gtk_entry_set_text(GTK_ENTRY(d->hex_entry), text);
  gtk_widget_set_sensitive(d->index_entry, TRUE);
  gtk_widget_set_sensitive(d->hex_entry, TRUE);
}

void ipal_set_index(Dialog* d, int index) {
  if (index == d->col_index) return;
  const int old = d->col_index;
  // The new index has to be stored before either cell is drawn: ipal_draw_cell marks the cell
  // equal to col_index, so the old one loses its mark and the new one gains it.
  d->col_index = index;
  ipal_draw_cell(d, old);
  ipal_draw_cell(d, index);
  ipal_update_entries(d);
}

void update_add_item(Dialog* d) {
  gtk_widget_set_sensitive(d->add_item, d->image && colours(d) < 256);
}

// The user changed an entry: the colormap in place, the image told and
// marked as changed (the edit has no undo step, but must not be lost
// without a question at close). The image's displays queue their full
// redraw on the signal; the flush draws it now, as after any other edit.
void colour_written(KespImage* image, int index) {
  kesp_image_dirty(image);
  // The dialog's own repaint also comes from this signal, through image_cmap_change_cb. Callers
  // must therefore have written cmap and num_cols already; they pass -1 when the number of entries
  // changed.
  kesp_image_colormap_changed(image, index);
  qdisplays_flush();
}

// Switches to an image, or to none with null. Each accepted call puts the selection back on entry
// 0, even if the image is the one already shown, as happens when a rename rebuilds the menu.
void ipal_set_image(Dialog* d, KespImage* image) {
  if (image && !is_indexed_member(d, image)) {
    g_warning("ipal_set_image: the image is not an indexed image of the set");
    return;
  }
  if (d->image && !image) {
    // Without an image the palette takes no clicks.
    block_events(d, true);
    d->image = nullptr;
    if (GTK_WIDGET_MAPPED(d->palette)) ipal_clear(d);
  }
  // Reset before ipal_draw, which marks the selected cell.
  d->col_index = 0;
  if (image) {
    block_events(d, false);
    d->image = image;
    ipal_draw(d);
    // The grid may now have another size, and a new size allocation lets frame_size_alloc_cb
    // centre the frame again.
    gtk_widget_queue_resize(GTK_WIDGET(d));
  } else if (d->color_select) {
    color_select_hide(d->color_select);
  }
  update_add_item(d);
  ipal_update_entries(d);
}

void image_menu_callback(GtkWidget* item, gpointer image) {
  // The signal's data argument carries the image, so the dialog travels as data on the menu item.
  auto* d = static_cast<Dialog*>(gtk_object_get_data(GTK_OBJECT(item), "colormap_dialog"));
  if (d) ipal_set_image(d, static_cast<KespImage*>(image));
}

// What create_image_menu_cb carries from one image to the next: the item to select, its place in
// the menu, and the number of items appended so far.
struct MenuBuild {
  Dialog* dialog;
  GtkWidget* menu;
  KespImage* chosen;
  int position, count;
};

void create_image_menu_cb(gpointer object, gpointer data) {
  auto* b = static_cast<MenuBuild*>(data);
  auto* image = static_cast<KespImage*>(object);
  if (kesp_image_base_type(image) != INDEXED) return;
  char* label = lc_dialog_image_label(image);
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  g_free(label);
  gtk_object_set_data(GTK_OBJECT(item), "colormap_dialog", b->dialog);
  g_signal_connect(item, "activate", G_CALLBACK(image_menu_callback), image);
  gtk_menu_append(GTK_MENU(b->menu), item);
  gtk_widget_show(item);
  // The first indexed image is a provisional choice, and the image now shown replaces it when
  // reached. For an RGB image, then indexed A and B with B shown, A is chosen at position 0 and
  // then B at position 1; the RGB image takes no position.
  if (image == b->dialog->image || (!b->chosen && b->count == 0)) {
    b->chosen = image;
    b->position = b->count;
  }
  b->count++;
}

void ipal_update_image_list(Dialog* d) {
  MenuBuild b = {d, gtk_menu_new(), nullptr, 0, 0};
  kesp_set_foreach(d->context, create_image_menu_cb, &b);
  // The placeholder has no "activate" handler, so choosing it does nothing.
  if (b.count == 0) {
    GtkWidget* item = gtk_menu_item_new_with_label(_("none"));
    gtk_menu_append(GTK_MENU(b.menu), item);
    gtk_widget_show(item);
  }
  d->image_menu = b.menu;
  gtk_option_menu_set_menu(GTK_OPTION_MENU(d->option_menu), b.menu);
  if (!b.chosen) {
    gtk_widget_set_sensitive(d->vbox, FALSE);
    ipal_set_image(d, nullptr);
    return;
  }
  gtk_widget_set_sensitive(d->vbox, TRUE);
  gtk_option_menu_set_history(GTK_OPTION_MENU(d->option_menu), guint(b.position));
  // Setting the menu's history doesn't activate the item, so the image has to be set here.
  ipal_set_image(d, b.chosen);
}

// The colour selection may be open on an image other than the one shown, so its target is checked
// separately from the menu's choice.
void forget_edit_target(Dialog* d) {
  if (d->edit_image && !is_indexed_member(d, d->edit_image)) {
    d->edit_image = nullptr;
    if (d->color_select) color_select_hide(d->color_select);
  }
}

void set_addrem_cb(KespSet*, gpointer, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  ipal_update_image_list(d);
  forget_edit_target(d);
}

// The names are fixed in the item labels when the menu is built, so a rename needs a new menu.
void image_rename_cb(KespImage*, gpointer data) { ipal_update_image_list(static_cast<Dialog*>(data)); }

void image_cmap_change_cb(KespImage* image, int index, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  if (image == d->image && kesp_image_base_type(image) == INDEXED) {
    // Index -1 stands for the whole colormap. The number of entries may differ, so the grid is
    // laid out again; for a single entry its cell is enough.
    if (index == -1) {
      ipal_draw(d);
      gtk_widget_queue_resize(GTK_WIDGET(d));
    } else {
      ipal_draw_cell(d, index);
    }
    if (index == d->col_index || index == -1) ipal_update_entries(d);
    update_add_item(d);
  } else {
    // The image isn't the one shown, or is no longer indexed, so it may have to enter or leave the
    // menu.
    ipal_update_image_list(d);
    forget_edit_target(d);
  }
}

gboolean ipal_area_events(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  // The event type is tested first, because the button fields are valid only for button events.
  // FALSE is returned on every path, so GTK goes on handling the event.
  if (event->type != GDK_BUTTON_PRESS || !d->image) return FALSE;
  const guint button = event->button.button;
  if (button < 1 || button > 3 || d->grid.cell_size <= 0) return FALSE;
  const int x = int(event->button.x), y = int(event->button.y);
  const int s = d->grid.cell_size;
  if (x < 0 || y < 0 || x >= d->grid.columns * s || y >= d->grid.rows * s) return FALSE;
  // With cells of 16 pixels and 16 columns, a press at (40, 20) is column 2 of row 1, index 18.
  // The last row may be partly empty, hence the test against the number of colours that follows.
  const int index = (y / s) * d->grid.columns + x / s;
  if (index >= colours(d)) return FALSE;
  // Selected before the signal goes out, so a handler that asks for the index gets the new one.
  // Pressing button 1 on the entry already selected still emits the signal.
  ipal_set_index(d, index);
  if (button == 1) kesp_colormap_dialog_selected(d);
  if (button == 3) {
    ipal_edit_callback(nullptr, d);
  }
  return FALSE;
}

void index_entry_change_cb(GtkWidget* entry, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  if (!d->image) return;
  int index;
  if (colormap_parse_index(gtk_entry_get_text(GTK_ENTRY(entry)), colours(d), &index))
    ipal_set_index(d, index);
  // Done for rejected text as well, which puts the current index back in the entry.
  ipal_update_entries(d);
}

void hex_entry_change_cb(GtkWidget* entry, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  if (!d->image) return;
  guint32 rgb;
  // No colours: there is no entry to write.
  if (d->col_index < colours(d) && d->image->cmap &&
      colormap_parse_hex(gtk_entry_get_text(GTK_ENTRY(entry)), &rgb)) {
    guchar* c = d->image->cmap + 3 * d->col_index;
    // For 0x12ab34 the shifts and the cut to 8 bits give 0x12, 0xab and 0x34.
    c[0] = guchar(rgb >> 16);
    c[1] = guchar(rgb >> 8);
    c[2] = guchar(rgb);
    colour_written(d->image, d->col_index);
  }
  ipal_update_entries(d);
}

void ipal_add_callback(GtkWidget*, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  KespImage* image = d->image;
  if (!image) return;
  if (image->num_cols >= 256) {
    g_message("%s", _("The colormap already holds 256 colours."));
    return;
  }
  // An empty colormap has no entry to copy.
  if (image->num_cols <= 0 || !image->cmap || d->col_index >= image->num_cols) return;
  // The selected entry is copied to the end, so cmap must have room beyond num_cols. With 10
  // colours and entry 3 selected, bytes 9 to 11 go to bytes 30 to 32. The selection stays on entry
  // 3.
  memcpy(image->cmap + 3 * image->num_cols, image->cmap + 3 * d->col_index, 3);
  image->num_cols++;
  colour_written(image, -1);
}

void ipal_select_callback(int r, int g, int b, int state, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  // Colours passing by while the user is still choosing leave the colormap alone.
  if (state == NOTEBOOK_STATE_UPDATE) return;
  if (state != NOTEBOOK_STATE_OK) {
    color_select_hide(d->color_select);
    return;
  }
  KespImage* image = d->edit_image;
  // The set or the colormap may have changed while the colour selection was open, so the recorded
  // target is checked again before writing. A target already forgotten is null and fails the first
  // test.
  if (!is_indexed_member(d, image) || !image->cmap || d->edit_index >= image->num_cols) return;
  guchar* c = image->cmap + 3 * d->edit_index;
  c[0] = guchar(r);
  c[1] = guchar(g);
  c[2] = guchar(b);
  colour_written(image, d->edit_index);
}

// Hiding keeps the dialog, its image and its signal handlers for the next
// kesp_colormap_dialog_show.
void ipal_close_callback(GtkWidget*, gpointer data) { gtk_widget_hide(GTK_WIDGET(data)); }

gboolean hide_on_delete(GtkWidget* w, GdkEvent*, gpointer) {
  // Returning TRUE keeps GTK from destroying the window, its default answer to a delete event.
  gtk_widget_hide(w);
  return TRUE;
}

// Replaces the request the event box derived from its child. A widget not yet allocated is 1 pixel
// wide and asks for 0 × 60; an area of 300 × 40 asks for 300 × 60.
void window_size_req_cb(GtkWidget* area, GtkRequisition* req, gpointer) {
  // The area keeps the size the window gave it; the grid adapts to it.
  if (area->allocation.width > 1) {
    req->width = area->allocation.width;
    req->height = std::max(area->allocation.height, 60);
  } else {
    req->width = 0;
    req->height = 60;
  }
}

// Redraws for the area's new size and then places the frame in its middle. The drawing comes first
// because it sets pixels_width and pixels_height, from which the frame's size is worked out.
void frame_size_alloc_cb(GtkWidget*, GtkAllocation* alloc, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  if (d->image)
    ipal_draw(d);
  else
    ipal_clear(d);
  // The frame's request from the palette's new size (the cached one is
  // from before the redraw).
  const int edge = GTK_CONTAINER(d->frame)->border_width;
  GtkRequisition req = {d->pixels_width + 2 * (edge + d->frame->style->xthickness),
                        d->pixels_height + 2 * (edge + d->frame->style->ythickness)};
  GtkAllocation a;
  // Clipped to the area and centred in it. A palette 240 wide with thickness 2 and no border needs
  // 244; in an area of 300 the frame starts at (300 - 244) / 2 = 28.
  a.width = std::min(req.width, alloc->width);
  a.height = std::min(req.height, alloc->height);
  // Inside the event box's own window.
  a.x = std::max(0, (alloc->width - req.width) / 2);
  a.y = std::max(0, (alloc->height - req.height) / 2);
  gtk_widget_size_allocate(d->frame, &a);
}

// GTK may run destroy more than once on an object, so each resource is cleared once released. The
// handlers must leave the set, or it would go on calling them with a dead dialog.
void kesp_colormap_dialog_destroy(GtkObject* object) {
  auto* d = reinterpret_cast<Dialog*>(object);
  if (d->context) {
    if (d->add_signal) g_signal_handler_disconnect(d->context, d->add_signal);
    if (d->remove_signal) g_signal_handler_disconnect(d->context, d->remove_signal);
    kesp_set_remove_handler(d->context, d->rename_handler);
    kesp_set_remove_handler(d->context, d->cmap_changed_handler);
    d->context = nullptr;
  }
  if (d->color_select) color_select_free(d->color_select);
  d->color_select = nullptr;
  g_free(d->pixels);
  d->pixels = nullptr;
  d->image = d->edit_image = nullptr;
  if (GTK_OBJECT_CLASS(parent_class)->destroy) GTK_OBJECT_CLASS(parent_class)->destroy(object);
}

void kesp_colormap_dialog_class_init(KespColormapDialogClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  parent_class = static_cast<GtkDialogClass*>(gtk_type_class(gtk_dialog_get_type()));
  // The signal carries no arguments; handlers read the image and index through
  // kesp_colormap_dialog_image and kesp_colormap_dialog_col_index.
  selected_signal = gtk_signal_new("selected", GTK_RUN_FIRST, GTK_CLASS_TYPE(object_class),
                                   GTK_SIGNAL_OFFSET(KespColormapDialogClass, selected),
                                   gtk_marshal_NONE__NONE, GTK_TYPE_NONE, 0);
  klass->selected = nullptr;
  object_class->destroy = kesp_colormap_dialog_destroy;
}

GtkWidget* labelled(GtkWidget* box, const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 2);
  return label;
}

Dialog* ipal_create(KespSet* set) {
  auto* d = reinterpret_cast<Dialog*>(gtk_type_new(kesp_colormap_dialog_get_type()));
  d->context = set;
  d->cmap_changed_handler = kesp_set_add_handler(set, "colormap_changed",
                                                 GTK_SIGNAL_FUNC(image_cmap_change_cb), d);
  d->rename_handler = kesp_set_add_handler(set, "rename", GTK_SIGNAL_FUNC(image_rename_cb), d);

  GtkWindow* window = GTK_WINDOW(d);
  gtk_window_set_wmclass(window, "indexed_color_palette", "Kesp");
  gtk_window_set_title(window, _("Indexed Color Palette"));
  gtk_window_set_policy(window, TRUE, TRUE, TRUE);
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accels);
  // The window holds its own reference to the group.
  g_object_unref(accels);
  g_signal_connect(d, "delete_event", G_CALLBACK(hide_on_delete), nullptr);

  d->vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(d->vbox), 1);
  gtk_box_pack_start(GTK_BOX(d->dialog.vbox), d->vbox, TRUE, TRUE, 0);

  GtkWidget* top = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(d->vbox), top, FALSE, FALSE, 0);
  labelled(top, _("Image:"));
  d->option_menu = gtk_option_menu_new();
  gtk_box_pack_start(GTK_BOX(top), d->option_menu, TRUE, TRUE, 0);
  GtkWidget* bar = gtk_menu_bar_new();
  gtk_box_pack_start(GTK_BOX(top), bar, FALSE, FALSE, 0);
  GtkWidget* ops = gtk_menu_item_new();
  GtkWidget* ops_box = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(ops_box), gtk_arrow_new(GTK_ARROW_DOWN, GTK_SHADOW_OUT), FALSE,
                     FALSE, 0);
  gtk_box_pack_start(GTK_BOX(ops_box), gtk_label_new(_("Operations")), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(ops), ops_box);
  gtk_menu_bar_append(GTK_MENU_BAR(bar), ops);
  MenuItemEntry items[] = {
      {N_("Add"), 'N', GDK_CONTROL_MASK, ipal_add_callback, d, nullptr, nullptr},
      {N_("Edit"), 'E', GDK_CONTROL_MASK, ipal_edit_callback, d, nullptr, nullptr},
      {N_("Close"), 'W', GDK_CONTROL_MASK, ipal_close_callback, d, nullptr, nullptr},
      {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
  };
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(ops), menu_build_from_items(items, accels));
  // menu_build_from_items stores the widgets in the array, so this can be read only after the
  // call. Index 0 is Add; moving that row means changing this line.
  d->add_item = items[0].widget;

  GtkWidget* row = gtk_hbox_new(TRUE, 1);
  gtk_box_pack_start(GTK_BOX(d->vbox), row, TRUE, TRUE, 0);
  d->area = gtk_event_box_new();
  // The palette changes size as it is redrawn; this lets the area settle such changes itself
  // instead of passing them up to the window.
  gtk_container_set_resize_mode(GTK_CONTAINER(d->area), GTK_RESIZE_QUEUE);
  gtk_box_pack_start(GTK_BOX(row), d->area, TRUE, TRUE, 0);
  // Connected after the default handlers, so the size request can be overridden and the area's
  // allocation is already up to date when frame_size_alloc_cb reads it.
  g_signal_connect_after(d->area, "size_request", G_CALLBACK(window_size_req_cb), d);
  g_signal_connect_after(d->area, "size_allocate", G_CALLBACK(frame_size_alloc_cb), d);
  d->frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(d->frame), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(d->area), d->frame);
  d->palette = gtk_preview_new(GTK_PREVIEW_COLOR);
  gtk_preview_size(GTK_PREVIEW(d->palette), 256, 256);
  gtk_widget_add_events(d->palette, GDK_BUTTON_PRESS_MASK);
  d->event_handler = g_signal_connect(d->palette, "event", G_CALLBACK(ipal_area_events), d);
  // There is no image yet; ipal_set_image unblocks the handler when it gets one.
  block_events(d, true);
  gtk_container_add(GTK_CONTAINER(d->frame), d->palette);

  GtkWidget* entries = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(d->vbox), entries, FALSE, FALSE, 0);
  labelled(entries, _("Index:"));
  // Three digits are enough for indices up to 255, and seven characters below for a triplet with
  // its leading #.
  d->index_entry = gtk_entry_new_with_max_length(3);
  gtk_box_pack_start(GTK_BOX(entries), d->index_entry, TRUE, TRUE, 0);
  labelled(entries, _("Hex Triplet:"));
  d->hex_entry = gtk_entry_new_with_max_length(7);
  gtk_box_pack_start(GTK_BOX(entries), d->hex_entry, TRUE, TRUE, 0);
  g_signal_connect(d->index_entry, "activate", G_CALLBACK(index_entry_change_cb), d);
  g_signal_connect(d->hex_entry, "activate", G_CALLBACK(hex_entry_change_cb), d);

  ActionAreaButton buttons[] = {{N_("Close"), ipal_close_callback, d, nullptr}};
  action_area_build(GTK_DIALOG(d), buttons, 1, 0);

  gtk_widget_show_all(d->vbox);
  // Runs after all widgets exist, since it fills the menu, the palette, the entries and the Add
  // item.
  ipal_update_image_list(d);
  d->add_signal = g_signal_connect(set, "add", G_CALLBACK(set_addrem_cb), d);
  d->remove_signal = g_signal_connect(set, "remove", G_CALLBACK(set_addrem_cb), d);
  return d;
}

}  // namespace

void ipal_edit_callback(GtkWidget*, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  if (!d->image || !d->image->cmap || d->col_index >= colours(d)) return;
  const guchar* c = d->image->cmap + 3 * d->col_index;
  // The target is recorded apart from the selection, so the user may select another entry or image
  // while the colour selection is open and OK still writes the entry it was opened for.
  d->edit_image = d->image;
  d->edit_index = d->col_index;
  if (!d->color_select) {
    d->color_select = color_select_new(c[0], c[1], c[2], ipal_select_callback, d, FALSE);
  } else {
    color_select_show(d->color_select);
    color_select_set_color(d->color_select, c[0], c[1], c[2], TRUE);
  }
}

GtkType kesp_colormap_dialog_get_type() {
  static GtkType type = 0;
  // Registered on the first call; later calls return the stored type.
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespColormapDialog");
    info.object_size = sizeof(KespColormapDialog);
    info.class_size = sizeof(KespColormapDialogClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_colormap_dialog_class_init);
    type = gtk_type_unique(gtk_dialog_get_type(), &info);
  }
  return type;
}

// The dialog comes back hidden, to be opened with kesp_colormap_dialog_show. The set is used
// without taking a reference here.
KespColormapDialog* kesp_colormap_dialog_create(KespSet* images) {
  kesp_return_val_if_fail(KESP_IS_SET(images), nullptr);
  return ipal_create(images);
}

void kesp_colormap_dialog_connect_selected(ColormapSelectedFunc handler, void* data,
                                           KespColormapDialog* dialog) {
  g_signal_connect(dialog, "selected", G_CALLBACK(handler), data);
}

void kesp_colormap_dialog_selected(KespColormapDialog* dialog) {
  gtk_signal_emit(GTK_OBJECT(dialog), selected_signal);
}

void kesp_colormap_dialog_show(KespColormapDialog* dialog) {
  if (!dialog) return;
  // Shown before raising, because a dialog that was never shown has no GDK window yet.
  gtk_widget_show(GTK_WIDGET(dialog));
  gdk_window_raise(GTK_WIDGET(dialog)->window);
}

KespImage* kesp_colormap_dialog_image(KespColormapDialog* dialog) {
  return dialog ? dialog->image : nullptr;
}

// 0 is also the first entry's index and the answer for a null dialog, so check
// kesp_colormap_dialog_image before using it.
int kesp_colormap_dialog_col_index(KespColormapDialog* dialog) {
  return dialog ? dialog->col_index : 0;
}
