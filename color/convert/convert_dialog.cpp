/*
 * Collects the choices for a conversion to INDEXED in a window and hands them to convert_image.
 * The widgets write straight into a heap record through their signal handlers, so OK reads the
 * record and no widget. Closing ends in gtk_widget_destroy on the shell, whose "destroy" handler
 * frees the record, so code that needs the record must use it before that call. The values kept
 * between dialogs live in one static struct, which a new dialog copies. The custom palette choice
 * is shared state outside the record: building or using the palette menu changes it at once, even
 * if the dialog is then cancelled.
 */
#include "color/convert/convert_dialog.h"

#include <math.h>

#include "base/check.h"
#include "base/intl.h"
#include "color/convert/convert.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "resources/palettes.h"
#include "widgets/kesp_ui.h"

namespace {

// The order is that of ConvertDialogValues: num_cols, dither, make, web, custom, mono.
const ConvertDialogValues initial_values = {256, TRUE, TRUE, FALSE, FALSE, FALSE};
ConvertDialogValues remembered = initial_values;

void image_destroyed(GtkObject* image, gpointer data) {
  auto* dialog = static_cast<ConvertDialog*>(data);
  // The record goes with the window: no later emission may reach it.
  gtk_signal_disconnect_by_func(image, GTK_SIGNAL_FUNC(image_destroyed), dialog);
  // Clearing the pointer first tells shell_destroyed, which runs inside the next call, that no
  // handler is left to disconnect. The record is freed when that call returns, so nothing may
  // follow it.
  dialog->image = nullptr;
  gtk_widget_destroy(dialog->shell);
}

// Runs whenever the window goes, whoever closes it.
void shell_destroyed(GtkWidget*, gpointer data) {
  auto* dialog = static_cast<ConvertDialog*>(data);
  // Here the window goes while the image lives on. Without the disconnect, the image's later
  // destruction would call image_destroyed with a freed record. Function and data are matched
  // together, so other dialogs on the same image keep their handlers.
  if (dialog->image)
    gtk_signal_disconnect_by_func(GTK_OBJECT(dialog->image), GTK_SIGNAL_FUNC(image_destroyed),
                                  dialog);
  g_free(dialog);
}

gboolean delete_callback(GtkWidget* w, GdkEvent*, gpointer) {
  gtk_widget_destroy(w);
  // TRUE marks the event as handled, so GTK's default handler does not destroy the window a second
  // time.
  return TRUE;
}

void cancel_callback(GtkWidget*, gpointer data) {
  gtk_widget_destroy(static_cast<ConvertDialog*>(data)->shell);
}

void ok_callback(GtkWidget*, gpointer data) {
  auto* dialog = static_cast<ConvertDialog*>(data);
  // The generated palette is the fallback, so a record with no flag set still gives a valid type.
  const int palette_type = dialog->web      ? WEB_PALETTE
                           : dialog->custom ? CUSTOM_PALETTE
                           : dialog->mono   ? MONO_PALETTE
                                            : MAKE_PALETTE;
  // Another dialog may have converted the image since this one opened.
  KespImage* image = dialog->image;
  if (image && image->base_type != INDEXED) {
    convert_image(image, INDEXED, dialog->num_cols, dialog->dither, palette_type);
    image_set_flush();
  }
  // The values are remembered whether or not a conversion took place, and are copied before the
  // shell is destroyed because that frees the record.
  remembered.num_cols = dialog->num_cols;
  remembered.dither = dialog->dither;
  remembered.make = dialog->make;
  remembered.web = dialog->web;
  remembered.custom = dialog->custom;
  remembered.mono = dialog->mono;
  gtk_widget_destroy(dialog->shell);
}

// The data is the address of one int field in the record. Picking another radio button toggles two
// buttons, the one left and the one entered, so two calls keep the flags in step: going from make
// to mono sets make to FALSE and mono to TRUE.
void flag_toggled(GtkWidget* w, gpointer data) {
  *static_cast<int*>(data) = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

// Runs on every change of the text, so num_cols is a valid count even while the user is still
// typing: an emptied entry counts as 1 until a number follows.
void num_cols_changed(GtkWidget* w, gpointer data) {
  static_cast<ConvertDialog*>(data)->num_cols =
      convert_parse_num_cols(gtk_entry_get_text(GTK_ENTRY(w)));
}

void palette_item_activated(GtkWidget* item, gpointer) {
  const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "palette"));
  // A name that is no longer listed leaves the choice as it was. Of two palettes with the same
  // name the first is taken, whichever item was activated.
  for (GSList* l = palettes_list; l; l = l->next) {
    Palette* p = static_cast<Palette*>(l->data);
    if (g_strcmp0(p->name, name) == 0) {
      convert_set_custom_palette(p);
      return;
    }
  }
}

// Whether the conversion may give a transparent or animated file, for which
// 255 colours leave room for the transparent one.
bool has_alpha_or_layers(KespImage* image) {
  // The empty test must come first, since the next line reads the first layer. The alpha of that
  // one layer is enough: with a second layer the answer is already true.
  if (kesp_image_is_empty(image)) return false;
  return image->layers->next || layer_has_alpha(static_cast<KespLayer*>(image->layers->data));
}

// Puts the button in an hbox of its own, so a caller can fetch that box as the button's parent and
// pack an entry or a menu beside it. *group is null for the first row and replaced after each
// button, which ties the rows together. GTK makes the first button of a group active on creation,
// before "toggled" is connected here, so that activation does not reach its flag.
GtkWidget* radio_row(GtkWidget* box, GSList** group, const char* label, const char* name,
                     int* flag) {
  GtkWidget* hbox = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(box), hbox, FALSE, FALSE, 0);
  GtkWidget* button = gtk_radio_button_new_with_label(*group, label);
  *group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
  gtk_widget_set_name(button, name);
  gtk_box_pack_start(GTK_BOX(hbox), button, FALSE, FALSE, 0);
  g_signal_connect(button, "toggled", G_CALLBACK(flag_toggled), flag);
  gtk_widget_show(button);
  gtk_widget_show(hbox);
  return button;
}

}  // namespace

// g_ascii_strtod reads the leading number and takes a dot as decimal mark in every locale. The
// limits are applied to the double before the cast, so a huge number cannot overflow the int.
// "12.9" gives 12, "300" gives 256, "-4" and null give 1.
int convert_parse_num_cols(const char* text) {
  const double v = text ? g_ascii_strtod(text, nullptr) : 0.0;
  // Also catches text that is no number (0) and NaN.
  if (!(v >= 1.0)) return 1;
  if (v > 256.0) return 256;
  return int(trunc(v));
}

// The reference is to the live struct, so a later OK shows through it; copy it to compare before
// and after.
const ConvertDialogValues& convert_dialog_values() { return remembered; }

void convert_dialog_values_reset() { remembered = initial_values; }

GtkWidget* convert_palette_menu_new(ConvertDialog* dialog, int* preselect) {
  kesp_return_val_if_fail(dialog != NULL && preselect != NULL, nullptr);
  dialog->user_has_web_palette = FALSE;
  *preselect = -1;
  if (!palettes_list) palettes_load(FALSE);
  if (!palettes_list) return nullptr;

  GtkWidget* menu = gtk_menu_new();
  Palette* first_listed = nullptr;
  int position = 0;
  for (GSList* l = palettes_list; l; l = l->next) {
    Palette* p = static_cast<Palette*>(l->data);
    // A palette with this name, in any letter case, becomes the custom choice unless an item is
    // preselected already. The test further down then preselects it if it is small enough to be
    // listed. With the earlier choice at position 0 and "Web" at position 3, the earlier choice
    // stays and the flag stays FALSE.
    if (*preselect < 0 && p->name && g_ascii_strcasecmp(p->name, "Web") == 0) {
      convert_set_custom_palette(p);
      dialog->user_has_web_palette = TRUE;
    }
    // A skipped palette does not advance position, which counts menu items and not list entries:
    // with a 300-colour palette followed by B and C, C is at position 1.
    if (p->n_colors > 256) continue;
    GtkWidget* item = gtk_menu_item_new_with_label(p->name);
    // By name: the palette list may be read anew while the menu is open.
    g_object_set_data_full(G_OBJECT(item), "palette", g_strdup(p->name), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(palette_item_activated), nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
    if (!first_listed) first_listed = p;
    if (*preselect < 0 && p == convert_custom_palette()) *preselect = position;
    position++;
  }
  if (!first_listed) {
    // Every palette is too large to serve.
    gtk_widget_destroy(menu);
    return nullptr;
  }
  // No listed item matched the shared choice, so the first item takes over; the item the menu
  // shows and the shared choice must agree.
  if (*preselect < 0) {
    convert_set_custom_palette(first_listed);
    *preselect = 0;
  }
  return menu;
}

ConvertDialog* convert_to_indexed(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  ConvertDialog* dialog = g_new0(ConvertDialog, 1);
  dialog->image = image;
  dialog->num_cols = remembered.num_cols;
  dialog->dither = remembered.dither;
  dialog->make = remembered.make;
  dialog->web = remembered.web;
  dialog->custom = remembered.custom;
  dialog->mono = remembered.mono;

  dialog->shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(dialog->shell), "indexed_color_conversion", "Kesp");
  gtk_window_set_title(GTK_WINDOW(dialog->shell), _("Indexed Color Conversion"));
  g_signal_connect(dialog->shell, "delete_event", G_CALLBACK(delete_callback), dialog);
  g_signal_connect(dialog->shell, "destroy", G_CALLBACK(shell_destroyed), dialog);
  gtk_signal_connect(GTK_OBJECT(image), "destroy", GTK_SIGNAL_FUNC(image_destroyed), dialog);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 4);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 4);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog->shell)->vbox), vbox, TRUE, TRUE, 0);

  GtkWidget* frame = gtk_frame_new(_("Palette Options"));
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
  gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
  GtkWidget* rows = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(rows), 4);
  gtk_container_add(GTK_CONTAINER(frame), rows);

  const bool warn = has_alpha_or_layers(image);
  GSList* group = nullptr;

  // Row 1: the generated palette with its number of colours.
  GtkWidget* make = radio_row(rows, &group, _("Generate optimal palette: "), "make_button",
                              &dialog->make);
  GtkWidget* row1 = gtk_widget_get_parent(make);
  GtkWidget* label = gtk_label_new(_("# of colors: "));
  gtk_box_pack_start(GTK_BOX(row1), label, FALSE, FALSE, 0);
  gtk_widget_show(label);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_name(entry, "num_cols_entry");
  gtk_widget_set_size_request(entry, 50, 25);
  char text[32];
  // A remembered 256 drops to 255 when the warning applies; smaller numbers are kept. "changed" is
  // connected after the text is set, so the record has to be corrected by hand here.
  if (dialog->num_cols == 256) {
    if (warn) {
      g_snprintf(text, sizeof text, "255");
      dialog->num_cols = 255;
    } else {
      g_snprintf(text, sizeof text, "256");
    }
  } else {
    g_snprintf(text, sizeof text, "%d", dialog->num_cols);
  }
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  g_signal_connect(entry, "changed", G_CALLBACK(num_cols_changed), dialog);
  gtk_box_pack_start(GTK_BOX(row1), entry, FALSE, FALSE, 0);
  gtk_widget_show(entry);
  dialog->num_cols_entry = entry;

  // Row 2: a custom palette, when there is one to offer.
  int preselect = -1;
  // This must run before the web row is decided, because it sets user_has_web_palette.
  GtkWidget* menu = convert_palette_menu_new(dialog, &preselect);
  GtkWidget* custom = nullptr;
  if (menu) {
    custom = radio_row(rows, &group, _("Use custom palette"), "custom_button", &dialog->custom);
    GtkWidget* option_menu = gtk_option_menu_new();
    gtk_widget_set_name(option_menu, "palette_menu");
    gtk_option_menu_set_menu(GTK_OPTION_MENU(option_menu), menu);
    gtk_option_menu_set_history(GTK_OPTION_MENU(option_menu), guint(preselect));
    gtk_box_pack_start(GTK_BOX(gtk_widget_get_parent(custom)), option_menu, FALSE, FALSE, 0);
    gtk_widget_show(option_menu);
  }

  // Row 3: the web palette, unless a palette named "Web" stands in for it.
  GtkWidget* web = nullptr;
  if (!dialog->user_has_web_palette)
    web = radio_row(rows, &group, _("Use WWW-optimised palette"), "web_button", &dialog->web);

  // Row 4: black and white.
  GtkWidget* mono = radio_row(rows, &group, _("Use black/white (1-bit) palette"), "mono_button",
                              &dialog->mono);

  // A remembered choice without its row: the WWW choice is now the "Web"
  // palette of the custom menu; a custom choice with no menu falls back to
  // the generated palette.
  if (dialog->web && !web) {
    // The order of the two fallbacks matters, since web may fall to custom and custom then to
    // make. That happens when the one palette listed is called "Web" and has more than 256
    // colours: the flag is set, but there is no menu.
    dialog->web = FALSE;
    dialog->custom = TRUE;
  }
  if (dialog->custom && !custom) {
    dialog->custom = FALSE;
    dialog->make = TRUE;
  }
  GtkWidget* chosen = dialog->web      ? web
                      : dialog->custom ? custom
                      : dialog->mono   ? mono
                                       : make;
  // The make button is active since its creation, so activating it toggles nothing and its flag
  // has to be set by hand. For another row, the next call fires flag_toggled for both buttons
  // concerned.
  dialog->make = chosen == make;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(chosen), TRUE);
  gtk_widget_show(rows);
  gtk_widget_show(frame);

  frame = gtk_frame_new(_("Dither Options"));
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
  gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
  GtkWidget* dither_box = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(dither_box), 4);
  gtk_container_add(GTK_CONTAINER(frame), dither_box);
  GtkWidget* dither = gtk_check_button_new_with_label(_("Enable Floyd-Steinberg dithering"));
  gtk_widget_set_name(dither, "dither_button");
  // Set before the handler is connected; the record already holds this value.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dither), dialog->dither);
  g_signal_connect(dither, "toggled", G_CALLBACK(flag_toggled), &dialog->dither);
  gtk_box_pack_start(GTK_BOX(dither_box), dither, FALSE, FALSE, 0);
  gtk_widget_show(dither);
  gtk_widget_show(dither_box);
  gtk_widget_show(frame);

  if (warn) {
    frame = gtk_frame_new(_(" [ Warning ] "));
    gtk_widget_set_name(frame, "warning_frame");
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
    gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
    GtkWidget* warning = gtk_label_new(
        "You are attempting to convert an image with alpha/layers from RGB/GRAY to INDEXED.\n"
        "\tYou should not generate a palette of more than 255 colors if you intend to create "
        "a transparent or animated GIF file from this image.");
    gtk_label_set_justify(GTK_LABEL(warning), GTK_JUSTIFY_FILL);
    // Wrapped to the dialog's width, whatever width its other rows give it.
    label_wrap_to_allocation(warning, 300);
    gtk_misc_set_padding(GTK_MISC(warning), 4, 4);
    gtk_container_add(GTK_CONTAINER(frame), warning);
    gtk_widget_show(warning);
    gtk_widget_show(frame);
  }
  gtk_widget_show(vbox);

  ActionAreaButton buttons[] = {
      {N_("OK"), ok_callback, dialog, nullptr},
      {N_("Cancel"), cancel_callback, dialog, nullptr},
  };
  action_area_build(GTK_DIALOG(dialog->shell), buttons, 2, 0);

  gtk_widget_show(dialog->shell);
  // The pointer is good until the window is destroyed. A caller must not free it or keep it beyond
  // that.
  return dialog;
}
