/*
 * Keeps objects of one type in a GSList and tells listeners when one enters or leaves.
 * kesp_list_add tests type and duplicates, secures the member with a reference or, in a weak list,
 * with a "destroy" connection, then calls the class slot that links it and emits the signal.
 * kesp_list_remove undoes this, and both the weak list's destroy callback and kesp_list_destroy go
 * through it, so subclass slots and listeners see those departures too.
 */
#include "model/kesp_list.h"

#include <stdio.h>

#include "base/check.h"
#include "model/kesp_signal.h"

enum { ADD, REMOVE, LAST_SIGNAL };
static guint list_signals[LAST_SIGNAL];
static KespObjectClass* parent_class = nullptr;

static void kesp_list_default_add(KespList* list, gpointer object) {
  list->list = g_slist_prepend(list->list, object);
}

static void kesp_list_default_remove(KespList* list, gpointer object) {
  list->list = g_slist_remove(list->list, object);
}

static void kesp_list_class_init(KespListClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  parent_class = static_cast<KespObjectClass*>(gtk_type_class(KESP_TYPE_OBJECT));
  GtkType type = G_TYPE_FROM_CLASS(klass);
  // Offset 0 gives the signals no class handler: kesp_list_add and kesp_list_remove call the add
  // and remove slots themselves, before they emit.
  list_signals[ADD] = kesp_signal_new("add", GTK_RUN_FIRST, type, 0, kesp_sigtype_pointer);
  list_signals[REMOVE] = kesp_signal_new("remove", GTK_RUN_FIRST, type, 0, kesp_sigtype_pointer);
  object_class->destroy = kesp_list_destroy;
  klass->add = kesp_list_default_add;
  klass->remove = kesp_list_default_remove;
}

static void kesp_list_init(KespList* list) {
  list->type = GTK_TYPE_OBJECT;
  list->list = nullptr;
  list->weak = FALSE;
}

GtkType kesp_list_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespList");
    info.object_size = sizeof(KespList);
    info.class_size = sizeof(KespListClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_list_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_list_init);
    type = gtk_type_unique(KESP_TYPE_OBJECT, &info);
  }
  return type;
}

KespList* kesp_list_new(GtkType type, gboolean weak) {
  KespList* list = KESP_LIST(gtk_type_new(kesp_list_get_type()));
  kesp_object_sink(GTK_OBJECT(list));
  list->type = type;
  // Must not change once there are members: removal decides by it whether to disconnect or to
  // release.
  list->weak = weak;
  return list;
}

static void kesp_list_destroy_cb(GtkObject* object, gpointer data) {
  kesp_list_remove(KESP_LIST(data), object);
}

static KespListClass* list_class(KespList* list) {
  return KESP_LIST_CLASS(GTK_OBJECT_GET_CLASS(list));
}

gboolean kesp_list_add(KespList* list, gpointer val) {
  kesp_return_val_if_fail(list, FALSE);
  kesp_return_val_if_fail(GTK_CHECK_TYPE(val, list->type), FALSE);
  // A duplicate is refused before a reference or connection is made, so one removal undoes all
  // that one add did.
  if (g_slist_find(list->list, val)) return FALSE;
  if (list->weak)
    gtk_signal_connect(GTK_OBJECT(val), "destroy", GTK_SIGNAL_FUNC(kesp_list_destroy_cb), list);
  else
    gtk_object_ref(GTK_OBJECT(val));
  list_class(list)->add(list, val);
  gtk_signal_emit(GTK_OBJECT(list), list_signals[ADD], val);
  return TRUE;
}

gboolean kesp_list_remove(KespList* list, gpointer val) {
  kesp_return_val_if_fail(list, FALSE);
  if (!g_slist_find(list->list, val)) {
    fprintf(stderr, "kesp_list_remove: can't find val\n");
    return FALSE;
  }
  // Slot and signal come before the release: in a strong list that reference may be the last one,
  // and listeners must still get a live object.
  list_class(list)->remove(list, val);
  gtk_signal_emit(GTK_OBJECT(list), list_signals[REMOVE], val);
  if (list->weak)
    gtk_signal_disconnect_by_func(GTK_OBJECT(val), GTK_SIGNAL_FUNC(kesp_list_destroy_cb), list);
  else
    kesp_object_release(GTK_OBJECT(val));
  return TRUE;
}

gboolean kesp_list_have(KespList* list, gpointer val) {
  kesp_return_val_if_fail(list, FALSE);
  return g_slist_find(list->list, val) != nullptr;
}

void kesp_list_foreach(KespList* list, GFunc func, gpointer user_data) {
  kesp_return_if_fail(list);
  kesp_return_if_fail(func);
  g_slist_foreach(list->list, func, user_data);
}

GtkType kesp_list_member_type(KespList* list) {
  kesp_return_val_if_fail(list, GTK_TYPE_NONE);
  return list->type;
}

// Idempotent: the second run finds the list empty.
void kesp_list_destroy(GtkObject* object) {
  kesp_return_if_fail(object);
  kesp_return_if_fail(KESP_IS_LIST(object));
  // Each pass emits "remove" and gives up one reference or connection. The loop ends because the
  // class's remove slot unlinks the member, so a subclass that overrides the slot must do so too.
  KespList* list = KESP_LIST(object);
  while (list->list) kesp_list_remove(list, list->list->data);
  g_slist_free(list->list);
  list->list = nullptr;
  if (GTK_OBJECT_CLASS(parent_class)->destroy) GTK_OBJECT_CLASS(parent_class)->destroy(object);
}
