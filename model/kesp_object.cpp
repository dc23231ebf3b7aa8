/*
 * Registers the model's base type and provides the helpers that create objects and turn their
 * floating reference into a plain one, which the holder later drops with kesp_object_release.
 */
#include "model/kesp_object.h"

static void kesp_object_class_init(KespObjectClass*) {}
static void kesp_object_init(KespObject*) {}

GtkType kesp_object_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespObject");
    info.object_size = sizeof(KespObject);
    info.class_size = sizeof(KespObjectClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_object_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_object_init);
    type = gtk_type_unique(GTK_TYPE_OBJECT, &info);
  }
  return type;
}

GtkType kesp_type_register(GtkType parent, const char* name, guint object_size, guint class_size,
                           GtkClassInitFunc class_init) {
  // No instance init function is set, so the fields a class adds start out zero-filled.
  GtkTypeInfo info = {};
  info.type_name = const_cast<char*>(name);
  info.object_size = object_size;
  info.class_size = class_size;
  info.class_init_func = class_init;
  return gtk_type_unique(parent, &info);
}

GtkObject* kesp_object_new(GtkType type) {
  GtkObject* object = GTK_OBJECT(gtk_type_new(type));
  kesp_object_sink(object);
  return object;
}

void kesp_object_sink(GtkObject* object) {
  // The reference comes first: a new object's count goes from 1 to 2, and sinking brings it back
  // to 1. Sinking first would take it to 0 and finalize the object.
  gtk_object_ref(object);
  gtk_object_sink(object);
}

void kesp_object_release(GtkObject* object) {
  if (!object) return;
  if (GTK_OBJECT_FLOATING(object))
    gtk_object_sink(object);
  else
    gtk_object_unref(object);
}
