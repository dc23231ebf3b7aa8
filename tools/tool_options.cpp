/*
 * Builds the option panels of the selection and paint tools and keeps each tool's current settings
 * in a record that the widgets write into. The init functions fill a record with defaults, create
 * its widgets at those defaults and connect signals whose handlers store every later change
 * through a pointer into the record, so a record must outlive its widgets. Reset mostly works
 * backwards: it moves the widgets to the defaults and lets the same handlers update the fields.
 * Widgets that depend on another are linked through object data under a string key, and the
 * handlers walk these chains. Paint records are also kept in a shared list, so that one switch can
 * change all of them between own and global paint settings.
 */
#include "tools/tool_options.h"

#include "base/check.h"
#include "base/intl.h"
#include "base/kespunit.h"
#include "base/settings.h"
#include "resources/brush_select.h"
#include "tools/tools.h"
#include "widgets/kesp_ui.h"
#include "widgets/unit_menu.h"

namespace {

// Every record that went through paint_options_init, newest first; paint_options_set_global walks
// it to switch the panels.
GSList* paint_options_records = nullptr;
// The shared opacity (0 to 1) and mode are kept apart from the fields of the records, so switching
// to global settings and back leaves each tool's own values as they were.
double global_opacity = 1.0;
int global_paint_mode = 0;

// Follows a linked list threaded through the widgets: each one holds the next under the same key,
// and a widget without that key ends it. The starting widget itself is left alone. A chain must
// not loop back, or the walk would not end.
void set_chain_sensitive(GtkWidget* w, const char* key, gboolean sensitive) {
  for (auto* next = static_cast<GtkWidget*>(gtk_object_get_data(GTK_OBJECT(w), key)); next;
       next = static_cast<GtkWidget*>(gtk_object_get_data(GTK_OBJECT(next), key)))
    gtk_widget_set_sensitive(next, sensitive);
}

// Walks like set_chain_sensitive, starting after the menu. A member that is not a spin button is
// passed over but still leads on to the next.
void set_chain_digits(GtkWidget* menu, int digits) {
  for (auto* next = static_cast<GtkWidget*>(gtk_object_get_data(GTK_OBJECT(menu), "set_digits"));
       next; next = static_cast<GtkWidget*>(gtk_object_get_data(GTK_OBJECT(next), "set_digits")))
    if (GTK_IS_SPIN_BUTTON(next)) gtk_spin_button_set_digits(GTK_SPIN_BUTTON(next), digits);
}

// Choosing another radio button emits "toggled" twice, for the one going off and the one coming
// on. Only the active one stores its number, so the order of the two signals does not matter.
void radio_toggled(GtkWidget* button, gpointer data) {
  if (GTK_TOGGLE_BUTTON(button)->active)
    *static_cast<int*>(data) =
        GPOINTER_TO_INT(gtk_object_get_data(GTK_OBJECT(button), "toggle_value"));
}

// The state is set before the signal is connected, so building the button writes nothing to value;
// the caller must have stored the same initial value there. The label must already be translated.
GtkWidget* check_button(GtkWidget* box, const char* label, gboolean* value, gboolean initial) {
  GtkWidget* b = gtk_check_button_new_with_label(label);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), initial);
  gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
  g_signal_connect(b, "toggled", G_CALLBACK(tool_options_toggle_update), value);
  gtk_widget_show(b);
  return b;
}

void separator(GtkWidget* box) {
  GtkWidget* sep = gtk_hseparator_new();
  gtk_box_pack_start(GTK_BOX(box), sep, FALSE, FALSE, 0);
  gtk_widget_show(sep);
}

GtkWidget* no_options_label(GtkWidget* box) {
  GtkWidget* label = gtk_label_new(_("This tool has no options."));
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 6);
  gtk_widget_show(label);
  return label;
}

// The titles are only marked for translation here; tool_options_init translates them. A type
// outside the list gets the error title, not null.
const char* selection_title(int type) {
  switch (type) {
    case RECT_SELECT: return N_("Rectangular Select Options");
    case ELLIPSE_SELECT: return N_("Elliptical Selection Options");
    case FREE_SELECT: return N_("Free-hand Selection Options");
    case FUZZY_SELECT: return N_("Fuzzy Selection Options");
    case BEZIER_SELECT: return N_("Bezier Selection Options");
    case ISCISSORS: return N_("Intelligent Scissors Options");
    case BY_COLOR_SELECT: return N_("By-Color Select Options");
    default: return N_("ERROR: Unknown Selection Type");
  }
}

const char* paint_title(int type) {
  switch (type) {
    case BUCKET_FILL: return N_("Bucket Fill Options");
    case BLEND: return N_("Blend Options");
    case PENCIL: return N_("Pencil Options");
    case PAINTBRUSH: return N_("Paintbrush Options");
    case ERASER: return N_("Erazer Options");
    case AIRBRUSH: return N_("Airbrush Options");
    case CLONE: return N_("Clone Tool Options");
    case CONVOLVE: return N_("Convolver Options");
    case INK: return N_("Ink Options");
    default: return N_("ERROR: Unknown Paint Type");
  }
}

// The Mode menu's items find their record in their user data.
void paint_mode_update(GtkWidget* item, gpointer mode) {
  // An item without a record in its user data changes nothing. The mode number comes from the
  // callback data, not from the item's position in the menu.
  auto* options = static_cast<PaintOptions*>(gtk_object_get_user_data(GTK_OBJECT(item)));
  if (options) options->paint_mode = GPOINTER_TO_INT(mode);
}

GtkWidget* right_label(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 1.0, 0.5);
  gtk_widget_show(label);
  return label;
}

// A spin button for the fixed width or height.
GtkWidget* size_spin(GtkObject** adjustment, int* value, int initial) {
  *adjustment = gtk_adjustment_new(initial, 1e-5, 32767, 1, 50, 0);
  // Starts with no decimals, which matches the initial pixel unit; a unit menu can change that
  // later through its "set_digits" chain.
  GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(*adjustment), 1, 0);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  gtk_widget_set_size_request(spin, 75, -1);
  g_signal_connect(*adjustment, "value_changed", G_CALLBACK(tool_options_int_adjustment_update),
                   value);
  gtk_widget_show(spin);
  return spin;
}

}  // namespace

// Menu order, which is not the order of the mode numbers: "Divide (Dodge)" stands at position 4
// but has mode 15, and "Screen" at position 5 has mode 4. Position and mode agree only for the
// first four entries.
const PaintModeItem paint_mode_items[16] = {
    {N_("Normal"), 0},         {N_("Dissolve"), 1},      {N_("Behind"), 2},
    {N_("Multiply (Burn)"), 3}, {N_("Divide (Dodge)"), 15}, {N_("Screen"), 4},
    {N_("Overlay"), 5},        {N_("Difference"), 6},    {N_("Addition"), 7},
    {N_("Subtract"), 8},       {N_("Darken Only"), 9},   {N_("Lighten Only"), 10},
    {N_("Hue"), 11},           {N_("Saturation"), 12},   {N_("Color"), 13},
    {N_("Value"), 14},
};

// Takes an untranslated title and stores a translated copy owned by the record. It also serves the
// larger records, which pass their embedded tool_options. The box is created but not shown here.
void tool_options_init(ToolOptions* options, const char* title, void (*reset_func)()) {
  options->main_vbox = gtk_vbox_new(FALSE, 2);
  options->title = g_strdup(_(title));
  options->reset_func = reset_func;
}

ToolOptions* tool_options_new(const char* title) {
  auto* options = g_new0(ToolOptions, 1);
  tool_options_init(options, title, nullptr);
  no_options_label(options->main_vbox);
  return options;
}

// Besides storing the state, it enables the "set_sensitive" chain while the button is on and the
// "inverse_sensitive" chain while it is off. A button with neither key just stores its value.
void tool_options_toggle_update(GtkWidget* toggle, gpointer data) {
  auto* value = static_cast<gboolean*>(data);
  *value = GTK_TOGGLE_BUTTON(toggle)->active ? TRUE : FALSE;
  set_chain_sensitive(toggle, "set_sensitive", *value);
  set_chain_sensitive(toggle, "inverse_sensitive", !*value);
}

// The conversion drops the fraction: 12.7 is stored as 12.
void tool_options_int_adjustment_update(GtkAdjustment* adjustment, gpointer data) {
  *static_cast<int*>(data) = int(adjustment->value);
}

void tool_options_double_adjustment_update(GtkAdjustment* adjustment, gpointer data) {
  *static_cast<double*>(data) = adjustment->value;
}

// The slider runs in percent while the field holds a fraction: 75 is stored as 0.75.
void tool_options_opacity_adjustment_update(GtkAdjustment* adjustment, gpointer data) {
  *static_cast<double*>(data) = adjustment->value / 100.0;
}

// Pixels are whole and percent gets two decimals; other units use their own count, held between 3
// and 6, so a unit asking for 2 digits gets 3.
int tool_options_unit_digits(int unit) {
  if (unit == UNIT_PIXEL) return 0;
  if (unit == UNIT_PERCENT) return 2;
  return CLAMP(kesp_unit_get_digits(unit), 3, 6);
}

// Stores the unit and then gives the spin buttons chained to the menu the decimals that suit it.
// Their values are not converted here.
void tool_options_unitmenu_update(GtkWidget* unit_menu, gpointer data) {
  int unit = kesp_unit_menu_get_unit(KESP_UNIT_MENU(unit_menu));
  *static_cast<int*>(data) = unit;
  set_chain_digits(unit_menu, tool_options_unit_digits(unit));
}

// The label and labels are passed untranslated, and buttons must have room for count pointers.
// toggle_val points to an int that receives the chosen entry of values. Nothing is written to it
// during building, and GTK starts with the first button active, so a caller whose initial value
// differs must activate the matching button. The frame is returned without being shown.
GtkWidget* tool_options_radio_buttons_new(const char* label, gpointer toggle_val,
                                          GtkWidget** buttons, const char** labels,
                                          const int* values, int count) {
  GtkWidget* frame = gtk_frame_new(_(label));
  // Without a place to store the choice, the caller gets the empty frame and buttons is left
  // unfilled.
  kesp_return_val_if_fail(toggle_val != NULL, frame);
  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  gtk_container_add(GTK_CONTAINER(frame), vbox);
  GSList* group = nullptr;
  for (int i = 0; i < count; i++) {
    GtkWidget* b = gtk_radio_button_new_with_label(group, _(labels[i]));
    // Each new button becomes the head of the group list, so the head must be fetched again before
    // the next button joins.
    group = gtk_radio_button_group(GTK_RADIO_BUTTON(b));
    gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
    gtk_object_set_data(GTK_OBJECT(b), "toggle_value", GINT_TO_POINTER(values[i]));
    g_signal_connect(b, "toggled", G_CALLBACK(radio_toggled), toggle_val);
    buttons[i] = b;
    gtk_widget_show(b);
  }
  gtk_widget_show(vbox);
  return frame;
}

SelectionOptions* selection_options_new(int tool_type, void (*reset_func)()) {
  auto* options = g_new0(SelectionOptions, 1);
  selection_options_init(options, tool_type, reset_func);
  return options;
}

// The record must come in zeroed, as g_new0 gives it: widget pointers are set only for the
// controls this type has, and selection_options_reset takes a null pointer to mean that the
// control does not exist.
void selection_options_init(SelectionOptions* options, int type, void (*reset_func)()) {
  tool_options_init(&options->tool_options, selection_title(type), reset_func);
  // The fields ending in _d keep the defaults; they give the widgets their first state and are
  // what a reset returns to.
  options->feather = options->feather_d = FALSE;
  options->feather_radius = options->feather_radius_d = 10.0;
  options->antialias = options->antialias_d = TRUE;
  options->sample_merged = options->sample_merged_d = FALSE;
  options->fixed_size = options->fixed_size_d = FALSE;
  options->fixed_width = options->fixed_width_d = 1;
  options->fixed_height = options->fixed_height_d = 1;
  options->fixed_unit = options->fixed_unit_d = UNIT_PIXEL;
  GtkWidget* vbox = options->tool_options.main_vbox;

  GtkWidget* table = gtk_table_new(2, 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 2);
  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);
  GtkWidget* feather = gtk_check_button_new_with_label(_("Feather"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(feather), options->feather_d);
  gtk_table_attach(GTK_TABLE(table), feather, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  g_signal_connect(feather, "toggled", G_CALLBACK(tool_options_toggle_update), &options->feather);
  gtk_widget_show(feather);
  options->feather_w = feather;
  GtkWidget* radius_label = right_label(_("Radius:"));
  gtk_table_attach(GTK_TABLE(table), radius_label, 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
  options->feather_radius_w = gtk_adjustment_new(options->feather_radius_d, 0, 100, 1, 1, 0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(options->feather_radius_w));
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  // With delayed updates the radius is stored once the slider has rested for a moment, not at
  // every step of a drag.
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  gtk_table_attach(GTK_TABLE(table), scale, 1, 2, 0, 2, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                   GTK_FILL, 0, 0);
  g_signal_connect(options->feather_radius_w, "value_changed",
                   G_CALLBACK(tool_options_double_adjustment_update), &options->feather_radius);
  gtk_widget_show(scale);
  // The "toggled" handler has not run yet, so the first sensitivity is set by hand to agree with
  // the check button.
  gtk_widget_set_sensitive(scale, options->feather_d);
  gtk_widget_set_sensitive(radius_label, options->feather_d);
  // Chain: check button, then slider, then label, so that turning feathering on or off affects
  // both.
  gtk_object_set_data(GTK_OBJECT(feather), "set_sensitive", scale);
  gtk_object_set_data(GTK_OBJECT(scale), "set_sensitive", radius_label);
  gtk_widget_show(table);

  // A rectangle gets no such button; its antialias field stays TRUE and its antialias_w stays
  // null.
  if (type != RECT_SELECT)
    options->antialias_w =
        check_button(vbox, _("Antialiasing"), &options->antialias, options->antialias_d);
  // The free-hand and Bezier panels end with the antialiasing button and need no line below it.
  if (type == RECT_SELECT || type == ELLIPSE_SELECT || type == FUZZY_SELECT || type == ISCISSORS ||
      type == BY_COLOR_SELECT)
    separator(vbox);
  if (type == FUZZY_SELECT || type == BY_COLOR_SELECT)
    options->sample_merged_w =
        check_button(vbox, _("Sample Merged"), &options->sample_merged, options->sample_merged_d);

  if (type == RECT_SELECT || type == ELLIPSE_SELECT) {
    GtkWidget* fixed = check_button(vbox, _("Fixed size / aspect ratio"), &options->fixed_size,
                                    options->fixed_size_d);
    options->fixed_size_w = fixed;
    GtkWidget* align = gtk_alignment_new(0.5, 0.5, 0, 0);
    gtk_box_pack_start(GTK_BOX(vbox), align, FALSE, FALSE, 0);
    GtkWidget* sizes = gtk_table_new(3, 2, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(sizes), 2);
    gtk_container_add(GTK_CONTAINER(align), sizes);
    const char* names[] = {N_("Width:"), N_("Height:"), N_("Unit:")};
    for (int row = 0; row < 3; row++)
      gtk_table_attach(GTK_TABLE(sizes), right_label(_(names[row])), 0, 1, row, row + 1, GTK_FILL,
                       GTK_FILL, 0, 0);
    GtkWidget* width =
        size_spin(&options->fixed_width_w, &options->fixed_width, options->fixed_width_d);
    GtkWidget* height =
        size_spin(&options->fixed_height_w, &options->fixed_height, options->fixed_height_d);
    gtk_table_attach_defaults(GTK_TABLE(sizes), width, 1, 2, 0, 1);
    gtk_table_attach_defaults(GTK_TABLE(sizes), height, 1, 2, 1, 2);
    GtkWidget* unit = kesp_unit_menu_new("%a", options->fixed_unit_d, TRUE, TRUE, TRUE);
    gtk_table_attach_defaults(GTK_TABLE(sizes), unit, 1, 2, 2, 3);
    g_signal_connect(unit, "unit_changed", G_CALLBACK(tool_options_unitmenu_update),
                     &options->fixed_unit);
    // Chain: unit menu, then width, then height. One change of unit thus sets the decimals of both
    // spin buttons.
    gtk_object_set_data(GTK_OBJECT(unit), "set_digits", width);
    gtk_object_set_data(GTK_OBJECT(width), "set_digits", height);
    gtk_widget_show(unit);
    options->fixed_unit_w = unit;
    // The table is made insensitive as a whole, which covers the labels, the spin buttons and the
    // unit menu inside it; the check button's chain therefore needs only this one link.
    gtk_widget_set_sensitive(sizes, options->fixed_size_d);
    gtk_object_set_data(GTK_OBJECT(fixed), "set_sensitive", sizes);
    gtk_widget_show(sizes);
    gtk_widget_show(align);
  }
}

// Setting a toggle or an adjustment to a different value emits its signal, and the connected
// handler then updates the field and any dependent widgets. Controls this type lacks are null and
// skipped.
void selection_options_reset(SelectionOptions* o) {
  if (o->feather_w)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->feather_w), o->feather_d);
  if (o->feather_radius_w)
    gtk_adjustment_set_value(GTK_ADJUSTMENT(o->feather_radius_w), o->feather_radius_d);
  if (o->antialias_w)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->antialias_w), o->antialias_d);
  if (o->sample_merged_w)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->sample_merged_w), o->sample_merged_d);
  if (o->fixed_size_w)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->fixed_size_w), o->fixed_size_d);
  if (o->fixed_width_w)
    gtk_adjustment_set_value(GTK_ADJUSTMENT(o->fixed_width_w), o->fixed_width_d);
  if (o->fixed_height_w)
    gtk_adjustment_set_value(GTK_ADJUSTMENT(o->fixed_height_w), o->fixed_height_d);
  if (o->fixed_unit_w) {
    // Unlike the other fields, the unit and the decimals are restored directly, so the result does
    // not depend on the menu emitting "unit_changed" when it is set from code.
    o->fixed_unit = o->fixed_unit_d;
    kesp_unit_menu_set_unit(KESP_UNIT_MENU(o->fixed_unit_w), o->fixed_unit_d);
    set_chain_digits(o->fixed_unit_w, tool_options_unit_digits(o->fixed_unit_d));
  }
}

// For paint tools without controls of their own: with global settings on, the opacity and mode
// disappear and a label saying there are no options takes their place.
PaintOptions* paint_options_new(int tool_type, void (*reset_func)()) {
  auto* options = g_new0(PaintOptions, 1);
  paint_options_init(options, tool_type, reset_func);
  // Must follow paint_options_init, which clears global_vbox. Of the two boxes only the one that
  // fits the current global setting is shown.
  options->global_vbox = gtk_vbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(options->tool_options.main_vbox), options->global_vbox, FALSE, FALSE,
                     0);
  no_options_label(options->global_vbox);
  if (global_paint_options) gtk_widget_show(options->global_vbox);
  return options;
}

// Puts opacity and mode in paint_vbox, a box of their own, so they can be hidden without touching
// what a tool adds to main_vbox. Finally the record enters the shared list, so it must stay
// allocated as long as that list is walked.
void paint_options_init(PaintOptions* options, int type, void (*reset_func)()) {
  tool_options_init(&options->tool_options, paint_title(type), reset_func);
  options->opacity = options->opacity_d = 1.0;
  options->paint_mode = options->paint_mode_d = 0;
  options->paint_mode_w = nullptr;
  options->global_vbox = nullptr;

  options->paint_vbox = gtk_vbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(options->tool_options.main_vbox), options->paint_vbox, FALSE, FALSE,
                     0);
  GtkWidget* table = gtk_table_new(2, 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 2);
  gtk_box_pack_start(GTK_BOX(options->paint_vbox), table, FALSE, FALSE, 0);
  gtk_table_attach(GTK_TABLE(table), right_label(_("Opacity:")), 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0,
                   0);
  // The fraction becomes a percentage for the slider: the default 1.0 shows as 100.
  options->opacity_w = gtk_adjustment_new(options->opacity_d * 100, 0, 100, 1, 1, 0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(options->opacity_w));
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  gtk_table_attach(GTK_TABLE(table), scale, 1, 2, 0, 1, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                   GTK_FILL, 0, 0);
  g_signal_connect(options->opacity_w, "value_changed",
                   G_CALLBACK(tool_options_opacity_adjustment_update), &options->opacity);
  gtk_widget_show(scale);

  // The eraser and the convolver get no Mode menu: their paint_mode stays 0 and the null
  // paint_mode_w makes a reset skip it.
  if (type == BUCKET_FILL || type == BLEND || type == PENCIL || type == PAINTBRUSH ||
      type == AIRBRUSH || type == CLONE || type == INK) {
    gtk_table_attach(GTK_TABLE(table), right_label(_("Mode:")), 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0,
                     0);
    options->paint_mode_w = gtk_option_menu_new();
    gtk_option_menu_set_menu(GTK_OPTION_MENU(options->paint_mode_w),
                             paint_mode_menu_new(GTK_SIGNAL_FUNC(paint_mode_update), options));
    gtk_table_attach(GTK_TABLE(table), options->paint_mode_w, 1, 2, 1, 2, GTK_FILL, GTK_FILL, 0,
                     0);
    gtk_widget_show(options->paint_mode_w);
  }
  gtk_widget_show(table);
  if (type != PENCIL) separator(options->paint_vbox);
  if (!global_paint_options) gtk_widget_show(options->paint_vbox);
  paint_options_records = g_slist_prepend(paint_options_records, options);
}

// Moving the slider updates opacity through its handler. Setting the option menu's history does
// not activate the item, so paint_mode must be assigned here. The history is a menu position; the
// default mode 0 is also position 0.
void paint_options_reset(PaintOptions* options) {
  if (options->opacity_w)
    gtk_adjustment_set_value(GTK_ADJUSTMENT(options->opacity_w), options->opacity_d * 100);
  if (options->paint_mode_w) {
    options->paint_mode = options->paint_mode_d;
    gtk_option_menu_set_history(GTK_OPTION_MENU(options->paint_mode_w), guint(options->paint_mode_d));
  }
}

void paint_options_set_global(gboolean on) {
  // Any nonzero value is reduced to TRUE first, so that the comparison with the stored setting
  // holds and a repeated call does nothing.
  on = on ? TRUE : FALSE;
  if (on == global_paint_options) return;
  global_paint_options = on;
  for (GSList* l = paint_options_records; l; l = l->next) {
    auto* o = static_cast<PaintOptions*>(l->data);
    GtkWidget* show = on ? o->global_vbox : o->paint_vbox;
    GtkWidget* hide = on ? o->paint_vbox : o->global_vbox;
    // A record without a global_vbox is allowed: its paint_vbox is hidden and nothing replaces it.
    if (show && !GTK_WIDGET_VISIBLE(show)) gtk_widget_show(show);
    if (hide && GTK_WIDGET_VISIBLE(hide)) gtk_widget_hide(hide);
  }
  // The brush selection dialog shows the global opacity and mode only then.
  brush_select_show_paint_options(nullptr, on);
}

double paint_options_get_global_opacity() { return global_opacity; }
// Stored as given, without a range check; the records and their sliders are not touched.
void paint_options_set_global_opacity(double opacity) { global_opacity = opacity; }
int paint_options_get_global_paint_mode() { return global_paint_mode; }
void paint_options_set_global_paint_mode(int paint_mode) { global_paint_mode = paint_mode; }
// Returns the list itself, not a copy, so the caller must not free it. A record made later is put
// in front and cannot be reached from a head fetched earlier.
GSList* paint_options_list() { return paint_options_records; }

// Two values travel with each item: the mode number as callback data and user_data as the object's
// user data. A callback can thus learn both what was chosen and for whom, as paint_mode_update
// does.
GtkWidget* paint_mode_menu_new(GtkSignalFunc callback, gpointer user_data) {
  // One entry more than there are modes: the last stays zeroed and marks the end, since no count
  // is passed on.
  MenuItemEntry items[17] = {};
  for (int i = 0; i < 16; i++) {
    items[i].label = _(paint_mode_items[i].label);
    items[i].callback = KespWidgetCallback(callback);
    items[i].callback_data = GINT_TO_POINTER(paint_mode_items[i].mode);
  }
  GtkWidget* menu = menu_build_from_items(items, nullptr);
  // The item widgets exist only after the menu is built, so the user data is attached in a second
  // pass.
  for (int i = 0; i < 16; i++)
    if (items[i].widget) gtk_object_set_user_data(GTK_OBJECT(items[i].widget), user_data);
  return menu;
}
