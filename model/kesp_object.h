// The common base type of the image model's object classes.
//
// Model objects are toolkit objects (GtkObject) and need no display: the
// types register and their signals run without gtk_init. A GtkObject starts
// with a floating reference; constructors of this model that hand an object
// to exactly one owner sink it, so the owner holds one plain reference.
#pragma once

#include <gtk/gtk.h>

struct KespObject {
  GtkObject object;
};

struct KespObjectClass {
  GtkObjectClass parent_class;
};

#define KESP_TYPE_OBJECT (kesp_object_get_type())
#define KESP_OBJECT(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_OBJECT, KespObject))
#define KESP_IS_OBJECT(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_OBJECT))

// Registers "KespObject" under GtkObject on the first call.
GtkType kesp_object_get_type();

// Turns a freshly made object's floating reference into a plain one held by
// the caller (gtk_object_ref + gtk_object_sink). Harmless on a sunk object
// only in that it then adds a reference: call it once, on new objects.
void kesp_object_sink(GtkObject* object);

// Drops one reference; a still-floating object is sunk instead, which drops
// the floating reference without the toolkit's floating-finalize complaint.
void kesp_object_release(GtkObject* object);
