// PENDING stand-ins, see model4_pending.h. Every definition is weak.
#include "model/model4_pending.h"

#include "app/intl.h"

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_stub.h"
#include "model/services_stub.h"
#include "pixel/pixel_region.h"

#define PENDING __attribute__((weak))

PENDING gboolean undo_push_qimage_mod(KespImage*) { return FALSE; }
PENDING gboolean undo_push_guide(KespImage*, KespGuide*) { return FALSE; }
PENDING gboolean undo_push_image_parasite_remove(KespImage*, const char*) { return FALSE; }

PENDING KespLayer* kesp_image_add_layer(KespImage* image, KespLayer* layer, int position) {
  if (!image || !layer || g_slist_find(image->layers, layer)) return nullptr;
  if (position == -1) position = 0;
  if (image->floating_sel && position == 0) position = 1;
  layer_ref(layer);
  kesp_drawable_set_qimage(KESP_DRAWABLE(layer), image);
  image->layers = g_slist_insert(image->layers, layer, position);
  image->layer_stack = g_slist_prepend(image->layer_stack, layer);
  image->active_layer = layer;
  return layer;
}

PENDING KespLayer* kesp_image_remove_layer(KespImage* image, KespLayer* layer) {
  if (!image || !layer || !g_slist_find(image->layers, layer)) return nullptr;
  image->layers = g_slist_remove(image->layers, layer);
  image->layer_stack = g_slist_remove(image->layer_stack, layer);
  if (image->floating_sel == layer) image->floating_sel = nullptr;
  if (image->active_layer == layer)
    image->active_layer =
        image->layer_stack ? static_cast<KespLayer*>(image->layer_stack->data) : nullptr;
  layer_unref(layer);
  return nullptr;
}

PENDING void kesp_image_remove_layer_mask(KespImage* image, KespLayer* layer, int mode) {
  if (!layer || !layer->mask) return;
  KespLayerMask* mask = layer->mask;
  layer_apply_mask(layer, mode);
  if (layer->mask != mask) layer_mask_unref(mask);
}

PENDING KespChannel* kesp_image_add_channel(KespImage* image, KespChannel* channel, int) {
  if (!image || !channel || g_slist_find(image->channels, channel)) return nullptr;
  channel_ref(channel);
  image->channels = g_slist_prepend(image->channels, channel);
  if (!image->floating_sel) image->active_channel = channel;
  return channel;
}

PENDING KespChannel* kesp_image_remove_channel(KespImage* image, KespChannel* channel) {
  if (!image || !channel || !g_slist_find(image->channels, channel)) return nullptr;
  image->channels = g_slist_remove(image->channels, channel);
  if (image->active_channel == channel)
    image->active_channel =
        image->channels ? static_cast<KespChannel*>(image->channels->data) : nullptr;
  channel_unref(channel);
  return channel;
}

PENDING void floating_sel_attach(KespLayer* layer, KespDrawable* drawable) {
  KespImage* image = drawable ? kesp_drawable_qimage(drawable) : nullptr;
  if (!image) return;
  if (image->floating_sel) floating_sel_remove(image->floating_sel);
  layer->preserve_trans = TRUE;
  layer->fs.drawable = drawable;
  image->floating_sel = layer;
  kesp_image_add_layer(image, layer, 0);
  // add_layer moved it below a floating selection; the float itself is on top.
  image->layers = g_slist_remove(image->layers, layer);
  image->layers = g_slist_prepend(image->layers, layer);
  layer->fs.initial = TRUE;
}

PENDING void floating_sel_remove(KespLayer* layer) {
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(layer));
  if (!image) return;
  KespDrawable* under = layer->fs.drawable;
  kesp_image_remove_layer(image, layer);
  if (under && KESP_IS_LAYER(under)) image->active_layer = KESP_LAYER(under);
}

PENDING void floating_sel_rigor(KespLayer* layer, gboolean) { layer->fs.initial = TRUE; }
PENDING void floating_sel_relax(KespLayer* layer, gboolean) { layer->fs.initial = TRUE; }

PENDING BoundarySegment* floating_sel_boundary(KespLayer* layer, int* num_segs) {
  if (!layer->fs.boundary_known) {
    g_free(layer->fs.segs);
    PixelRegion pr;
    KespDrawable* d = KESP_DRAWABLE(layer);
    pixel_region_init(&pr, d->tiles, 0, 0, d->width, d->height, false);
    layer->fs.segs = find_mask_boundary(&pr, &layer->fs.num_segs, BOUNDARY_INSIDE_RECT, 0, 0,
                                        d->width, d->height);
    for (int i = 0; i < layer->fs.num_segs; i++) {
      layer->fs.segs[i].x1 += d->offset_x;
      layer->fs.segs[i].x2 += d->offset_x;
      layer->fs.segs[i].y1 += d->offset_y;
      layer->fs.segs[i].y2 += d->offset_y;
    }
    layer->fs.boundary_known = TRUE;
  }
  *num_segs = layer->fs.num_segs;
  return layer->fs.segs;
}

PENDING QDisplay* qdisplay_new(KespImage*, unsigned int) { return nullptr; }

PENDING PaintCore non_interactive_paint_core;

PENDING gboolean paint_core_init(PaintCore*, KespDrawable*, double, double) {
  g_message("%s", _("No brushes available for use with this tool."));
  return FALSE;
}
PENDING void paint_core_interpolate(PaintCore*, KespDrawable*) {}
PENDING void paint_core_finish(PaintCore*, KespDrawable*, int) {}
PENDING void paint_core_cleanup() {}
PENDING TempBuf* paint_core_get_paint_area(PaintCore*, KespDrawable*) { return nullptr; }
PENDING void paint_core_paste_canvas(PaintCore*, KespDrawable*, int, int, int, int, int) {}
PENDING double paint_options_get_global_opacity() { return 1.0; }
PENDING int paint_options_get_global_paint_mode() { return 0; }
PENDING void active_tool_control(int, QDisplay*) {}

PENDING QDisplay* qdisplay_get_by_ID(int ID) {
  QDisplay* gdisp = qdisplay_active();
  return gdisp && gdisp->ID == ID ? gdisp : nullptr;
}
PENDING void image_new_use_cut_buffer_size() {}
PENDING GtkWidget* query_string_box(const char*, const char*, const char*, GtkObject*, const char*,
                                    QueryFunc, gpointer) {
  return nullptr;
}
