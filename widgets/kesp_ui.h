// Dialog builders: a dialog's button row, a menu and a row of pixmap buttons,
// each described by a static table. Every builder writes the widgets it made
// back into the table (the `widget` fields), so that the caller can change
// their sensitivity or state later; the widgets belong to their containers.
#pragma once

#include <gtk/gtk.h>

using KespWidgetCallback = void (*)(GtkWidget* widget, gpointer data);

// One button of a dialog's action area. Tables are arrays with a count.
struct ActionAreaButton {
  const char* label;  // translated when built
  KespWidgetCallback callback;  // on "clicked", or none
  gpointer data;
  GtkWidget* widget;  // out
};

// One menu item; a table ends with an entry whose label is null. A label
// starting with "-" makes an item without label (a separator).
struct MenuItemEntry {
  const char* label;
  guint accelerator_key;  // 0: none
  guint accelerator_mods;
  KespWidgetCallback callback;  // on "activate", or none
  gpointer callback_data;
  MenuItemEntry* sub_menu;  // built into a submenu, or null
  GtkWidget* widget;  // out
};

enum OpsButtonType { OPS_BUTTON_NORMAL = 0, OPS_BUTTON_RADIO = 1 };

enum OpsButtonModifier {
  OPS_BUTTON_MODIFIER_NONE = 0,
  OPS_BUTTON_MODIFIER_SHIFT = 1,
  OPS_BUTTON_MODIFIER_CTRL = 2,
  OPS_BUTTON_MODIFIER_ALT = 3,
  OPS_BUTTON_MODIFIER_SHIFT_CTRL = 4,
};

// One pixmap button; a table ends with an entry whose xpm data is null.
// ext_callbacks, when set, points at 4 callbacks for Shift, Control, Alt
// and Shift+Control clicks (any may be null: the plain callback runs then).
// Callbacks get the button and no data.
struct OpsButton {
  const char** xpm_data;
  KespWidgetCallback callback;
  KespWidgetCallback* ext_callbacks;
  const char* tooltip;  // translated when set
  GtkWidget* widget;  // out
  int modifier;  // OpsButtonModifier seen at the last press
};

// Builds count buttons into the dialog's action area (into its first child
// when that exists, else into a new button box). The button at
// default_index grabs the default; an index outside 0..count-1 means none.
void action_area_build(GtkDialog* dialog, ActionAreaButton* buttons, int count,
                       int default_index);

// A new menu of the table's items, with submenus; accelerators are added
// (visible, locked) only when accel_group is given.
GtkWidget* menu_build_from_items(MenuItemEntry* items, GtkAccelGroup* accel_group);

// Makes a label wrap its text to the width it is given, asking for `width`
// pixels (its lines wrapped at that width) and, when the window gives it
// another width, laying its lines out again for that one, so no line runs
// past the label's edge.
void label_wrap_to_allocation(GtkWidget* label, int width);

// A horizontal box of the table's buttons. The parent is realized for the
// pictures. An unknown type is a programming error that ends the program.
GtkWidget* ops_button_box_new(GtkWidget* parent, GtkTooltips* tooltips, OpsButton* ops_buttons,
                              int ops_type);
void ops_button_box_set_insensitive(OpsButton* ops_buttons);
// How much of a picture's contrast to the background an insensitive ops
// button keeps, in percent.
enum { OPS_BUTTON_FADE_PERCENT = 35 };
// A copy of the pixmap with every pixel moved toward bg, keeping
// OPS_BUTTON_FADE_PERCENT of its difference; the caller owns it. Null when
// the pixmap cannot be read.
GdkPixmap* ops_button_faded_pixmap(GdkPixmap* pixmap, GdkColormap* colormap, const GdkColor& bg);

// The handlers connected for buttons with extended callbacks.
gboolean ops_button_pressed_callback(GtkWidget* widget, GdkEventButton* bevent,
                                     gpointer client_data);
void ops_button_extended_callback(GtkWidget* widget, gpointer client_data);

// The modifier a press with that state selects.
int ops_button_modifier_from_state(guint state);
