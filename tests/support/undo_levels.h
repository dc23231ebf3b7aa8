// What an image's undo history holds, for tests that check what an
// operation recorded: the levels of its stacks (model/undo.h) compared as
// values, and a record whose release is counted, for checks that a history
// was freed.
#pragma once

#include <ostream>
#include <vector>

#include "model/undo.h"

using UndoLevels = std::vector<UndoLevel>;

inline bool operator==(const UndoLevel& a, const UndoLevel& b) {
  return a.type == b.type && !a.group == !b.group && a.records == b.records;
}

// Failure messages show "type" for a record, "[type: n]" for a group.
inline void PrintTo(const UndoLevel& l, std::ostream* os) {
  if (l.group)
    *os << "[" << l.type << ": " << l.records << "]";
  else
    *os << l.type;
}

// A record of that type pushed while no group was open.
inline UndoLevel undo_record(int type) { return {type, FALSE, 1}; }
// A group of that type holding that many records.
inline UndoLevel undo_group(int type, int records) { return {type, TRUE, records}; }

// The image's undo stack, newest level first.
inline UndoLevels undo_levels(KespImage* image) { return undo_stack_levels(image, 0); }

// Pushes a record of type UNDO_MISC that only counts, in *frees, how often it
// is released; FALSE when nothing may be recorded. It never pops.
inline bool push_counted_record(KespImage* image, int* frees) {
  KespUndo* u = undo_push(image, UNDO_MISC);
  if (!u) return false;
  u->data = frees;
  u->free_func = [](int, void* data) { ++*static_cast<int*>(data); };
  return true;
}
