/*
 * Keeps a collection of distinct objects and connects a shared table of signal handlers to its
 * members. The set's handler table and each member's array of connection ids run in parallel, slot
 * i matching slot i. kesp_set_add connects the table to a new member, kesp_set_add_handler
 * connects a new entry to the present members, and the removals undo this through safe_disconnect.
 * Handler ids are slot numbers, so a freed slot stays in place until it is reused. A weak set also
 * drops a member on its "destroy" signal.
 */
#include "model/kesp_set.h"

#include "base/check.h"
#include "model/kesp_signal.h"

struct KespSetMember {
  GtkObject* object;
  GArray* handlers;  // gulong, one per handler slot
  gulong destroy_handler;
};

enum { ADD, REMOVE, ACTIVE_CHANGED, LAST_SIGNAL };
static guint set_signals[LAST_SIGNAL];
static KespObjectClass* parent_class = nullptr;

static void kesp_set_destroy(GtkObject* object);

static void kesp_set_class_init(KespSetClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  parent_class = static_cast<KespObjectClass*>(gtk_type_class(KESP_TYPE_OBJECT));
  GtkType type = G_TYPE_FROM_CLASS(klass);
  set_signals[ADD] = kesp_signal_new("add", GTK_RUN_FIRST, type,
                                     GTK_SIGNAL_OFFSET(KespSetClass, add), kesp_sigtype_pointer);
  set_signals[REMOVE] = kesp_signal_new(
      "remove", GTK_RUN_FIRST, type, GTK_SIGNAL_OFFSET(KespSetClass, remove), kesp_sigtype_pointer);
  set_signals[ACTIVE_CHANGED] =
      kesp_signal_new("active_changed", GTK_RUN_FIRST, type,
                      GTK_SIGNAL_OFFSET(KespSetClass, active_changed), kesp_sigtype_pointer);
  object_class->destroy = kesp_set_destroy;
}

static void kesp_set_init(KespSet* set) {
  set->type = GTK_TYPE_OBJECT;
  set->list = nullptr;
  set->handlers = g_array_new(FALSE, FALSE, sizeof(KespSetHandler));
  set->weak = FALSE;
  set->active_element = nullptr;
}

GtkType kesp_set_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespSet");
    info.object_size = sizeof(KespSet);
    info.class_size = sizeof(KespSetClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_set_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_set_init);
    type = gtk_type_unique(KESP_TYPE_OBJECT, &info);
  }
  return type;
}

// A member destroyed while in a strong set has lost its handlers already.
static void safe_disconnect(GtkObject* object, gulong id) {
  if (g_signal_handler_is_connected(object, id)) gtk_signal_disconnect(object, id);
}

// Reads the set's handler table, so it must run before that table is freed. It frees node but does
// not unlink it; that is left to the caller.
static void disconnect_member(KespSet* set, KespSetMember* node) {
  for (guint i = 0; i < set->handlers->len; i++) {
    gulong id = g_array_index(node->handlers, gulong, i);
    if (g_array_index(set->handlers, KespSetHandler, i).signame && id)
      safe_disconnect(node->object, id);
  }
  if (set->weak && node->destroy_handler) safe_disconnect(node->object, node->destroy_handler);
  g_array_free(node->handlers, TRUE);
  g_free(node);
}

// Idempotent: the toolkit may run destroy twice.
static void kesp_set_destroy(GtkObject* object) {
  KespSet* set = KESP_SET(object);
  // Members leave here without a "remove" signal, unlike in kesp_set_remove.
  for (GSList* l = set->list; l; l = l->next)
    disconnect_member(set, static_cast<KespSetMember*>(l->data));
  g_slist_free(set->list);
  set->list = nullptr;
  if (set->handlers) {
    g_array_free(set->handlers, TRUE);
    // Null marks the set as destroyed: kesp_set_add then refuses members, so the list stays empty
    // and a second run does not reach disconnect_member, which needs the table.
    set->handlers = nullptr;
  }
  set->active_element = nullptr;
  if (GTK_OBJECT_CLASS(parent_class)->destroy) GTK_OBJECT_CLASS(parent_class)->destroy(object);
}

KespSet* kesp_set_new(GtkType type, gboolean weak) {
  kesp_assert(!(type == GTK_TYPE_NONE && weak == TRUE));
  KespSet* set = KESP_SET(gtk_type_new(kesp_set_get_type()));
  kesp_object_sink(GTK_OBJECT(set));
  set->type = type;
  set->weak = weak;
  return set;
}

static KespSetMember* kesp_set_find(KespSet* set, gpointer object) {
  for (GSList* l = set->list; l; l = l->next) {
    KespSetMember* node = static_cast<KespSetMember*>(l->data);
    if (node->object == object) return node;
  }
  return nullptr;
}

static void kesp_set_destroy_cb(GtkObject* object, gpointer data) {
  kesp_set_remove(KESP_SET(data), object);
}

gboolean kesp_set_add(KespSet* set, gpointer val) {
  kesp_return_val_if_fail(set, FALSE);
  if (set->type != GTK_TYPE_NONE) kesp_return_val_if_fail(GTK_CHECK_TYPE (val, set->type), FALSE);
  if (!set->handlers) return FALSE;  // destroyed
  if (kesp_set_find(set, val)) return FALSE;

  // No reference is taken, weak or not. In a set that is not weak, the caller must keep the
  // member's memory valid until it is removed or the set is destroyed, since both still look up
  // its connections.
  KespSetMember* node = g_new0(KespSetMember, 1);
  node->object = GTK_OBJECT(val);
  node->handlers = g_array_sized_new(FALSE, TRUE, sizeof(gulong), set->handlers->len);
  // Zero-filled to the table's full length, free slots included, so that the indexes match and an
  // unconnected slot reads 0.
  g_array_set_size(node->handlers, set->handlers->len);
  for (guint i = 0; i < set->handlers->len; i++) {
    KespSetHandler& h = g_array_index(set->handlers, KespSetHandler, i);
    if (h.signame)
      g_array_index(node->handlers, gulong, i) =
          gtk_signal_connect(node->object, h.signame, h.func, h.user_data);
  }
  if (set->weak)
    node->destroy_handler = gtk_signal_connect(node->object, "destroy",
                                               GTK_SIGNAL_FUNC(kesp_set_destroy_cb), set);
  set->list = g_slist_prepend(set->list, node);
  gtk_signal_emit(GTK_OBJECT(set), set_signals[ADD], val);
  return TRUE;
}

gboolean kesp_set_remove(KespSet* set, gpointer val) {
  kesp_return_val_if_fail(set, FALSE);
  KespSetMember* node = kesp_set_find(set, val);
  kesp_return_val_if_fail(node, FALSE);
  // Unlinked and disconnected first, so "remove" listeners no longer find val in the set.
  // active_element is left alone; kesp_set_get_active tests membership instead.
  set->list = g_slist_remove(set->list, node);
  disconnect_member(set, node);
  gtk_signal_emit(GTK_OBJECT(set), set_signals[REMOVE], val);
  return TRUE;
}

gboolean kesp_set_have(KespSet* set, gpointer object) {
  kesp_return_val_if_fail(set, FALSE);
  return kesp_set_find(set, object) != nullptr;
}

void kesp_set_foreach(KespSet* set, GFunc func, gpointer user_data) {
  kesp_return_if_fail(set);
  kesp_return_if_fail(func);
  // func must not remove the member it is given: the loop reads l->next after func returns, and
  // removal frees that link.
  for (GSList* l = set->list; l; l = l->next)
    func(static_cast<KespSetMember*>(l->data)->object, user_data);
}

GtkType kesp_set_type(KespSet* set) {
  kesp_return_val_if_fail(set, GTK_TYPE_NONE);
  return set->type;
}

void kesp_set_set_active(KespSet* set, gpointer object) {
  kesp_return_if_fail(set);
  // Choosing the active member again, or an object outside the set, changes nothing and emits
  // nothing.
  if (object == set->active_element || !kesp_set_have(set, object)) return;
  set->active_element = GTK_OBJECT(object);
  gtk_signal_emit(GTK_OBJECT(set), set_signals[ACTIVE_CHANGED], object);
}

GtkObject* kesp_set_get_active(KespSet* set) {
  kesp_return_val_if_fail(set, nullptr);
  // The stored pointer may name a member that has since left, so it is looked up by address before
  // it is returned. If the same object is added again, it counts as active once more, without an
  // "active_changed".
  if (set->active_element && kesp_set_have(set, set->active_element)) return set->active_element;
  return nullptr;
}

KespSetHandlerId kesp_set_add_handler(KespSet* set, const char* signame, GtkSignalFunc handler,
                                      gpointer user_data) {
  kesp_assert(signame);
  kesp_assert(set->type != GTK_TYPE_NONE);
  // signame is kept as a pointer and used again for members added later, so the string must
  // outlive the handler.
  KespSetHandler h = {signame, handler, user_data};
  // With slots 0 and 1 in use, freeing 0 keeps the length at 2 and id 1 valid. The next handler
  // takes slot 0; one more finds no free slot, so a is 2 and the arrays grow to 3.
  guint a;
  for (a = 0; a < set->handlers->len; a++)
    if (!g_array_index(set->handlers, KespSetHandler, a).signame) break;
  if (a == set->handlers->len) {
    // No free slot: every member's handler list grows with the set's.
    g_array_set_size(set->handlers, a + 1);
    for (GSList* l = set->list; l; l = l->next)
      g_array_set_size(static_cast<KespSetMember*>(l->data)->handlers, a + 1);
  }
  g_array_index(set->handlers, KespSetHandler, a) = h;
  for (GSList* l = set->list; l; l = l->next) {
    KespSetMember* node = static_cast<KespSetMember*>(l->data);
    g_array_index(node->handlers, gulong, a) =
        gtk_signal_connect(node->object, signame, handler, user_data);
  }
  return static_cast<KespSetHandlerId>(a);
}

void kesp_set_remove_handler(KespSet* set, KespSetHandlerId id) {
  kesp_return_if_fail(set);
  kesp_return_if_fail(set->type != GTK_TYPE_NONE);
  // An index that was never handed out (or already freed) has no connections.
  if (id < 0 || static_cast<guint>(id) >= set->handlers->len ||
      !g_array_index(set->handlers, KespSetHandler, id).signame)
    return;
  for (GSList* l = set->list; l; l = l->next) {
    KespSetMember* node = static_cast<KespSetMember*>(l->data);
    safe_disconnect(node->object, g_array_index(node->handlers, gulong, id));
    g_array_index(node->handlers, gulong, id) = 0;
  }
  // A null signame frees the slot for reuse and makes kesp_set_add and disconnect_member skip it.
  // The arrays keep their length, since shortening them would shift the ids of later handlers.
  g_array_index(set->handlers, KespSetHandler, id).signame = nullptr;
}
