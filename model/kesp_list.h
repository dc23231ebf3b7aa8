// KespList: an unordered collection of objects of one member type.
//
// A strong list holds one reference per member; a weak list holds none and
// drops a member when it is destroyed. The class slots add and remove keep
// the members (default: newest first), so a subclass may keep another order.
// Signals (run first, one pointer argument: the member): "add", "remove".
#pragma once

#include "model/kesp_object.h"

struct KespList {
  KespObject object;
  GtkType type;
  GSList* list;
  gboolean weak;
};

struct KespListClass {
  KespObjectClass parent_class;
  void (*add)(KespList* list, gpointer object);
  void (*remove)(KespList* list, gpointer object);
};

#define KESP_TYPE_LIST (kesp_list_get_type())
#define KESP_LIST(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_LIST, KespList))
#define KESP_IS_LIST(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_LIST))
#define KESP_LIST_CLASS(klass) (GTK_CHECK_CLASS_CAST((klass), KESP_TYPE_LIST, KespListClass))

GtkType kesp_list_get_type();
// The caller owns the new list (one plain reference).
KespList* kesp_list_new(GtkType type, gboolean weak);
[[nodiscard]] gboolean kesp_list_add(KespList* list, gpointer object);
[[nodiscard]] gboolean kesp_list_remove(KespList* list, gpointer object);
gboolean kesp_list_have(KespList* list, gpointer object);
void kesp_list_foreach(KespList* list, GFunc func, gpointer user_data);
GtkType kesp_list_member_type(KespList* list);
void kesp_list_destroy(GtkObject* object);
