/*
 * Shows one hint at a time in a single window, with the window, its label and the loaded tips kept
 * in file-level state. tips_dialog_create has to come first: it fills the table, forces last_tip
 * into range, and then builds the window, whose label reads that index. The step buttons move
 * last_tip and refill the label. The check button writes straight into show_tips, which hiding
 * compares with old_show_tips to decide whether to save.
 */
#include "dialogs/tips_dialog.h"

#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/kesprc_writer.h"
#include "base/settings.h"
#include "dialogs/tips_logo.h"

namespace {
GtkWidget* tips_dialog = nullptr;
GtkWidget* tips_label = nullptr;
TipTable tips;
// The show_tips value taken as already on disk; it moves only when the window is built and after a
// successful save.
gboolean old_show_tips = FALSE;

void show_current() {
  gtk_label_set_text(GTK_LABEL(tips_label), tips_get(&tips, last_tip));
}

// The TRUE passed on here stops GTK from destroying the window, so the static pointers stay usable
// for the next opening.
gboolean delete_event(GtkWidget* w, GdkEvent*, gpointer) { return tips_dialog_hide(w, nullptr); }

GtkWidget* logo_preview() {
  GtkWidget* preview = gtk_preview_new(GTK_PREVIEW_COLOR);
  gtk_preview_size(GTK_PREVIEW(preview), kTipsLogoWidth, kTipsLogoHeight);
  guchar row[kTipsLogoWidth * 3];
  for (int y = 0; y < kTipsLogoHeight; y++) {
    // Each pixel takes four characters of text and yields three bytes, so row 2 starts at
    // character 8 * kTipsLogoWidth.
    tips_decode_logo(kTipsLogo + y * kTipsLogoWidth * 4, kTipsLogoWidth, row);
    gtk_preview_draw_row(GTK_PREVIEW(preview), row, 0, y, kTipsLogoWidth);
  }
  return preview;
}

void build_window() {
  tips_dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_type_hint(GTK_WINDOW(tips_dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_wmclass(GTK_WINDOW(tips_dialog), "tip_of_the_day", "Kesp");
  gtk_window_set_title(GTK_WINDOW(tips_dialog), _("KESP Tip of the day"));
  gtk_window_set_position(GTK_WINDOW(tips_dialog), GTK_WIN_POS_CENTER);
  g_signal_connect(tips_dialog, "delete_event", G_CALLBACK(delete_event), nullptr);
  gtk_quit_add_destroy(1, GTK_OBJECT(tips_dialog));

  GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(tips_dialog), vbox);
  GtkWidget* upper = gtk_hbox_new(FALSE, 5);
  gtk_container_set_border_width(GTK_CONTAINER(upper), 10);
  gtk_box_pack_start(GTK_BOX(vbox), upper, FALSE, TRUE, 0);
  GtkWidget* lower = gtk_hbox_new(FALSE, 5);
  gtk_container_set_border_width(GTK_CONTAINER(lower), 10);
  gtk_box_pack_end(GTK_BOX(vbox), lower, FALSE, TRUE, 0);

  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  gtk_box_pack_end(GTK_BOX(upper), frame, FALSE, TRUE, 3);
  gtk_container_add(GTK_CONTAINER(frame), logo_preview());

  tips_label = gtk_label_new("");
  gtk_label_set_justify(GTK_LABEL(tips_label), GTK_JUSTIFY_LEFT);
  gtk_misc_set_alignment(GTK_MISC(tips_label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(upper), tips_label, TRUE, TRUE, 3);
  show_current();

  GtkWidget* bbox = gtk_hbutton_box_new();
  gtk_box_pack_end(GTK_BOX(lower), bbox, FALSE, FALSE, 0);
  GtkWidget* close = gtk_button_new_with_label(_("Close"));
  // The flag must be set first, as GTK refuses a default widget that lacks it.
  GTK_WIDGET_SET_FLAGS(close, GTK_CAN_DEFAULT);
  gtk_window_set_default(GTK_WINDOW(tips_dialog), close);
  g_signal_connect(close, "clicked", G_CALLBACK(tips_dialog_hide), nullptr);
  gtk_container_add(GTK_CONTAINER(bbox), close);

  GtkWidget* steps_box = gtk_vbox_new(FALSE, 0);
  gtk_box_pack_end(GTK_BOX(lower), steps_box, FALSE, FALSE, 15);
  GtkWidget* steps = gtk_hbox_new(TRUE, 5);
  gtk_box_pack_start(GTK_BOX(steps_box), steps, FALSE, FALSE, 0);
  // N_ only marks the labels for translation, which happens in the loop; the directions stay
  // untranslated because tips_step compares them with "prev".
  const struct {
    const char* label;
    const char* direction;
  } buttons[] = {{N_("Previous Tip"), "prev"}, {N_("Next Tip"), "next"}};
  for (const auto& b : buttons) {
    GtkWidget* button = gtk_button_new_with_label(_(b.label));
    // Keeps Close as the default button even while a step button has the focus.
    GTK_WIDGET_UNSET_FLAGS(button, GTK_RECEIVES_DEFAULT);
    g_signal_connect(button, "clicked", G_CALLBACK(tips_show_next),
                     const_cast<char*>(b.direction));
    gtk_box_pack_start(GTK_BOX(steps), button, TRUE, TRUE, 0);
  }

  GtkWidget* check_box = gtk_vbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(lower), check_box, FALSE, TRUE, 0);
  GtkWidget* check = gtk_check_button_new_with_label(_("Show tip next time"));
  // Set before the handler is connected, so the initial state does not count as a toggle.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), show_tips);
  g_signal_connect(check, "toggled", G_CALLBACK(tips_toggle_update), &show_tips);
  gtk_box_pack_start(GTK_BOX(check_box), check, TRUE, FALSE, 0);

  old_show_tips = show_tips;
  // Shows the contents but not the window itself, which tips_dialog_create then finds hidden and
  // shows.
  gtk_widget_show_all(vbox);
}
}  // namespace

void tips_dialog_create() {
  if (tips_count(&tips) == 0) {
    char* path = g_strdup_printf("%s/tips/%s", kesp_data_directory(), _("kesp_tips.txt"));
    read_tips_file(&tips, path);
    g_free(path);
  }
  // With 10 tips, a last_tip of 12 becomes 0, while 9 stays.
  last_tip = tips_valid_index(last_tip, tips_count(&tips));
  if (!tips_dialog) build_window();
  if (!GTK_WIDGET_VISIBLE(tips_dialog))
    gtk_widget_show(tips_dialog);
  else if (tips_dialog->window)
    gdk_window_raise(tips_dialog->window);
}

void tips_show_next(GtkWidget*, gpointer direction) {
  // Steps wrap: with 10 tips, next from 9 gives 0 and previous from 0 gives 9.
  last_tip = tips_step(last_tip, tips_count(&tips), static_cast<const char*>(direction));
  show_current();
}

void tips_toggle_update(GtkWidget* widget, gpointer address) {
  *static_cast<gboolean*>(address) = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) ? 1 : 0;
}

gboolean tips_dialog_hide(GtkWidget*, gpointer) {
  if (tips_dialog) gtk_widget_hide(tips_dialog);
  // Toggling twice before closing leaves the values equal, so nothing is written.
  if (show_tips != old_show_tips) {
    GList* update = g_list_append(nullptr, const_cast<char*>("show-tips"));
    GList* remove = g_list_append(nullptr, const_cast<char*>("dont-show-tips"));
    // A failed write (reported by the writer) is tried again at the next close.
    if (save_kesprc(&update, &remove)) old_show_tips = show_tips;
    // Frees only the list nodes; the strings are literals.
    g_list_free(update);
    g_list_free(remove);
  }
  return TRUE;
}

GtkWidget* tips_dialog_window() { return tips_dialog; }
GtkWidget* tips_dialog_label() { return tips_label; }
const TipTable& tips_dialog_table() { return tips; }
