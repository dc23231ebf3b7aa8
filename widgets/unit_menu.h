// KespUnitMenu: an option menu of units (base/kespunit.h).
//
// Entries, in order: pixels (when show_pixels), percent (when show_percent),
// a separator when either is shown, inches, millimeters, points, picas, then
// a separator and the user unit in use (when one is), then a separator and
// "More..." (when asked for, or when the menu was made for a user unit).
// Every unit entry carries its number as object data under "kesp_unit_menu";
// "More..." carries KESP_UNIT_MENU_MORE and opens the "Unit Selection" dialog
// that lists every user unit.
//
// "unit_changed" (no parameters) is emitted when the user picks another unit
// from the menu and after every "Select" in the dialog (also for the unit
// already shown); kesp_unit_menu_set_unit never emits it.
//
// Labels come from a label format: "%a" abbreviation, "%y" symbol, "%s"
// singular, "%p" plural, "%f" factor, "%%" a percent sign.
#pragma once

#include <gtk/gtk.h>

// Marks the "More..." entry; never a unit.
enum { KESP_UNIT_MENU_MORE = 65537 };

#define KESP_TYPE_UNIT_MENU (kesp_unit_menu_get_type())
#define KESP_UNIT_MENU(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_UNIT_MENU, KespUnitMenu))
#define KESP_IS_UNIT_MENU(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_UNIT_MENU))

struct KespUnitMenu {
  GtkOptionMenu optionmenu;

  GtkWidget* selection;  // the open "Unit Selection" dialog, or null
  GtkWidget* clist;      // its list of user units, or null
  char* format;          // own copy
  int unit;              // the unit shown
  gboolean show_pixels;
  gboolean show_percent;
};

struct KespUnitMenuClass {
  GtkOptionMenuClass parent_class;
  void (*unit_changed)(KespUnitMenu* menu);
};

GtkType kesp_unit_menu_get_type();

// A menu showing unit; null (after a critical message) for a unit that does
// not exist or that the flags leave out of the menu (pixels without
// show_pixels, percent without show_percent).
GtkWidget* kesp_unit_menu_new(const char* format, int unit, gboolean show_pixels,
                              gboolean show_percent, gboolean show_custom);
// Shows unit; a user unit replaces the user unit entry. Emits nothing.
void kesp_unit_menu_set_unit(KespUnitMenu* menu, int unit);
int kesp_unit_menu_get_unit(KespUnitMenu* menu);

// The label of unit in a 64-byte buffer of the function's own, overwritten
// by the next call: at most 63 characters.
const char* kesp_unit_menu_format_label(const char* format, int unit);

// The menu entry position of unit in a menu with these flags.
int kesp_unit_menu_position(int unit, gboolean show_pixels, gboolean show_percent);
