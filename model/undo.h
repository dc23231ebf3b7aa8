// Undo history of an image: an undo stack and a redo stack of KespUndo
// records, counted in levels, with groups that make several records one
// level.
//
// A caller records what it is about to change with one of the push
// operations of model/undo_types.h (which call undo_push below), then makes
// the change. Several steps that should be undone together are bracketed
// by undo_push_group_start / undo_push_group_end on the same image.
//
// Stacks are GSList of KespUndo*, newest first; a null entry is a group
// boundary marker. Records belong to the stack that holds them and are
// released through their free procedure with the direction of that stack
// (0 undo stack, 1 redo stack).
//
// The group nesting depth is kept per image (not program-wide), so that a
// group left open on one image never swallows the groups of another; an
// end only balances a start that was counted, and undo_free resets it.
// Undo and Redo are refused while undo is disabled or a group is open on the
// image: the history may then refer to objects changed without a record.
#pragma once

#include <glib.h>

#include <vector>

struct KespImage;

// Record kinds (the record's type outside groups).
enum UndoType {
  UNDO_IMAGE = 1,
  UNDO_IMAGE_MOD = 2,
  UNDO_MASK = 3,
  UNDO_LAYER_DISPLACE = 4,
  UNDO_TRANSFORM = 5,
  UNDO_PAINT = 6,
  UNDO_LAYER = 7,
  UNDO_LAYER_MOD = 8,
  UNDO_LAYER_MASK = 9,
  UNDO_CHANNEL = 12,
  UNDO_CHANNEL_MOD = 13,
  UNDO_MISC = 15,
  UNDO_FS_RIGOR = 16,
  UNDO_FS_RELAX = 17,
};

// Group types (stored as the records' type inside the group). Macros, so
// that other headers may name the same numbers the same way.
#define UNDO_GROUP_FLOAT 20
#define UNDO_GROUP_PASTE 21
#define UNDO_GROUP_CUT 22
#define UNDO_GROUP_TRANSFORM 23
#define UNDO_GROUP_PAINT 24
#define UNDO_GROUP_LAYER_MOVE 26
#define UNDO_GROUP_LAYER_APPLY_MASK 27
#define UNDO_GROUP_LAYER_MERGE 28
#define UNDO_GROUP_FS_ANCHOR 29
#define UNDO_GROUP_IMAGE_MOD 30
#define UNDO_GROUP_IMAGE_CROP 31
#define UNDO_GROUP_LAYER_SCALE 32
#define UNDO_GROUP_LAYER_RESIZE 33
#define UNDO_GROUP_MISC 100

// Restores the state of the other direction (0 undo, 1 redo); FALSE when the
// object it acts on is gone.
using UndoPopFunc = gboolean (*)(KespImage* image, int direction, int type, void* data);
// Releases the payload; direction tells the stack the record was on.
using UndoFreeFunc = void (*)(int direction, void* data);

struct KespUndo {
  int type;
  void* data;  // owned by the record
  UndoPopFunc pop_func;
  UndoFreeFunc free_func;
};

// A new record on top of the undo stack, or null when nothing may be
// recorded (undo disabled, or "undo-levels" 0). The caller fills in data,
// pop_func and free_func at once; on null it releases what it would have
// handed over.
KespUndo* undo_push(KespImage* image, int type);

// TRUE, or FALSE when the image's undo is disabled or (start only) no level
// may be kept. A start that returned FALSE is not counted: its end may be
// left out, and an end without a counted start does nothing.
gboolean undo_push_group_start(KespImage* image, int group_type);
gboolean undo_push_group_end(KespImage* image);
// Closes every group still open on the image (after a caller that failed to
// close its own, such as a plug-in that died inside its group); returns how
// many were closed.
int undo_push_group_end_all(KespImage* image);
// Number of groups open on the image.
int undo_group_depth(KespImage* image);

// One level back / forward; TRUE when a level was moved completely.
[[nodiscard]] gboolean undo_pop(KespImage* image);
[[nodiscard]] gboolean undo_redo(KespImage* image);

// Frees both stacks (image destruction, revert, undo enabled again) and
// forgets any open group.
void undo_free(KespImage* image);

// Set by image-size records during a pop; the pop worker then fits the
// image's displays once the level is done.
extern gboolean undo_shrink_wrap_pending;

// ---- Reading the history ----
// One level of a stack as undo_stack_levels lists it: a record pushed while
// no group was open, or one group (its markers are not listed).
struct UndoLevel {
  int type;        // the record's type, or the group's (0 for a closed group without records)
  gboolean group;  // TRUE for a group, also an empty one or one still open
  int records;     // 1 outside a group; the group's records, possibly none
};
// The levels of the image's undo stack (direction 0) or redo stack (1),
// newest first. A group still being recorded on the image is the undo
// stack's first level. Changes nothing; for tests and diagnostics (the
// program shows no undo history).
std::vector<UndoLevel> undo_stack_levels(KespImage* image, int direction);

// ---- Internal, exposed for the record kinds and the tests ----
[[nodiscard]] gboolean undo_pop_stack(KespImage* image, GSList** from, GSList** to, int direction);
void undo_free_list(KespImage* image, int direction, GSList* list);
void undo_remove_oldest(KespImage* image);
// FALSE when "undo-levels" is 0: nothing may be recorded, and the history is
// freed, since records pushed later would be missing from it.
[[nodiscard]] gboolean undo_free_up_to_limit(KespImage* image);
