// KespSizeEntry: up to sixteen numeric fields that share one unit, chosen in
// a unit menu (widgets/unit_menu.h).
//
// Each field holds a value in the current unit and a reference value
// ("refval") in units that do not depend on it: pixels for sizes, pixels per
// inch for resolutions. The update policy, fixed at creation, links them:
//   KESP_SIZE_ENTRY_UPDATE_NONE        independent;
//   KESP_SIZE_ENTRY_UPDATE_SIZE        refval in pixels, converted through
//                                      the field's resolution and the unit's
//                                      factor (percent: between the field's
//                                      lower and upper size);
//   KESP_SIZE_ENTRY_UPDATE_RESOLUTION  value per unit, refval per inch.
// Changing either quantity recomputes the other within its bounds. Numbers
// are kept as doubles; the reference value survives unit switches exactly.
//
// Signals (no parameters): "value_changed" and "refval_changed" when a
// field's shown value or reference value changes (user or call);
// "unit_changed" when the user picks a unit in the menu (never by
// kesp_size_entry_set_unit).
//
// Field numbers run from 0; kesp_size_entry_add_field puts the new field in
// front, as field 0. The entry owns its field records; spin buttons given to
// add_field stay in the caller's layout.
#pragma once

#include <gtk/gtk.h>

enum {
  KESP_SIZE_ENTRY_UPDATE_NONE = 0,
  KESP_SIZE_ENTRY_UPDATE_SIZE = 1,
  KESP_SIZE_ENTRY_UPDATE_RESOLUTION = 2,
};

#define KESP_TYPE_SIZE_ENTRY (kesp_size_entry_get_type())
#define KESP_SIZE_ENTRY(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_SIZE_ENTRY, KespSizeEntry))
#define KESP_IS_SIZE_ENTRY(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_SIZE_ENTRY))

struct KespSizeEntry;

struct KespSizeEntryField {
  KespSizeEntry* gse;
  double resolution;  // reference units per inch
  double lower;       // the reference value 0 % stands for
  double upper;       // the reference value 100 % stands for

  GtkObject* value_adjustment;
  GtkWidget* value_spinbutton;
  double value;
  double min_value;
  double max_value;

  GtkObject* refval_adjustment;  // null unless reference values are shown
  GtkWidget* refval_spinbutton;
  double refval;
  double min_refval;
  double max_refval;
  int refval_digits;

  int stop_recursion;  // guards the two boundary operations
};

struct KespSizeEntry {
  GtkTable table;

  GSList* fields;  // KespSizeEntryField*, list position = field number
  int number_of_fields;
  GtkWidget* unitmenu;
  int unit;
  gboolean menu_show_pixels;
  gboolean menu_show_percent;
  gboolean show_refval;
  int update_policy;
};

struct KespSizeEntryClass {
  GtkTableClass parent_class;
  void (*value_changed)(KespSizeEntry* gse);
  void (*refval_changed)(KespSizeEntry* gse);
  void (*unit_changed)(KespSizeEntry* gse);
};

GtkType kesp_size_entry_get_type();

// A table of 3 (4 with reference values) rows and number_of_fields + 4
// columns; null (after a critical message) for a field count outside 0..16,
// or for a unit the menu cannot show (pixels under the resolution policy or
// with reference values shown, percent under the resolution policy).
GtkWidget* kesp_size_entry_new(int number_of_fields, int unit, const char* unit_format,
                               gboolean menu_show_pixels, gboolean menu_show_percent,
                               gboolean show_refval, int spinbutton_usize, int update_policy);
// Adds a field on spin buttons that the caller made and placed; the
// reference one is needed only when reference values are shown.
void kesp_size_entry_add_field(KespSizeEntry* gse, GtkSpinButton* value_spinbutton,
                               GtkSpinButton* refval_spinbutton);
void kesp_size_entry_attach_label(KespSizeEntry* gse, const char* text, int row, int column,
                                  float alignment);

// With keep_size the reference value stays and the value follows; without,
// the value stays and the reference value follows.
void kesp_size_entry_set_resolution(KespSizeEntry* gse, int field, double resolution,
                                    gboolean keep_size);
// The reference values that 0 % and 100 % stand for.
void kesp_size_entry_set_size(KespSizeEntry* gse, int field, double lower, double upper);

void kesp_size_entry_set_value_boundaries(KespSizeEntry* gse, int field, double lower,
                                          double upper);
double kesp_size_entry_get_value(KespSizeEntry* gse, int field);  // 0.0 on a failed check
void kesp_size_entry_set_value(KespSizeEntry* gse, int field, double value);

void kesp_size_entry_set_refval_boundaries(KespSizeEntry* gse, int field, double lower,
                                           double upper);
void kesp_size_entry_set_refval_digits(KespSizeEntry* gse, int field, int digits);
double kesp_size_entry_get_refval(KespSizeEntry* gse, int field);  // 1.0 on a failed check
void kesp_size_entry_set_refval(KespSizeEntry* gse, int field, double refval);

int kesp_size_entry_get_unit(KespSizeEntry* gse);  // inches on a failed check
void kesp_size_entry_set_unit(KespSizeEntry* gse, int unit);

void kesp_size_entry_grab_focus(KespSizeEntry* gse);
