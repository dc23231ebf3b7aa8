// Widget constructors, application and dialog windows, menus from tables.
#include "libs/hox/hoxui.h"

#include <stdlib.h>

#include <initializer_list>

#include "libs/hox/hox_check.h"

namespace {

// Wraps GTK 2 widget creation so that one call builds, styles, places, connects and shows a
// widget. The usual path is finish for the style, place for the container, then the signal and
// auto_show. Two pieces of shared state steer this: the style stack, which an application window
// pushes on creation and removes on destruction, and the auto-show flag. Widgets therefore look
// like the innermost application window open when they were built. Menus are built recursively
// from tables, and dialogs are assembled from the box, frame and button constructors here.
constexpr const char* kModule = "hoxui";

// The styles of open application windows, innermost first. GTK 2 has no
// default-style stack, so the constructors of this library apply the top
// one to what they build.
GSList* style_stack = nullptr;

// Types are compared exactly, so a container derived from GtkVBox or GtkHBox does not count as a
// box here and is filled through gtk_container_add.
bool is_exact_box(GtkWidget* container) {
  const GType t = G_OBJECT_TYPE(container);
  return t == GTK_TYPE_VBOX || t == GTK_TYPE_HBOX;
}

// Expand, fill and padding take effect only in a plain vertical or horizontal box. With no
// container the widget stays without a parent, and the caller has to put it somewhere.
void place(GtkWidget* widget, GtkWidget* container, gboolean expand, gboolean fill,
           guint padding) {
  if (!container) return;
  if (is_exact_box(container))
    gtk_box_pack_start(GTK_BOX(container), widget, expand, fill, padding);
  else
    gtk_container_add(GTK_CONTAINER(container), widget);
}

// Used for the outermost widget of a construction. Inner parts such as button labels are often
// shown unconditionally, so that showing the outer widget later is enough to reveal them.
void auto_show(GtkWidget* widget) {
  if (_HoxAutoShowFlag) gtk_widget_show(widget);
}

// Hands the widget back so that a GTK constructor call can be wrapped directly. Each inner widget
// needs its own call, because gtk_widget_set_style does not reach children.
GtkWidget* finish(GtkWidget* widget) {
  hox_ui_take_style(widget);
  return widget;
}

// The border is free space inside the edge of the new box on all four sides. Padding is space
// around the box in its parent, and applies only if place packs it into a box.
GtkWidget* make_box(bool vertical, GtkWidget* container, gint homogeneous, gint expand,
                    gint fill, gint spacing, gint padding, gint border) {
  GtkWidget* box = vertical ? gtk_vbox_new(homogeneous, spacing) : gtk_hbox_new(homogeneous, spacing);
  finish(box);
  gtk_container_set_border_width(GTK_CONTAINER(box), border);
  place(box, container, expand, fill, padding);
  auto_show(box);
  return box;
}

// The child of a pixmap button: box of pixmap and label, or the one given.
void fill_pixmap_button(GtkWidget* button, const char* label, GdkPixmap* pixmap, GdkBitmap* mask) {
  // A button holds a single child, so pixmap and label together need a box between them, with the
  // pixmap first. With neither, the button stays empty and the caller can add a child.
  if (label && pixmap) {
    GtkWidget* box = hox_hbox_new(button, FALSE, FALSE, TRUE, 0, 0, 1);
    hox_pixmap_new(pixmap, mask, box);
    hox_label_new(label, box);
  } else if (pixmap) {
    hox_pixmap_new(pixmap, mask, button);
  } else if (label) {
    hox_label_new(label, button);
  }
}

GtkWidget* make_scale(bool vertical, const char* label, GtkWidget* container,
                      HoxScaleSettings* svals, GCallback callback) {
  HOX_CHECK(kModule, svals!=NULL);
  // The label goes into the same container as the scale, so a labelled scale needs a container
  // that takes more than one child. Without a container the label is dropped.
  if (label && container) {
    GtkWidget* l = finish(gtk_label_new(label));
    gtk_container_add(GTK_CONTAINER(container), l);
    gtk_widget_show(l);
  }
  // A GTK range stops at upper minus page_size: with upper 100 and page_size 10, the highest value
  // the user can reach is 90.
  GtkObject* adj = gtk_adjustment_new(svals->value, svals->lower, svals->upper, svals->step_inc,
                                      svals->page_inc, svals->page_size);
  GtkWidget* scale = vertical ? gtk_vscale_new(GTK_ADJUSTMENT(adj))
                              : gtk_hscale_new(GTK_ADJUSTMENT(adj));
  finish(scale);
  // The other side keeps its natural size (-1; GTK 2 would take 0 literally).
  if (vertical)
    gtk_widget_set_size_request(scale, -1, gint(svals->size));
  else
    gtk_widget_set_size_request(scale, gint(svals->size), -1);
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  gtk_range_set_update_policy(GTK_RANGE(scale), GtkUpdateType(svals->update_policy));
  gtk_scale_set_draw_value(GTK_SCALE(scale), svals->draw_value);
  place(scale, container, FALSE, FALSE, 0);
  // The signal belongs to the adjustment, so the callback gets the adjustment as its first
  // argument and the scale as its data.
  if (callback) g_signal_connect(adj, "value_changed", callback, scale);
  auto_show(scale);
  return scale;
}

// The colour is copied by value into the style. If no colour comes back, the field keeps what
// gtk_style_new put there.
void set_style_colour(GtkStyle* style, GdkColor* field, HoxVisualRecord* visinfo, int r, int g,
                      int b) {
  if (GdkColor* c = hox_rgb_to_gdkcolor(visinfo, r, g, b)) *field = *c;
  (void)style;
}

}  // namespace

// Does nothing while no application window is open, which leaves the widget with the theme's
// style. The widget takes its own reference to the style.
void hox_ui_take_style(GtkWidget* widget) {
  if (style_stack) gtk_widget_set_style(widget, static_cast<GtkStyle*>(style_stack->data));
}

extern "C" {

// Read at the moment a widget is built; changing it does not show or hide existing widgets.
gint32 _HoxAutoShowFlag = 1;

GtkWidget* hox_vbox_new(GtkWidget* container, gint homogeneous, gint expand, gint fill,
                        gint spacing, gint padding, gint border) {
  return make_box(true, container, homogeneous, expand, fill, spacing, padding, border);
}

GtkWidget* hox_hbox_new(GtkWidget* container, gint homogeneous, gint expand, gint fill,
                        gint spacing, gint padding, gint border) {
  return make_box(false, container, homogeneous, expand, fill, spacing, padding, border);
}

GtkWidget* hox_frame_new(const char* label, GtkWidget* container, GtkShadowType shadow,
                         gint expand, gint fill, gint padding, gint border) {
  GtkWidget* frame = finish(gtk_frame_new(label));
  gtk_frame_set_shadow_type(GTK_FRAME(frame), shadow);
  gtk_container_set_border_width(GTK_CONTAINER(frame), border);
  place(frame, container, expand, fill, padding);
  auto_show(frame);
  return frame;
}

GtkWidget* hox_vseparator_new(GtkWidget* container) {
  GtkWidget* sep = finish(gtk_vseparator_new());
  // Added without packing arguments, so in a box the separator gets GTK's default packing, which
  // expands and fills.
  if (container) gtk_container_add(GTK_CONTAINER(container), sep);
  auto_show(sep);
  return sep;
}

GtkWidget* hox_hseparator_new(GtkWidget* container) {
  GtkWidget* sep = finish(gtk_hseparator_new());
  if (container) gtk_container_add(GTK_CONTAINER(container), sep);
  auto_show(sep);
  return sep;
}

GtkWidget* hox_label_new(const char* text, GtkWidget* container) {
  GtkWidget* label = finish(gtk_label_new(text ? text : " "));
  place(label, container, FALSE, FALSE, 0);
  auto_show(label);
  return label;
}

GtkWidget* hox_label_aligned_new(const char* text, GtkWidget* container, double xalign,
                                 double yalign) {
  GtkWidget* label = finish(gtk_label_new(text ? text : " "));
  // Alignment matters only where the label gets more room than it needs. Packed without expansion
  // in a vertical box, it has the full width but just its own height, so xalign shows and yalign
  // does not; in a horizontal box it is the reverse.
  gtk_misc_set_alignment(GTK_MISC(label), gfloat(xalign), gfloat(yalign));
  place(label, container, FALSE, FALSE, 0);
  auto_show(label);
  return label;
}

GtkWidget* hox_drawing_area_new(GtkWidget* container, gint width, gint height, gint event_mask,
                                GCallback handler) {
  GtkWidget* area = finish(gtk_drawing_area_new());
  gtk_widget_set_size_request(area, width, height);
  // The event mask has to be set before the widget is realized, which placing and showing it in a
  // visible window can bring about.
  gtk_widget_set_events(area, event_mask);
  place(area, container, FALSE, FALSE, 0);
  // The general "event" signal delivers all selected event types to one handler, ahead of their
  // specific signals. Returning TRUE from it stops further handling.
  if (handler) g_signal_connect(area, "event", handler, area);
  auto_show(area);
  return area;
}

// Returns the inner pixmap, not the alignment that was put in the container. To move or remove the
// whole construction, or to place it when no container was given, the caller needs the pixmap's
// parent.
GtkWidget* hox_pixmap_new(GdkPixmap* pixm, GdkBitmap* mask, GtkWidget* container) {
  HOX_CHECK(kModule, pixm != NULL);
  GtkWidget* align = finish(gtk_alignment_new(0.5, 0.5, 0, 0));
  gtk_container_set_border_width(GTK_CONTAINER(align), 2);
  GtkWidget* pixmap = finish(gtk_pixmap_new(pixm, mask));
  gtk_container_add(GTK_CONTAINER(align), pixmap);
  if (container) gtk_container_add(GTK_CONTAINER(container), align);
  gtk_widget_show(pixmap);
  auto_show(align);
  return pixmap;
}

GtkWidget* hox_hscale_new(const char* label, GtkWidget* container, HoxScaleSettings* svals,
                          GCallback callback) {
  return make_scale(false, label, container, svals, callback);
}

GtkWidget* hox_vscale_new(const char* label, GtkWidget* container, HoxScaleSettings* svals,
                          GCallback callback) {
  return make_scale(true, label, container, svals, callback);
}

// With a label, label and entry share a new horizontal box, which is created even if there is no
// container. With neither label nor container the entry is returned unplaced and hidden, whatever
// the auto-show flag says.
GtkWidget* hox_entryfield_text_new(const char* label, GtkWidget* container, const char* text,
                                   GCallback callback) {
  GtkWidget* parent = container;
  GtkWidget* label_widget = nullptr;
  if (label) {
    parent = finish(gtk_hbox_new(FALSE, 0));
    gtk_container_set_border_width(GTK_CONTAINER(parent), 2);
    place(parent, container, FALSE, FALSE, 0);
    gtk_widget_show(parent);
    label_widget = finish(gtk_label_new(label));
    gtk_container_add(GTK_CONTAINER(parent), label_widget);
    gtk_widget_show(label_widget);
  }
  GtkWidget* entry = finish(gtk_entry_new());
  // Set before the callback is connected, so the initial text does not report a change.
  if (text) gtk_entry_set_text(GTK_ENTRY(entry), text);
  g_object_set_data(G_OBJECT(entry), "EntryLabel", label_widget);
  if (parent) {
    gtk_container_add(GTK_CONTAINER(parent), entry);
    auto_show(entry);
  }
  if (callback) g_signal_connect(entry, "changed", callback, entry);
  return entry;
}

GtkWidget* hox_entryfield_new(const char* label, GtkWidget* container, double value,
                              GCallback callback) {
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  // Writes a decimal point whatever the locale, with six decimals: 2.5 becomes "2.500000". Text
  // read back from the entry should be parsed independently of the locale too.
  g_ascii_formatd(text, sizeof text, "%f", value);
  return hox_entryfield_text_new(label, container, text, callback);
}

GtkWidget* hox_pushbutton_new(const char* label, GtkWidget* container, gint expand, gint fill,
                              gint padding, GCallback callback) {
  GtkWidget* button = finish(gtk_button_new());
  if (label) {
    GtkWidget* l = finish(gtk_label_new(label));
    gtk_container_add(GTK_CONTAINER(button), l);
    gtk_widget_show(l);
  }
  place(button, container, expand, fill, padding);
  if (callback) g_signal_connect(button, "clicked", callback, button);
  auto_show(button);
  return button;
}

GtkWidget* hox_pushbutton_pixmap_new(const char* label, GdkPixmap* pixmap, GdkBitmap* mask,
                                     GtkWidget* container, gint expand, gint fill, gint padding,
                                     GCallback callback) {
  GtkWidget* button = finish(gtk_button_new());
  fill_pixmap_button(button, label, pixmap, mask);
  place(button, container, expand, fill, padding);
  if (callback) g_signal_connect(button, "clicked", callback, button);
  auto_show(button);
  return button;
}

GtkWidget* hox_togglebutton_pixmap_new(const char* label, GdkPixmap* pixmap, GdkBitmap* mask,
                                       GtkWidget* container, gint expand, gint fill,
                                       gint padding, GCallback callback) {
  GtkWidget* button = finish(gtk_toggle_button_new());
  fill_pixmap_button(button, label, pixmap, mask);
  place(button, container, expand, fill, padding);
  // "toggled" comes for switching on as well as off, so the callback has to ask the button for its
  // state.
  if (callback) g_signal_connect(button, "toggled", callback, button);
  auto_show(button);
  return button;
}

GtkWidget* hox_checkbutton_new(const char* label, GtkWidget* container, gint active,
                               GCallback callback) {
  GtkWidget* button = finish(label ? gtk_check_button_new_with_label(label)
                                   : gtk_check_button_new());
  // The label that GTK creates inside the button is a widget of its own and needs the style
  // separately.
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(button))) hox_ui_take_style(child);
  // The initial state is set before connecting, so it does not call the callback.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), active);
  place(button, container, TRUE, TRUE, 0);
  if (callback) g_signal_connect(button, "toggled", callback, button);
  auto_show(button);
  return button;
}

GtkWidget* hox_radiobutton_new(const char* label, GtkWidget* container, GtkWidget* previous,
                               GCallback callback) {
  // Any member of the group will do as previous. The group is asked for each time because adding a
  // button changes the head of its list. NULL starts a new group, whose first button is active; a
  // later switch emits "toggled" on both the old and the new button.
  GSList* group = previous ? gtk_radio_button_get_group(GTK_RADIO_BUTTON(previous)) : nullptr;
  GtkWidget* button = finish(label ? gtk_radio_button_new_with_label(group, label)
                                   : gtk_radio_button_new(group));
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(button))) hox_ui_take_style(child);
  place(button, container, TRUE, TRUE, 0);
  if (callback) g_signal_connect(button, "toggled", callback, button);
  auto_show(button);
  return button;
}

GtkWidget* hox_radiobutton_pixmap_new(const char* label, GdkPixmap* pixmap, GdkBitmap* mask,
                                      GtkWidget* container, GtkWidget* previous,
                                      GCallback callback) {
  GSList* group = previous ? gtk_radio_button_get_group(GTK_RADIO_BUTTON(previous)) : nullptr;
  GtkWidget* button = finish(gtk_radio_button_new(group));
  // Without the indicator the radio button is drawn like an ordinary toggle button that stays
  // pressed, so the pixmap is its whole face.
  gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(button), FALSE);
  fill_pixmap_button(button, label, pixmap, mask);
  if (container) {
    // Unlike place, this test also accepts types derived from the two boxes.
    if (GTK_IS_VBOX(container) || GTK_IS_HBOX(container))
      gtk_box_pack_start(GTK_BOX(container), button, TRUE, TRUE, 0);
    else
      gtk_container_add(GTK_CONTAINER(container), button);
  }
  if (callback) g_signal_connect(button, "toggled", callback, button);
  auto_show(button);
  return button;
}

GtkWidget* hox_option_menu_new(const char* label, GtkWidget* container, gint expand, gint fill,
                               gint padding, const char** items, GCallback callback,
                               gpointer data) {
  GtkWidget* parent = container;
  if (label) {
    parent = hox_hbox_new(container, FALSE, FALSE, FALSE, 5, 0, 0);
    hox_label_new(label, parent);
  }
  GtkWidget* option = finish(gtk_option_menu_new());
  GtkWidget* menu = finish(gtk_menu_new());
  for (int i = 0; items && items[i]; i++) {
    GtkWidget* item = finish(gtk_menu_item_new_with_label(items[i]));
    // The callback finds the chosen entry through this index: items "A", "B", NULL give 0 and 1.
    // Index 0 is stored as a null pointer, which reads back as 0 as well.
    g_object_set_data(G_OBJECT(item), "_HoxOptionMenuItemID", GINT_TO_POINTER(i));
    // The data here is the caller's own pointer, not the widget as with the other constructors.
    if (callback) g_signal_connect(item, "activate", callback, data);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
  }
  // The menu is attached once it is filled, so the option menu can size itself for the items and
  // display the first one.
  gtk_option_menu_set_menu(GTK_OPTION_MENU(option), menu);
  place(option, parent, expand, fill, padding);
  auto_show(option);
  return option;
}

// The table ends at a row whose label is NULL; an empty label still makes an item. The items keep
// pointers to their rows, so the table must outlive the menu. Building twice from one table leaves
// row->widget pointing at the later items.
GtkWidget* hox_menu_new(HoxMenuItem* items, GtkAccelGroup* accel_group) {
  GtkWidget* menu = finish(gtk_menu_new());
  for (HoxMenuItem* row = items; row && row->label; row++) {
    GtkWidget* item;
    // Only the first character counts, so "-" and "--" both give a separator. The callback,
    // submenu and accelerator of such a row are ignored.
    if (row->label[0] == '-') {
      item = finish(gtk_menu_item_new());
    } else {
      item = finish(gtk_menu_item_new_with_label(row->label));
      if (row->accelerator_key && accel_group)
        gtk_widget_add_accelerator(item, "activate", accel_group, guchar(row->accelerator_key),
                                   GdkModifierType(row->accelerator_mods),
                                   GtkAccelFlags(GTK_ACCEL_VISIBLE | GTK_ACCEL_LOCKED));
      if (row->callback) g_signal_connect(item, "activate", row->callback, item);
      // Submenus share the accelerator group, so their keys work in the same window. A table must
      // not contain itself, or the recursion would not end.
      if (row->submenu)
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), hox_menu_new(row->submenu, accel_group));
    }
    g_object_set_data(G_OBJECT(item), "_HoxMenuItem", row);
    row->widget = item;
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
  }
  return menu;
}

// Top-level rows use label, submenu and callback only: a leading "-" is plain text here, and an
// accelerator is not installed at this level. The rows are tied to the items as in hox_menu_new.
GtkWidget* hox_menu_bar_new(GtkWidget* container, HoxMenuItem* items,
                            GtkAccelGroup* accel_group) {
  GtkWidget* bar = finish(gtk_menu_bar_new());
  for (HoxMenuItem* row = items; row && row->label; row++) {
    GtkWidget* item = finish(gtk_menu_item_new_with_label(row->label));
    if (row->submenu)
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), hox_menu_new(row->submenu, accel_group));
    if (row->callback) g_signal_connect(item, "activate", row->callback, item);
    g_object_set_data(G_OBJECT(item), "_HoxMenuItem", row);
    row->widget = item;
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    gtk_widget_show(item);
  }
  place(bar, container, FALSE, TRUE, 0);
  auto_show(bar);
  return bar;
}

GtkWidget* hox_image_menu_new(void) { return nullptr; }

void hox_auto_show(gint flag) {
  // Other values are ignored and leave the current setting in place.
  if (flag == 0 || flag == 1) _HoxAutoShowFlag = flag;
}

void hox_cursor_set(GdkWindow* window, GdkCursorType cursor_type) {
  HOX_CHECK(kModule, window!=NULL);
  GdkCursor* cursor = gdk_cursor_new(cursor_type);
  gdk_window_set_cursor(window, cursor);
  // The window holds its own reference to the cursor. The flush after this sends the request at
  // once, so the new shape appears even if the program stays busy and does not return to the main
  // loop.
  gdk_cursor_unref(cursor);
  gdk_flush();
}

// The failure exits all come before the colormap and style are pushed, so they only free memory.
// The new window is not shown; that is left to the caller.
HoxAppWindow* hox_application_window_new(const char* title) {
  HoxAppWindow* appwin = static_cast<HoxAppWindow*>(calloc(1, sizeof(HoxAppWindow)));
  if (!appwin) return nullptr;
  appwin->visinfo = hox_visualinfo_new();
  if (!appwin->visinfo) {
    free(appwin);
    return nullptr;
  }
  appwin->style = gtk_style_new();
  if (!appwin->style) {
    hox_visualinfo_destroy(appwin->visinfo);
    free(appwin);
    return nullptr;
  }
  GtkStyle* st = appwin->style;
  HoxVisualRecord* vi = appwin->visinfo;
  // Only the listed states are changed. The insensitive text colour and the active and prelight
  // backgrounds, for example, keep the style's defaults.
  for (GtkStateType s : {GTK_STATE_NORMAL, GTK_STATE_ACTIVE, GTK_STATE_PRELIGHT})
    set_style_colour(st, &st->fg[s], vi, 0, 0, 0);
  set_style_colour(st, &st->fg[GTK_STATE_SELECTED], vi, 255, 255, 255);
  set_style_colour(st, &st->bg[GTK_STATE_NORMAL], vi, 215, 215, 215);
  set_style_colour(st, &st->bg[GTK_STATE_INSENSITIVE], vi, 215, 215, 215);
  set_style_colour(st, &st->bg[GTK_STATE_SELECTED], vi, 0, 0, 156);
  // Pushed before the window is created so that the window and what is built after it use the
  // colormap the colours above were made for. It stays pushed until the window is destroyed.
  gtk_widget_push_colormap(vi->colormap);
  // The stack only borrows the style; the reference belongs to appwin.
  style_stack = g_slist_prepend(style_stack, st);
  appwin->widget = finish(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(GTK_WINDOW(appwin->widget), title);
  appwin->accel_group = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(appwin->widget), appwin->accel_group);
  return appwin;
}

void hox_application_window_destroy(HoxAppWindow* appwin) {
  HOX_CHECK(kModule, appwin!=NULL);
  // This pops whichever colormap is on top, so nested application windows have to be destroyed
  // innermost first. The style, by contrast, is removed by its pointer, and must leave the stack
  // before its reference is dropped, or later constructors would apply a dead style.
  gtk_widget_pop_colormap();
  style_stack = g_slist_remove(style_stack, appwin->style);
  gtk_widget_destroy(appwin->widget);
  g_object_unref(appwin->accel_group);
  g_object_unref(appwin->style);
  hox_visualinfo_destroy(appwin->visinfo);
  free(appwin);
}

HoxDialogWindow* hox_dialog_window_new(const char* title, gint type, GCallback ok_callback,
                                       GCallback cancel_callback, GCallback help_callback) {
  HoxDialogWindow* dialog = static_cast<HoxDialogWindow*>(calloc(1, sizeof(HoxDialogWindow)));
  if (!dialog) return nullptr;
  // A plain top-level window: it holds the one outer box.
  dialog->widget = finish(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_type_hint(GTK_WINDOW(dialog->widget), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_title(GTK_WINDOW(dialog->widget), title);
  gtk_window_set_policy(GTK_WINDOW(dialog->widget), FALSE, TRUE, TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog->widget), GTK_WIN_POS_MOUSE);
  // The type decides where the buttons go: 0 right of the work area, 1 left, 2 above, 3 below.
  // Other values act like 0.
  const bool stacked = type == 2 || type == 3;
  GtkWidget* outer = stacked ? hox_vbox_new(dialog->widget, FALSE, FALSE, FALSE, 0, 0, 2)
                             : hox_hbox_new(dialog->widget, FALSE, FALSE, FALSE, 0, 0, 2);
  // Boxes are packed from the start, so the order of creation is the order on screen and the
  // action box has to be made before or after the frame.
  const bool buttons_first = type == 1 || type == 2;
  if (buttons_first)
    dialog->action_box = stacked ? hox_hbox_new(outer, TRUE, TRUE, TRUE, 5, 0, 5)
                                 : hox_vbox_new(outer, FALSE, FALSE, FALSE, 5, 0, 5);
  GtkWidget* frame = hox_frame_new(nullptr, outer, GTK_SHADOW_ETCHED_IN, TRUE, TRUE, 0, 5);
  dialog->work_box = hox_vbox_new(frame, FALSE, TRUE, TRUE, 5, 0, 5);
  if (!buttons_first)
    dialog->action_box = stacked ? hox_hbox_new(outer, TRUE, TRUE, TRUE, 5, 0, 5)
                                 : hox_vbox_new(outer, FALSE, FALSE, FALSE, 5, 0, 5);
  struct {
    GCallback callback;
    const char* label;
    GtkWidget** slot;
  } buttons[] = {{ok_callback, "Ok", &dialog->ok_button},
                 {cancel_callback, "Cancel", &dialog->cancel_button},
                 {help_callback, "Help", &dialog->help_button}};
  for (auto& b : buttons) {
    // A button without a callback is not made, and its slot stays NULL from calloc.
    if (!b.callback) continue;
    *b.slot = hox_pushbutton_new(b.label, dialog->action_box, FALSE, TRUE, 0, b.callback);
    // Button callbacks get the button as data and can reach the dialog through this key.
    g_object_set_data(G_OBJECT(*b.slot), "HoxDialogWindow", dialog);
  }
  return dialog;
}

void hox_dialog_window_destroy(HoxDialogWindow* dialog) {
  HOX_CHECK(kModule, dialog!=NULL);
  // The buttons carry a pointer to the structure, so they are destroyed before its memory is
  // freed. A button callback that calls this must not use the dialog afterwards.
  gtk_widget_destroy(dialog->widget);
  free(dialog);
}

}  // extern "C"
