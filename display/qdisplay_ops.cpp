/*
 * Carries out whole-display operations: opening a second view, closing with an optional question,
 * switching dot-for-dot, measuring the monitor and updating the image menu. Closing either
 * destroys the shell at once or opens a single shared dialog, whose buttons finish the job later.
 * The dialog refers to its display through a handle, because the display can disappear first.
 * While the question is open the menu's Close entry is off, and each way of answering turns it on
 * again. The menu update first gathers facts about the image and its active layer, then derives
 * every entry from them.
 */
#include "display/qdisplay_ops.h"

#include <initializer_list>

#include "base/intl.h"
#include "base/settings.h"
#include "display/display_handle.h"
#include "display/qdisplay.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_scroll.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/pdb_ports.h"
#include "pdb/plug_in_menus.h"
#include "widgets/kesp_ui.h"

namespace {

// Set when the question is built and cleared by its "destroy" handler; non-null means a question
// is open.
GtkWidget* confirm_dialog = nullptr;

int count_displays(KespImage* image) {
  int n = 0;
  for (GSList* l = qdisplay_list(); l; l = l->next)
    if (static_cast<QDisplay*>(l->data)->image == image) n++;
  return n;
}

// Closing the dialog through the window manager skips both buttons, so the menu entry is restored
// here. Returning FALSE lets GTK go on to destroy the dialog.
gboolean confirm_delete(GtkWidget*, GdkEvent*, gpointer) {
  pdb_ports().menus.set_sensitive_translated("<Image>", "/File/Close", TRUE);
  return FALSE;
}

// The dialog owns the handle, so the display must be looked up before the dialog is destroyed.
void confirm_close(GtkWidget*, gpointer data) {
  auto* dialog = static_cast<GtkWidget*>(data);
  // The display may have gone while the question was open.
  auto* asked = static_cast<DisplayHandle*>(g_object_get_data(G_OBJECT(dialog), "display"));
  pdb_ports().menus.set_sensitive_translated("<Image>", "/File/Close", TRUE);
  QDisplay* d = asked ? asked->get() : nullptr;
  if (d && d->shell) gtk_widget_destroy(d->shell);
  gtk_widget_destroy(dialog);
}

void confirm_cancel(GtkWidget*, gpointer data) {
  pdb_ports().menus.set_sensitive_translated("<Image>", "/File/Close", TRUE);
  gtk_widget_destroy(static_cast<GtkWidget*>(data));
}

// The result is newly allocated and the caller frees it.
char* base_name(KespImage* image) { return g_path_get_basename(kesp_image_filename(image)); }

}  // namespace

// When no new display can be made, the given one is returned, so a caller must compare the two to
// know whether a view was opened.
QDisplay* qdisplay_new_view(QDisplay* d) {
  if (!d->image) return d;
  QDisplay* v = qdisplay_new(d->image, d->scale);
  if (!v) return d;
  v->scale = d->scale;
  v->offset_x = d->offset_x;
  v->offset_y = d->offset_y;
  return v;
}

void qdisplay_close_window(QDisplay* d, int kill) {
  if (!d) return;
  // With two views of a changed image, closing the first asks nothing, because the other still
  // holds the image; closing the second asks. A dirty count of zero or below also closes without a
  // question.
  if (!kill && d->image && count_displays(d->image) == 1 && d->image->dirty > 0 && confirm_on_close) {
    char* name = base_name(d->image);
    qdisplay_close_confirm(name, d);
    g_free(name);
    return;
  }
  if (d->shell) gtk_widget_destroy(d->shell);
}

void qdisplay_close_confirm(const char* name, QDisplay* d) {
  if (confirm_dialog) {
    gdk_window_raise(confirm_dialog->window);
    return;
  }
  pdb_ports().menus.set_sensitive_translated("<Image>", "/File/Close", FALSE);
  GtkWidget* dialog = gtk_dialog_new();
  confirm_dialog = dialog;
  gtk_window_set_wmclass(GTK_WINDOW(dialog), "really_close", "Kesp");
  gtk_window_set_title(GTK_WINDOW(dialog), name);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
  // The dialog's data owns the handle and deletes it together with the dialog, whichever way that
  // ends.
  g_object_set_data_full(G_OBJECT(dialog), "display", new DisplayHandle(d),
                         [](gpointer handle) { delete static_cast<DisplayHandle*>(handle); });
  g_signal_connect(dialog, "delete_event", G_CALLBACK(confirm_delete), nullptr);
  // This runs for both buttons and for a window manager close, so a later request can build a new
  // question.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { confirm_dialog = nullptr; }),
                   nullptr);
  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 1);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), vbox, TRUE, TRUE, 0);
  char* text = g_strdup_printf(_("Changes were made to %s. Close anyway?"), name);
  GtkWidget* label = gtk_label_new(text);
  g_free(text);
  gtk_box_pack_start(GTK_BOX(vbox), label, TRUE, FALSE, 0);
  // Both callbacks take the dialog as their data, and each must destroy it itself.
  ActionAreaButton buttons[] = {{_("Close"), confirm_close, dialog, nullptr},
                                {_("Cancel"), confirm_cancel, dialog, nullptr}};
  action_area_build(GTK_DIALOG(dialog), buttons, 2, 0);
  gtk_widget_show_all(dialog);
}

GtkWidget* qdisplay_close_confirm_dialog() { return confirm_dialog; }

void qdisplay_set_dot_for_dot(QDisplay* d, int flag) {
  if (flag == d->dot_for_dot) return;
  // The flag is stored first because the readout's format depends on it.
  d->dot_for_dot = flag;
  qdisplay_resize_cursor_label(d);
  qdisplay_resize(d, allow_resize_windows, TRUE);
}

void qdisplay_screen_resolution(double* xres, double* yres) {
  GdkScreen* screen = gdk_screen_get_default();
  double x = 72.0, y = 72.0;
  // A server that reports no physical size would divide by zero.
  if (screen) {
    // Pixels times 25.4 millimetres per inch, divided by the physical size: 1920 pixels over 508
    // mm give 96. Each axis is handled alone, so one may keep 72 while the other is measured.
    int wmm = gdk_screen_get_width_mm(screen), hmm = gdk_screen_get_height_mm(screen);
    if (wmm > 0) x = gdk_screen_get_width(screen) * 25.4 / wmm;
    if (hmm > 0) y = gdk_screen_get_height(screen) * 25.4 / hmm;
  }
  *xres = x;
  *yres = y;
}

void qdisplay_set_menu_sensitivity(QDisplay* d) {
  // A display that is not open (closed meanwhile, or none of ours) counts as
  // no display: its record is never read.
  d = DisplayHandle::find(d).get();
  const PdbMenusPort& menus = pdb_ports().menus;
  auto sens = [&](const char* path, bool on) {
    menus.set_sensitive_translated("<Image>", path, on);
  };
  auto state = [&](const char* path, bool on) { menus.set_state_translated("<Image>", path, on); };
  KespImage* im = d ? d->image : nullptr;
  bool D = d && im;
  // These stay false or zero without an image. L means the image has layers or other content, F a
  // floating selection, C an active channel, A an active layer with alpha and M one with a mask.
  // Here i is the active layer's place in the list, counted from 0, and n the number of layers.
  bool L = false, F = false, C = false, A = false, M = false;
  int B = 0, i = 0, n = 0;
  if (D) {
    L = !kesp_image_is_empty(im);
    F = kesp_image_floating_sel(im) != nullptr;
    C = kesp_image_get_active_channel(im) != nullptr;
    B = im->base_type;
    n = g_slist_length(im->layers);
    if (KespLayer* layer = kesp_image_get_active_layer(im)) {
      A = layer_has_alpha(layer);
      M = layer->mask != nullptr;
      i = g_slist_index(im->layers, layer);
    }
  }
  for (const char* path : {"/File/Save", "/File/Save as", "/File/Revert", "/File/Close"}) sens(path, D);
  sens("/Edit", D && L);
  sens("/Select", D && L);
  sens("/Select/Save To Channel", !F);
  sens("/View", D);
  // The toggles read the display's own fields, so they are left alone when there is none. Rulers
  // and status bar have no flag here: their widgets' visibility decides, and a missing widget
  // counts as off.
  if (D) {
    state("/View/Toggle Rulers", d->origin && gtk_widget_get_visible(d->origin));
    state("/View/Toggle Guides", d->draw_guides);
    state("/View/Snap To Guides", d->snap_to_guides);
    state("/View/Toggle Statusbar", d->statusarea && gtk_widget_get_visible(d->statusarea));
    state("/View/Dot for dot", d->dot_for_dot);
  }
  sens("/Image", D);
  if (D) {
    // The entry for the type the image already has is off: 0 is RGB, 1 grayscale and 2 indexed.
    sens("/Image/RGB", B != 0);
    sens("/Image/Grayscale", B != 1);
    sens("/Image/Indexed", B != 2);
    sens("/Image/Histogram", L);
    sens("/Image/Colors", L);
    for (const char* path : {"/Image/Colors/Threshold", "/Image/Colors/Posterize", "/Image/Colors/Equalize",
                             "/Image/Colors/Invert", "/Image/Colors/Brightness-Contrast",
                             "/Image/Colors/Curves", "/Image/Colors/Levels"})
      sens(path, B != 2);
    // These need colour channels, so unlike the group above they are off for grayscale as well as
    // indexed images.
    for (const char* path :
         {"/Image/Colors/Color Balance", "/Image/Colors/Hue-Saturation", "/Image/Colors/Desaturate"})
      sens(path, B == 0);
    sens("/Image/Alpha", TRUE);
    sens("/Image/Alpha/Add Alpha Channel", L && !F && !C && !A && !M);
    // Off without a display, so on again with one, as "/Image/Alpha".
    sens("/Image/Channel Ops", TRUE);
    sens("/Image/Channel Ops/Offset", L);
    // With three layers, place 0 allows only Next, place 1 both and place 2 only Previous. Raising
    // and lowering follow the same limits but also need alpha on the active layer.
    sens("/Layers/Stack/Previous Layer", L && !F && !C && i > 0);
    sens("/Layers/Stack/Next Layer", L && !F && !C && i < n - 1);
    for (const char* path : {"/Layers/Stack/Raise Layer", "/Layers/Stack/Layer to Top"})
      sens(path, L && A && !F && !C && i > 0);
    for (const char* path : {"/Layers/Stack/Lower Layer", "/Layers/Stack/Layer to Bottom"})
      sens(path, L && A && !F && !C && i < n - 1);
  } else {
    sens("/Image/Colors", FALSE);
    sens("/Image/Alpha", FALSE);
    sens("/Image/Channel Ops", FALSE);
  }
  sens("/Layers/Stack", D);
  // Anchoring needs a floating selection, while merging and flattening need there to be none.
  sens("/Layers/Anchor Layer", D && L && F && !C);
  sens("/Layers/Merge Visible Layers", D && L && !F && !C);
  sens("/Layers/Flatten Image", D && L && !F && !C);
  sens("/Layers/Alpha To Selection", D && L && A && !C);
  sens("/Layers/Mask To Selection", D && L && M && !C);
  sens("/Layers/Add Alpha Channel", D && L && !F && !C && !A && !M);
  sens("/Filters", D && L);
  sens("/Quill", D && L);
  // The plug-ins' entries are updated even with nothing to work on; -1 then stands for no
  // drawable.
  int type = -1;
  if (D && L)
    if (KespDrawable* drawable = kesp_image_active_drawable(im)) type = kesp_drawable_type(drawable);
  plug_in_set_menu_sensitivity(type);
}
