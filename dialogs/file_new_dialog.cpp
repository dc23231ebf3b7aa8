/*
 * Asks for size, resolution, type and fill of a new image, then creates and displays it. Each
 * opening allocates an ImageNewDialog record that the callbacks share, filled from an image, the
 * last values or the cut buffer's size. While the window is open, the handlers keep the byte size
 * and the coupled resolutions in step with the fields. OK copies the fields into the record and
 * either creates the image or asks first when it is too large. The record is freed once, by
 * file_new_create_image or by dialog_free.
 */
#include "dialogs/file_new_dialog.h"

#include <math.h>

#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kespunit.h"
#include "base/settings.h"
#include "display/display_ports.h"
#include "display/qdisplay.h"
#include "model/drawable.h"
#include "model/global_edit.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/tile_manager.h"
#include "widgets/chain_button.h"
#include "widgets/kesp_ui.h"
#include "widgets/size_entry.h"

namespace {

// The values of the last image made, one set per process. The first
// opening takes all but the fill type from the settings.
gboolean new_dialog_run = FALSE;
// TRUE once an image has been made since the last file_new_reset_current_cut_buffer. While it is
// FALSE, the size of an existing cut buffer takes precedence in the dialog.
gboolean last_new_image = FALSE;
int last_width = 256, last_height = 256, last_unit = UNIT_INCH;
double last_xresolution = 72.0, last_yresolution = 72.0;
int last_type = RGB;
int last_fill_type = BACKGROUND_FILL;

// Serves twice: two resolutions closer than this count as equal when the chain is set, and it is
// the lowest resolution the dialog accepts.
const double EPSILON = 1.0 / 65536;

void file_new_image_size_callback(GtkWidget*, gpointer data);

GtkWidget* spin_button(double value, double lower, double upper, int digits) {
  GtkObject* adjustment = gtk_adjustment_new(value, lower, upper, 1, 10, 0);
  GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(adjustment), 1, guint(digits));
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  gtk_widget_set_size_request(spin, 75, -1);
  return spin;
}

// Does nothing when no confirmation is open. The fields are cleared before the window is
// destroyed, so the record holds no pointer to a widget that is going away.
void destroy_confirm(ImageNewDialog* d) {
  if (!d->confirm_dialog) return;
  GtkWidget* w = d->confirm_dialog;
  d->confirm_dialog = nullptr;
  d->confirm_ok_button = d->confirm_cancel_button = d->confirm_label = nullptr;
  gtk_widget_destroy(w);
}

// Destroys both windows and frees the record.
void dialog_free(ImageNewDialog* d) {
  // The confirmation goes first, since its callbacks hold the record that is freed at the end.
  destroy_confirm(d);
  GtkWidget* w = d->dialog;
  d->dialog = nullptr;
  // Detaches the record from the window, so file_new_dialog_of cannot return it once it is freed.
  g_object_set_data(G_OBJECT(w), "image-new-dialog", nullptr);
  gtk_widget_destroy(w);
  g_free(d);
}

// Takes over the record and frees it at the end, so callers must not touch it afterwards. The
// windows are already destroyed by then, and only the plain values in the record are used.
void file_new_create_image(ImageNewDialog* d) {
  last_width = d->width;
  last_height = d->height;
  last_unit = d->unit;
  last_xresolution = d->xresolution;
  last_yresolution = d->yresolution;
  last_type = d->type;
  last_fill_type = d->fill_type;
  // From here on the next opening offers these values rather than the size of the cut buffer.
  last_new_image = TRUE;

  int layer_type = d->type == RGB ? RGB_GIMAGE : GRAY_GIMAGE;
  // Only a transparent fill needs an alpha channel. This matches the extra byte per pixel counted
  // in file_new_image_size_callback.
  if (d->fill_type == TRANSPARENT_FILL) layer_type = d->type == RGB ? RGBA_GIMAGE : GRAYA_GIMAGE;

  KespImage* image = qimage_new(d->width, d->height, d->type);
  kesp_image_set_resolution(image, d->xresolution, d->yresolution);
  kesp_image_set_unit(image, d->unit);
  KespLayer* layer = layer_new(image, image->width, image->height, layer_type, _("Background"),
                               255, 0);
  // Without a layer the adding and filling are skipped, and the image is still displayed.
  if (layer) {
    kesp_image_disable_undo(image);
    kesp_image_add_layer(image, layer, 0);
    kesp_image_enable_undo(image);
    drawable_fill(KESP_DRAWABLE(layer), d->fill_type);
  }
  // Comes after the layer has been added and filled, so that those steps do not count as changes
  // to the new image.
  kesp_image_clean_all(image);
  QDisplay* display = qdisplay_new(image, 0x101);
  display_ports().set_user_display(display);
  g_free(d);
}

void file_new_confirm_dialog_cancel_callback(GtkWidget*, gpointer data) {
  auto* d = static_cast<ImageNewDialog*>(data);
  destroy_confirm(d);
  gtk_widget_set_sensitive(d->dialog, TRUE);
}

// The window manager's close counts as Cancel. That callback has already destroyed the window, so
// TRUE keeps GTK from doing it again.
gboolean file_new_confirm_dialog_delete_callback(GtkWidget* w, GdkEvent*, gpointer data) {
  file_new_confirm_dialog_cancel_callback(w, data);
  return TRUE;
}

void file_new_confirm_dialog_ok_callback(GtkWidget*, gpointer data) {
  auto* d = static_cast<ImageNewDialog*>(data);
  // Both windows go before the image is made, but the record must survive them, as
  // file_new_create_image still reads it.
  destroy_confirm(d);
  GtkWidget* w = d->dialog;
  d->dialog = nullptr;
  gtk_widget_destroy(w);
  file_new_create_image(d);
}

void file_new_confirm_dialog(ImageNewDialog* d) {
  // The main window is locked while the question stands, so the values that file_new_ok_callback
  // stored are the ones the image is made from. Cancel unlocks it again.
  gtk_widget_set_sensitive(d->dialog, FALSE);
  GtkWidget* confirm = gtk_dialog_new();
  d->confirm_dialog = confirm;
  gtk_window_set_wmclass(GTK_WINDOW(confirm), "confirm_size", "Kesp");
  gtk_window_set_title(GTK_WINDOW(confirm), _("Confirm Image Size"));
  gtk_window_set_position(GTK_WINDOW(confirm), GTK_WIN_POS_MOUSE);
  gtk_window_set_resizable(GTK_WINDOW(confirm), FALSE);
  g_signal_connect(confirm, "delete_event", G_CALLBACK(file_new_confirm_dialog_delete_callback),
                   d);
  ActionAreaButton buttons[] = {
      {N_("OK"), file_new_confirm_dialog_ok_callback, d, nullptr},
      {N_("Cancel"), file_new_confirm_dialog_cancel_callback, d, nullptr},
  };
  action_area_build(GTK_DIALOG(confirm), buttons, 2, 0);
  // action_area_build fills in the widget members of the array, which is local, so the pointers
  // are copied to the record.
  d->confirm_ok_button = buttons[0].widget;
  d->confirm_cancel_button = buttons[1].widget;

  GCharPtr size(file_new_print_size(d->size));
  GCharPtr max(file_new_print_size(double(max_new_image_size)));
  GCharPtr text(g_strdup_printf(
      _("You are trying to create an image which\nhas an initial size of %s.\n\nChoose OK to "
        "create this image anyway.\nChoose Cancel if you didn't mean to\ncreate such a large "
        "image.\n\nTo prevent this dialog from appearing,\nincrease the \"Maximum Image "
        "Size\"\nsetting (currently %s) in the\npreferences dialog."),
      size.get(), max.get()));
  d->confirm_label = gtk_label_new(text.get());
  gtk_misc_set_padding(GTK_MISC(d->confirm_label), 6, 6);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(confirm)->vbox), d->confirm_label, TRUE, TRUE, 0);
  gtk_widget_show(d->confirm_label);
  gtk_widget_show(confirm);
}

// Adding 0.5 before cutting off the fraction rounds to the nearest whole number: 99.6 gives 100
// and 99.4 gives 99. This holds for positive values, and the size entry's lower bound is 1.
int rounded_refval(KespSizeEntry* se, int field) {
  return int(kesp_size_entry_get_refval(se, field) + 0.5);
}

void file_new_ok_callback(GtkWidget*, gpointer data) {
  auto* d = static_cast<ImageNewDialog*>(data);
  // The fields are read into the record now, because the entries are gone once the window is
  // destroyed. The type and the fill are there already, written by the radio buttons.
  d->width = rounded_refval(d->size_se, 0);
  d->height = rounded_refval(d->size_se, 1);
  d->xresolution = kesp_size_entry_get_refval(d->resolution_se, 0);
  d->yresolution = kesp_size_entry_get_refval(d->resolution_se, 1);
  d->unit = kesp_size_entry_get_unit(d->size_se);
  // d->size was last worked out by file_new_image_size_callback. A size equal to the maximum
  // passes without a question.
  if (d->size > double(max_new_image_size)) {
    file_new_confirm_dialog(d);
    return;
  }
  GtkWidget* w = d->dialog;
  d->dialog = nullptr;
  gtk_widget_destroy(w);
  file_new_create_image(d);
}

void file_new_cancel_callback(GtkWidget*, gpointer data) {
  dialog_free(static_cast<ImageNewDialog*>(data));
}

// Also while the confirmation is open: an insensitive window still gets
// the window manager's close, and the confirmation must not outlive the
// record it would create the image from.
gboolean file_new_delete_callback(GtkWidget*, GdkEvent*, gpointer data) {
  dialog_free(static_cast<ImageNewDialog*>(data));
  // dialog_free has destroyed the window already, so the default handler must not run.
  return TRUE;
}

void file_new_toggle_callback(GtkWidget* widget, gpointer data) {
  // A change in a radio group emits "toggled" on the button going off as well as on the one coming
  // on. Only the active one may store its index.
  if (GTK_TOGGLE_BUTTON(widget)->active)
    *static_cast<int*>(data) = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "user_data"));
}

void file_new_image_size_callback(GtkWidget*, gpointer data) {
  auto* d = static_cast<ImageNewDialog*>(data);
  int width = rounded_refval(d->size_se, 0);
  int height = rounded_refval(d->size_se, 1);
  int bpp = d->type == RGB ? 3 : 1;
  if (d->fill_type == TRANSPARENT_FILL) bpp++;
  // Multiplied as doubles, since ints would overflow: 16777216 x 16777216 x 4 is 2 to the power
  // 50, which a double holds exactly. At 256 x 256, RGB takes 196608 bytes and transparent RGB
  // 262144.
  d->size = double(width) * double(height) * double(bpp);
  char* size = file_new_print_size(d->size);
  char* title = g_strdup_printf(_("Image Size: %s"), size);
  gtk_frame_set_label(GTK_FRAME(d->size_frame), title);
  g_free(title);
  g_free(size);
}

// Compares both fields with the last known resolutions to find out which one the user changed.
// With the chain closed the other field follows. From 72 by 72, typing 100 into Y leaves X equal
// to its last value, so the second test copies 100 to X.
void file_new_resolution_callback(GtkWidget*, gpointer data) {
  auto* d = static_cast<ImageNewDialog*>(data);
  double xres = kesp_size_entry_get_refval(d->resolution_se, 0);
  double yres = kesp_size_entry_get_refval(d->resolution_se, 1);
  if (kesp_chain_button_get_active(d->couple_resolutions)) {
    // Setting a field can emit "value_changed" and call this handler again in mid-update. Blocking
    // matches on both function and data, so d must be the pointer given at connect time.
    g_signal_handlers_block_by_func(d->resolution_se, (gpointer)file_new_resolution_callback, d);
    if (xres != d->last_xres) {
      d->last_xres = d->last_yres = xres;
      // Keeps the next test from seeing a difference, so a change of X is not followed by a second
      // copy the other way.
      yres = xres;
      kesp_size_entry_set_refval(d->resolution_se, 1, xres);
    }
    if (yres != d->last_yres) {
      d->last_xres = d->last_yres = yres;
      kesp_size_entry_set_refval(d->resolution_se, 0, yres);
    }
    g_signal_handlers_unblock_by_func(d->resolution_se, (gpointer)file_new_resolution_callback,
                                      d);
  } else {
    if (xres != d->last_xres) d->last_xres = xres;
    if (yres != d->last_yres) d->last_yres = yres;
  }
  // Both branches leave the current resolutions in last_xres and last_yres. The size entry needs
  // them to convert between pixels and units, and the byte size is then worked out anew.
  kesp_size_entry_set_resolution(d->size_se, 0, d->last_xres, FALSE);
  kesp_size_entry_set_resolution(d->size_se, 1, d->last_yres, FALSE);
  file_new_image_size_callback(nullptr, d);
}

void file_new_reset_callback(GtkWidget*, gpointer data) {
  auto* d = static_cast<ImageNewDialog*>(data);
  // With the handler blocked, its work is done by hand below: the last resolutions are stored and
  // passed on to the size entry. Otherwise it could act after the first field, while the second
  // still held its old value.
  g_signal_handlers_block_by_func(d->resolution_se, (gpointer)file_new_resolution_callback, d);
  kesp_chain_button_set_active(d->couple_resolutions,
                               fabs(default_xresolution - default_yresolution) < EPSILON);
  kesp_size_entry_set_refval(d->resolution_se, 0, default_xresolution);
  kesp_size_entry_set_refval(d->resolution_se, 1, default_yresolution);
  kesp_size_entry_set_unit(d->resolution_se, default_resolution_units);
  g_signal_handlers_unblock_by_func(d->resolution_se, (gpointer)file_new_resolution_callback, d);
  d->last_xres = default_xresolution;
  d->last_yres = default_yresolution;

  kesp_size_entry_set_resolution(d->size_se, 0, default_xresolution, TRUE);
  kesp_size_entry_set_resolution(d->size_se, 1, default_yresolution, TRUE);
  // The pixel counts are set after the resolution, so the defaults stand whatever the change of
  // resolution did to them.
  kesp_size_entry_set_refval(d->size_se, 0, default_width);
  kesp_size_entry_set_refval(d->size_se, 1, default_height);
  kesp_size_entry_set_unit(d->size_se, default_units);

  int type = default_type == GRAY ? 1 : 0;
  // Activating a button stores its index through file_new_toggle_callback. If it is active already
  // nothing is emitted, and nothing needs to change. The fill always goes back to Background, as
  // it has no setting.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->type_w[type]), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->fill_type_w[BACKGROUND_FILL]), TRUE);
}

GtkWidget* right_label(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 1.0, 0.5);
  gtk_widget_show(label);
  return label;
}

// Builds a framed radio group whose chosen index is kept in *value. That int lies in the dialog's
// record, which must therefore outlive the buttons. The index is stored as the value itself, so
// the labels must follow the numbering of the matching constants.
void radio_frame(ImageNewDialog* d, GtkWidget* box, const char* title, const char* const* labels,
                 int n, GtkWidget** buttons, int* value) {
  GtkWidget* frame = gtk_frame_new(_(title));
  gtk_box_pack_start(GTK_BOX(box), frame, TRUE, TRUE, 0);
  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  gtk_container_add(GTK_CONTAINER(frame), vbox);
  GSList* group = nullptr;
  for (int i = 0; i < n; i++) {
    GtkWidget* b = gtk_radio_button_new_with_label(group, _(labels[i]));
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
    g_object_set_data(G_OBJECT(b), "user_data", GINT_TO_POINTER(i));
    gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, TRUE, 0);
    // Done before the handlers are connected, so setting the initial choice calls neither of them.
    if (i == *value) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
    // Handlers run in the order they are connected: the value must be stored before the byte size
    // is worked out from it.
    g_signal_connect(b, "toggled", G_CALLBACK(file_new_toggle_callback), value);
    g_signal_connect(b, "toggled", G_CALLBACK(file_new_image_size_callback), d);
    gtk_widget_show(b);
    buttons[i] = b;
  }
  gtk_widget_show(vbox);
  gtk_widget_show(frame);
}

void build_dialog(ImageNewDialog* d) {
  d->dialog = gtk_dialog_new();
  g_object_set_data(G_OBJECT(d->dialog), "image-new-dialog", d);
  gtk_window_set_wmclass(GTK_WINDOW(d->dialog), "new_image", "Kesp");
  gtk_window_set_title(GTK_WINDOW(d->dialog), _("New Image"));
  gtk_window_set_position(GTK_WINDOW(d->dialog), GTK_WIN_POS_MOUSE);
  gtk_window_set_policy(GTK_WINDOW(d->dialog), FALSE, FALSE, TRUE);
  g_signal_connect(d->dialog, "delete_event", G_CALLBACK(file_new_delete_callback), d);

  ActionAreaButton buttons[] = {
      {N_("OK"), file_new_ok_callback, d, nullptr},
      {N_("Reset"), file_new_reset_callback, d, nullptr},
      {N_("Cancel"), file_new_cancel_callback, d, nullptr},
  };
  action_area_build(GTK_DIALOG(d->dialog), buttons, 3, 2);
  d->ok_button = buttons[0].widget;
  d->reset_button = buttons[1].widget;
  d->cancel_button = buttons[2].widget;

  GtkWidget* top = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(top), 4);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d->dialog)->vbox), top, TRUE, TRUE, 0);

  d->size_frame = gtk_frame_new(nullptr);
  gtk_box_pack_start(GTK_BOX(top), d->size_frame, FALSE, FALSE, 0);
  // Rows 0 and 1 hold the pixel counts, row 2 the separator, rows 3 and 4 the size entry, and rows
  // 5 and 6 the resolution entry.
  GtkWidget* table = gtk_table_new(7, 2, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 2);
  gtk_table_set_col_spacing(GTK_TABLE(table), 0, 4);
  gtk_table_set_row_spacing(GTK_TABLE(table), 0, 2);
  for (guint r : {1u, 2u, 4u}) gtk_table_set_row_spacing(GTK_TABLE(table), r, 4);
  gtk_container_add(GTK_CONTAINER(d->size_frame), table);

  GtkAttachOptions fill = GTK_FILL;
  gtk_table_attach(GTK_TABLE(table), right_label(_("Width:")), 0, 1, 0, 1, fill, fill, 0, 0);
  gtk_table_attach(GTK_TABLE(table), right_label(_("Height:")), 0, 1, 1, 2, fill, fill, 0, 0);

  // These two show the pixel counts. They are handed to the size entry below as its reference
  // fields, which ties them to the values in units.
  GtkWidget* width_pixels = spin_button(d->width, 1, 16777216, 0);
  GtkWidget* height_pixels = spin_button(d->height, 1, 16777216, 0);
  GtkWidget* width_box = gtk_hbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(width_box), width_pixels, FALSE, FALSE, 0);
  gtk_table_attach(GTK_TABLE(table), width_box, 1, 2, 0, 1, fill, fill, 0, 0);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(hbox), height_pixels, FALSE, FALSE, 0);
  GtkWidget* pixels_label = gtk_label_new(_("Pixels"));
  gtk_box_pack_start(GTK_BOX(hbox), pixels_label, FALSE, FALSE, 0);
  gtk_table_attach(GTK_TABLE(table), hbox, 1, 2, 1, 2, fill, fill, 0, 0);
  GtkWidget* separator = gtk_hseparator_new();
  gtk_table_attach(GTK_TABLE(table), separator, 0, 2, 2, 3, fill, fill, 0, 0);

  // The size entry: the width is field 0, the height field 1 (each new
  // field goes in front).
  d->size_se = KESP_SIZE_ENTRY(kesp_size_entry_new(0, d->unit, "%a", FALSE, FALSE, TRUE, 75,
                                                   KESP_SIZE_ENTRY_UPDATE_SIZE));
  // Labels, fields and unit menu share the entry's rows, so they line up.
  GtkWidget* width_value = spin_button(1, 0, 1, 2);
  GtkWidget* height_value = spin_button(1, 0, 1, 2);
  gtk_table_attach_defaults(GTK_TABLE(d->size_se), right_label(_("Width:")), 0, 1, 0, 1);
  gtk_table_attach_defaults(GTK_TABLE(d->size_se), right_label(_("Height:")), 0, 1, 1, 2);
  gtk_table_attach_defaults(GTK_TABLE(d->size_se), width_value, 1, 2, 0, 1);
  gtk_table_attach_defaults(GTK_TABLE(d->size_se), height_value, 1, 2, 1, 2);
  gtk_container_child_set(GTK_CONTAINER(d->size_se), d->size_se->unitmenu, "top-attach", 0,
                          "bottom-attach", 1, nullptr);
  gtk_table_set_col_spacing(GTK_TABLE(d->size_se), 0, 4);
  // The order of these two calls decides the numbering: the height goes in first and is pushed to
  // field 1 by the width. Swapping them would exchange width and height wherever the fields are
  // read.
  kesp_size_entry_add_field(d->size_se, GTK_SPIN_BUTTON(height_value),
                            GTK_SPIN_BUTTON(height_pixels));
  kesp_size_entry_add_field(d->size_se, GTK_SPIN_BUTTON(width_value),
                            GTK_SPIN_BUTTON(width_pixels));
  gtk_table_attach(GTK_TABLE(table), GTK_WIDGET(d->size_se), 0, 2, 3, 5, fill, fill, 0, 0);
  const double res[2] = {d->xresolution, d->yresolution};
  const int pixels[2] = {d->width, d->height};
  // The resolution is set before the pixel counts, so each count is converted to the shown unit
  // with the right value.
  for (int f = 0; f < 2; f++) {
    kesp_size_entry_set_resolution(d->size_se, f, res[f], TRUE);
    kesp_size_entry_set_refval_boundaries(d->size_se, f, 1, 16777216);
    kesp_size_entry_set_refval(d->size_se, f, pixels[f]);
  }

  // This entry starts with one field of its own. The spin button added below goes in front of it,
  // so X is field 0 and the entry's own field is Y, field 1.
  d->resolution_se = KESP_SIZE_ENTRY(kesp_size_entry_new(
      1, default_resolution_units, _("pixels/%a"), FALSE, FALSE, FALSE, 75,
      KESP_SIZE_ENTRY_UPDATE_RESOLUTION));
  GtkWidget* xres_value = spin_button(1, 1, 1, 2);
  gtk_table_attach_defaults(GTK_TABLE(d->resolution_se), right_label(_("Resolution X:")), 0, 1,
                            0, 1);
  gtk_table_attach_defaults(GTK_TABLE(d->resolution_se), right_label(_("Y:")), 0, 1, 1, 2);
  gtk_table_set_col_spacing(GTK_TABLE(d->resolution_se), 0, 4);
  gtk_table_attach_defaults(GTK_TABLE(d->resolution_se), xres_value, 1, 2, 0, 1);
  kesp_size_entry_add_field(d->resolution_se, GTK_SPIN_BUTTON(xres_value), nullptr);
  d->couple_resolutions = KESP_CHAIN_BUTTON(kesp_chain_button_new(KESP_CHAIN_RIGHT));
  kesp_chain_button_set_active(d->couple_resolutions,
                               fabs(d->xresolution - d->yresolution) < EPSILON);
  gtk_table_attach_defaults(GTK_TABLE(d->resolution_se), GTK_WIDGET(d->couple_resolutions), 2, 3,
                            0, 2);
  for (int f = 0; f < 2; f++) {
    kesp_size_entry_set_refval_boundaries(d->resolution_se, f, EPSILON, 65536);
    kesp_size_entry_set_refval(d->resolution_se, f, res[f]);
  }
  gtk_table_attach(GTK_TABLE(table), GTK_WIDGET(d->resolution_se), 0, 2, 5, 7, fill, fill, 0, 0);

  GtkWidget* row = gtk_hbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(top), row, FALSE, FALSE, 0);
  static const char* const types[] = {N_("RGB"), N_("Grayscale")};
  static const char* const fills[] = {N_("Foreground"), N_("Background"), N_("White"),
                                      N_("Transparent")};
  radio_frame(d, row, N_("Image Type"), types, 2, d->type_w, &d->type);
  radio_frame(d, row, N_("Fill Type"), fills, 4, d->fill_type_w, &d->fill_type);

  // Connected only now that all fields hold their starting values, so filling them did not run the
  // handlers. The call below then sets the first size label.
  g_signal_connect(d->size_se, "refval_changed", G_CALLBACK(file_new_image_size_callback), d);
  g_signal_connect(d->size_se, "value_changed", G_CALLBACK(file_new_image_size_callback), d);
  g_signal_connect(d->resolution_se, "value_changed", G_CALLBACK(file_new_resolution_callback),
                   d);

  gtk_widget_show_all(top);
  file_new_image_size_callback(nullptr, d);
  kesp_size_entry_grab_focus(d->size_se);
  gtk_widget_show(d->dialog);
}

}  // namespace

void file_new_cmd_callback(GtkWidget*, gpointer, guint action) {
  // The settings are read at the first opening, not at start-up. Later openings keep the values of
  // the last image even if the settings have changed.
  if (!new_dialog_run) {
    last_width = default_width;
    last_height = default_height;
    last_unit = default_units;
    last_xresolution = default_xresolution;
    last_yresolution = default_yresolution;
    last_type = default_type;
    new_dialog_run = TRUE;
  }
  // Action 0 starts from the last values. Any other action copies the image of the user's display,
  // falling back to the last values when there is no display or no image.
  QDisplay* display = action != 0 ? display_ports().user_display() : nullptr;

  auto* d = g_new0(ImageNewDialog, 1);
  d->fill_type = last_fill_type;
  if (display && display->image) {
    KespImage* image = display->image;
    d->width = image->width;
    d->height = image->height;
    d->unit = image->unit;
    d->xresolution = image->xresolution;
    d->yresolution = image->yresolution;
    d->type = image->base_type;
  } else {
    d->width = last_width;
    d->height = last_height;
    d->unit = last_unit;
    d->xresolution = last_xresolution;
    d->yresolution = last_yresolution;
    d->type = last_type;
  }
  // The dialog offers only RGB and Grayscale. An indexed type would match neither button, so it
  // starts as RGB.
  if (d->type == INDEXED) d->type = RGB;
  // A cut buffer overrides the width and height even when an image was copied above, but leaves
  // resolution, unit and type alone. Once an image has been made it no longer does so.
  if (TileManager* buffer = global_edit_buffer(); buffer && !last_new_image) {
    d->width = tile_manager_width(buffer);
    d->height = tile_manager_height(buffer);
  }
  // These must match the starting resolution. Were they still 0, the first edit of Y with the
  // chain closed would look like a change of X, and X would be copied over the new Y.
  d->last_xres = d->xresolution;
  d->last_yres = d->yresolution;
  build_dialog(d);
}

// The next opening takes its size from the global edit buffer again, if there is one, until
// another image is made.
void file_new_reset_current_cut_buffer() { last_new_image = FALSE; }

// Returns a new string that the caller frees. Precision drops as the number grows: 4095 gives
// "4095 Bytes", 4096 gives "4.00 KB", 10240 gives "10.0 KB" and 196608 gives "192 KB". From 10 MB
// on there is one decimal, and no larger unit is used.
char* file_new_print_size(double size) {
  if (size < 4096) return g_strdup_printf(_("%d Bytes"), int(size));
  if (size < 1024 * 10) return g_strdup_printf(_("%.2f KB"), size / 1024);
  if (size < 1024 * 100) return g_strdup_printf(_("%.1f KB"), size / 1024);
  if (size < 1024 * 1024) return g_strdup_printf(_("%d KB"), int(size) / 1024);
  if (size < 1024 * 1024 * 10) return g_strdup_printf(_("%.2f MB"), size / 1024 / 1024);
  return g_strdup_printf(_("%.1f MB"), size / 1024 / 1024);
}

// Finds the record that build_dialog attached to the window. The result is nullptr for a null
// window or one without a record, and it stays valid only until the dialog is closed.
ImageNewDialog* file_new_dialog_of(GtkWidget* window) {
  return window ? static_cast<ImageNewDialog*>(g_object_get_data(G_OBJECT(window),
                                                                 "image-new-dialog"))
                : nullptr;
}

// Puts back the starting values, so the next opening reads the settings again. The fill type is
// not among those settings, so its reset here is what brings back Background.
void file_new_forget() {
  new_dialog_run = FALSE;
  last_new_image = FALSE;
  last_width = last_height = 256;
  last_unit = UNIT_INCH;
  last_xresolution = last_yresolution = 72.0;
  last_type = RGB;
  last_fill_type = BACKGROUND_FILL;
}
