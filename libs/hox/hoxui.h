// hox116 widget constructors: one call per widget, which creates it, applies
// the usual settings, places it, connects the given callback and, while the
// auto-show flag is 1, shows it. Callbacks are toolkit signal handlers
// (widget, data); the data is the widget named in each comment.
//
// Placement: into a container whose type is exactly GtkVBox or GtkHBox the
// widget is packed at the start with the given expand, fill and padding;
// any other container gets it added; no container, no placement.
//
// An application window pushes its visual's colormap and its style for
// every widget these constructors build until the window is destroyed.
// Null window, appwin, dialog, pixmap or svals arguments are programming
// errors that end the program.
#pragma once

#include <gtk/gtk.h>

#include "libs/hox/hoxcolor.h"

extern "C" {

// 1 (the default): constructors show what they build; 0: the caller does.
extern gint32 _HoxAutoShowFlag;

struct HoxAppWindow {
  GtkWidget* widget;
  GtkStyle* style;
  GtkAccelGroup* accel_group;
  HoxVisualRecord* visinfo;
};

struct HoxDialogWindow {
  GtkWidget* widget;
  GtkWidget* action_box;
  GtkWidget* work_box;
  GtkWidget* ok_button;  // NULL when not asked for
  GtkWidget* cancel_button;
  GtkWidget* help_button;
};

struct HoxScaleSettings {
  double size;  // length of the scale in pixels
  double value, lower, upper, step_inc, page_inc, page_size;
  gint32 update_policy;  // GtkUpdateType
  gint32 draw_value;
};

// One row of a menu table; tables end with a row whose label is NULL. A
// label starting with "-" makes a separator.
struct HoxMenuItem {
  const char* label;
  char accelerator_key;  // 0 for none
  guint accelerator_mods;
  GCallback callback;  // (item, item) on "activate", or NULL
  gpointer user_data;  // the caller's, reachable through the row
  HoxMenuItem* submenu;
  GtkWidget* widget;  // set to the created item
};

GtkWidget* hox_vbox_new(GtkWidget* container, gint homogeneous, gint expand, gint fill,
                        gint spacing, gint padding, gint border);
GtkWidget* hox_hbox_new(GtkWidget* container, gint homogeneous, gint expand, gint fill,
                        gint spacing, gint padding, gint border);
GtkWidget* hox_frame_new(const char* label, GtkWidget* container, GtkShadowType shadow,
                         gint expand, gint fill, gint padding, gint border);
GtkWidget* hox_vseparator_new(GtkWidget* container);
GtkWidget* hox_hseparator_new(GtkWidget* container);
// A NULL text gives " ".
GtkWidget* hox_label_new(const char* text, GtkWidget* container);
GtkWidget* hox_label_aligned_new(const char* text, GtkWidget* container, double xalign,
                                 double yalign);
// handler: "event" (area, event, area).
GtkWidget* hox_drawing_area_new(GtkWidget* container, gint width, gint height, gint event_mask,
                                GCallback handler);
// Returns the pixmap widget; its alignment is added to the container.
GtkWidget* hox_pixmap_new(GdkPixmap* pixm, GdkBitmap* mask, GtkWidget* container);
// callback: the adjustment's "value_changed" with the scale as data.
GtkWidget* hox_hscale_new(const char* label, GtkWidget* container, HoxScaleSettings* svals,
                          GCallback callback);
GtkWidget* hox_vscale_new(const char* label, GtkWidget* container, HoxScaleSettings* svals,
                          GCallback callback);
// Returns the entry (object data "EntryLabel": its label or NULL);
// callback: "changed" with the entry.
GtkWidget* hox_entryfield_text_new(const char* label, GtkWidget* container, const char* text,
                                   GCallback callback);
GtkWidget* hox_entryfield_new(const char* label, GtkWidget* container, double value,
                              GCallback callback);
// callback: "clicked" (push buttons) or "toggled" (the others), with the button.
GtkWidget* hox_pushbutton_new(const char* label, GtkWidget* container, gint expand, gint fill,
                              gint padding, GCallback callback);
GtkWidget* hox_pushbutton_pixmap_new(const char* label, GdkPixmap* pixmap, GdkBitmap* mask,
                                     GtkWidget* container, gint expand, gint fill, gint padding,
                                     GCallback callback);
GtkWidget* hox_togglebutton_pixmap_new(const char* label, GdkPixmap* pixmap, GdkBitmap* mask,
                                       GtkWidget* container, gint expand, gint fill,
                                       gint padding, GCallback callback);
GtkWidget* hox_checkbutton_new(const char* label, GtkWidget* container, gint active,
                               GCallback callback);
GtkWidget* hox_radiobutton_new(const char* label, GtkWidget* container, GtkWidget* previous,
                               GCallback callback);
// Drawn without indicator; packed into any box, else added.
GtkWidget* hox_radiobutton_pixmap_new(const char* label, GdkPixmap* pixmap, GdkBitmap* mask,
                                      GtkWidget* container, GtkWidget* previous,
                                      GCallback callback);
// items: strings ended by NULL; item i carries "_HoxOptionMenuItemID" = i and
// calls callback (item, data) on "activate".
GtkWidget* hox_option_menu_new(const char* label, GtkWidget* container, gint expand, gint fill,
                               gint padding, const char** items, GCallback callback,
                               gpointer data);
GtkWidget* hox_menu_bar_new(GtkWidget* container, HoxMenuItem* items,
                            GtkAccelGroup* accel_group);
// Accelerators of the rows are visible and locked when a group is given.
GtkWidget* hox_menu_new(HoxMenuItem* items, GtkAccelGroup* accel_group);
GtkWidget* hox_image_menu_new(void);  // NULL
// Sets the auto-show flag to 0 or 1; other values are ignored.
void hox_auto_show(gint flag);
void hox_cursor_set(GdkWindow* window, GdkCursorType cursor);

// NULL when the display's colours or the style cannot be set up.
HoxAppWindow* hox_application_window_new(const char* title);
void hox_application_window_destroy(HoxAppWindow* appwin);
// type 0: buttons right of the work area, 1 left, 2 above, 3 below. One
// button per callback given ("Ok", "Cancel", "Help"), each with the object
// data "HoxDialogWindow". The window is not shown.
HoxDialogWindow* hox_dialog_window_new(const char* title, gint type, GCallback ok_callback,
                                       GCallback cancel_callback, GCallback help_callback);
void hox_dialog_window_destroy(HoxDialogWindow* dialog);

}  // extern "C"

// Inside the library: gives a widget built here the style of the
// application window that is open, if any.
void hox_ui_take_style(GtkWidget* widget);
