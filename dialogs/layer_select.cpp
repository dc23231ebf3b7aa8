/*
 * Keeps one record and one popup window for stepping through an image's layers from the keyboard.
 * Opening binds the record to the image, takes one step from the active layer, shows the window
 * and grabs the keyboard. Later key presses only move the chosen layer and mark the record dirty;
 * the next expose renders the thumbnail and the label. The image itself is touched only on
 * closing, when the chosen layer becomes the active one. The image has to be bound before the
 * window is built, because the binding computes the box that sizes the drawing area.
 */
#include "dialogs/layer_select.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "base/intl.h"
#include "base/settings.h"
#include "dialogs/layers_dialog.h"
#include "display/qdisplay_update.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/temp_buf.h"

namespace {

// Allocated zeroed, so a new record has no image, no handler and a 0 x 0 box.
struct LayerSelect {
  GtkWidget* shell;
  GtkWidget* preview;
  GtkWidget* label;
  // Has the size of the thumbnail box; null until a redraw needs it and again after the box or the
  // preview size changes.
  GdkPixmap* layer_pixmap;
  KespImage* qimage;
  KespLayer* current_layer;  // compared with the image's layers before use
  // The pixmap and label lag behind current_layer. Several steps between two exposes cost a single
  // rendering.
  gboolean dirty;
  // The thumbnail box in screen pixels, not the size of the image.
  int image_width, image_height;
  double ratio;
  // 0 when no handler is connected to qimage.
  gulong image_destroy_handler;
  // Tells layer_select_end whether there is a grab to release.
  gboolean grabbed;
};

// Null until the first layer_select_init, then kept for the rest of the run. The signal callbacks
// use it unchecked because they are connected only after it is allocated.
LayerSelect* layer_select = nullptr;

// The current layer, when it is still one of the image's layers.
KespLayer* current_layer() {
  // The search compares addresses and does not read the layer, so it may be asked about a pointer
  // whose layer has been freed.
  LayerSelect* ls = layer_select;
  if (!ls || !ls->qimage || !ls->current_layer) return nullptr;
  return g_slist_find(ls->qimage->layers, ls->current_layer) ? ls->current_layer : nullptr;
}

void layer_select_end(guint32 time);

// The handler id is zeroed because the handler goes with the image and must not be disconnected
// later. The image pointer is cleared only after layer_select_end, which still looks up the layer
// in it.
void image_gone(GtkObject*, gpointer) {
  layer_select->image_destroy_handler = 0;
  layer_select_end(GDK_CURRENT_TIME);
  layer_select->qimage = nullptr;
  layer_select->current_layer = nullptr;
}

// The destroy handler moves only when the image differs, so reopening on the same image does not
// connect it twice. The starting layer and the box are read anew at each call, since both may have
// changed since the last opening.
void layer_select_set_qimage(KespImage* image) {
  LayerSelect* ls = layer_select;
  if (ls->qimage != image) {
    if (ls->qimage && ls->image_destroy_handler)
      g_signal_handler_disconnect(ls->qimage, ls->image_destroy_handler);
    ls->qimage = image;
    ls->image_destroy_handler = g_signal_connect(image, "destroy", G_CALLBACK(image_gone), nullptr);
  }
  ls->current_layer = kesp_image_get_active_layer(image);
  ls->dirty = TRUE;
  double ratio;
  int w, h;
  layer_select_box(image->width, image->height, preview_size, &ratio, &w, &h);
  ls->ratio = ratio;
  // A pixmap cannot be resized, so it is dropped here and made again by preview_redraw. On the
  // first opening there is no preview widget yet; build_window then uses the sizes stored here.
  if (w != ls->image_width || h != ls->image_height) {
    ls->image_width = w;
    ls->image_height = h;
    if (ls->preview) gtk_drawing_area_size(GTK_DRAWING_AREA(ls->preview), w, h);
    if (ls->layer_pixmap) g_object_unref(ls->layer_pixmap);
    ls->layer_pixmap = nullptr;
  }
}

// With a floating selection the choice stays where it is. Otherwise the step follows layer_stack,
// not the order of the layers list, and a layer that has vanished is passed on as null, which
// layer_select_step treats as the first.
void layer_select_advance(int direction) {
  LayerSelect* ls = layer_select;
  if (!ls->qimage || kesp_image_floating_sel(ls->qimage)) return;
  ls->current_layer = layer_select_step(ls->qimage->layer_stack, current_layer(), direction);
}

// A step, and the preview and label redrawn for the layer it reached.
void step_and_redraw(int direction) {
  layer_select_advance(direction);
  layer_select->dirty = TRUE;
  gtk_widget_queue_draw(layer_select->preview);
}

void layer_select_forward() { step_and_redraw(1); }
void layer_select_backward() { step_and_redraw(-1); }

// The label shows the current layer's name.
void layer_select_set_layer() {
  KespLayer* layer = current_layer();
  gtk_label_set_text(GTK_LABEL(layer_select->label),
                     layer ? kesp_drawable_get_name(KESP_DRAWABLE(layer)) : "");
}

// Renders into the pixmap only; preview_events copies it to the window. It runs from an expose, so
// the widget's window, which gives the pixmap its depth, exists by then.
void preview_redraw() {
  LayerSelect* ls = layer_select;
  KespLayer* layer = current_layer();
  if (!layer || ls->image_width <= 0 || ls->image_height <= 0) return;
  GtkWidget* w = ls->preview;
  if (!ls->layer_pixmap)
    ls->layer_pixmap = gdk_pixmap_new(w->window, ls->image_width, ls->image_height, -1);
  // A floating selection gets a drawn icon in place of its pixels.
  if (layer_is_floating_sel(layer)) {
    render_fs_preview(w, ls->layer_pixmap);
    return;
  }
  KespDrawable* d = KESP_DRAWABLE(layer);
  PreviewPlacement p =
      layers_dialog_preview_place(ls->ratio, d->width, d->height, d->offset_x, d->offset_y);
  // Starts all zero, so the box comes out black when the layer yields no preview. Rows are packed
  // without padding, hence the row stride of width * 3 below.
  std::vector<guchar> rgb(size_t(ls->image_width) * ls->image_height * 3);
  if (TempBuf* src = layer_preview(layer, p.width, p.height)) {
    // The position is set on a copy so that the cached record keeps its own x and y.
    TempBuf placed = *src;  // the cache's buffer, placed in the box
    placed.x = p.x;
    placed.y = p.y;
    render_preview_rows(&placed, rgb.data(), 3, ls->image_width, ls->image_height, -1);
  }
  gdk_draw_rgb_image(ls->layer_pixmap, w->style->black_gc, 0, 0, ls->image_width,
                     ls->image_height, GDK_RGB_DITHER_NORMAL, rgb.data(), ls->image_width * 3);
}

// The label is refreshed even with previews off, when only the name is shown. FALSE lets the
// toolkit go on with its own handling.
gboolean preview_events(GtkWidget* w, GdkEvent* event, gpointer) {
  LayerSelect* ls = layer_select;
  if (event->type != GDK_EXPOSE) return FALSE;
  if (ls->dirty) {
    if (preview_size > 0) preview_redraw();
    layer_select_set_layer();
    ls->dirty = FALSE;
  }
  if (preview_size > 0 && ls->layer_pixmap)
    gdk_draw_drawable(w->window, w->style->black_gc, ls->layer_pixmap, 0, 0, 0, 0,
                      ls->image_width, ls->image_height);
  return FALSE;
}

// Clearing the flag keeps a second call from releasing the grab again. The layer is made active
// only if it still exists and is not active already, which spares the displays a needless flush.
void layer_select_end(guint32 time) {
  LayerSelect* ls = layer_select;
  if (ls->grabbed) gdk_display_keyboard_ungrab(gtk_widget_get_display(ls->shell), time);
  ls->grabbed = FALSE;
  gtk_widget_hide(ls->shell);
  KespLayer* layer = current_layer();
  if (layer && layer != kesp_image_get_active_layer(ls->qimage)) {
    kesp_image_set_active_layer(ls->qimage, layer);
    qdisplays_flush();
  }
}

gboolean layer_select_events(GtkWidget*, GdkEvent* event, gpointer) {
  switch (event->type) {
    case GDK_KEY_PRESS: {
      const GdkEventKey* k = &event->key;
      // Shift+Tab arrives as GDK_ISO_Left_Tab, so both symbols count; the direction comes from the
      // modifier alone. With Alt and Ctrl both held, Alt is tested first and the step goes
      // forward.
      const bool tab = k->keyval == GDK_Tab || k->keyval == GDK_ISO_Left_Tab;
      if (tab && (k->state & GDK_MOD1_MASK))
        layer_select_forward();
      else if (tab && (k->state & GDK_CONTROL_MASK))
        layer_select_backward();
      return TRUE;
    }
    case GDK_KEY_RELEASE: {
      const GdkEventKey* k = &event->key;
      // A release event carries the modifiers as they were before it, so the released key's own
      // bit must be cleared by hand. Releasing Alt alone leaves nothing and closes the popup;
      // releasing Alt with Ctrl still down leaves the Ctrl bit and keeps it open.
      guint state = k->state;
      if (k->keyval == GDK_Control_L || k->keyval == GDK_Control_R) state &= ~GDK_CONTROL_MASK;
      if (k->keyval == GDK_Alt_L || k->keyval == GDK_Alt_R) state &= ~GDK_MOD1_MASK;
      if (!(state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) layer_select_end(k->time);
      return TRUE;
    }
    case GDK_BUTTON_PRESS:
      layer_select_end(event->button.time);
      return FALSE;
    default:
      return FALSE;
  }
}

// The window must be shown before returning, because layer_select_init grabs the keyboard on its
// GDK window right afterwards.
void build_window() {
  LayerSelect* ls = layer_select;
  ls->shell = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_wmclass(GTK_WINDOW(ls->shell), "layer_select", "Kesp");
  gtk_window_set_title(GTK_WINDOW(ls->shell), _("Layer Select"));
  gtk_window_set_position(GTK_WINDOW(ls->shell), GTK_WIN_POS_MOUSE);
  gtk_widget_set_events(ls->shell,
                        GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
  g_signal_connect(ls->shell, "event", G_CALLBACK(layer_select_events), nullptr);
  GtkWidget* outer = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(outer), GTK_SHADOW_OUT);
  gtk_container_add(GTK_CONTAINER(ls->shell), outer);
  GtkWidget* inner = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(inner), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(outer), inner);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 1);
  gtk_container_add(GTK_CONTAINER(inner), hbox);
  GtkWidget* align = gtk_alignment_new(0.5, 0.5, 0.0, 0.0);
  gtk_box_pack_start(GTK_BOX(hbox), align, FALSE, FALSE, 0);
  ls->preview = gtk_drawing_area_new();
  gtk_drawing_area_size(GTK_DRAWING_AREA(ls->preview), ls->image_width, ls->image_height);
  gtk_widget_set_events(ls->preview, GDK_EXPOSURE_MASK | GDK_ENTER_NOTIFY_MASK);
  gtk_object_set_user_data(GTK_OBJECT(ls->preview), ls);
  g_signal_connect(ls->preview, "event", G_CALLBACK(preview_events), nullptr);
  gtk_container_add(GTK_CONTAINER(align), ls->preview);
  ls->label = gtk_label_new(_("Layer"));
  gtk_box_pack_start(GTK_BOX(hbox), ls->label, FALSE, FALSE, 2);
  gtk_widget_show_all(ls->shell);
}

}  // namespace

// In a stack of three, +1 from index 2 gives 0 and -1 from index 0 gives 2. A layer not found
// starts from 0, so +1 then gives index 1.
KespLayer* layer_select_step(GSList* stack, KespLayer* current, int direction) {
  const int n = int(g_slist_length(stack));
  if (n == 0) return nullptr;
  int position = g_slist_index(stack, current);
  if (position < 0) position = 0;
  if (direction == 1)
    position = position + 1 < n ? position + 1 : 0;
  else
    position = position > 0 ? position - 1 : n - 1;
  return static_cast<KespLayer*>(g_slist_nth_data(stack, guint(position)));
}

// With size 64, a 256 x 128 image gives ratio 0.25 and a 64 x 32 box; a 1000 x 10 image gives
// 0.064, whose height of 0.64 truncates to 0 and is raised to 1.
void layer_select_box(int image_width, int image_height, int size, double* ratio, int* width,
                      int* height) {
  if (size <= 0 || image_width <= 0 || image_height <= 0) {
    *ratio = 0;
    *width = *height = 0;
    return;
  }
  *ratio = image_width > image_height ? double(size) / image_width : double(size) / image_height;
  // A very long image keeps a box at least 1 high: a pixmap cannot be 0.
  *width = std::max(1, int(image_width * *ratio));
  *height = std::max(1, int(image_height * *ratio));
}

// The image is bound before the step, since the step starts from the layer that binding puts in
// current_layer.
void layer_select_init(KespImage* image, int direction, guint32 time) {
  if (!image) return;
  if (!layer_select) {
    layer_select = g_new0(LayerSelect, 1);
    layer_select_set_qimage(image);
    layer_select_advance(direction);
    build_window();
  } else {
    layer_select_set_qimage(image);
    layer_select_advance(direction);
    // A window already on screen gets no expose from being shown again, so the redraw is queued
    // instead.
    if (!GTK_WIDGET_VISIBLE(layer_select->shell))
      gtk_widget_show(layer_select->shell);
    else
      gtk_widget_queue_draw(layer_select->preview);
  }
  layer_select->dirty = TRUE;
  // Without the grab no key release would reach the popup: it would stay.
  layer_select->grabbed =
      gdk_keyboard_grab(layer_select->shell->window, FALSE, time) == GDK_GRAB_SUCCESS;
  // This bypasses layer_select_end, so the step taken above is not applied to the image.
  if (!layer_select->grabbed) gtk_widget_hide(layer_select->shell);
}

void layer_select_update_preview_size() {
  if (!layer_select) return;
  layer_select->dirty = TRUE;
  if (layer_select->layer_pixmap) g_object_unref(layer_select->layer_pixmap);
  layer_select->layer_pixmap = nullptr;
  if (GTK_WIDGET_VISIBLE(layer_select->shell)) gtk_widget_queue_draw(layer_select->preview);
}

// Before the first opening all fields are zero or null.
LayerSelectState layer_select_state() {
  LayerSelectState s = {};
  if (!layer_select) return s;
  s.shown = GTK_WIDGET_VISIBLE(layer_select->shell);
  s.grabbed = layer_select->grabbed;
  s.image = layer_select->qimage;
  s.current_layer = layer_select->current_layer;
  s.box_width = layer_select->image_width;
  s.box_height = layer_select->image_height;
  return s;
}
