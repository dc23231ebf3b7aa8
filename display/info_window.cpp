/*
 * Fills and maintains the dialog that lists a display's size, resolution, zoom and visual.
 * info_window_create allocates one block of text buffers, hands their addresses to the dialog's
 * rows and calls info_window_update, which rewrites the buffers in place and then refreshes the
 * dialog. The block hangs on the dialog's user_data, so it has to live as long as the rows do and
 * is released by info_window_free.
 */
#include "display/info_window.h"

#include <string.h>

#include <gtk/gtk.h>

#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kespunit.h"
#include "display/display_colours.h"
#include "display/qdisplay.h"
#include "model/kesp_image.h"
#include "widgets/info_dialog.h"
#include "widgets/kesp_ui.h"

namespace {

constexpr int kTextSize = 256;
// Digits beyond these add nothing a window can show.
constexpr int kMaxDigits = 6;

// The texts the rows point at, in one block owned by the dialog.
struct InfoWinData {
  char dimensions[kTextSize];
  char scale_ratio[kTextSize];
  char display_type[kTextSize];
  char visual_class[kTextSize];
  char visual_depth[kTextSize];
  char shades[kTextSize];
  char resolution[kTextSize];
  char unit[kTextSize];
};
// Eight buffers of 256 bytes make 2048; adding a row's buffer means changing this number too.
static_assert(sizeof(InfoWinData) == 2048);

InfoWinData* data_of(InfoDialog* dialog) { return static_cast<InfoWinData*>(dialog->user_data); }

// Close only pops the dialog down; the text block stays allocated until info_window_free.
void close_clicked(GtkWidget*, gpointer dialog) { info_dialog_popdown(static_cast<InfoDialog*>(dialog)); }

}  // namespace

InfoDialog* info_window_create(QDisplay* d) {
  GCharPtr base(g_path_get_basename(kesp_image_filename(d->image)));
  GCharPtr title(g_strdup_printf(_("%s: Window Info"), base.get()));
  InfoDialog* dialog = info_dialog_new(title.get());
  // Zeroed memory makes each text a valid empty string before the first update, which matters for
  // the rows that info_window_update may skip.
  auto* iwd = g_new0(InfoWinData, 1);
  dialog->user_data = iwd;
  info_dialog_add_label(dialog, _("Dimensions (w x h):"), iwd->dimensions);
  info_dialog_add_label(dialog, _("Resolution:"), iwd->resolution);
  info_dialog_add_label(dialog, _("Unit:"), iwd->unit);
  info_dialog_add_label(dialog, _("Scale Ratio:"), iwd->scale_ratio);
  info_dialog_add_label(dialog, _("Display Type:"), iwd->display_type);
  info_dialog_add_label(dialog, _("Visual Class:"), iwd->visual_class);
  info_dialog_add_label(dialog, _("Visual Depth:"), iwd->visual_depth);
  switch (d->image->base_type) {
    case RGB: info_dialog_add_label(dialog, _("Shades of Color:"), iwd->shades); break;
    case INDEXED: info_dialog_add_label(dialog, _("Shades:"), iwd->shades); break;
    case GRAY: info_dialog_add_label(dialog, _("Shades of Gray:"), iwd->shades); break;
    default: break;
  }
  // The first update comes after the rows are added and user_data is set, since it finds the
  // buffers through user_data.
  info_window_update(dialog, d);
  ActionAreaButton buttons[] = {{_("Close"), close_clicked, dialog, nullptr}};
  action_area_build(GTK_DIALOG(dialog->shell), buttons, 1, 0);
  return dialog;
}

void info_window_update(InfoDialog* dialog, QDisplay* d) {
  InfoWinData* iwd = data_of(dialog);
  KespImage* im = d->image;
  int unit = im->unit;
  double xres = im->xresolution, yres = im->yresolution;
  double factor = kesp_unit_get_factor(unit);
  // The symbol is printed as text, never made part of a format; a unit
  // without a factor (pixels) shows the pixel counts.
  int digits = CLAMP(kesp_unit_get_digits(unit), 0, kMaxDigits) + 1;
  double w = im->width, h = im->height;
  if (factor > 0 && xres > 0 && yres > 0) {
    // Pixels divided by pixels per inch give inches, and the factor converts those to the unit:
    // 3000 pixels at 300 dpi with a factor of 2.54 give 25.4. The guard above also prevents a
    // division by zero.
    w = im->width * factor / xres;
    h = im->height * factor / yres;
  }
  const char* symbol = kesp_unit_get_symbol(unit);
  g_snprintf(iwd->dimensions, kTextSize, "%d x %d pixels (%.*f x %.*f %s)", im->width, im->height,
             digits, w, digits, h, symbol ? symbol : "");
  g_snprintf(iwd->resolution, kTextSize, "%g x %g dpi", xres, yres);
  const char* plural = kesp_unit_get_plural(unit);
  g_snprintf(iwd->unit, kTextSize, "%s", plural ? plural : "");
  g_snprintf(iwd->scale_ratio, kTextSize, "%d:%d", SCALEDEST(d->scale), SCALESRC(d->scale));
  // Both tables are indexed directly, by base type and by GdkVisualType, so their order must
  // follow those enumerations. The type names are only marked for translation here and translated
  // when printed.
  static const char* const types[] = {N_("RGB Color"), N_("Grayscale"), N_("Indexed Color")};
  static const char* const classes[] = {"Static Gray", "Grayscale",  "Static Color",
                                        "Pseudo Color", "True Color", "Direct Color"};
  int base = im->base_type;
  if (base >= RGB && base <= INDEXED) {
    g_snprintf(iwd->display_type, kTextSize, "%s", _(types[base]));
    GdkVisual* v = display_visual();
    // With no visual, or a type outside the table, the visual class text keeps its previous
    // content.
    if (v && v->type >= 0 && v->type <= 5) g_snprintf(iwd->visual_class, kTextSize, "%s", classes[v->type]);
  }
  g_snprintf(iwd->visual_depth, kTextSize, "%d", d->depth);
  g_snprintf(iwd->shades, kTextSize, "%s", "Using GdkRgb - we'll get back to you");
  info_dialog_update(dialog);
}

// Accepts null. The block is freed and the pointer cleared before info_dialog_free, because
// user_data is how the block is reached.
void info_window_free(InfoDialog* dialog) {
  if (!dialog) return;
  g_free(dialog->user_data);
  dialog->user_data = nullptr;
  info_dialog_free(dialog);
}
