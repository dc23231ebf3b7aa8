#include "model/undo.h"

#include "base/check.h"
#include "base/settings.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"

gboolean undo_shrink_wrap_pending = FALSE;

// The nesting depth lives with the image: groups of different images never
// count together.
static const char depth_key[] = "kesp-undo-group-depth";

static int depth_of(KespImage* image) {
  return GPOINTER_TO_INT(gtk_object_get_data(GTK_OBJECT(image), depth_key));
}

static void set_depth(KespImage* image, int depth) {
  gtk_object_set_data(GTK_OBJECT(image), depth_key, GINT_TO_POINTER(depth));
}

int undo_group_depth(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, 0);
  return depth_of(image);
}

void undo_free_list(KespImage*, int direction, GSList* list) {
  for (GSList* l = list; l; l = l->next) {
    auto* undo = static_cast<KespUndo*>(l->data);
    if (!undo) continue;
    if (undo->free_func) undo->free_func(direction, undo->data);
    g_free(undo);
  }
  g_slist_free(list);
}

static void free_redo(KespImage* image) {
  GSList* redo = image->redo_stack;
  image->redo_stack = nullptr;
  undo_free_list(image, 1, redo);
}

// Both stacks, leaving any open group as it is (its end still comes).
static void free_history(KespImage* image) {
  GSList* undo = image->undo_stack;
  GSList* redo = image->redo_stack;
  image->undo_stack = image->redo_stack = nullptr;
  image->undo_levels = 0;
  undo_free_list(image, 0, undo);
  undo_free_list(image, 1, redo);
}

void undo_remove_oldest(KespImage* image) {
  GSList* keep = nullptr;  // last entry that ends a level, seen from the top
  gboolean in_group = FALSE;
  for (GSList* l = image->undo_stack; l; l = l->next) {
    if (!l->data) in_group = !in_group;
    if (!in_group && l->next) keep = l;
  }
  GSList* doomed;
  if (keep) {
    doomed = keep->next;
    keep->next = nullptr;
  } else {
    doomed = image->undo_stack;
    image->undo_stack = nullptr;
  }
  if (doomed) image->undo_levels--;
  undo_free_list(image, 0, doomed);
}

gboolean undo_free_up_to_limit(KespImage* image) {
  int limit = levels_of_undo < 0 ? 0 : levels_of_undo;
  if (limit == 0) {
    free_history(image);
    return FALSE;
  }
  while (image->undo_stack && image->undo_levels >= limit) undo_remove_oldest(image);
  return TRUE;
}

KespUndo* undo_push(KespImage* image, int type) {
  if (!image || !image->undo_on) return nullptr;
  free_redo(image);
  if (!image->pushing_undo_group && !undo_free_up_to_limit(image)) return nullptr;
  KespUndo* undo = g_new0(KespUndo, 1);
  if (image->pushing_undo_group) {
    undo->type = image->pushing_undo_group;
  } else {
    undo->type = type;
    image->undo_levels++;
  }
  image->undo_stack = g_slist_prepend(image->undo_stack, undo);
  return undo;
}

gboolean undo_push_group_start(KespImage* image, int group_type) {
  kesp_return_val_if_fail(image != NULL, FALSE);
  if (!image->undo_on) return FALSE;
  int depth = depth_of(image) + 1;
  set_depth(image, depth);
  if (depth > 1) return TRUE;
  free_redo(image);
  // Nothing may be kept: the start is not counted, so that a caller that
  // only ends the groups it could open and one that always ends both stay
  // balanced.
  if (!undo_free_up_to_limit(image)) {
    set_depth(image, 0);
    return FALSE;
  }
  image->pushing_undo_group = group_type;
  image->undo_stack = g_slist_prepend(image->undo_stack, nullptr);
  image->undo_levels++;
  return TRUE;
}

gboolean undo_push_group_end(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, FALSE);
  int depth = depth_of(image);
  // An end without a counted start changes nothing.
  if (depth <= 0) return FALSE;
  set_depth(image, --depth);
  // Also closed when undo was disabled inside the group: the stacks must
  // stay well formed.
  if (depth == 0 && image->pushing_undo_group) {
    image->pushing_undo_group = 0;
    image->undo_stack = g_slist_prepend(image->undo_stack, nullptr);
  }
  return image->undo_on;
}

int undo_push_group_end_all(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, 0);
  int closed = 0;
  while (depth_of(image) > 0) {
    undo_push_group_end(image);
    closed++;
  }
  return closed;
}

gboolean undo_pop_stack(KespImage* image, GSList** from, GSList** to, int direction) {
  gboolean in_group = FALSE;
  gboolean status = FALSE;
  const int step = direction == 0 ? -1 : 1;
  for (;;) {
    if (!*from) return FALSE;
    GSList* top = *from;
    *from = top->next;
    auto* undo = static_cast<KespUndo*>(top->data);
    if (!undo) {
      in_group = !in_group;
      if (in_group) image->undo_levels += step;
      status = status && !in_group;
    } else {
      status = undo->pop_func ? undo->pop_func(image, direction, undo->type, undo->data) : FALSE;
      if (!in_group) image->undo_levels += step;
    }
    top->next = *to;
    *to = top;
    if (status && !in_group) break;
  }
  image_set_flush();
  if (undo_shrink_wrap_pending) {
    model_ports().display.shrink_wrap(image);
    undo_shrink_wrap_pending = FALSE;
  }
  return TRUE;
}

// Refused while the history cannot be trusted: undo disabled (changes made
// since have no records) or a group still being recorded.
static gboolean may_move(KespImage* image) {
  return image->undo_on && depth_of(image) == 0;
}

gboolean undo_pop(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, FALSE);
  if (!may_move(image)) return FALSE;
  return undo_pop_stack(image, &image->undo_stack, &image->redo_stack, 0);
}

gboolean undo_redo(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, FALSE);
  if (!may_move(image)) return FALSE;
  return undo_pop_stack(image, &image->redo_stack, &image->undo_stack, 1);
}

std::vector<UndoLevel> undo_stack_levels(KespImage* image, int direction) {
  std::vector<UndoLevel> levels;
  kesp_return_val_if_fail(image != NULL, levels);
  GSList* l = direction == 0 ? image->undo_stack : image->redo_stack;
  // A group being recorded has records on top, and its opening marker
  // below them.
  gboolean in_group = direction == 0 && image->pushing_undo_group != 0;
  if (in_group) levels.push_back({image->pushing_undo_group, TRUE, 0});
  for (; l; l = l->next) {
    auto* undo = static_cast<KespUndo*>(l->data);
    if (!undo) {
      in_group = !in_group;
      if (in_group) levels.push_back({0, TRUE, 0});
    } else if (in_group) {
      levels.back().type = undo->type;
      levels.back().records++;
    } else {
      levels.push_back({undo->type, FALSE, 1});
    }
  }
  return levels;
}

void undo_free(KespImage* image) {
  if (!image) return;
  free_history(image);
  image->pushing_undo_group = 0;
  set_depth(image, 0);
}
