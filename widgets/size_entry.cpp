/*
 * Keeps pairs of linked numbers, a value in the current unit and a reference value independent of
 * it, in step while either side changes. An adjustment's change reaches value_callback or
 * refval_callback, which derives the other half through update_value or update_refval and then
 * emits the widget's signal; the setters clamp and use the same two functions. An update stores
 * its results in the record before it touches the other adjustment, and the callbacks drop a
 * number equal to the stored one, so a round ends by itself. A unit switch derives the values anew
 * from the reference values.
 */
#include "widgets/size_entry.h"

#include "base/check.h"
#include "base/kespunit.h"
#include "widgets/unit_menu.h"

namespace {

enum { VALUE_CHANGED, REFVAL_CHANGED, UNIT_CHANGED, LAST_SIGNAL };
guint signals[LAST_SIGNAL] = {};
GtkTableClass* parent_class = nullptr;

const double kMaxValue = 500000.0;

double clamp(double x, double min, double max) {
  if (x > max) return max;
  if (x < min) return min;
  return x;
}

// The list position is the field number. A number past the end gives null, so the public functions
// check the range before they come here.
KespSizeEntryField* field_of(KespSizeEntry* gse, int field) {
  return static_cast<KespSizeEntryField*>(g_slist_nth_data(gse->fields, guint(field)));
}

// Only makes the record: the caller puts it in gse->fields and fills in the widgets. g_new0 leaves
// refval_adjustment null where no reference values are shown, which destroy relies on. The update
// policy must already be set, since it picks the starting reference digits, 0 for sizes and 3
// otherwise.
KespSizeEntryField* field_new(KespSizeEntry* gse) {
  KespSizeEntryField* f = g_new0(KespSizeEntryField, 1);
  f->gse = gse;
  f->resolution = 1.0;
  f->lower = 0.0;
  f->upper = 100.0;
  f->value = 0.0;
  f->min_value = 0.0;
  f->max_value = kMaxValue;
  f->refval = 0.0;
  f->min_refval = 0.0;
  f->max_refval = kMaxValue;
  f->refval_digits = gse->update_policy == KESP_SIZE_ENTRY_UPDATE_SIZE ? 0 : 3;
  f->stop_recursion = 0;
  return f;
}

// One decimal more than the unit's own digits, at most 6: a unit with 2 digits gets 3, one with 7
// gets 6 instead of 8.
int unit_digits_plus_one(int unit) {
  const int d = kesp_unit_get_digits(unit) + 1;
  return d > 6 ? 6 : d;
}

// Decimals for a value spin button when its field is made. Values in pixels take the field's
// reference digits. Later unit switches go through set_unit_digits, which has its own rule for
// each policy.
int new_field_digits(KespSizeEntry* gse, KespSizeEntryField* f) {
  int digits = gse->unit == UNIT_PERCENT ? 2 : unit_digits_plus_one(gse->unit);
  if (gse->menu_show_pixels && !gse->show_refval && gse->unit == UNIT_PIXEL)
    digits = f->refval_digits;
  return digits;
}

void set_unit_digits(KespSizeEntry* gse, KespSizeEntryField* f) {
  switch (gse->update_policy) {
    case KESP_SIZE_ENTRY_UPDATE_SIZE: {
      int digits;
      if (gse->unit == UNIT_PIXEL)
        digits = f->refval_digits;
      else if (gse->unit == UNIT_PERCENT)
        digits = 2;
      else
        digits = unit_digits_plus_one(gse->unit);
      gtk_spin_button_set_digits(GTK_SPIN_BUTTON(f->value_spinbutton), guint(digits));
      break;
    }
    case KESP_SIZE_ENTRY_UPDATE_RESOLUTION: {
      // The more digits a unit needs for lengths, the fewer a value per unit needs. If the inch
      // has 2 digits and the unit 1, the result is 3 + 2 - 1 = 4; with 4 for the unit the sum is 1
      // and is raised to 3.
      int digits = 3 + kesp_unit_get_digits(UNIT_INCH) - kesp_unit_get_digits(gse->unit);
      if (digits < 3) digits = 3;
      gtk_spin_button_set_digits(GTK_SPIN_BUTTON(f->value_spinbutton), guint(digits));
      break;
    }
    default:
      break;
  }
}

// Writes the adjustment's fields directly, so gtk_adjustment_changed has to announce them to the
// spin button. The current value is not moved into the new range here; the boundary functions see
// to that in their last step.
void set_adjustment_bounds(GtkObject* adjustment, double lower, double upper) {
  GtkAdjustment* adj = GTK_ADJUSTMENT(adjustment);
  adj->lower = lower;
  adj->upper = upper;
  gtk_adjustment_changed(adj);
}

// A new value v: the reference value follows.
void update_value(KespSizeEntryField* f, double v) {
  KespSizeEntry* gse = f->gse;
  f->value = v;
  // The factor counts units per inch: 50.8 at factor 25.4 is 2 inches, which at resolution 300
  // makes 600 pixels. In percent, 50 between lower 0 and upper 200 gives 100.
  switch (gse->update_policy) {
    case KESP_SIZE_ENTRY_UPDATE_SIZE:
      if (gse->unit == UNIT_PIXEL)
        f->refval = v;
      else if (gse->unit == UNIT_PERCENT)
        f->refval =
            clamp(f->lower + (f->upper - f->lower) * v / 100, f->min_refval, f->max_refval);
      else
        f->refval = clamp(v * f->resolution / kesp_unit_get_factor(gse->unit), f->min_refval,
                          f->max_refval);
      break;
    case KESP_SIZE_ENTRY_UPDATE_RESOLUTION:
      f->refval = clamp(v * kesp_unit_get_factor(gse->unit), f->min_refval, f->max_refval);
      break;
    default:
      return;
  }
  // f->refval is already the new number, so refval_callback finds it equal and returns. Otherwise
  // it would derive the value back from a clamped refval and overwrite what was just entered.
  if (gse->show_refval)
    gtk_adjustment_set_value(GTK_ADJUSTMENT(f->refval_adjustment), f->refval);
}

// A new reference value r: the value follows.
void update_refval(KespSizeEntryField* f, double r) {
  KespSizeEntry* gse = f->gse;
  f->refval = r;
  // The inverse of update_value: 600 pixels at resolution 300 and factor 25.4 give 600 * 25.4 /
  // 300 = 50.8, and 100 between lower 0 and upper 200 gives 50 %. Only the derived value is
  // clamped here, not r.
  switch (gse->update_policy) {
    case KESP_SIZE_ENTRY_UPDATE_SIZE:
      if (gse->unit == UNIT_PIXEL)
        f->value = r;
      else if (gse->unit == UNIT_PERCENT)
        f->value = clamp(100 * (r - f->lower) / (f->upper - f->lower), f->min_value, f->max_value);
      else
        f->value = clamp(r * kesp_unit_get_factor(gse->unit) / f->resolution, f->min_value,
                         f->max_value);
      break;
    case KESP_SIZE_ENTRY_UPDATE_RESOLUTION:
      f->value = clamp(r / kesp_unit_get_factor(gse->unit), f->min_value, f->max_value);
      break;
    default:
      return;
  }
  // As in update_value, the new number is stored already, so value_callback stops at its
  // comparison.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(f->value_adjustment), f->value);
}

void value_callback(GtkAdjustment* adjustment, gpointer data) {
  KespSizeEntryField* f = static_cast<KespSizeEntryField*>(data);
  const double v = adjustment->value;
  if (v == f->value) return;
  update_value(f, v);
  gtk_signal_emit(GTK_OBJECT(f->gse), signals[VALUE_CHANGED]);
}

void refval_callback(GtkAdjustment* adjustment, gpointer data) {
  KespSizeEntryField* f = static_cast<KespSizeEntryField*>(data);
  const double r = adjustment->value;
  if (r == f->refval) return;
  update_refval(f, r);
  gtk_signal_emit(GTK_OBJECT(f->gse), signals[REFVAL_CHANGED]);
}

// gse->unit has to change first, because the digits and the conversions below read it. For a size
// of 600 pixels at resolution 300, going from factor 1 to 25.4 turns the value 2 into 50.8 while
// refval remains 600.
void update_unit(KespSizeEntry* gse, int unit) {
  gse->unit = unit;
  for (GSList* l = gse->fields; l; l = l->next) {
    KespSizeEntryField* f = static_cast<KespSizeEntryField*>(l->data);
    set_unit_digits(gse, f);
    f->stop_recursion = 0;
    // Converts the value bounds and the value from the unchanged reference
    // value.
    int field = g_slist_position(gse->fields, l);
    kesp_size_entry_set_refval_boundaries(gse, field, f->min_refval, f->max_refval);
  }
}

// The fields are converted before the signal is passed on, so that handlers read values that
// already belong to the new unit.
void unit_callback(GtkWidget* widget, gpointer data) {
  KespSizeEntry* gse = KESP_SIZE_ENTRY(data);
  update_unit(gse, kesp_unit_menu_get_unit(KESP_UNIT_MENU(widget)));
  gtk_signal_emit(GTK_OBJECT(gse), signals[UNIT_CHANGED]);
}

GtkWidget* make_spinbutton(GtkObject** adjustment, int digits, int width) {
  *adjustment = gtk_adjustment_new(0.0, 0.0, kMaxValue, 1.0, 10.0, 0.0);
  GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(*adjustment), 1.0, guint(digits));
  // The toolkit draws a spin button's shadow as its entry frame.
  gtk_entry_set_has_frame(GTK_ENTRY(spin), FALSE);
  gtk_widget_set_size_request(spin, width, -1);
  return spin;
}

// Takes the records down before the parent's destroy disposes of the child spin buttons, while
// their adjustments still exist. The emptied list and zero count leave a repeated destroy nothing
// to free and make the field checks reject later calls.
void kesp_size_entry_destroy(GtkObject* object) {
  KespSizeEntry* gse = KESP_SIZE_ENTRY(object);
  for (GSList* l = gse->fields; l; l = l->next) {
    KespSizeEntryField* f = static_cast<KespSizeEntryField*>(l->data);
    // Spin buttons given to add_field outlive the entry: they must not call
    // back into the freed records.
    g_signal_handlers_disconnect_by_func(f->value_adjustment, (gpointer)value_callback, f);
    if (f->refval_adjustment)
      g_signal_handlers_disconnect_by_func(f->refval_adjustment, (gpointer)refval_callback, f);
    g_free(f);
  }
  g_slist_free(gse->fields);
  gse->fields = nullptr;
  gse->number_of_fields = 0;
  if (GTK_OBJECT_CLASS(parent_class)->destroy) GTK_OBJECT_CLASS(parent_class)->destroy(object);
}

void kesp_size_entry_class_init(KespSizeEntryClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  parent_class = static_cast<GtkTableClass*>(gtk_type_class(gtk_table_get_type()));
  signals[VALUE_CHANGED] =
      gtk_signal_new("value_changed", GTK_RUN_FIRST, GTK_CLASS_TYPE(object_class),
                     GTK_SIGNAL_OFFSET(KespSizeEntryClass, value_changed),
                     gtk_marshal_NONE__NONE, GTK_TYPE_NONE, 0);
  signals[REFVAL_CHANGED] =
      gtk_signal_new("refval_changed", GTK_RUN_FIRST, GTK_CLASS_TYPE(object_class),
                     GTK_SIGNAL_OFFSET(KespSizeEntryClass, refval_changed),
                     gtk_marshal_NONE__NONE, GTK_TYPE_NONE, 0);
  signals[UNIT_CHANGED] =
      gtk_signal_new("unit_changed", GTK_RUN_FIRST, GTK_CLASS_TYPE(object_class),
                     GTK_SIGNAL_OFFSET(KespSizeEntryClass, unit_changed),
                     gtk_marshal_NONE__NONE, GTK_TYPE_NONE, 0);
  klass->value_changed = nullptr;
  klass->refval_changed = nullptr;
  klass->unit_changed = nullptr;
  object_class->destroy = kesp_size_entry_destroy;
}

// Defaults for a fresh instance. kesp_size_entry_new replaces them before it makes a field,
// because field_new and new_field_digits read them.
void kesp_size_entry_init(GTypeInstance* instance, gpointer) {
  KespSizeEntry* gse = reinterpret_cast<KespSizeEntry*>(instance);
  gse->fields = nullptr;
  gse->number_of_fields = 0;
  gse->unitmenu = nullptr;
  gse->unit = UNIT_PIXEL;
  gse->menu_show_pixels = TRUE;
  gse->menu_show_percent = TRUE;
  gse->show_refval = FALSE;
  gse->update_policy = KESP_SIZE_ENTRY_UPDATE_NONE;
}

}  // namespace

GtkType kesp_size_entry_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespSizeEntry");
    info.object_size = sizeof(KespSizeEntry);
    info.class_size = sizeof(KespSizeEntryClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_size_entry_class_init);
    info.object_init_func = kesp_size_entry_init;
    type = gtk_type_unique(gtk_table_get_type(), &info);
  }
  return type;
}

GtkWidget* kesp_size_entry_new(int number_of_fields, int unit, const char* unit_format,
                               gboolean menu_show_pixels, gboolean menu_show_percent,
                               gboolean show_refval, int spinbutton_usize, int update_policy) {
  kesp_return_val_if_fail((number_of_fields >= 0) && (number_of_fields <= 16), nullptr);
  const gboolean show_pixels =
      (update_policy == KESP_SIZE_ENTRY_UPDATE_RESOLUTION || show_refval) ? FALSE
                                                                           : menu_show_pixels;
  const gboolean show_percent =
      update_policy == KESP_SIZE_ENTRY_UPDATE_RESOLUTION ? FALSE : menu_show_percent;
  // The unit menu could not show such a unit, and the resolution policy
  // would divide by the pixel's factor 0.
  kesp_return_val_if_fail(show_pixels || (unit != UNIT_PIXEL), nullptr);
  kesp_return_val_if_fail(show_percent || (unit != UNIT_PERCENT), nullptr);
  kesp_return_val_if_fail(
      (unit >= UNIT_PIXEL && unit < kesp_unit_get_number_of_units()) || unit == UNIT_PERCENT,
      nullptr);

  KespSizeEntry* gse = KESP_SIZE_ENTRY(gtk_type_new(kesp_size_entry_get_type()));
  gse->number_of_fields = number_of_fields;
  gse->unit = unit;
  gse->show_refval = show_refval;
  gse->update_policy = update_policy;
  // r moves the value row down by one to make room for the reference row above it. Two fields with
  // reference values give 4 rows and 6 columns: references in row 1, values in row 2, the fields
  // in columns 1 and 2, the menu in column 4 beside the values.
  const int r = show_refval ? 1 : 0;
  gtk_table_resize(GTK_TABLE(gse), guint(3 + r), guint(number_of_fields + 4));
  gse->menu_show_pixels = show_pixels;
  gse->menu_show_percent = show_percent;

  for (int i = 0; i < number_of_fields; i++) {
    KespSizeEntryField* f = field_new(gse);
    gse->fields = g_slist_append(gse->fields, f);

    f->value_spinbutton =
        make_spinbutton(&f->value_adjustment, new_field_digits(gse, f), spinbutton_usize);
    gtk_table_attach_defaults(GTK_TABLE(gse), f->value_spinbutton, guint(i + 1), guint(i + 2),
                              guint(r + 1), guint(r + 2));
    g_signal_connect(f->value_adjustment, "value_changed", G_CALLBACK(value_callback), f);
    gtk_widget_show(f->value_spinbutton);

    if (show_refval) {
      f->refval_spinbutton =
          make_spinbutton(&f->refval_adjustment, f->refval_digits, spinbutton_usize);
      gtk_table_attach_defaults(GTK_TABLE(gse), f->refval_spinbutton, guint(i + 1), guint(i + 2),
                                1, 2);
      g_signal_connect(f->refval_adjustment, "value_changed", G_CALLBACK(refval_callback), f);
      gtk_widget_show(f->refval_spinbutton);
    }
  }

  gse->unitmenu = kesp_unit_menu_new(unit_format, unit, show_pixels, show_percent, TRUE);
  gtk_table_attach_defaults(GTK_TABLE(gse), gse->unitmenu, guint(number_of_fields + 2),
                            guint(number_of_fields + 3), guint(r + 1), guint(r + 2));
  g_signal_connect(gse->unitmenu, "unit_changed", G_CALLBACK(unit_callback), gse);
  gtk_widget_show(gse->unitmenu);
  return GTK_WIDGET(gse);
}

// The record goes to the front, so the numbers of the existing fields move up by one. Nothing is
// read from the caller's adjustments: the record starts at 0 with the bounds from field_new, and
// the setters have to be called to bring record and spin button to the same range and value.
void kesp_size_entry_add_field(KespSizeEntry* gse, GtkSpinButton* value_spinbutton,
                               GtkSpinButton* refval_spinbutton) {
  kesp_return_if_fail(gse != NULL);
  kesp_return_if_fail(KESP_IS_SIZE_ENTRY(gse));
  kesp_return_if_fail(value_spinbutton != NULL);
  kesp_return_if_fail(GTK_IS_SPIN_BUTTON(value_spinbutton));
  if (gse->show_refval) {
    kesp_return_if_fail(refval_spinbutton != NULL);
    kesp_return_if_fail(GTK_IS_SPIN_BUTTON(refval_spinbutton));
  }

  KespSizeEntryField* f = field_new(gse);
  gse->fields = g_slist_prepend(gse->fields, f);
  gse->number_of_fields++;

  f->value_spinbutton = GTK_WIDGET(value_spinbutton);
  f->value_adjustment = GTK_OBJECT(gtk_spin_button_get_adjustment(value_spinbutton));
  g_signal_connect(f->value_adjustment, "value_changed", G_CALLBACK(value_callback), f);
  if (gse->show_refval) {
    f->refval_spinbutton = GTK_WIDGET(refval_spinbutton);
    f->refval_adjustment = GTK_OBJECT(gtk_spin_button_get_adjustment(refval_spinbutton));
    g_signal_connect(f->refval_adjustment, "value_changed", G_CALLBACK(refval_callback), f);
  }
  gtk_spin_button_set_digits(value_spinbutton, guint(new_field_digits(gse, f)));
}

// Row 0 and column 0 are free for labels, since kesp_size_entry_new places its spin buttons from
// row 1 and column 1 on.
void kesp_size_entry_attach_label(KespSizeEntry* gse, const char* text, int row, int column,
                                  float alignment) {
  kesp_return_if_fail(gse != NULL);
  kesp_return_if_fail(KESP_IS_SIZE_ENTRY(gse));
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), alignment, 0.5);
  gtk_table_attach_defaults(GTK_TABLE(gse), label, guint(column), guint(column + 1), guint(row),
                            guint(row + 1));
  gtk_widget_show(label);
}

// The order counts: null is ruled out before the type check, and the type before number_of_fields
// is read. The last argument is what the calling function returns on failure.
#define FIELD_CHECKS(gse, field, ...)                                              \
  kesp_return_val_if_fail(gse != NULL, __VA_ARGS__);                               \
  kesp_return_val_if_fail(KESP_IS_SIZE_ENTRY(gse), __VA_ARGS__);                   \
  kesp_return_val_if_fail((field >= 0) && (field < gse->number_of_fields), __VA_ARGS__)

// The void form of the checks.
#define VOID_FIELD_CHECKS(gse, field)                              \
  kesp_return_if_fail(gse != NULL);                                \
  kesp_return_if_fail(KESP_IS_SIZE_ENTRY(gse));                    \
  kesp_return_if_fail((field >= 0) && (field < gse->number_of_fields))

// The boundary call converts the unchanged reference value with the new resolution and overwrites
// f->value, so the value is read first. With 300 pixels at resolution 100 and factor 1 the value
// is 3. At resolution 150, keep_size gives 2 for the same 300 pixels; without it the 3 is put back
// and refval becomes 450.
void kesp_size_entry_set_resolution(KespSizeEntry* gse, int field, double resolution,
                                    gboolean keep_size) {
  VOID_FIELD_CHECKS(gse, field);
  kesp_return_if_fail(resolution > 0.0);
  KespSizeEntryField* f = field_of(gse, field);
  f->resolution = resolution;
  const double value = float(f->value);
  f->stop_recursion = 0;
  kesp_size_entry_set_refval_boundaries(gse, field, f->min_refval, f->max_refval);
  if (!keep_size) kesp_size_entry_set_value(gse, field, value);
}

// The reference value stays and the percentage follows: refval 50 is 50 % of 0 to 100, and 25 %
// once upper is 200.
void kesp_size_entry_set_size(KespSizeEntry* gse, int field, double lower, double upper) {
  VOID_FIELD_CHECKS(gse, field);
  kesp_return_if_fail(lower <= upper);
  KespSizeEntryField* f = field_of(gse, field);
  f->lower = lower;
  f->upper = upper;
  kesp_size_entry_set_refval(gse, field, f->refval);
}

// Each boundary function sets its own side and calls the other with the converted bounds;
// stop_recursion makes that inner call return once it has stored them. Bounds 0 to 10 at
// resolution 100 and factor 1 give reference bounds 0 to 1000.
void kesp_size_entry_set_value_boundaries(KespSizeEntry* gse, int field, double lower,
                                          double upper) {
  VOID_FIELD_CHECKS(gse, field);
  kesp_return_if_fail(lower <= upper);
  KespSizeEntryField* f = field_of(gse, field);
  f->min_value = lower;
  f->max_value = upper;
  set_adjustment_bounds(f->value_adjustment, lower, upper);
  if (f->stop_recursion) return;

  f->stop_recursion = 1;
  switch (gse->update_policy) {
    case KESP_SIZE_ENTRY_UPDATE_SIZE:
      if (gse->unit == UNIT_PIXEL) {
        kesp_size_entry_set_refval_boundaries(gse, field, lower, upper);
      } else if (gse->unit == UNIT_PERCENT) {
        kesp_size_entry_set_refval_boundaries(gse, field,
                                              f->lower + (f->upper - f->lower) * lower / 100,
                                              f->lower + (f->upper - f->lower) * upper / 100);
      } else {
        const double factor = kesp_unit_get_factor(gse->unit);
        kesp_size_entry_set_refval_boundaries(gse, field, lower * f->resolution / factor,
                                              upper * f->resolution / factor);
      }
      break;
    case KESP_SIZE_ENTRY_UPDATE_RESOLUTION: {
      const double factor = kesp_unit_get_factor(gse->unit);
      kesp_size_entry_set_refval_boundaries(gse, field, lower * factor, upper * factor);
      break;
    }
    default:
      break;
  }
  // The guard is lifted only when both sides have their bounds. Then the value is clamped to them
  // and the reference value follows from it.
  f->stop_recursion = 0;
  kesp_size_entry_set_value(gse, field, f->value);
}

double kesp_size_entry_get_value(KespSizeEntry* gse, int field) {
  FIELD_CHECKS(gse, field, 0.0);
  return field_of(gse, field)->value;
}

// A real change of the adjustment already runs value_callback, which updates the pair and emits
// the signal. The direct update_value serves an equal number, where the adjustment stays silent
// but refval may need deriving again, as after a new resolution.
void kesp_size_entry_set_value(KespSizeEntry* gse, int field, double value) {
  VOID_FIELD_CHECKS(gse, field);
  KespSizeEntryField* f = field_of(gse, field);
  value = clamp(value, f->min_value, f->max_value);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(f->value_adjustment), value);
  update_value(f, value);
}

// The mirror image of kesp_size_entry_set_value_boundaries, except that the reference value leads
// in the last step. update_unit and kesp_size_entry_set_resolution pass the bounds already in
// force, just to have the value side converted anew.
void kesp_size_entry_set_refval_boundaries(KespSizeEntry* gse, int field, double lower,
                                           double upper) {
  VOID_FIELD_CHECKS(gse, field);
  kesp_return_if_fail(lower <= upper);
  KespSizeEntryField* f = field_of(gse, field);
  f->min_refval = lower;
  f->max_refval = upper;
  if (gse->show_refval) set_adjustment_bounds(f->refval_adjustment, lower, upper);
  if (f->stop_recursion) return;

  f->stop_recursion = 1;
  switch (gse->update_policy) {
    case KESP_SIZE_ENTRY_UPDATE_SIZE:
      if (gse->unit == UNIT_PIXEL) {
        kesp_size_entry_set_value_boundaries(gse, field, lower, upper);
      } else if (gse->unit == UNIT_PERCENT) {
        kesp_size_entry_set_value_boundaries(gse, field,
                                             100 * (lower - f->lower) / (f->upper - f->lower),
                                             100 * (upper - f->lower) / (f->upper - f->lower));
      } else {
        const double factor = kesp_unit_get_factor(gse->unit);
        kesp_size_entry_set_value_boundaries(gse, field, lower * factor / f->resolution,
                                             upper * factor / f->resolution);
      }
      break;
    case KESP_SIZE_ENTRY_UPDATE_RESOLUTION: {
      const double factor = kesp_unit_get_factor(gse->unit);
      kesp_size_entry_set_value_boundaries(gse, field, lower / factor, upper / factor);
      break;
    }
    default:
      break;
  }
  f->stop_recursion = 0;
  kesp_size_entry_set_refval(gse, field, f->refval);
}

// The digits are kept even where no spin button changes now: for sizes shown in another unit, they
// reach the value spin button when set_unit_digits next sees pixels.
void kesp_size_entry_set_refval_digits(KespSizeEntry* gse, int field, int digits) {
  VOID_FIELD_CHECKS(gse, field);
  kesp_return_if_fail((digits >= 0) && (digits <= 6));
  KespSizeEntryField* f = field_of(gse, field);
  f->refval_digits = digits;
  if (gse->update_policy != KESP_SIZE_ENTRY_UPDATE_SIZE) return;
  if (gse->show_refval)
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(f->refval_spinbutton), guint(digits));
  else if (gse->unit == UNIT_PIXEL)
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(f->value_spinbutton), guint(digits));
}

double kesp_size_entry_get_refval(KespSizeEntry* gse, int field) {
  FIELD_CHECKS(gse, field, 1.0);
  return field_of(gse, field)->refval;
}

// Without shown reference values there is no adjustment to move, and update_refval alone carries
// the number over to the value. It runs for an equal refval too, because the value must be derived
// again after a change of unit or size.
void kesp_size_entry_set_refval(KespSizeEntry* gse, int field, double refval) {
  VOID_FIELD_CHECKS(gse, field);
  KespSizeEntryField* f = field_of(gse, field);
  refval = clamp(refval, f->min_refval, f->max_refval);
  if (gse->show_refval) gtk_adjustment_set_value(GTK_ADJUSTMENT(f->refval_adjustment), refval);
  update_refval(f, refval);
}

int kesp_size_entry_get_unit(KespSizeEntry* gse) {
  kesp_return_val_if_fail(gse != NULL, UNIT_INCH);
  kesp_return_val_if_fail(KESP_IS_SIZE_ENTRY(gse), UNIT_INCH);
  return gse->unit;
}

// kesp_unit_menu_set_unit emits nothing, so unit_callback does not run and the fields are
// converted by the direct call of update_unit.
void kesp_size_entry_set_unit(KespSizeEntry* gse, int unit) {
  kesp_return_if_fail(gse != NULL);
  kesp_return_if_fail(KESP_IS_SIZE_ENTRY(gse));
  kesp_return_if_fail(gse->menu_show_pixels || (unit != UNIT_PIXEL));
  kesp_return_if_fail(gse->menu_show_percent || (unit != UNIT_PERCENT));
  kesp_unit_menu_set_unit(KESP_UNIT_MENU(gse->unitmenu), unit);
  update_unit(gse, unit);
}

// The head of the list is field 0, so after kesp_size_entry_add_field the focus goes to the field
// added last.
void kesp_size_entry_grab_focus(KespSizeEntry* gse) {
  kesp_return_if_fail(gse != NULL);
  kesp_return_if_fail(KESP_IS_SIZE_ENTRY(gse));
  if (!gse->fields) return;
  KespSizeEntryField* f = static_cast<KespSizeEntryField*>(gse->fields->data);
  gtk_widget_grab_focus(gse->show_refval ? f->refval_spinbutton : f->value_spinbutton);
}
