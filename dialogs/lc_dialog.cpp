/*
 * Runs the single Layers & Channels window: a shell with an image chooser above the layers,
 * channels and paths pages, all following one current image. The shared state is lc_dialog; its
 * qimage is the image shown. Signals from the image set and from dying images lead to
 * lc_dialog_update_image_list, which rebuilds the chooser and passes its pick to lc_dialog_update,
 * and that hands the image to the pages. Dirty images get their menu thumbnails redrawn from an
 * idle handler. The pages must exist before the first update and are freed before the shell.
 */
#include "dialogs/lc_dialog.h"

#include <algorithm>
#include <vector>

#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/settings.h"
#include "dialogs/dialogs_ports.h"
#include "dialogs/channels_dialog.h"
#include "dialogs/layers_dialog.h"
#include "dialogs/paths_dialog.h"
#include "display/image_render.h"
#include "display/qdisplay_update.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/kesp_set.h"
#include "pdb/procedural_db.h"
#include "pixel/temp_buf.h"
#include "widgets/widgets_ports.h"

// Null until the window is built and again after free_window. Closing only hides the window, so a
// non-null pointer does not mean it is visible.
LCDialog* lc_dialog = nullptr;

namespace {

// The side of the box for menu thumbnails. preview_size does not change it; it only decides
// whether there are thumbnails.
constexpr int kMenuThumb = 24;

// Object data on images: set once the image's "destroy" and "dirty" are
// hooked (one handler each per image, however often it is switched to),
// and the source id of its pending menu-thumbnail refresh.
constexpr const char* kHookedKey = "lc_dialog_hooked";
// Separate from kHookedKey, because an image is hooked for "destroy" even when thumbnails are off
// and "dirty" is not connected.
constexpr const char* kPreviewDirtyKey = "menu_preview_dirty";
constexpr const char* kPendingKey = "lc_dialog_preview_pending";

// The image being destroyed while the list is rebuilt: not listed.
KespImage* dying_image = nullptr;

void lc_dialog_image_menu_callback(GtkWidget* item, gpointer data);
void lc_dialog_destroy_cb(GtkObject* object, gpointer);
void image_dirty(GtkObject* object, gpointer);

// The handler is not tied to the window, so it outlasts a rebuild and the mark prevents a second
// connection.
void hook_image(KespImage* image) {
  if (gtk_object_get_data(GTK_OBJECT(image), kHookedKey)) return;
  gtk_object_set_data(GTK_OBJECT(image), kHookedKey, GINT_TO_POINTER(1));
  g_signal_connect(image, "destroy", G_CALLBACK(lc_dialog_destroy_cb), nullptr);
}

struct MenuBuild {
  GtkWidget* menu;
  KespImage* default_image;
  // The first listed image, until default_image turns up and replaces it.
  KespImage* candidate;
  // A position in the menu, not in the set, since a dying image is left out without being counted;
  // -1 means nothing is listed.
  int default_index;
  int count;
};

void add_menu_item(gpointer object, gpointer data) {
  auto* image = KESP_IMAGE(object);
  auto* b = static_cast<MenuBuild*>(data);
  if (image == dying_image) return;
  // With images A, B, C and B as default, A is taken at index 0, B replaces it at 1, and C fails
  // both tests. If the default is null or not listed, A remains the pick.
  if (b->default_index == -1 || image == b->default_image) {
    b->candidate = image;
    b->default_index = b->count;
  }
  GtkWidget* item = gtk_menu_item_new();
  g_signal_connect(item, "activate", G_CALLBACK(lc_dialog_image_menu_callback), image);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(item), hbox);
  if (preview_size > 0) {
    GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), vbox, FALSE, FALSE, 0);
    GtkWidget* preview = gtk_preview_new(GTK_PREVIEW_COLOR);
    gtk_preview_set_dither(GTK_PREVIEW(preview), GDK_RGB_DITHER_MAX);
    lc_dialog_fill_preview_with_thumb(preview, image, kMenuThumb, kMenuThumb);
    gtk_box_pack_start(GTK_BOX(vbox), preview, FALSE, FALSE, 0);
    gtk_widget_show(preview);
    gtk_widget_show(vbox);
    if (!gtk_object_get_data(GTK_OBJECT(image), kPreviewDirtyKey)) {
      gtk_object_set_data(GTK_OBJECT(image), kPreviewDirtyKey, GINT_TO_POINTER(1));
      g_signal_connect_after(image, "dirty", G_CALLBACK(image_dirty), nullptr);
    }
    gtk_object_set_data(GTK_OBJECT(item), "menu_preview", preview);
  }
  // The item holds a bare pointer to the image, so the image's destruction must be noticed to
  // rebuild the menu without it.
  hook_image(image);
  gtk_object_set_data(GTK_OBJECT(item), "menu_preview_qimage", image);
  char* text = lc_dialog_image_label(image);
  GtkWidget* label = gtk_label_new(text);
  g_free(text);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(hbox), label, TRUE, TRUE, 4);
  gtk_widget_show(label);
  gtk_widget_show(hbox);
  gtk_menu_append(GTK_MENU(b->menu), item);
  gtk_widget_show(item);
  b->count++;
}

// Builds the menu; the image it picks is written back into *default_image.
GtkWidget* lc_dialog_create_image_menu(KespImage** default_image, int* default_index) {
  MenuBuild b{gtk_menu_new(), *default_image, nullptr, -1, 0};
  if (image_set) kesp_set_foreach(image_set, add_menu_item, &b);
  // The placeholder is not counted, so the caller gets a null image and index -1 and can tell an
  // empty list from a real one.
  if (b.count == 0) {
    GtkWidget* item = gtk_menu_item_new_with_label(_("none"));
    gtk_menu_append(GTK_MENU(b.menu), item);
    gtk_widget_show(item);
  }
  *default_image = b.candidate;
  *default_index = b.default_index;
  return b.menu;
}

void flush_displays() { qdisplays_flush(); }

void lc_dialog_image_menu_callback(GtkWidget*, gpointer data) {
  if (!lc_dialog) return;
  lc_dialog_update(KESP_IMAGE(data));
  flush_displays();
}

void lc_dialog_auto_callback(GtkWidget* w, gpointer) {
  if (!lc_dialog) return;
  lc_dialog->follow_context = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
  // Switching Auto on jumps to the user's current image at once instead of waiting for the next
  // change.
  if (lc_dialog->follow_context)
    lc_dialog_change_image(dialogs_ports().user_image());
}

gboolean lc_dialog_close_callback(GtkWidget*, GdkEvent*, gpointer) {
  if (!lc_dialog) return TRUE;
  // lc_dialog_flush then skips the pages, and a later lc_dialog_update with the same image is not
  // dismissed as no change.
  lc_dialog->qimage = nullptr;
  gtk_widget_hide(lc_dialog->shell);
  // TRUE stops GTK from destroying the shell, which is kept for the next lc_dialog_create.
  return TRUE;
}

void lc_dialog_add_cb(GtkObject*, gpointer, gpointer) { lc_dialog_update_image_list(); }

// Rebuilds the list without an image that is going but may still be in the
// set (its removal or its destruction is being announced).
void relist_without(KespImage* image) {
  if (!lc_dialog) return;
  // Cleared first, so the rebuild does not ask for the departing image as its default.
  if (lc_dialog->qimage == image) lc_dialog->qimage = nullptr;
  // Saved and restored so that a nested call does not cancel the exclusion of an outer one.
  KespImage* was = dying_image;
  dying_image = image;
  lc_dialog_update_image_list();
  dying_image = was;
}

void lc_dialog_remove_cb(GtkObject*, gpointer object, gpointer) {
  relist_without(static_cast<KespImage*>(object));
}

// One item of the image menu: its thumbnail re-rendered when it shows the
// image.
void lc_dialog_image_menu_preview_update_cb(GtkWidget* item, gpointer data) {
  auto* image = KESP_IMAGE(data);
  auto* preview = static_cast<GtkWidget*>(gtk_object_get_data(GTK_OBJECT(item), "menu_preview"));
  auto* shown = gtk_object_get_data(GTK_OBJECT(item), "menu_preview_qimage");
  // The "none" item carries neither value, and items built without thumbnails have no preview;
  // both are passed over.
  if (preview && shown == image) {
    lc_dialog_fill_preview_with_thumb(preview, image, kMenuThumb, kMenuThumb);
    gtk_widget_queue_draw(preview);
  }
}

gboolean image_menu_preview_update_do(gpointer data) {
  auto* image = KESP_IMAGE(data);
  // Cleared before the window test, so the image can queue another refresh even if this one finds
  // no window.
  gtk_object_set_data(GTK_OBJECT(image), kPendingKey, nullptr);
  if (!lc_dialog || !lc_dialog->image_menu) return FALSE;
  // The menu is looked up now and not when the refresh was queued, since it may have been rebuilt
  // in between.
  gtk_container_foreach(GTK_CONTAINER(lc_dialog->image_menu),
                        lc_dialog_image_menu_preview_update_cb, image);
  return FALSE;
}

void image_dirty(GtkObject* object, gpointer) { lc_dialog_menu_preview_dirty(KESP_IMAGE(object)); }

void lc_dialog_destroy_cb(GtkObject* object, gpointer) {
  // The idle source holds the image pointer, so it must be removed before the image is gone.
  if (guint id = GPOINTER_TO_UINT(gtk_object_get_data(object, kPendingKey))) {
    g_source_remove(id);
    gtk_object_set_data(object, kPendingKey, nullptr);
  }
  relist_without(KESP_IMAGE(object));
}

// Requires an existing window. The place is recorded while the shell still exists, and the set's
// handlers go before the pages they would update.
void free_window() {
  widgets_ports().places.record(lc_dialog->shell, WINDOW_PLACE_LC_DIALOG, 0, 0);
  if (image_set) {
    g_signal_handler_disconnect(image_set, lc_dialog->add_handler);
    g_signal_handler_disconnect(image_set, lc_dialog->remove_handler);
  }
  layers_dialog_free();
  channels_dialog_free();
  paths_dialog_free();
  gtk_widget_destroy(lc_dialog->shell);
  g_free(lc_dialog);
  lc_dialog = nullptr;
}

void build_window(KespImage* image) {
  // Zeroed memory leaves qimage null, so the lc_dialog_update at the end takes effect for a real
  // image.
  lc_dialog = g_new0(LCDialog, 1);
  lc_dialog->follow_context = TRUE;
  lc_dialog->shell = gtk_dialog_new();
  widgets_ports().dialogs.add(lc_dialog->shell);
  gtk_window_set_title(GTK_WINDOW(lc_dialog->shell), _("Layers & Channels"));
  gtk_window_set_wmclass(GTK_WINDOW(lc_dialog->shell), "layers_and_channels", "Kesp");
  widgets_ports().places.restore(lc_dialog->shell, WINDOW_PLACE_LC_DIALOG);
  g_signal_connect(lc_dialog->shell, "delete_event", G_CALLBACK(lc_dialog_close_callback),
                   nullptr);

  lc_dialog->content_box = gtk_vbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(lc_dialog->shell)->vbox), lc_dialog->content_box, TRUE,
                     TRUE, 0);
  GtkWidget* top = gtk_hbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(top), 2);
  gtk_box_pack_start(GTK_BOX(lc_dialog->content_box), top, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new(_("Image:"));
  gtk_box_pack_start(GTK_BOX(top), label, FALSE, FALSE, 2);
  lc_dialog->image_chooser = gtk_option_menu_new();
  gtk_box_pack_start(GTK_BOX(top), lc_dialog->image_chooser, TRUE, TRUE, 0);
  lc_dialog->auto_button = gtk_toggle_button_new_with_label(_("Auto"));
  gtk_box_pack_start(GTK_BOX(top), lc_dialog->auto_button, FALSE, FALSE, 0);
  gtk_widget_show_all(top);
  GtkWidget* sep = gtk_hseparator_new();
  gtk_box_pack_start(GTK_BOX(lc_dialog->content_box), sep, FALSE, FALSE, 0);
  gtk_widget_show(sep);

  lc_dialog->notebook = gtk_notebook_new();
  gtk_container_set_border_width(GTK_CONTAINER(lc_dialog->notebook), 2);
  gtk_box_pack_start(GTK_BOX(lc_dialog->content_box), lc_dialog->notebook, TRUE, TRUE, 0);
  gtk_notebook_append_page(GTK_NOTEBOOK(lc_dialog->notebook), layers_dialog_create(),
                           gtk_label_new(_("Layers")));
  gtk_notebook_append_page(GTK_NOTEBOOK(lc_dialog->notebook), channels_dialog_create(),
                           gtk_label_new(_("Channels")));
  gtk_notebook_append_page(GTK_NOTEBOOK(lc_dialog->notebook), paths_dialog_create(),
                           gtk_label_new(_("Paths")));
  gtk_widget_show(lc_dialog->notebook);

  int index = -1;
  KespImage* pick = image;
  lc_dialog->image_menu = lc_dialog_create_image_menu(&pick, &index);
  gtk_option_menu_set_menu(GTK_OPTION_MENU(lc_dialog->image_chooser), lc_dialog->image_menu);
  if (index >= 0) gtk_option_menu_set_history(GTK_OPTION_MENU(lc_dialog->image_chooser), guint(index));

  // Set before the handler is connected, so lc_dialog_auto_callback does not run on a half-built
  // window.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(lc_dialog->auto_button), lc_dialog->follow_context);
  g_signal_connect(lc_dialog->auto_button, "clicked", G_CALLBACK(lc_dialog_auto_callback), nullptr);

  GtkWidget* area = GTK_DIALOG(lc_dialog->shell)->action_area;
  gtk_container_set_border_width(GTK_CONTAINER(area), 1);
  GtkWidget* close = gtk_button_new_with_label(_("Close"));
  gtk_box_pack_start(GTK_BOX(area), close, TRUE, TRUE, 0);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](gpointer) {
                             lc_dialog_close_callback(nullptr, nullptr, nullptr);
                           }),
                           nullptr);
  gtk_widget_show(close);

  gtk_notebook_set_current_page(GTK_NOTEBOOK(lc_dialog->notebook), 1);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(lc_dialog->notebook), 0);

  if (image_set) {
    lc_dialog->add_handler =
        g_signal_connect(image_set, "add", G_CALLBACK(lc_dialog_add_cb), nullptr);
    lc_dialog->remove_handler =
        g_signal_connect(image_set, "remove", G_CALLBACK(lc_dialog_remove_cb), nullptr);
  }
  // pick may differ from the requested image: with null it is the first one listed. With no images
  // it is null and this call returns early; the list update below then makes the content
  // insensitive.
  lc_dialog_update(pick);
  lc_dialog_update_image_list();
  gtk_widget_show(lc_dialog->content_box);
  gtk_widget_show(lc_dialog->shell);
  flush_displays();
}

}  // namespace

void lc_dialog_create(KespImage* image) {
  if (!lc_dialog) {
    build_window(image);
    return;
  }
  if (!GTK_WIDGET_VISIBLE(lc_dialog->shell))
    gtk_widget_show(lc_dialog->shell);
  else if (lc_dialog->shell->window)
    gdk_window_raise(lc_dialog->shell->window);
  // A null image keeps the current one; the list update that follows picks one if none is set.
  if (image) lc_dialog_update(image);
  lc_dialog_update_image_list();
}

void lc_dialog_free() {
  if (!lc_dialog) return;
  free_window();
}

// Applies a new preview size by tearing the window down and building it again for the same image.
// If there was no window, only the size and the render tables change.
void lc_dialog_rebuild(int new_preview_size) {
  KespImage* image = nullptr;
  const bool existed = lc_dialog != nullptr;
  if (existed) {
    image = lc_dialog->qimage;
    widgets_ports().dialogs.remove(lc_dialog->shell);
    free_window();
  }
  // Changed between freeing and building, because the new menu reads it while it is being made.
  preview_size = new_preview_size;
  render_setup(transparency_type, transparency_size);
  if (existed) lc_dialog_create(image);
}

void lc_dialog_flush() {
  if (!lc_dialog || !lc_dialog->qimage) return;
  layers_dialog_flush();
  channels_dialog_flush();
  paths_dialog_flush();
}

void lc_dialog_preview_update(KespImage* image) {
  if (preview_size <= 0 || !image) return;
  layers_dialog_invalidate_previews(image);
  lc_dialog_menu_preview_dirty(image);
}

void lc_dialog_update_image_list() {
  if (!lc_dialog) return;
  KespImage* pick = lc_dialog->qimage;
  int index = -1;
  lc_dialog->image_menu = lc_dialog_create_image_menu(&pick, &index);
  gtk_option_menu_set_menu(GTK_OPTION_MENU(lc_dialog->image_chooser), lc_dialog->image_menu);
  // No image is left to show, so the content is disabled until a later call finds one.
  if (index == -1) {
    layers_dialog_clear();
    channels_dialog_clear();
    lc_dialog->qimage = nullptr;
    if (GTK_WIDGET_SENSITIVE(lc_dialog->content_box))
      gtk_widget_set_sensitive(lc_dialog->content_box, FALSE);
    return;
  }
  gtk_option_menu_set_history(GTK_OPTION_MENU(lc_dialog->image_chooser), guint(index));
  // Does nothing when the pick is the image already shown, so a plain relisting does not reload
  // the pages.
  lc_dialog_update(pick);
  flush_displays();
  if (!GTK_WIDGET_SENSITIVE(lc_dialog->content_box))
    gtk_widget_set_sensitive(lc_dialog->content_box, TRUE);
}

void lc_dialog_update(KespImage* image) {
  if (!lc_dialog || lc_dialog->qimage == image) return;
  lc_dialog->qimage = image;
  layers_dialog_update(image);
  channels_dialog_update(image);
  paths_dialog_update(image);
  if (image) hook_image(image);
}

void lc_dialog_change_image(KespImage* image) {
  if (!lc_dialog || !lc_dialog->follow_context) return;
  // An image that is not in the set is not shown, but the list is still rebuilt.
  if (image && image_set && kesp_set_have(image_set, image)) lc_dialog_update(image);
  lc_dialog_update_image_list();
}

void lc_dialog_menu_preview_dirty(KespImage* image) {
  if (preview_size <= 0 || !image) return;
  // Several changes before the idle handler runs share one refresh: ten "dirty" signals in a row
  // redraw the thumbnail once.
  if (gtk_object_get_data(GTK_OBJECT(image), kPendingKey)) return;
  // Makes sure lc_dialog_destroy_cb is connected, which removes the idle source if the image dies
  // first.
  hook_image(image);
  const guint id = g_idle_add(image_menu_preview_update_do, image);
  gtk_object_set_data(GTK_OBJECT(image), kPendingKey, GUINT_TO_POINTER(id));
}

// On entry *width and *height are the box, on return the size that keeps the image's proportions.
// An image of 400 by 100 in a box of 24 by 24 gives 24 by 6; one of 5000 by 10 gives a height of
// 0, raised to 1. The 64-bit product avoids overflow with large images.
void lc_dialog_thumb_fit(int image_width, int image_height, int* width, int* height) {
  image_width = std::max(image_width, 1);
  image_height = std::max(image_height, 1);
  if (image_width > image_height)
    *height = int(gint64(*width) * image_height / image_width);
  else
    *width = int(gint64(*height) * image_width / image_height);
  *width = std::max(*width, 1);
  *height = std::max(*height, 1);
}

// Writes packed RGB, so out must hold width * height * 3 bytes. One or two bytes per pixel mean
// gray, repeated for the three colours; with two or four the last byte is alpha.
void lc_dialog_thumb_rows(TempBuf* buf, guchar* out) {
  const int bytes = buf->bytes;
  const guchar* src = temp_buf_data(buf);
  const bool alpha = bytes == 2 || bytes == 4;
  for (int y = 0; y < buf->height; y++) {
    for (int x = 0; x < buf->width; x++) {
      const guchar* s = src + (size_t(y) * buf->width + x) * bytes;
      guchar* d = out + (size_t(y) * buf->width + x) * 3;
      for (int c = 0; c < 3; c++) {
        const guchar v = bytes < 3 ? s[0] : s[c];
        if (!alpha) {
          d[c] = v;
          continue;
        }
        const double a = s[bytes - 1] / 255.0;
        // Checks of 4 by 4 pixels: x 0 to 3 in the top row is dark, x 4 to 7 is light.
        const bool dark = !(((x >> 2) ^ (y >> 2)) & 1);
        const double k = dark ? 1.0 / 3.0 : 2.0 / 3.0;
        // Blends from the check colour k at alpha 0 to the pixel's value at full alpha. A fully
        // transparent pixel becomes 85 on a dark check and 170 on a light one.
        d[c] = guchar(255.0 * ((v / 255.0 - k) * a + k));
      }
    }
  }
}

void lc_dialog_fill_preview_with_thumb(GtkWidget* preview, KespImage* image, int width,
                                       int height) {
  lc_dialog_thumb_fit(image->width, image->height, &width, &height);
  TempBuf* comp = kesp_image_construct_composite_preview(image, width, height);
  gtk_preview_size(GTK_PREVIEW(preview), width, height);
  // Without a composite the preview keeps its new size and nothing is drawn.
  if (!comp) return;
  std::vector<guchar> rgb(size_t(comp->width) * comp->height * 3);
  lc_dialog_thumb_rows(comp, rgb.data());
  // The composite may differ from the requested size, so rows and columns are cut to the smaller
  // of the two while the row step stays that of the composite.
  for (int y = 0; y < std::min(comp->height, height); y++)
    gtk_preview_draw_row(GTK_PREVIEW(preview), rgb.data() + size_t(y) * comp->width * 3, 0, y,
                         std::min(comp->width, width));
  temp_buf_free(comp);
}

// The image's id follows the name, so two images of the same file can be told apart, as in
// photo.png-3 and photo.png-5. The caller frees the result with g_free.
char* lc_dialog_image_label(KespImage* image) {
  const char* filename = kesp_image_filename(image);
  GCharPtr base(filename ? g_path_get_basename(filename) : g_strdup(_("Untitled")));
  GCharPtr shown(g_filename_display_name(base.get()));
  return g_strdup_printf("%s-%d", shown.get(), pdb_image_to_id(image));
}
