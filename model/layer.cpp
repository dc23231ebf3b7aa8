#include "model/layer.h"

#include "app/check.h"
#include "model/kesp_image.h"
#include "model/kesp_signal.h"

enum { REMOVED, LAST_SIGNAL };
static guint layer_signals[LAST_SIGNAL];
static KespDrawableClass* layer_parent_class = nullptr;
static KespChannelClass* layer_mask_parent_class = nullptr;

static void kesp_layer_mask_destroy(GtkObject* object);

static void kesp_layer_class_init(KespLayerClass* klass) {
  layer_parent_class = static_cast<KespDrawableClass*>(gtk_type_class(KESP_TYPE_DRAWABLE));
  layer_signals[REMOVED] =
      kesp_signal_new("removed", GtkSignalRunType(0), G_TYPE_FROM_CLASS(klass), 0,
                      kesp_sigtype_void);
  GTK_OBJECT_CLASS(klass)->destroy = kesp_layer_destroy;
}

static void kesp_layer_init(KespLayer*) {}

GtkType kesp_layer_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespLayer");
    info.object_size = sizeof(KespLayer);
    info.class_size = sizeof(KespLayerClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_layer_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_layer_init);
    type = gtk_type_unique(KESP_TYPE_DRAWABLE, &info);
  }
  return type;
}

static void kesp_layer_mask_class_init(KespLayerMaskClass* klass) {
  layer_mask_parent_class = static_cast<KespChannelClass*>(gtk_type_class(KESP_TYPE_CHANNEL));
  GTK_OBJECT_CLASS(klass)->destroy = kesp_layer_mask_destroy;
}

static void kesp_layer_mask_init(KespLayerMask*) {}

GtkType kesp_layer_mask_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespLayerMask");
    info.object_size = sizeof(KespLayerMask);
    info.class_size = sizeof(KespLayerMaskClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_layer_mask_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_layer_mask_init);
    type = gtk_type_unique(KESP_TYPE_CHANNEL, &info);
  }
  return type;
}

KespLayer* layer_new(KespImage* image, int width, int height, int type, const char* name,
                     int opacity, int mode) {
  if (width <= 0 || height <= 0) return nullptr;
  KespLayer* layer = KESP_LAYER(gtk_type_new(kesp_layer_get_type()));
  kesp_drawable_configure(KESP_DRAWABLE(layer), image, width, height, type, name);
  layer->linked = FALSE;
  layer->preserve_trans = FALSE;
  layer->mask = nullptr;
  layer->apply_mask = layer->edit_mask = layer->show_mask = FALSE;
  layer->opacity = opacity;
  layer->mode = mode;
  layer->fs = FloatingSel{};
  return layer;
}

KespLayer* layer_ref(KespLayer* layer) {
  kesp_return_val_if_fail(layer != NULL, nullptr);
  gtk_object_ref(GTK_OBJECT(layer));
  gtk_object_sink(GTK_OBJECT(layer));
  return layer;
}

void layer_unref(KespLayer* layer) {
  kesp_return_if_fail(layer != NULL);
  kesp_object_release(GTK_OBJECT(layer));
}

void layer_delete(KespLayer* layer) { layer_unref(layer); }

KespLayerMask* layer_mask_new(KespImage* image, int width, int height, const char* name,
                              int opacity, const guchar* col) {
  KespLayerMask* mask = KESP_LAYER_MASK(gtk_type_new(kesp_layer_mask_get_type()));
  channel_configure(KESP_CHANNEL(mask), image, width, height, name, opacity, col);
  mask->layer = nullptr;
  return mask;
}

KespLayerMask* layer_add_mask(KespLayer* layer, KespLayerMask* mask) {
  kesp_return_val_if_fail(layer != NULL && mask != NULL, nullptr);
  if (layer->mask) return nullptr;
  layer->mask = mask;
  channel_ref(KESP_CHANNEL(mask));
  mask->layer = layer;
  KESP_DRAWABLE(mask)->offset_x = KESP_DRAWABLE(layer)->offset_x;
  KESP_DRAWABLE(mask)->offset_y = KESP_DRAWABLE(layer)->offset_y;
  return mask;
}

KespLayerMask* layer_get_mask(KespLayer* layer) { return layer ? layer->mask : nullptr; }

gboolean layer_is_floating_sel(KespLayer* layer) { return layer && layer->fs.drawable != nullptr; }

void layer_invalidate_previews(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  for (GSList* l = image->layers; l; l = l->next) KESP_DRAWABLE(l->data)->preview_valid = FALSE;
}

// Idempotent: the toolkit may run destroy twice.
void kesp_layer_destroy(GtkObject* object) {
  kesp_return_if_fail(object != NULL);
  kesp_return_if_fail(KESP_IS_LAYER(object));
  KespLayer* layer = KESP_LAYER(object);
  if (layer->mask) {
    KespLayerMask* mask = layer->mask;
    layer->mask = nullptr;
    mask->layer = nullptr;
    channel_unref(KESP_CHANNEL(mask));
  }
  if (layer->fs.backing_store) {
    tile_manager_destroy(layer->fs.backing_store);
    layer->fs.backing_store = nullptr;
  }
  g_free(layer->fs.segs);
  layer->fs.segs = nullptr;
  if (GTK_OBJECT_CLASS(layer_parent_class)->destroy)
    GTK_OBJECT_CLASS(layer_parent_class)->destroy(object);
}

static void kesp_layer_mask_destroy(GtkObject* object) {
  kesp_return_if_fail(object != NULL);
  kesp_return_if_fail(KESP_IS_LAYER_MASK(object));
  if (GTK_OBJECT_CLASS(layer_mask_parent_class)->destroy)
    GTK_OBJECT_CLASS(layer_mask_parent_class)->destroy(object);
}
