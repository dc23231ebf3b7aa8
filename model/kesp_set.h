// KespSet: an ordered set of objects of one member type.
//
// A weak set drops a member when the member is destroyed (emitting "remove"
// while the destruction runs); a strong set leaves that to its owner. Neither
// kind takes a reference on its members. Handlers added with
// kesp_set_add_handler are connected to every present and future member;
// their slot indexes are reused lowest first.
//
// Signals (run first, one pointer argument: the object): "add", "remove",
// "active_changed".
#pragma once

#include "model/kesp_object.h"

struct KespSetMember;

struct KespSetHandler {
  const char* signame;  // the caller's string, not copied; null: free slot
  GtkSignalFunc func;
  gpointer user_data;
};

struct KespSet {
  KespObject object;
  GtkType type;    // GTK_TYPE_NONE: untyped, takes any object
  GSList* list;    // KespSetMember*, newest first
  GArray* handlers;  // KespSetHandler
  gboolean weak;
  GtkObject* active_element;
};

struct KespSetClass {
  KespObjectClass parent_class;
  void (*add)(KespSet* set, gpointer object);
  void (*remove)(KespSet* set, gpointer object);
  void (*active_changed)(KespSet* set, gpointer object);
};

#define KESP_TYPE_SET (kesp_set_get_type())
#define KESP_SET(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_SET, KespSet))
#define KESP_IS_SET(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_SET))

using KespSetHandlerId = int;

GtkType kesp_set_get_type();
// The caller owns the new set (one plain reference: release it with
// gtk_object_unref, or gtk_object_destroy). A weak untyped set is fatal.
KespSet* kesp_set_new(GtkType type, gboolean weak);
[[nodiscard]] gboolean kesp_set_add(KespSet* set, gpointer object);
[[nodiscard]] gboolean kesp_set_remove(KespSet* set, gpointer object);
gboolean kesp_set_have(KespSet* set, gpointer object);
void kesp_set_foreach(KespSet* set, GFunc func, gpointer user_data);
GtkType kesp_set_type(KespSet* set);
void kesp_set_set_active(KespSet* set, gpointer object);
// The active member, or null when there is none or it left the set.
GtkObject* kesp_set_get_active(KespSet* set);
KespSetHandlerId kesp_set_add_handler(KespSet* set, const char* signame, GtkSignalFunc handler,
                                      gpointer user_data);
void kesp_set_remove_handler(KespSet* set, KespSetHandlerId id);
