// The "Guide procedures" group: adding, deleting, enumerating and reading an
// image's guides by guide ID. A guide at position -1 was deleted and is kept
// only for undo: it counts as absent everywhere here. Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/guides_cmds.h"

#include "model/guides.h"
#include "model/kesp_image.h"
#include "model/undo_types.h"
#include "pdb/procs/proc_decl.h"

namespace {

// Only the sign is tested, so position 0 counts as live even though add_invoker does not accept it
// for a new guide.
bool live(const KespGuide* g) { return g->position >= 0; }

// The first live guide with the ID, or null.
KespGuide* find_guide(KespImage* image, int ID) {
  for (GList* l = image->guides; l; l = l->next) {
    // Both conditions are needed: deleted guides stay in the list with their ID, and a match on
    // the ID alone could return one with position -1.
    auto* g = static_cast<KespGuide*>(l->data);
    if (g->guide_ID == ID && live(g)) return g;
  }
  return nullptr;
}

constexpr ProcArg add_hguide_inargs[] = {
    arg::image("image", "The image"),
    arg::int32("yposition", "The guide's y-offset from top of image")};
constexpr ProcArg add_vguide_inargs[] = {
    arg::image("image", "The image"),
    arg::int32("xposition", "The guide's x-offset from left of image")};
constexpr ProcArg add_outargs[] = {out::int32("guide_id", "The new guide")};

// Strictly inside the image: a guide on an edge snaps to nothing.
template <KespGuide* (*Add)(KespImage*), bool Horizontal>
bool add_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  const int position = c.int32(1);
  // A horizontal guide is placed by its distance from the top, so the height limits it; a vertical
  // one is limited by the width. With a height of 100, positions 1 to 99 are accepted.
  const int extent = Horizontal ? image->height : image->width;
  // Tested before Add is called, so a refused position creates no guide.
  if (position <= 0 || position >= extent) return false;
  KespGuide* guide = Add(image);
  guide->position = position;
  c.set_int32(0, guide->guide_ID);
  return true;
}
// The flag must agree with the add function: true selects the height as limit and belongs to the
// horizontal one.
constexpr ProcDecl add_hguide_proc = {
    "kesp_image_add_hguide", "Add a horizontal guide to an image",
    "0 < yposition < image height. No undo step; displays show it when they next redraw.",
    "1998", add_hguide_inargs, add_outargs, add_invoker<kesp_image_add_hguide, true>};
constexpr ProcDecl add_vguide_proc = {
    "kesp_image_add_vguide", "Add a vertical guide to an image",
    "0 < xposition < image width. No undo step; displays show it when they next redraw.",
    "1998", add_vguide_inargs, add_outargs, add_invoker<kesp_image_add_vguide, false>};

constexpr ProcArg guide_inargs[] = {arg::image("image", "The image"),
                                    arg::int32("guide", "The ID of the guide")};

// The guide stays in the list at -1, so that undo can put it back.
bool delete_guide_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  bool deleted = false;
  for (GList* l = image->guides; l; l = l->next) {
    auto* g = static_cast<KespGuide*>(l->data);
    // The loop goes on after a match, so each live guide with this ID is deleted. Deleted ones are
    // passed over, which keeps a second call from pushing another undo step.
    if (g->guide_ID != c.int32(1) || !live(g)) continue;
    // Must come before the position is overwritten, while the guide still holds the value that
    // undo has to bring back.
    undo_push_guide(image, g);
    g->position = -1;
    deleted = true;
  }
  return deleted;
}
constexpr ProcDecl delete_guide_proc = {
    "kesp_image_delete_guide", "Deletes a guide from an image",
    "One undo step brings it back; fails when no live guide has the ID.", "1998", guide_inargs,
    {}, delete_guide_invoker};

constexpr ProcArg find_next_outargs[] = {
    out::int32("next_guide", "The next guide's ID, 0 after the last")};
// With live guides 3 and 8 and a deleted guide 5 between them, asking with 0 gives 3, with 3 gives
// 8 and with 8 gives 0, while 5 fails. A caller that deletes guides as it goes must therefore ask
// for the next ID before deleting the current one.
bool find_next_invoker(ProcCall& c) {
  GList* l = c.image(0)->guides;
  // Set in advance, so that running off the end of the list is a success with the answer 0.
  c.set_int32(0, 0);
  if (!l) return true;  // no guides at all: 0 whatever was asked
  if (c.int32(1) != 0) {
    while (l && !(static_cast<KespGuide*>(l->data)->guide_ID == c.int32(1) &&
                  live(static_cast<KespGuide*>(l->data))))
      l = l->next;
    if (!l) return false;
    // Steps past the guide that was asked about; without this the search below would return the
    // same one again.
    l = l->next;
  }
  while (l && !live(static_cast<KespGuide*>(l->data))) l = l->next;
  // The pointer now stands on a live guide or is null, and in the latter case the 0 stored at the
  // start remains.
  if (l) c.set_int32(0, static_cast<KespGuide*>(l->data)->guide_ID);
  return true;
}
constexpr ProcDecl find_next_proc = {
    "kesp_image_find_next_guide", "Find next guide on an image",
    "0 starts the enumeration; the answer 0 ends it.", "1998", guide_inargs, find_next_outargs,
    find_next_invoker};

constexpr ProcArg orientation_outargs[] = {
    out::int32("orientation", "The guide's orientation: { HORIZONTAL (1), VERTICAL (2) }")};
// The stored orientation is returned as it is, so its values must stay the 1 and 2 promised in the
// result's description.
bool orientation_invoker(ProcCall& c) {
  KespGuide* g = find_guide(c.image(0), c.int32(1));
  if (!g) return false;
  c.set_int32(0, g->orientation);
  return true;
}
constexpr ProcDecl orientation_proc = {
    "kesp_image_get_guide_orientation", "Get orientation of a guide on an image",
    "Fails for a deleted or unknown guide.", "1998", guide_inargs, orientation_outargs,
    orientation_invoker};

constexpr ProcArg position_outargs[] = {out::int32("position", "The guide's position relative to top or left of image")};
// Since find_guide returns live guides only, the position given back is never the -1 of a deleted
// one.
bool position_invoker(ProcCall& c) {
  KespGuide* g = find_guide(c.image(0), c.int32(1));
  if (!g) return false;
  c.set_int32(0, g->position);
  return true;
}
constexpr ProcDecl position_proc = {
    "kesp_image_get_guide_position", "Get position of a guide on an image",
    "Fails for a deleted or unknown guide.", "1998", guide_inargs, position_outargs,
    position_invoker};

}  // namespace

void guide_procedures_register() {
  proc_register_group<add_hguide_proc, add_vguide_proc, delete_guide_proc, find_next_proc,
                      orientation_proc, position_proc>();
}
