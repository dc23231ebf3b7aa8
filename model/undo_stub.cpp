// STAND-INS: see undo_stub.h.
#include "model/undo_stub.h"

#include "model/guides.h"
#include "model/kesp_image.h"
#include "model/services_stub.h"

// Pauses nest: the outline counts as redrawn when the count reaches 0, so from 2 the first resume
// only lowers it and the second one draws. A resume at 0 stays at 0 and still counts a redraw.
void draw_core_resume(DrawCore* core, Tool*) {
  if (!core) return;
  if (core->paused_count > 0) core->paused_count--;
  if (core->paused_count == 0) core->draw_count++;
}

void by_color_select_set_image(KespImage* image) {
  kesp_service_note("by_color_select_set_image", image, 0);
}

// A null GSList is the empty list, which g_slist_free accepts, so the matching free below works on
// it.
GSList* paths_save_locked_for_undo(KespImage*) { return nullptr; }
void paths_restore_saved_locked(KespImage* image, GSList*) {
  kesp_service_note("paths_restore_saved_locked", image, 0);
}
void paths_free_saved_locked(GSList* saved) { g_slist_free(saved); }

void qdisplays_expose_guide(KespImage* image, KespGuide* guide) {
  kesp_service_note("qdisplays_expose_guide", image, guide ? guide->position : 0);
}

void kesp_add_busy_cursors() { kesp_service_note("kesp_add_busy_cursors", nullptr, 0); }
void kesp_remove_busy_cursors(void*) { kesp_service_note("kesp_remove_busy_cursors", nullptr, 0); }

void undo_note(const char* name, KespImage* image, int a, int b, int c, int d) {
  kesp_service_note4(name, image, a, b, c, d);
}
