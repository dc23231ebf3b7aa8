// KespDrawable: the base class of everything of an image that holds pixels
// (layers, layer masks, channels, the selection mask).
//
// A drawable owns its tile manager, its name, its parasite list and its
// preview cache. It carries a program-wide ID (from 1, never reused, found
// with kesp_drawable_get_by_ID until the drawable is destroyed) and a
// per-image tattoo. `qimage` is the owning image, not a counted reference.
// Subclass constructors call kesp_drawable_configure; the subclasses own the
// reference counting.
#pragma once

#include "model/kesp_object.h"
#include "model/parasite_list.h"
#include "pixel/image_types.h"  // KespDrawableType
#include "pixel/tile_manager.h"

struct KespImage;

enum KespFillType {
  FOREGROUND_FILL = 0,
  BACKGROUND_FILL = 1,
  WHITE_FILL = 2,
  TRANSPARENT_FILL = 3,
  NO_FILL = 4,
};

struct KespDrawable {
  KespObject object;
  char* name;
  TileManager* tiles;
  int visible;
  int width, height;
  int offset_x, offset_y;
  int bytes;
  int dirty;
  int ID;
  int tattoo;
  KespImage* qimage;
  int type;  // -1 until configured
  int has_alpha;
  ParasiteList* parasites;
  GSList* preview_cache;
  int preview_valid;
};

struct KespDrawableClass {
  KespObjectClass parent_class;
  void (*invalidate_preview)(GtkObject* drawable);
};

#define KESP_TYPE_DRAWABLE (kesp_drawable_get_type())
#define KESP_DRAWABLE(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_DRAWABLE, KespDrawable))
#define KESP_IS_DRAWABLE(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_DRAWABLE))

GtkType kesp_drawable_get_type();
void kesp_drawable_configure(KespDrawable* drawable, KespImage* image, int width, int height,
                             int type, const char* name);
KespDrawable* kesp_drawable_get_by_ID(int drawable_id);
int drawable_ID(KespDrawable* drawable);
KespImage* kesp_drawable_qimage(KespDrawable* drawable);
void kesp_drawable_set_qimage(KespDrawable* drawable, KespImage* image);

int kesp_drawable_type(KespDrawable* drawable);
gboolean kesp_drawable_has_alpha(KespDrawable* drawable);
int kesp_drawable_type_with_alpha(KespDrawable* drawable);
gboolean kesp_drawable_color(KespDrawable* drawable);
gboolean kesp_drawable_gray(KespDrawable* drawable);
gboolean kesp_drawable_indexed(KespDrawable* drawable);
int kesp_drawable_visible(KespDrawable* drawable);
const char* kesp_drawable_get_name(KespDrawable* drawable);
int kesp_drawable_get_tattoo(KespDrawable* drawable);
TileManager* kesp_drawable_data(KespDrawable* drawable);
int kesp_drawable_bytes(KespDrawable* drawable);
int kesp_drawable_width(KespDrawable* drawable);
int kesp_drawable_height(KespDrawable* drawable);
void kesp_drawable_offsets(KespDrawable* drawable, int* off_x, int* off_y);
guchar* kesp_drawable_cmap(KespDrawable* drawable);
// Makes the name unique among the drawable's siblings (layers or channels).
void kesp_drawable_set_name(KespDrawable* drawable, const char* name);

void kesp_drawable_fill(KespDrawable* drawable, guchar r, guchar g, guchar b, guchar a);
void drawable_fill(KespDrawable* drawable, int fill_type);
void drawable_update(KespDrawable* drawable, int x, int y, int w, int h);
void drawable_push_undo(KespDrawable* drawable, int x1, int y1, int x2, int y2,
                        TileManager* tiles, gboolean sparse);
TileManager* kesp_drawable_shadow(KespDrawable* drawable);
void kesp_drawable_merge_shadow(KespDrawable* drawable, gboolean undo);
gboolean kesp_drawable_mask_bounds(KespDrawable* drawable, int* x1, int* y1, int* x2, int* y2);
// 5 new bytes {red, green, blue, alpha, index} (g_free them), or null.
guchar* kesp_drawable_get_color_at(KespDrawable* drawable, int x, int y);
void kesp_drawable_invalidate_preview(KespDrawable* drawable);
int kesp_drawable_dirty(KespDrawable* drawable);
int kesp_drawable_clean(KespDrawable* drawable);
void kesp_drawable_deallocate(KespDrawable* drawable);

KespParasite* kesp_drawable_find_parasite(KespDrawable* drawable, const char* name);
// New array of new name copies; *count its length.
char** kesp_drawable_parasite_list(KespDrawable* drawable, int* count);
// May shift the flags of the parasite handed in (see the 0x8000 and
// 0x800000 bits in model/parasite.h).
void kesp_drawable_attach_parasite(KespDrawable* drawable, KespParasite* parasite);
void kesp_drawable_detach_parasite(KespDrawable* drawable, const char* name);
