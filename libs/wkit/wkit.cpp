// Filter dialog controls with a live preview.
#include "libs/wkit/wkit.h"

#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "libs/wkit/wkit_thumbnail.h"

namespace {

// One per process, as the dialog is.
MwPreviewCallback preview_callback = nullptr;
// Nonzero while changes may redraw the preview. It belongs to no dialog, so a later preview's "Do
// Preview" button starts in the state the last one left.
gint do_preview = 1;

// The handlers store a new value in the caller's variable before they call this, so the callback
// works from current settings. The callback gets a null argument and must accept it. Until
// mw_preview_new has set a callback, nothing runs.
void preview_step() {
  if (do_preview && preview_callback) preview_callback(nullptr);
}

// Base 0 lets strtol read C notation: "0x10" is 16 and "010" is 8. Text without a number gives 0,
// and characters after the number are ignored. The clamp keeps a long that does not fit from
// wrapping: 3000000000 becomes 2147483647.
gint parse_int(const char* text) {
  long n = strtol(text, nullptr, 0);
  return gint(CLAMP(n, long(INT_MIN), long(INT_MAX)));
}

// Writes a decimal point whatever the locale, which is the form g_ascii_strtod expects when the
// entry handlers read the text back.
void set_entry_text_double(GtkWidget* entry, const char* format, double value) {
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(text, sizeof text, format, value);
  gtk_entry_set_text(GTK_ENTRY(entry), text);
}

// ---- The dialog ----

void on_ok(GtkWidget*, gpointer dialog) {
  // The flag is set before the destroy, since destroying the dialog ends the main loop and the
  // caller then looks at *runp.
  gint* runp = static_cast<gint*>(g_object_get_data(G_OBJECT(dialog), "runp"));
  if (runp) *runp = 1;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Leaves *runp at the 0 that mw_app_new stored, which is how the caller tells a cancelled dialog
// from an accepted one.
void on_cancel(GtkWidget*, gpointer dialog) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// Connected to the dialog's "destroy", so OK, Cancel and closing the window all end the main loop
// through here. The caller must have that loop running by then.
void on_destroy(GtkWidget*, gpointer) { gtk_main_quit(); }

// ---- Scale and entry rows ----

GtkWidget* entry_of(GtkAdjustment* adj) {
  // The slider's adjustment and its text entry find each other through object data, set by
  // scale_entry_row under the keys "entry" and "adjustment". Only widgets made there may be passed
  // to these two functions.
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(adj), "entry"));
}
GtkAdjustment* adjustment_of(GtkWidget* entry) {
  return static_cast<GtkAdjustment*>(g_object_get_data(G_OBJECT(entry), "adjustment"));
}

// Slider and entry handlers refer to each other: fscale_changed must name fentry_changed to block
// it, and a typed number comes back to the slider handler through the adjustment.
void fentry_changed(GtkWidget* entry, gpointer data);
void ientry_changed(GtkWidget* entry, gpointer data);

void fscale_changed(GtkAdjustment* adj, gpointer data) {
  gdouble* var = static_cast<gdouble*>(data);
  // Equality means the variable is already up to date. This is the case when entry_to_scale moved
  // the slider, and returning here keeps the user's half-typed text from being rewritten.
  if (gtk_adjustment_get_value(adj) == *var) return;
  *var = gtk_adjustment_get_value(adj);
  GtkWidget* entry = entry_of(adj);
  // The text holds only two decimals. Without the block, fentry_changed would read it back and
  // store the rounded number: a slider at 0.126 would show "0.13" and turn *var into 0.13.
  g_signal_handlers_block_by_func(entry, (gpointer)fentry_changed, data);
  set_entry_text_double(entry, "%0.2f", *var);
  g_signal_handlers_unblock_by_func(entry, (gpointer)fentry_changed, data);
  preview_step();
}

void iscale_changed(GtkAdjustment* adj, gpointer data) {
  gint* var = static_cast<gint*>(data);
  // The slider moves in fractions and the cast cuts them off, so 7.2 and 7.9 both give 7. Movement
  // within one whole number therefore stops at the next test and redraws nothing.
  const gint value = gint(gtk_adjustment_get_value(adj));
  if (value == *var) return;
  *var = value;
  char text[32];
  g_snprintf(text, sizeof text, "%d", value);
  gtk_entry_set_text(GTK_ENTRY(entry_of(adj)), text);
  preview_step();
}

// Takes a typed number into the adjustment when it lies within its bounds.
template <typename T>
void entry_to_scale(GtkWidget* entry, T* var, T value) {
  // Text that still means the stored number, such as "2.50" after "2.5", needs no work.
  if (value == *var) return;
  GtkAdjustment* adj = adjustment_of(entry);
  if (value >= adj->lower && value <= adj->upper) {
    *var = value;
    // *var is written before the signal goes out, so the slider's handler finds both equal and
    // returns without touching the entry. The slider moves, and the one preview step is the call
    // below. A number outside the bounds leaves both the variable and the slider as they were.
    adj->value = value;
    gtk_adjustment_value_changed(adj);
  }
  preview_step();
}

// Runs on edits of the text, not just on Enter: typing "12" into an empty entry passes through 1
// first. Text with no number in it reads as 0.
void fentry_changed(GtkWidget* entry, gpointer data) {
  entry_to_scale(entry, static_cast<gdouble*>(data),
                 g_ascii_strtod(gtk_entry_get_text(GTK_ENTRY(entry)), nullptr));
}

void ientry_changed(GtkWidget* entry, gpointer data) {
  entry_to_scale(entry, static_cast<gint*>(data), parse_int(gtk_entry_get_text(GTK_ENTRY(entry))));
}

// Builds one table row of label, slider and entry around a single variable. The handlers get var
// as their data, so it must outlive the widgets, and its type must be the one that scale_cb and
// entry_cb cast to: gdouble or gint.
void scale_entry_row(GtkWidget* table, const char* name, double value, double lower,
                     double upper, double step, double page, double page_size, gint left,
                     gint right, gint top, gint bottom, const char* text, GCallback scale_cb,
                     GCallback entry_cb, gpointer var) {
  GtkWidget* label = gtk_label_new(name);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_table_attach(GTK_TABLE(table), label, left, right, top, bottom,
                   GtkAttachOptions(GTK_FILL), GtkAttachOptions(GTK_FILL), 0, 0);
  gtk_widget_show(label);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 5);
  // The slider and entry share the cell one column to the right of the label: with left 0 and
  // right 1 the label is in column 0 and the box in column 1, so the table needs right + 1
  // columns.
  gtk_table_attach(GTK_TABLE(table), hbox, left + 1, right + 1, top, bottom,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GtkAttachOptions(GTK_FILL), 0, 0);
  gtk_widget_show(hbox);
  GtkObject* adj = gtk_adjustment_new(value, lower, upper, step, page, page_size);
  g_signal_connect(adj, "value_changed", scale_cb, var);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adj));
  gtk_widget_set_size_request(scale, 140, -1);
  gtk_scale_set_digits(GTK_SCALE(scale), 2);
  gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
  gtk_box_pack_start(GTK_BOX(hbox), scale, TRUE, TRUE, 0);
  gtk_widget_show(scale);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_size_request(entry, 75, -1);
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  gtk_box_pack_start(GTK_BOX(hbox), entry, FALSE, TRUE, 0);
  g_object_set_data(G_OBJECT(entry), "adjustment", adj);
  g_object_set_data(G_OBJECT(adj), "entry", entry);
  // Connected after the start text is in place. That text is rounded to three decimals for a
  // gdouble, and an earlier connection would store it: 0.12345 would become 0.123 before the user
  // touched anything.
  g_signal_connect(entry, "changed", entry_cb, var);
  gtk_widget_show(entry);
}

// ---- Plain entries ----

void ientry_plain_changed(GtkWidget* entry, gpointer data) {
  gint* var = static_cast<gint*>(data);
  const gint value = parse_int(gtk_entry_get_text(GTK_ENTRY(entry)));
  // No bounds apply to a plain entry: what parse_int gives is stored as it is. An edit that leaves
  // the number the same, such as a trailing space, causes no preview step.
  if (value == *var) return;
  *var = value;
  preview_step();
}

void fentry_plain_changed(GtkWidget* entry, gpointer data) {
  gdouble* var = static_cast<gdouble*>(data);
  // As in the integer version, emptied text counts as 0. The point is the decimal sign in each
  // locale.
  const gdouble value = g_ascii_strtod(gtk_entry_get_text(GTK_ENTRY(entry)), nullptr);
  if (value == *var) return;
  *var = value;
  preview_step();
}

void entry_row(GtkWidget* parent, const char* fname, const char* name, const char* text,
               GCallback changed, gpointer var) {
  GtkWidget* hbox = gtk_hbox_new(FALSE, 5);
  // With a title the row gets a frame of its own, packed without expanding; a null fname puts the
  // bare row into the parent, where it takes up extra space.
  if (fname) {
    GtkWidget* frame = gtk_frame_new(fname);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
    gtk_box_pack_start(GTK_BOX(parent), frame, FALSE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(frame), hbox);
    gtk_widget_show(frame);
  } else {
    gtk_box_pack_start(GTK_BOX(parent), hbox, TRUE, TRUE, 0);
  }
  gtk_widget_show(hbox);
  GtkWidget* label = gtk_label_new(name);
  gtk_box_pack_start(GTK_BOX(hbox), label, TRUE, FALSE, 0);
  gtk_widget_show(label);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_size_request(entry, 75, -1);
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  gtk_box_pack_start(GTK_BOX(hbox), entry, TRUE, TRUE, 0);
  // The start text is already set, so its rounded form does not come back into the variable; only
  // later edits do.
  g_signal_connect(entry, "changed", changed, var);
  gtk_widget_show(entry);
}

// ---- Radio buttons ----

// TRUE when exactly one button of the group is active and every button's
// state variable says what the button shows: a change of the active button
// toggles two buttons, and only the second toggle leaves the group (and the
// plug-in's variables) in the new state.
bool group_settled(GtkWidget* button) {
  int active = 0;
  for (GSList* l = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button)); l; l = l->next) {
    const bool shown = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(l->data));
    const gint* state = static_cast<const gint*>(g_object_get_data(G_OBJECT(l->data), "mw-state"));
    // A mismatch means that this button's own toggled handler has yet to run. Buttons without a
    // state pointer are left out of the comparison but still count as active or not.
    if (state && (*state != 0) != shown) return false;
    if (shown) active++;
  }
  return active == 1;
}

void radio_toggled(GtkWidget* button, gpointer data) {
  *static_cast<gint*>(data) = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
  // The button's own variable is stored first, so group_settled can fail only over the other
  // buttons. When the choice moves from A to B both toggles come here, and one of them passes the
  // test, giving a single preview step.
  if (group_settled(button)) preview_step();
}

void value_radio_toggled(GtkWidget* button, gpointer data) {
  // A change toggles two buttons, but they share one variable. The button going off is ignored, so
  // only the new choice writes its value and the preview is stepped once.
  if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) return;
  *static_cast<gint*>(data) = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "Radio_ID"));
  preview_step();
}

// Makes the column that holds a group's buttons and returns it. expand_frame matters only when
// there is a name and so a frame; the bare column is packed without expanding.
GtkWidget* radio_box(GtkWidget* parent, const char* name, gboolean expand_frame) {
  GtkWidget* vbox = gtk_vbox_new(TRUE, 3);
  if (name) {
    GtkWidget* frame = gtk_frame_new(name);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
    gtk_box_pack_start(GTK_BOX(parent), frame, expand_frame, expand_frame, 0);
    gtk_container_add(GTK_CONTAINER(frame), vbox);
    gtk_widget_show(frame);
  } else {
    gtk_box_pack_start(GTK_BOX(parent), vbox, FALSE, FALSE, 0);
  }
  gtk_widget_show(vbox);
  return vbox;
}

// ---- Toggle ----

void toggle_toggled(GtkWidget* button, gpointer data) {
  *static_cast<gint*>(data) = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
  preview_step();
}

// ---- Colour button ----

void paint_swatch(MwColorButton* button) {
  // The swatch is one colour, so a single row of 30 pixels is filled once and drawn 30 times.
  // Components must lie in 0 to 1; the factor 255.999 brings 1.0 to 255 after truncation without
  // reaching 256, and 0.5 gives 127.
  guchar row[30 * 3];
  for (int x = 0; x < 30; x++)
    for (int c = 0; c < 3; c++) row[x * 3 + c] = guchar(button->color[c] * 255.999);
  for (int y = 0; y < 30; y++) gtk_preview_draw_row(GTK_PREVIEW(button->pview), row, 0, y, 30);
  gtk_widget_queue_draw(button->pview);
}

GtkColorSelection* colorsel_of(MwColorButton* button) {
  return GTK_COLOR_SELECTION(GTK_COLOR_SELECTION_DIALOG(button->dialog)->colorsel);
}

void copy_dialog_colour(MwColorButton* button) {
  // The toolkit writes four components, while the caller's array need only have three when opacity
  // is off. The local array takes all four and only the first n are passed on.
  gdouble colour[4];
  gtk_color_selection_get_color(colorsel_of(button), colour);
  const int n = button->opacity ? 4 : 3;
  for (int i = 0; i < n; i++) button->color[i] = colour[i];
}

void colour_dialog_destroyed(GtkWidget*, gpointer data) {
  MwColorButton* button = static_cast<MwColorButton*>(data);
  // Clearing the pointer makes the next click build a new dialog instead of using a destroyed one.
  button->dialog = nullptr;
  // Whatever closed the dialog, the swatch shows the colour the caller now holds.
  paint_swatch(button);
}

// The caller's colour follows the dialog while it is open, so the preview shows a choice before
// OK. Closing the window without Cancel therefore keeps the last colour.
void colour_changed(GtkWidget*, gpointer data) {
  copy_dialog_colour(static_cast<MwColorButton*>(data));
  preview_step();
}

void colour_ok(GtkWidget*, gpointer data) {
  MwColorButton* button = static_cast<MwColorButton*>(data);
  // Read before the destroy, because the colour lives in the dialog's selection widget and the
  // destroy handler sets button->dialog to null.
  copy_dialog_colour(button);
  gtk_widget_destroy(button->dialog);
  paint_swatch(button);
  preview_step();
}

void colour_cancel(GtkWidget*, gpointer data) {
  MwColorButton* button = static_cast<MwColorButton*>(data);
  const int n = button->opacity ? 4 : 3;
  // The saved colour is put back before the destroy, whose handler paints the swatch from
  // button->color; in the other order the swatch would keep the rejected colour.
  for (int i = 0; i < n; i++) button->color[i] = button->savcolor[i];
  gtk_widget_destroy(button->dialog);
  button->dialog = nullptr;
  preview_step();
}

void colour_clicked(GtkWidget*, gpointer data) {
  MwColorButton* button = static_cast<MwColorButton*>(data);
  // A dialog that is already open is used again and shown. The colour to return to on Cancel is
  // saved only when a dialog is built, so a second click on the button does not replace it with a
  // half-made choice.
  if (!button->dialog) {
    button->dialog = gtk_color_selection_dialog_new(button->name);
    GtkColorSelectionDialog* csd = GTK_COLOR_SELECTION_DIALOG(button->dialog);
    const int n = button->opacity ? 4 : 3;
    for (int i = 0; i < n; i++) button->savcolor[i] = button->color[i];
    gtk_color_selection_set_has_opacity_control(colorsel_of(button), button->opacity);
    gtk_color_selection_set_update_policy(colorsel_of(button), GTK_UPDATE_DELAYED);
    gtk_widget_destroy(csd->help_button);
    g_signal_connect(button->dialog, "destroy", G_CALLBACK(colour_dialog_destroyed), button);
    g_signal_connect(csd->colorsel, "color_changed", G_CALLBACK(colour_changed), button);
    g_signal_connect(csd->ok_button, "clicked", G_CALLBACK(colour_ok), button);
    g_signal_connect(csd->cancel_button, "clicked", G_CALLBACK(colour_cancel), button);
  }
  // Without opacity the caller's array may end after three components, so the fourth is not read
  // and 1.0, fully opaque, is used.
  gdouble colour[4] = {button->color[0], button->color[1], button->color[2],
                       button->opacity ? button->color[3] : 1.0};
  GtkColorSelection* sel = colorsel_of(button);
  // Loading the start colour is not a user's change: with the handler blocked it neither writes
  // back to the caller's array nor steps the preview.
  g_signal_handlers_block_by_func(sel, (gpointer)colour_changed, button);
  gtk_color_selection_set_color(sel, colour);
  g_signal_handlers_unblock_by_func(sel, (gpointer)colour_changed, button);
  gtk_window_set_position(GTK_WINDOW(button->dialog), GTK_WIN_POS_MOUSE);
  gtk_widget_show(button->dialog);
}

// ---- Preview ----

void do_preview_toggled(GtkWidget* button, gpointer) {
  // Switching off makes the call below do nothing, since it tests this flag; switching on redraws
  // at once with the changes made in the meantime.
  do_preview = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
  preview_step();
}

// Carries what read_drawable_row needs through the void pointer of mw_thumbnail_sample, which thus
// reads rows without knowing about drawables.
struct RegionReader {
  KespPixelRgn region;
  int width;
};

void read_drawable_row(void* data, int y, guchar* row) {
  RegionReader* r = static_cast<RegionReader*>(data);
  // Fetches a whole row from x = 0, so the buffer must hold width times the drawable's bytes per
  // pixel.
  kesp_pixel_rgn_get_row(&r->region, row, 0, y, r->width);
}

}  // namespace

extern "C" {

// Starts the toolkit and returns the dialog with OK and Cancel but not yet shown, so the caller
// can add controls, show it and run the main loop. It must come before the other functions here
// that make widgets. runp is kept by address and must stay valid until the dialog is gone.
GtkWidget* mw_app_new(const char* resname, const char* title, gint* runp) {
  *runp = 0;
  int argc = 1;
  // The name and the argument vector are static, so they outlast this call, whatever the toolkit
  // keeps of them. A later call uses the first call's name again.
  static char* program = nullptr;
  if (!program) program = g_strdup(resname);
  static char* argv_store[2] = {program, nullptr};
  char** argv = argv_store;
  gtk_init(&argc, &argv);
  // gtk_init takes the locale from the environment, so the numeric part is set back afterwards; an
  // earlier call would be undone. From here on, C library functions read and write decimals with a
  // point.
  setlocale(LC_NUMERIC, "C");
  // The toolkit keeps every text it parsed for the screens it meets later:
  // one parse for the process.
  static bool rc_parsed = false;
  if (!rc_parsed) {
    // Set before the read, so when there is no text to parse, later dialogs do not ask again.
    rc_parsed = true;
    if (char* rc = kesp_gtkrc_read()) {
      gtk_rc_parse_string(rc);
      g_free(rc);
    }
  }
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
  // on_ok looks the pointer up under this key, since its one data argument is already taken by the
  // dialog.
  g_object_set_data(G_OBJECT(dialog), "runp", runp);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), nullptr);
  GtkWidget* ok = gtk_button_new_with_label("OK");
  GTK_WIDGET_SET_FLAGS(ok, GTK_CAN_DEFAULT);
  g_signal_connect(ok, "clicked", G_CALLBACK(on_ok), dialog);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->action_area), ok, TRUE, TRUE, 0);
  gtk_widget_grab_default(ok);
  gtk_widget_show(ok);
  GtkWidget* cancel = gtk_button_new_with_label("Cancel");
  GTK_WIDGET_SET_FLAGS(cancel, GTK_CAN_DEFAULT);
  g_signal_connect(cancel, "clicked", G_CALLBACK(on_cancel), dialog);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->action_area), cancel, TRUE, TRUE, 0);
  gtk_widget_show(cancel);
  return dialog;
}

void mw_fscale_entry_new(GtkWidget* table, const char* name, gfloat lorange, gfloat hirange,
                         gfloat step_increment, gfloat page_increment, gfloat page_size,
                         gint left, gint right, gint top, gint bottom, gdouble* var) {
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  // The entry opens with three decimals; once the slider moves, fscale_changed writes two.
  g_ascii_formatd(text, sizeof text, "%0.3f", *var);
  scale_entry_row(table, name, *var, lorange, hirange, step_increment, page_increment, page_size,
                  left, right, top, bottom, text, G_CALLBACK(fscale_changed),
                  G_CALLBACK(fentry_changed), var);
}

void mw_iscale_entry_new(GtkWidget* table, const char* name, gint lorange, gint hirange,
                         gint step_increment, gint page_increment, gint page_size, gint left,
                         gint right, gint top, gint bottom, gint* var) {
  char text[32];
  g_snprintf(text, sizeof text, "%d", *var);
  // The integers become the doubles of the adjustment, which hold them exactly; iscale_changed
  // turns the slider's position back into a gint.
  scale_entry_row(table, name, *var, lorange, hirange, step_increment, page_increment, page_size,
                  left, right, top, bottom, text, G_CALLBACK(iscale_changed),
                  G_CALLBACK(ientry_changed), var);
}

void mw_ientry_new(GtkWidget* parent, const char* fname, const char* name, gint* varp) {
  char text[32];
  g_snprintf(text, sizeof text, "%d", *varp);
  entry_row(parent, fname, name, text, G_CALLBACK(ientry_plain_changed), varp);
}

void mw_fentry_new(GtkWidget* parent, const char* fname, const char* name, gdouble* varp) {
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(text, sizeof text, "%0.3f", *varp);
  entry_row(parent, fname, name, text, G_CALLBACK(fentry_plain_changed), varp);
}

// Builds buttons until a row with a null label, which must end the table. The rows' state fields
// are the live variables. With states 0, 1, 0 the first button starts active and sets row 0 to 1;
// activating the second runs the first one's handler, which puts row 0 back to 0. With all states
// 0 the first row ends up as 1.
GSList* mw_radio_group_new(GtkWidget* parent, const char* name, MwRadioChoice* rc) {
  GtkWidget* vbox = radio_box(parent, name, TRUE);
  GSList* group = nullptr;
  for (MwRadioChoice* row = rc; row->label; row++)
    group = mw_radio_new(group, vbox, row->label, &row->state, row->state);
  return group;
}

GSList* mw_radio_new(GSList* gl, GtkWidget* parent, const char* name, gint* varp, gint init) {
  GtkWidget* button = gtk_radio_button_new_with_label(gl, name);
  gtk_box_pack_start(GTK_BOX(parent), button, TRUE, TRUE, 0);
  // Earlier buttons of the group have their handlers connected, so activating this one also clears
  // the variable of the button that was active.
  if (init) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
  // The first button of a group starts active whatever init says.
  *varp = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
  // group_settled compares this variable with the button's look, so varp must stay valid as long
  // as the button exists.
  g_object_set_data(G_OBJECT(button), "mw-state", varp);
  g_signal_connect(button, "toggled", G_CALLBACK(radio_toggled), varp);
  gtk_widget_show(button);
  return gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
}

// Gives the index of the first row whose state is set, and 0 when none is, which the caller cannot
// tell from a choice of the first row.
gint mw_radio_result(MwRadioChoice* rc) {
  for (gint i = 0; rc[i].label; i++)
    if (rc[i].state) return i;
  return 0;
}

GSList* mw_value_radio_group_new(GtkWidget* parent, const char* name, MwValueChoice* vc,
                                 gint* varp) {
  GtkWidget* vbox = radio_box(parent, name, FALSE);
  GSList* group = nullptr;
  GtkWidget* active = nullptr;
  for (MwValueChoice* row = vc; row->label; row++) {
    GtkWidget* button = gtk_radio_button_new_with_label(group, row->label);
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
    g_object_set_data(G_OBJECT(button), "Radio_ID", GINT_TO_POINTER(row->value));
    gtk_box_pack_start(GTK_BOX(vbox), button, FALSE, FALSE, 0);
    // If several rows carry the start value, the last of them stays active, because activating it
    // turns the earlier one off.
    if (row->value == *varp) {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
      active = button;
    }
    gtk_widget_show(button);
  }
  // With no matching value the toolkit shows the first button active; the
  // variable follows it.
  if (!active && group) {
    // Looks for the button the toolkit made active and takes over its value. For a table with no
    // rows the group is null and *varp stays as it was.
    for (GSList* l = group; l; l = l->next)
      if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(l->data)))
        *varp = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(l->data), "Radio_ID"));
  }
  // Connected once the start state is settled, so setting up the buttons runs no handler and no
  // preview step.
  for (GSList* l = group; l; l = l->next)
    g_signal_connect(l->data, "toggled", G_CALLBACK(value_radio_toggled), varp);
  return group;
}

GtkWidget* mw_toggle_button_new(GtkWidget* parent, const char* fname, const char* label,
                                gint* varp) {
  GtkWidget* button = gtk_check_button_new_with_label(label);
  // Set before the handler is connected, so *varp is not rewritten here: a start value of 5 shows
  // as checked and stays 5 until the user toggles the button.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), *varp != 0);
  g_signal_connect(button, "toggled", G_CALLBACK(toggle_toggled), varp);
  // The result is the new frame, or the parent itself when no frame was asked for, and not the
  // check button.
  GtkWidget* result = parent;
  if (fname) {
    GtkWidget* frame = gtk_frame_new(fname);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
    gtk_box_pack_start(GTK_BOX(parent), frame, FALSE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(frame), button);
    gtk_widget_show(frame);
    result = frame;
  } else {
    gtk_box_pack_start(GTK_BOX(parent), button, FALSE, TRUE, 0);
  }
  gtk_widget_show(button);
  return result;
}

MwColorButton* mw_color_select_button_create(GtkWidget* parent, const char* name,
                                             gdouble* color, gint opacity) {
  // Zeroed memory leaves dialog null, which colour_clicked takes as "not built yet". The colour
  // array and the name are kept by pointer, so both must outlive the button; the array needs four
  // components with opacity and three without.
  MwColorButton* button = g_new0(MwColorButton, 1);
  button->color = color;
  button->opacity = opacity;
  button->name = name;
  GtkWidget* widget = gtk_button_new();
  gtk_box_pack_start(GTK_BOX(parent), widget, FALSE, FALSE, 0);
  button->pview = gtk_preview_new(GTK_PREVIEW_COLOR);
  gtk_preview_size(GTK_PREVIEW(button->pview), 30, 30);
  gtk_container_add(GTK_CONTAINER(widget), button->pview);
  paint_swatch(button);
  g_signal_connect(widget, "clicked", G_CALLBACK(colour_clicked), button);
  gtk_widget_show(button->pview);
  gtk_widget_show(widget);
  return button;
}

GtkWidget* mw_preview_new(GtkWidget* parent, MwThumbnail* mwp, MwPreviewCallback fun) {
  // These settings name no widget: they apply to the preview widget class as a whole, so they are
  // made before the preview is created.
  gtk_preview_set_gamma(kesp_display_gamma());
  gtk_preview_set_install_cmap(kesp_install_colormap());
  int r = 0, g = 0, b = 0, gray = 0;
  kesp_color_cube(&r, &g, &b, &gray);
  gtk_preview_set_color_cube(guint(r), guint(g), guint(b), guint(gray));
  gtk_widget_set_default_visual(gtk_preview_get_visual());
  gtk_widget_set_default_colormap(gtk_preview_get_cmap());
  GtkWidget* frame = gtk_frame_new("Preview");
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
  gtk_box_pack_start(GTK_BOX(parent), frame, FALSE, FALSE, 0);
  gtk_widget_show(frame);
  GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  gtk_container_add(GTK_CONTAINER(frame), vbox);
  gtk_widget_show(vbox);
  GtkWidget* inner = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(inner), GTK_SHADOW_IN);
  gtk_container_set_border_width(GTK_CONTAINER(inner), 3);
  gtk_box_pack_start(GTK_BOX(vbox), inner, FALSE, FALSE, 0);
  gtk_widget_show(inner);
  GtkWidget* preview = gtk_preview_new(GTK_PREVIEW_COLOR);
  gtk_preview_size(GTK_PREVIEW(preview), mwp->width, mwp->height);
  gtk_container_add(GTK_CONTAINER(inner), preview);
  gtk_widget_show(preview);
  // Replaces the callback of an earlier preview, as there is one for the process. It is not called
  // here, so the caller has to draw the first picture into the returned widget.
  preview_callback = fun;
  GtkWidget* toggle = gtk_check_button_new_with_label("Do Preview");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), do_preview != 0);
  g_signal_connect(toggle, "toggled", G_CALLBACK(do_preview_toggled), nullptr);
  gtk_box_pack_start(GTK_BOX(vbox), toggle, FALSE, FALSE, 0);
  gtk_widget_show(toggle);
  return preview;
}

// Sets up a thumbnail's size and scale without reading pixels. bits stays null, so the caller must
// supply a buffer or use mw_preview_build.
MwThumbnail* mw_preview_build_virgin(KespPlugInDrawable* drw) {
  const MwThumbnailSize size = mw_thumbnail_size(int(drw->width), int(drw->height));
  MwThumbnail* mwp = g_new0(MwThumbnail, 1);
  mwp->width = size.width;
  mwp->height = size.height;
  mwp->bpp = 3;
  mwp->scale = size.scale;
  mwp->bits = nullptr;
  return mwp;
}

MwThumbnail* mw_preview_build(KespPlugInDrawable* drw) {
  MwThumbnail* mwp = mw_preview_build_virgin(drw);
  const MwThumbnailSize size = {mwp->width, mwp->height, mwp->scale};
  // Three bytes per pixel; 128 x 96 takes 36864 bytes plus the extra one. That byte keeps the size
  // above zero, for which g_new would return null. The casts make the product in size_t instead of
  // int.
  mwp->bits = g_new(guchar, size_t(mwp->width) * size_t(mwp->height) * 3 + 1);
  // Lives on the stack, as it is needed only while mw_thumbnail_sample runs.
  RegionReader reader;
  reader.width = int(drw->width);
  kesp_pixel_rgn_init(&reader.region, drw, 0, 0, int(drw->width), int(drw->height), FALSE, FALSE);
  if (!mw_thumbnail_sample(int(drw->width), int(drw->bpp), size, read_drawable_row, &reader,
                           mwp->bits)) {
    // On failure the thumbnail is still returned with its size but with null bits, so callers must
    // test bits before drawing.
    g_free(mwp->bits);
    mwp->bits = nullptr;
  }
  return mwp;
}

}  // extern "C"
