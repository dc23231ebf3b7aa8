/*
 * Keeps an image's guides and its parasites, both in lists hung on the image. Guides get their ID
 * when made, and can be unlisted without being freed, so that they can be listed again. Changes to
 * parasites are first offered to undo, and the image is marked dirty directly only when no undo
 * record was made.
 */
#include "model/guides.h"

#include "base/check.h"
#include "model/kesp_image.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "pixel/tile_manager.h"
#include "pixel/pixel_region.h"
#include "model/image_size.h"
#include "model/image_projection.h"
#include "model/floating_sel.h"

// Program-wide: guide IDs are never reused, whatever image a guide is on.
static int next_guide_id = 1;

// Only looks at the counter; the ID is used up when a guide is made.
int kesp_guide_next_ID() { return next_guide_id; }

static KespGuide* add_guide(KespImage* image, int orientation) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  KespGuide* guide = g_new(KespGuide, 1);
  // A new guide is listed at once, with position -1 until the caller sets one.
  guide->ref_count = 0;
  guide->position = -1;
  guide->orientation = orientation;
  guide->guide_ID = next_guide_id++;
  image->guides = g_list_prepend(image->guides, guide);
  return guide;
}

KespGuide* kesp_image_add_hguide(KespImage* image) { return add_guide(image, HORIZONTAL); }
KespGuide* kesp_image_add_vguide(KespImage* image) { return add_guide(image, VERTICAL); }

void kesp_image_add_guide(KespImage* image, KespGuide* guide) {
  kesp_return_if_fail(image != NULL && guide != NULL);
  if (g_list_find(image->guides, guide)) return;  // never listed twice
  image->guides = g_list_prepend(image->guides, guide);
}

// Only unlists the guide: the caller still has it and can put it back with kesp_image_add_guide.
// kesp_image_delete_guide also frees it.
void kesp_image_remove_guide(KespImage* image, KespGuide* guide) {
  kesp_return_if_fail(image != NULL && guide != NULL);
  image->guides = g_list_remove(image->guides, guide);
}

void kesp_image_delete_guide(KespImage* image, KespGuide* guide) {
  kesp_return_if_fail(image != NULL && guide != NULL);
  image->guides = g_list_remove(image->guides, guide);
  g_free(guide);
}

KespParasite* kesp_image_find_parasite(KespImage* image, const char* name) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  return parasite_list_find(image->parasites, name);
}

struct NameCollector {
  char** names;
  int n;
};

static void collect_name(const char* key, KespParasite*, gpointer data) {
  auto* c = static_cast<NameCollector*>(data);
  c->names[c->n++] = g_strdup(key);
}

char** kesp_image_parasite_list(KespImage* image, int* count) {
  kesp_return_val_if_fail(image != NULL && count != NULL, nullptr);
  *count = parasite_list_length(image->parasites);
  // One zeroed entry more than there are names, so the array ends with null. The names are copies;
  // the caller frees them and the array.
  NameCollector c{g_new0(char*, *count + 1), 0};
  parasite_list_foreach(image->parasites, collect_name, &c);
  return c.names;
}

void kesp_image_attach_parasite(KespImage* image, KespParasite* parasite) {
  kesp_return_if_fail(image != NULL && parasite != NULL);
  // An undo record already counts the change; dirtying again would leave the
  // image modified after Undo.
  gboolean recorded = FALSE;
  if (parasite_is_undoable(parasite)) recorded = undo_push_image_parasite(image, parasite);
  if (!recorded && parasite_is_persistent(parasite) &&
      !parasite_compare(parasite, parasite_list_find(image->parasites, parasite->name)))
    kesp_image_dirty(image);
  const guint32 flags = parasite->flags;  // the parasite may be the stored one
  parasite_list_add(image->parasites, parasite);
  if (flags & PARASITE_ATTACH_PARENT) {
    parasite_shift_parent(parasite);
    // Passed on to the program-wide list only when there is one.
    if (kesp_global_parasites()) kesp_parasite_attach(parasite);
  }
}

void kesp_image_detach_parasite(KespImage* image, const char* name) {
  kesp_return_if_fail(image != NULL);
  KespParasite* p = parasite_list_find(image->parasites, name);
  if (!p) return;
  if (parasite_is_undoable(p)) {
    // Recorded while the parasite is still in the list. As when attaching, the image is dirtied
    // here only if undo took no record and the parasite is persistent.
    if (!undo_push_image_parasite_remove(image, parasite_name(p)) && parasite_is_persistent(p))
      kesp_image_dirty(image);
  } else if (parasite_is_persistent(p)) {
    kesp_image_dirty(image);
  }
  // Comes last, since p is read above and may not outlive its removal.
  parasite_list_remove(image->parasites, name);
}
