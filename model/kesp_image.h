// KespImage: the document. A stack of layers and a stack of channels over a
// common canvas, with a selection mask, a colormap when indexed, resolution
// and unit, guides, parasites, paths, undo history and a projection.
//
// Ownership: every image of the program is made by qimage_new and listed
// (weakly) in the image set; its holders (the displays) count in
// `ref_count`, and qimage_delete destroys it when the last one lets go. The
// image owns one reference on each layer and channel of its lists and on its
// selection mask. Images need no display.
//
// Signals (run first, no class handlers): "dirty", "repaint" (x, y, width,
// height), "rename", "resize", "restructure", "colormap_changed" (index; -1
// for all), and "repaint_all" and "title_changed" (no arguments). The image
// names none of its listeners: whatever follows every image (the displays,
// the dialogs) connects through the image set's handlers
// (kesp_set_add_handler), in install_ports (app/ports.h); those run after
// the image's own handlers that qimage_new connects. Redraws are asked for
// by signal: "repaint" a rectangle in image coordinates, "repaint_all" the
// whole image, "title_changed" the titles that show its name or type; the
// image set's "flush" (image_set_flush) says the queued redraws are due.
#pragma once

#include "model/kesp_object.h"
#include "model/kesp_set.h"
#include "model/parasite_list.h"
#include "pixel/image_types.h"  // KespImageBaseType
#include "pixel/tile_manager.h"

struct KespLayer;
struct KespChannel;
struct KespDrawable;
struct ProcedureRecord;
struct TempBuf;

enum KespChannelType {
  RED_CHANNEL = 0,
  GREEN_CHANNEL = 1,
  BLUE_CHANNEL = 2,
  GRAY_CHANNEL = 3,
  INDEXED_CHANNEL = 4,
  AUXILLARY_CHANNEL = 5,
};

#define COLORMAP_SIZE 768

struct KespImage {
  KespObject object;

  char* filename;
  int has_filename;
  ProcedureRecord* save_proc;  // not owned

  int width, height;
  double xresolution, yresolution;
  int unit;
  int base_type;

  guchar* cmap;  // COLORMAP_SIZE bytes or null, owned
  int num_cols;

  int dirty;
  int undo_on;

  int instance_count;
  int ref_count;

  int tattoo_state;

  TileManager* shadow;

  int construct_flag;
  int proj_type;
  int proj_bytes;
  TileManager* projection;

  GList* guides;    // KespGuide*, newest first
  GSList* layers;   // KespLayer*, top first, each referenced
  GSList* channels; // KespChannel*, top first, each referenced
  GSList* layer_stack;
  struct KespNameIndex* name_index;  // the names in layers and channels (model/drawable_names.h)

  KespLayer* active_layer;
  KespChannel* active_channel;
  KespLayer* floating_sel;
  KespChannel* selection_mask;

  ParasiteList* parasites;
  void* paths;  // the paths dialog's record, not owned

  int visible[4];
  int active[4];
  int by_color_select_shown;

  // Undo state.
  GSList* undo_stack;
  GSList* redo_stack;
  int undo_levels;
  int pushing_undo_group;  // type of the open outermost group, 0 when none

  TempBuf* comp_preview;
  int comp_preview_valid[3];
};

struct KespImageClass {
  KespObjectClass parent_class;
};

#define KESP_TYPE_IMAGE (kesp_image_get_type())
#define KESP_IMAGE(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_IMAGE, KespImage))
#define KESP_IS_IMAGE(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_IMAGE))

// The set of open images (weak, member type KespImage). image_set_init makes
// it once at start-up, before the procedure database connects to it; the
// set's signals are KespSet's and "flush" (no arguments).
extern KespSet* image_set;
void image_set_init();
// The images' queued redraws are due: emits the image set's "flush" (none
// before image_set_init).
void image_set_flush();

GtkType kesp_image_get_type();
// A new image with one plain reference held by the caller; not in the image
// set, no handlers connected.
KespImage* kesp_image_new(int width, int height, int base_type);
// The program's constructor: connected and entered into the image set, with
// ref_count 0 (no holder yet). image_set_init must have run.
KespImage* qimage_new(int width, int height, int base_type);
// Emit "repaint", "repaint_all" and "title_changed"; none does nothing.
void kesp_image_repaint(KespImage* image, int x, int y, int w, int h);
void kesp_image_repaint_all(KespImage* image);
void kesp_image_title_changed(KespImage* image);
// The image whose "pdb_id" (given by the procedure database) is ID, or null.
KespImage* qimage_get_ID(int ID);
// Drops one holder; destroys the image when none is left.
void qimage_delete(KespImage* image);
void qimage_foreach(GFunc func, gpointer user_data);
// Shut-down: deletes every image still open (one a holder still counts is
// destroyed all the same), so that their tiles and swap space are given back
// before the swap file is checked and closed.
void qimages_destroy_all();
void qimage_invalidate_previews();

void kesp_image_set_filename(KespImage* image, const char* filename);
// The stored name, or the translated "Untitled".
const char* kesp_image_filename(KespImage* image);
void kesp_image_set_resolution(KespImage* image, double xres, double yres);
void kesp_image_get_resolution(KespImage* image, double* xres, double* yres);
void kesp_image_set_unit(KespImage* image, int unit);
int kesp_image_get_unit(KespImage* image);
void kesp_image_set_save_proc(KespImage* image, ProcedureRecord* proc);
ProcedureRecord* kesp_image_get_save_proc(KespImage* image);
int kesp_image_dirty(KespImage* image);
int kesp_image_clean(KespImage* image);
void kesp_image_clean_all(KespImage* image);
gboolean kesp_image_enable_undo(KespImage* image);
gboolean kesp_image_disable_undo(KespImage* image);
int kesp_image_base_type(KespImage* image);
int kesp_image_base_type_with_alpha(KespImage* image);
gboolean kesp_image_is_empty(KespImage* image);
KespDrawable* kesp_image_active_drawable(KespImage* image);
guchar* kesp_image_cmap(KespImage* image);
KespLayer* kesp_image_floating_sel(KespImage* image);
KespChannel* kesp_image_get_mask(KespImage* image);
int kesp_image_get_component_active(KespImage* image, int type);
int kesp_image_get_component_visible(KespImage* image, int type);
void kesp_image_set_component_active(KespImage* image, int type, int value);
void kesp_image_set_component_visible(KespImage* image, int type, int value);
int kesp_image_get_new_tattoo(KespImage* image);
void kesp_image_colormap_changed(KespImage* image, int col);
void kesp_image_set_paths(KespImage* image, void* paths);
void* kesp_image_get_paths(KespImage* image);
