// KespBrushList: the brushes of the program, sorted by name (strcmp) with
// names kept unique by a "#%d" suffix. The list holds one reference on
// every member and watches each member's "rename".
//
// Names are also kept in an index, so that making a name unique costs one
// look-up per candidate suffix however many brushes share a name.
#pragma once

#include "model/kesp_list.h"
#include "resources/brush.h"

struct KespBrushNameIndex;

struct KespBrushList {
  KespList list;
  int num_brushes;
  KespBrushNameIndex* names;  // owned; the members' names as listed
};

struct KespBrushListClass {
  KespListClass parent_class;
};

#define KESP_TYPE_BRUSH_LIST (kesp_brush_list_get_type())
#define KESP_BRUSH_LIST(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_BRUSH_LIST, KespBrushList))
#define KESP_IS_BRUSH_LIST(obj) ((obj) && GTK_CHECK_TYPE((obj), KESP_TYPE_BRUSH_LIST))

GtkType kesp_brush_list_get_type();
// An empty list; the caller holds its one reference.
KespBrushList* kesp_brush_list_new();
// Makes the name unique, adds the brush in name order and takes over its
// floating reference.
void kesp_brush_list_add(KespBrushList* list, KespBrush* brush);
// Drops the list's reference, which may destroy the brush.
void kesp_brush_list_remove(KespBrushList* list, KespBrush* brush);
int kesp_brush_list_length(KespBrushList* list);
// -1 when the brush is not a member.
int kesp_brush_list_index_of(KespBrushList* list, KespBrush* brush);
KespBrush* kesp_brush_list_nth(KespBrushList* list, int n);
KespBrush* kesp_brush_list_find_by_name(KespBrushList* list, const char* name);
// On the first clash with another member's name, gives the brush the first
// free name "name#n" (a positive decimal suffix that fits an int counts as
// the number to go on from) and re-sorts it when it is a member.
void kesp_brush_list_uniquefy_brush_name(KespBrushList* list, KespBrush* brush);
// The members' "rename" handler.
void kesp_brush_list_brush_renamed(KespBrush* brush, KespBrushList* list);
