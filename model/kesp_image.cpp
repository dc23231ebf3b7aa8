/*
 * Creates images, announces their changes and tears them down, and keeps the program-wide set of
 * open ones. qimage_new builds an image through kesp_image_new, connects the handlers defined here
 * and adds it to image_set, which image_set_init must have made beforehand. The lookups and loops
 * over images then go through that set. Changes that others must follow are sent as signals, while
 * plain setters only store a value. At the end qimage_delete gives up the creator's reference, and
 * the destroy handler releases what the image holds.
 */
#include "model/kesp_image.h"
#include "model/drawable_names.h"

#include <string.h>

#include "base/check.h"
#include "base/intl.h"
#include "base/settings.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/kesp_signal.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "pixel/paint_funcs.h"
#include "pixel/temp_buf.h"
#include "pixel/tile_manager.h"
#include "pixel/pixel_region.h"
#include "model/image_size.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "model/undo.h"

// Indices into image_signals. LAST_SIGNAL sizes that array, so a new signal goes before it and
// needs its own registration in kesp_image_class_init.
enum {
  DIRTY,
  REPAINT,
  RENAME,
  RESIZE,
  RESTRUCTURE,
  COLORMAP_CHANGED,
  REPAINT_ALL,
  TITLE_CHANGED,
  LAST_SIGNAL
};
static guint image_signals[LAST_SIGNAL];
// Filled in by kesp_image_class_init so that kesp_image_destroy can pass the call on to the base
// class.
static KespObjectClass* parent_class = nullptr;

// Null until image_set_init has run; the functions that walk or flush the set do nothing before
// that.
KespSet* image_set = nullptr;

// The image set's own class: a set that also says when the queued redraws
// of its images are due.
struct KespImageSet {
  // Must stay the first member: KESP_SET treats a pointer to this struct as one to its base.
  KespSet set;
};
struct KespImageSetClass {
  KespSetClass parent_class;
};
// Gets its value when the class is initialised, which happens no later than the creation of the
// first set.
static guint image_set_flush_signal = 0;

static void kesp_image_set_class_init(KespImageSetClass* klass) {
  image_set_flush_signal = kesp_signal_new("flush", GTK_RUN_FIRST, G_TYPE_FROM_CLASS(klass), 0,
                                           kesp_sigtype_void);
}

// The static local is initialised on the first call, so the type is registered once and later
// calls return the stored id.
static GtkType kesp_image_set_get_type() {
  static const GtkType type =
      kesp_type_register(KESP_TYPE_SET, "KespImageSet", sizeof(KespImageSet),
                         sizeof(KespImageSetClass),
                         reinterpret_cast<GtkClassInitFunc>(kesp_image_set_class_init));
  return type;
}

// A second call keeps the existing set, and with it the images already in it.
void image_set_init() {
  if (image_set) return;
  // As kesp_set_new makes a weak set of images.
  image_set = KESP_SET(kesp_object_new(kesp_image_set_get_type()));
  image_set->type = KESP_TYPE_IMAGE;
  image_set->weak = TRUE;
}

void image_set_flush() {
  if (image_set) gtk_signal_emit(GTK_OBJECT(image_set), image_set_flush_signal);
}

static void kesp_image_destroy(GtkObject* object);

// The argument types given here must match what the emitters pass: "repaint" takes four ints (x,
// y, width, height), "colormap_changed" takes one, and the others take none.
static void kesp_image_class_init(KespImageClass* klass) {
  parent_class = static_cast<KespObjectClass*>(gtk_type_class(KESP_TYPE_OBJECT));
  GtkType type = G_TYPE_FROM_CLASS(klass);
  image_signals[DIRTY] = kesp_signal_new("dirty", GTK_RUN_FIRST, type, 0, kesp_sigtype_void);
  image_signals[REPAINT] = kesp_signal_new("repaint", GTK_RUN_FIRST, type, 0, kesp_sigtype_int4);
  image_signals[RENAME] = kesp_signal_new("rename", GTK_RUN_FIRST, type, 0, kesp_sigtype_void);
  image_signals[RESIZE] = kesp_signal_new("resize", GTK_RUN_FIRST, type, 0, kesp_sigtype_void);
  image_signals[RESTRUCTURE] =
      kesp_signal_new("restructure", GTK_RUN_FIRST, type, 0, kesp_sigtype_void);
  image_signals[COLORMAP_CHANGED] =
      kesp_signal_new("colormap_changed", GTK_RUN_FIRST, type, 0, kesp_sigtype_int);
  image_signals[REPAINT_ALL] =
      kesp_signal_new("repaint_all", GTK_RUN_FIRST, type, 0, kesp_sigtype_void);
  image_signals[TITLE_CHANGED] =
      kesp_signal_new("title_changed", GTK_RUN_FIRST, type, 0, kesp_sigtype_void);
  GTK_OBJECT_CLASS(klass)->destroy = kesp_image_destroy;
}

// Runs inside gtk_type_new, before kesp_image_new fills in size, base type and selection mask, so
// nothing here may depend on those.
static void kesp_image_init(KespImage* image) {
  image->filename = nullptr;
  image->has_filename = FALSE;
  image->save_proc = nullptr;
  image->num_cols = 0;
  image->cmap = nullptr;
  image->layers = image->channels = image->layer_stack = nullptr;
  image->name_index = nullptr;
  image->guides = nullptr;
  // The count starts at 1, not 0: one kesp_image_dirty and one kesp_image_clean go 1, 2, 1, and
  // kesp_image_clean_all is what sets it straight to 0.
  image->dirty = 1;
  image->undo_on = TRUE;
  image->instance_count = 0;
  // Separate from the toolkit's own reference count; only qimage_delete in this code lowers it. At
  // 0 nobody has claimed the image, so the first qimage_delete lets it go.
  image->ref_count = 0;
  image->tattoo_state = 0;
  image->shadow = nullptr;
  image->construct_flag = -1;
  image->projection = nullptr;
  image->undo_stack = image->redo_stack = nullptr;
  image->undo_levels = 0;
  image->pushing_undo_group = 0;
  image->comp_preview = nullptr;
  for (int i = 0; i < 3; i++) image->comp_preview_valid[i] = FALSE;
  image->paths = nullptr;
  image->parasites = parasite_list_new();
  image->xresolution = default_xresolution;
  image->yresolution = default_yresolution;
  image->unit = default_units;
}

// Zero means not registered yet. The empty initialiser leaves the fields of info that are not set
// below null.
GtkType kesp_image_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespImage");
    info.object_size = sizeof(KespImage);
    info.class_size = sizeof(KespImageClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_image_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_image_init);
    type = gtk_type_unique(KESP_TYPE_OBJECT, &info);
  }
  return type;
}

// A drawable that outlives the image (held by a caller or a record) must
// not keep pointing at it.
static void release_drawable(KespDrawable* d) {
  // Cleared before the release at the end, which may drop the last reference and leave nothing to
  // write to.
  d->qimage = nullptr;
  if (KESP_IS_LAYER(d)) {
    KespLayer* layer = KESP_LAYER(d);
    // A layer mask is in neither of the image's lists, so its back pointer has to be cleared
    // through its layer.
    if (layer->mask) KESP_DRAWABLE(layer->mask)->qimage = nullptr;
    // What a floating selection floats on goes with the image; one that
    // outlives it must not reach it.
    layer->fs.drawable = nullptr;
  }
  kesp_object_release(GTK_OBJECT(d));
}

// Idempotent: the toolkit may run destroy twice.
static void kesp_image_destroy(GtkObject* object) {
  KespImage* image = KESP_IMAGE(object);
  if (image->projection) tile_manager_destroy(image->projection);
  image->projection = nullptr;
  if (image->shadow) tile_manager_destroy(image->shadow);
  image->shadow = nullptr;
  // Done while the image still has its colour map, since what the mapping remembers for the image
  // was derived from it.
  if (image->cmap) map_rgb_to_indexed_forget(image);
  g_free(image->cmap);
  image->cmap = nullptr;
  g_free(image->filename);
  image->filename = nullptr;
  image->has_filename = FALSE;

  // Unlink first, so that nothing released below finds itself in the lists.
  GSList* layers = image->layers;
  GSList* channels = image->channels;
  image->layers = image->channels = nullptr;
  drawable_names_free(image);
  // Frees only the links. The layers' single reference belongs to the layers list and is dropped
  // in the loop below.
  g_slist_free(image->layer_stack);
  image->layer_stack = nullptr;
  image->active_layer = nullptr;
  image->active_channel = nullptr;
  image->floating_sel = nullptr;
  // Each turn drops the reference the list held. The links are freed only after both loops, which
  // still need them to step on.
  for (GSList* l = layers; l; l = l->next) release_drawable(KESP_DRAWABLE(l->data));
  for (GSList* l = channels; l; l = l->next) release_drawable(KESP_DRAWABLE(l->data));
  g_slist_free(layers);
  g_slist_free(channels);
  // The selection mask is not in the channel list; the image holds it by the reference taken in
  // kesp_image_new.
  if (image->selection_mask) {
    KespChannel* mask = image->selection_mask;
    image->selection_mask = nullptr;
    release_drawable(KESP_DRAWABLE(mask));
  }
  // Guides are plain records of the image.
  g_list_free_full(image->guides, g_free);
  image->guides = nullptr;
  if (image->comp_preview) temp_buf_free(image->comp_preview);
  image->comp_preview = nullptr;
  if (image->parasites) gtk_object_unref(GTK_OBJECT(image->parasites));
  image->parasites = nullptr;
  // Comes last, when the image's own fields are already released and nulled.
  if (GTK_OBJECT_CLASS(parent_class)->destroy) GTK_OBJECT_CLASS(parent_class)->destroy(object);
}

// Gives a bare image: no handlers are connected and it does not join image_set. Use qimage_new for
// an image the rest of the program should follow.
KespImage* kesp_image_new(int width, int height, int base_type) {
  KespImage* image = KESP_IMAGE(gtk_type_new(kesp_image_get_type()));
  // Turns the floating reference of a new object into a real one, which belongs to the creator
  // until qimage_delete drops it.
  kesp_object_sink(GTK_OBJECT(image));
  image->filename = nullptr;
  image->width = width;
  image->height = height;
  image->base_type = base_type;
  if (base_type == INDEXED) {
    // The table has its full size from the start, all zero, while num_cols says how many entries
    // are in use: none yet.
    image->cmap = static_cast<guchar*>(g_malloc0(COLORMAP_SIZE));
    image->num_cols = 0;
  }
  image->active_layer = nullptr;
  image->active_channel = nullptr;
  image->floating_sel = nullptr;
  // component_slot only yields slots 0 to 2; the fourth is set as well so that the whole array
  // starts out on.
  for (int i = 0; i < 4; i++) {
    image->visible[i] = TRUE;
    image->active[i] = TRUE;
  }
  image->selection_mask = channel_ref(channel_new_mask(image, width, height));
  return image;
}

// ---- The handlers every image gets ----

static void on_dirty_image(GtkObject* object, gpointer) {
  KespImage* image = KESP_IMAGE(object);
  KespActiveTool tool;
  if (model_ports().tools.active_tool(&tool) && !tool.preserve && tool.gdisp)
    model_ports().tools.initialize_tool(tool.type, kesp_display_image(tool.gdisp) == image ? tool.gdisp : nullptr);
}

// The toolkit runs connected "destroy" handlers ahead of the class's own, so the undo records go
// while the image's lists are still intact.
static void on_destroy(GtkObject* object, gpointer) { undo_free(KESP_IMAGE(object)); }

// Closes an undo group, so "resize" is to be emitted as the last step of a group opened for the
// resize. The previews are marked stale because they were made for the old size.
static void on_resize(GtkObject* object, gpointer) {
  KespImage* image = KESP_IMAGE(object);
  undo_push_group_end(image);
  channel_invalidate_previews(image);
  layer_invalidate_previews(image);
  for (int i = 0; i < 3; i++) image->comp_preview_valid[i] = FALSE;
}

void kesp_image_repaint(KespImage* image, int x, int y, int w, int h) {
  if (image) gtk_signal_emit(GTK_OBJECT(image), image_signals[REPAINT], x, y, w, h);
}

void kesp_image_repaint_all(KespImage* image) {
  if (image) gtk_signal_emit(GTK_OBJECT(image), image_signals[REPAINT_ALL]);
}

void kesp_image_title_changed(KespImage* image) {
  if (image) gtk_signal_emit(GTK_OBJECT(image), image_signals[TITLE_CHANGED]);
}

// The handlers are connected before the image joins the set, because handlers run in the order of
// connection and these should come first. Without a set the image is still returned, but
// qimage_get_ID and qimage_foreach will not reach it.
KespImage* qimage_new(int width, int height, int base_type) {
  KespImage* image = kesp_image_new(width, height, base_type);
  GtkObject* o = GTK_OBJECT(image);
  gtk_signal_connect(o, "dirty", GTK_SIGNAL_FUNC(on_dirty_image), nullptr);
  gtk_signal_connect(o, "destroy", GTK_SIGNAL_FUNC(on_destroy), nullptr);
  gtk_signal_connect(o, "resize", GTK_SIGNAL_FUNC(on_resize), nullptr);
  kesp_return_val_if_fail(image_set != NULL, image);
  // The set connects the handlers that follow every image (the displays',
  // the dialogs') after these, and its "add" tells the rest.
  (void)kesp_set_add(image_set, image);  // a new image is never a member yet
  return image;
}

struct FindID {
  int ID;
  KespImage* found;
};

// The walk cannot be stopped early, so the first match is kept and later ones are passed over.
// Images without "pdb_id" data are skipped.
static void find_id(gpointer image, gpointer data) {
  FindID* f = static_cast<FindID*>(data);
  auto* id = static_cast<gint32*>(gtk_object_get_data(GTK_OBJECT(image), "pdb_id"));
  if (id && *id == f->ID && !f->found) f->found = KESP_IMAGE(image);
}

KespImage* qimage_get_ID(int ID) {
  if (!image_set) return nullptr;
  FindID f = {ID, nullptr};
  kesp_set_foreach(image_set, find_id, &f);
  return f.found;
}

// Unreferences the image once no claims are left: a count of 2 drops to 1 and the image stays,
// while an unclaimed one goes from 0 to -1 and loses the creator's reference.
void qimage_delete(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  image->ref_count--;
  if (image->ref_count <= 0) gtk_object_unref(GTK_OBJECT(image));
}

void qimage_foreach(GFunc func, gpointer user_data) {
  if (image_set) kesp_set_foreach(image_set, func, user_data);
}

// Gathers the images into a list first, so that the set is not being walked while its members are
// destroyed.
void qimages_destroy_all() {
  GSList* images = nullptr;
  qimage_foreach(
      [](gpointer image, gpointer list) {
        // Keeps the pointer valid until the image's own turn, even if destroying an earlier image
        // drops other references to it.
        gtk_object_ref(GTK_OBJECT(image));
        *static_cast<GSList**>(list) = g_slist_prepend(*static_cast<GSList**>(list), image);
      },
      &images);
  for (GSList* l = images; l; l = l->next) {
    KespImage* image = KESP_IMAGE(l->data);
    // The program's own reference goes as qimage_delete drops it; an image
    // someone still holds is destroyed all the same.
    if (image->ref_count <= 0)
      qimage_delete(image);
    else
      gtk_object_destroy(GTK_OBJECT(image));
    // Gives back the reference taken while gathering; the image may be gone after this line.
    gtk_object_unref(GTK_OBJECT(image));
  }
  g_slist_free(images);
}

// Only marks the previews as stale; the buffer itself stays allocated.
static void invalidate_comp(gpointer image, gpointer) {
  for (int i = 0; i < 3; i++) KESP_IMAGE(image)->comp_preview_valid[i] = FALSE;
}

void qimage_invalidate_previews() { qimage_foreach(invalidate_comp, nullptr); }

void kesp_image_set_filename(KespImage* image, const char* filename) {
  kesp_return_if_fail(image != NULL);
  // Copied before the old name is freed, so passing the image's current filename is fine. Null and
  // the empty string both make the image untitled.
  char* copy = g_strdup(filename);
  g_free(image->filename);
  if (copy && *copy) {
    image->filename = copy;
    image->has_filename = TRUE;
  } else {
    g_free(copy);
    image->filename = nullptr;
    image->has_filename = FALSE;
  }
  gtk_signal_emit(GTK_OBJECT(image), image_signals[RENAME]);
}

// The string stays owned by the image or the translation catalogue: do not free it, and do not
// keep it across kesp_image_set_filename.
const char* kesp_image_filename(KespImage* image) {
  if (image && image->has_filename) return image->filename;
  return _("Untitled");
}

void kesp_image_set_resolution(KespImage* image, double xres, double yres) {
  kesp_return_if_fail(image != NULL);
  image->xresolution = xres;
  image->yresolution = yres;
}

void kesp_image_get_resolution(KespImage* image, double* xresolution, double* yresolution) {
  kesp_return_if_fail(xresolution && yresolution);
  *xresolution = image->xresolution;
  *yresolution = image->yresolution;
}

void kesp_image_set_unit(KespImage* image, int unit) { image->unit = unit; }
int kesp_image_get_unit(KespImage* image) { return image->unit; }
void kesp_image_set_save_proc(KespImage* image, ProcedureRecord* proc) { image->save_proc = proc; }
ProcedureRecord* kesp_image_get_save_proc(KespImage* image) { return image->save_proc; }

// The count is read again after the signal, so the result includes changes made by the handlers.
int kesp_image_dirty(KespImage* image) {
  image->dirty++;
  gtk_signal_emit(GTK_OBJECT(image), image_signals[DIRTY]);
  return image->dirty;
}

// Emits no signal, and the count has no lower bound: from 0 it goes to -1.
int kesp_image_clean(KespImage* image) { return --image->dirty; }
void kesp_image_clean_all(KespImage* image) { image->dirty = 0; }

// Drops the existing undo records before recording resumes. Disabling leaves them in place, so
// they last until the next enable.
gboolean kesp_image_enable_undo(KespImage* image) {
  undo_free(image);
  image->undo_on = TRUE;
  return TRUE;
}

gboolean kesp_image_disable_undo(KespImage* image) {
  image->undo_on = FALSE;
  return TRUE;
}

int kesp_image_base_type(KespImage* image) { return image->base_type; }

int kesp_image_base_type_with_alpha(KespImage* image) {
  switch (image->base_type) {
    case RGB: return RGBA_GIMAGE;
    case GRAY: return GRAYA_GIMAGE;
    case INDEXED: return INDEXEDA_GIMAGE;
    default: return 0;
  }
}

gboolean kesp_image_is_empty(KespImage* image) { return image->layers == nullptr; }

// An active channel wins over the active layer, and a layer's mask stands in for the layer only
// while edit_mask is set. Null when neither is active.
KespDrawable* kesp_image_active_drawable(KespImage* image) {
  if (image->active_channel) return KESP_DRAWABLE(image->active_channel);
  if (KespLayer* layer = image->active_layer) {
    if (layer->mask && layer->edit_mask) return KESP_DRAWABLE(layer->mask);
    return KESP_DRAWABLE(layer);
  }
  return nullptr;
}

guchar* kesp_image_cmap(KespImage* image) {
  KespDrawable* d = kesp_image_active_drawable(image);
  return d ? kesp_drawable_cmap(d) : nullptr;
}

KespLayer* kesp_image_floating_sel(KespImage* image) { return image->floating_sel; }
KespChannel* kesp_image_get_mask(KespImage* image) { return image->selection_mask; }

// Maps a component to its index in visible and active. Gray and indexed images have a single
// component, which shares slot 0 with red. Other types, AUXILLARY_CHANNEL among them, give -1,
// which callers must test before indexing.
static int component_slot(int type) {
  switch (type) {
    case RED_CHANNEL:
    case GRAY_CHANNEL:
    case INDEXED_CHANNEL: return 0;
    case GREEN_CHANNEL: return 1;
    case BLUE_CHANNEL: return 2;
    default: return -1;
  }
}

int kesp_image_get_component_active(KespImage* image, int type) {
  int s = component_slot(type);
  return s < 0 ? 0 : image->active[s];
}

int kesp_image_get_component_visible(KespImage* image, int type) {
  int s = component_slot(type);
  return s < 0 ? 0 : image->visible[s];
}

// Naming a colour component also deselects the active channel, even when value is FALSE, so
// kesp_image_active_drawable falls back to the layer.
void kesp_image_set_component_active(KespImage* image, int type, int value) {
  int s = component_slot(type);
  if (s >= 0) image->active[s] = value;
  if (type != AUXILLARY_CHANNEL) image->active_channel = nullptr;
}

void kesp_image_set_component_visible(KespImage* image, int type, int value) {
  int s = component_slot(type);
  if (s >= 0) image->visible[s] = value;
}

// The first tattoo is 1. At G_MAXINT the call returns 0 and the count restarts, so the call after
// it gives 1 again.
int kesp_image_get_new_tattoo(KespImage* image) {
  // Checked before raising: going past the largest int is undefined.
  if (image->tattoo_state == G_MAXINT) {
    g_warning("Tattoo state has become corrupt (2.1 billion operation limit exceded)");
    image->tattoo_state = 0;
    return 0;
  }
  return ++image->tattoo_state;
}

void kesp_image_colormap_changed(KespImage* image, int col) {
  kesp_return_if_fail(image);
  kesp_return_if_fail(col < image->num_cols);
  // Must come before the signal, so that handlers converting colours work from the new table.
  map_rgb_to_indexed_forget(image);
  gtk_signal_emit(GTK_OBJECT(image), image_signals[COLORMAP_CHANGED], col);
}

void kesp_image_set_paths(KespImage* image, void* paths) { image->paths = paths; }
void* kesp_image_get_paths(KespImage* image) { return image->paths; }
