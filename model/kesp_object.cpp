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

void kesp_object_sink(GtkObject* object) {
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
