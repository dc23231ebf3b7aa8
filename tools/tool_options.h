// Tool options: the head of every options record, the callbacks that write
// a widget's value straight into an option field, framed radio groups, the
// selection tools' and paint tools' options, the global paint options and
// the paint-mode menu.
//
// One options record per tool type, made by the first creation of a tool of
// that type and kept (with its page) until the program ends. Every option
// has its current value, its default (_d) and the widget showing it (_w,
// none when the type has no such widget); a reset copies each default into
// its widget and the widget's callback copies it into the value.
#pragma once

#include <gtk/gtk.h>

struct ToolOptions {
  GtkWidget* main_vbox;  // the page
  char* title;           // translated, owned
  void (*reset_func)();  // none: the dialog's Reset is insensitive
};

struct SelectionOptions {
  ToolOptions tool_options;
  gboolean feather, feather_d;
  GtkWidget* feather_w;
  double feather_radius, feather_radius_d;
  GtkObject* feather_radius_w;
  gboolean antialias, antialias_d;
  GtkWidget* antialias_w;
  gboolean sample_merged, sample_merged_d;
  GtkWidget* sample_merged_w;
  gboolean fixed_size, fixed_size_d;
  GtkWidget* fixed_size_w;
  int fixed_width, fixed_width_d;
  GtkObject* fixed_width_w;
  int fixed_height, fixed_height_d;
  GtkObject* fixed_height_w;
  int fixed_unit, fixed_unit_d;
  GtkWidget* fixed_unit_w;
};

struct PaintOptions {
  ToolOptions tool_options;
  GtkWidget* paint_vbox;
  GtkWidget* global_vbox;  // none for records made by paint_options_init alone
  double opacity, opacity_d;
  GtkObject* opacity_w;
  int paint_mode, paint_mode_d;
  GtkWidget* paint_mode_w;  // none for Eraser and Convolve
};

void tool_options_init(ToolOptions* options, const char* title, void (*reset_func)());
ToolOptions* tool_options_new(const char* title);

// Widget callbacks; data points at the option field.
void tool_options_toggle_update(GtkWidget* toggle, gpointer data);
void tool_options_int_adjustment_update(GtkAdjustment* adjustment, gpointer data);
void tool_options_double_adjustment_update(GtkAdjustment* adjustment, gpointer data);
void tool_options_opacity_adjustment_update(GtkAdjustment* adjustment, gpointer data);
void tool_options_unitmenu_update(GtkWidget* unit_menu, gpointer data);
// The digits a spin button shows for a unit: pixels 0, percent 2, other
// units their own digits held to 3..6.
int tool_options_unit_digits(int unit);

// A frame of count radio buttons writing values[i] into *toggle_val when
// button i becomes active; the frame is returned unshown.
GtkWidget* tool_options_radio_buttons_new(const char* label, gpointer toggle_val,
                                          GtkWidget** buttons, const char** labels,
                                          const int* values, int count);

SelectionOptions* selection_options_new(int tool_type, void (*reset_func)());
void selection_options_init(SelectionOptions* options, int tool_type, void (*reset_func)());
void selection_options_reset(SelectionOptions* options);

PaintOptions* paint_options_new(int tool_type, void (*reset_func)());
void paint_options_init(PaintOptions* options, int tool_type, void (*reset_func)());
void paint_options_reset(PaintOptions* options);

// The global paint options: while on, every paint tool's page shows "This
// tool has no options." and the tools take opacity and mode from here.
// The switch itself is the setting global_paint_options (base/settings.h).
void paint_options_set_global(gboolean on);
double paint_options_get_global_opacity();
void paint_options_set_global_opacity(double opacity);
int paint_options_get_global_paint_mode();
void paint_options_set_global_paint_mode(int paint_mode);
// Every PaintOptions record made, newest first (not owned by the caller).
GSList* paint_options_list();

// The 16-item paint-mode menu; each item's activate calls callback with the
// item as widget and its mode number as data, and carries user_data as the
// item's user data.
GtkWidget* paint_mode_menu_new(GtkSignalFunc callback, gpointer user_data);
// The menu's items, in order: label and layer-mode number.
struct PaintModeItem {
  const char* label;
  int mode;
};
extern const PaintModeItem paint_mode_items[16];
