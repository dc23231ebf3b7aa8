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

// Registers a class under parent, for a get-type function to call once:
//   static const GtkType type = kesp_type_register(...); return type;
GtkType kesp_type_register(GtkType parent, const char* name, guint object_size, guint class_size,
                           GtkClassInitFunc class_init);
// A new object of the type, sunk: the caller holds its one plain reference.
GtkObject* kesp_object_new(GtkType type);

// Turns a freshly made object's floating reference into a plain one held by
// the caller (gtk_object_ref + gtk_object_sink). Harmless on a sunk object
// only in that it then adds a reference: call it once, on new objects.
void kesp_object_sink(GtkObject* object);

// Drops one reference; a still-floating object is sunk instead, which drops
// the floating reference without the toolkit's floating-finalize complaint.
void kesp_object_release(GtkObject* object);

// Holds one reference to a toolkit object and drops it when it goes out of
// scope (with kesp_object_release, so a still-floating object is sunk rather
// than finalized floating). Move-only; empty after a move.
//   KespRef<T>::adopt(p)  takes over a reference the caller holds, or the
//                         floating reference of a new object;
//   KespRef<T>::ref(p)    takes a reference of its own.
template <typename T>
class KespRef {
 public:
  KespRef() = default;
  static KespRef adopt(T* object) { return KespRef(object); }
  static KespRef ref(T* object) {
    if (object) gtk_object_ref(GTK_OBJECT(object));
    return KespRef(object);
  }
  KespRef(KespRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  KespRef& operator=(KespRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = other.object_;
      other.object_ = nullptr;
    }
    return *this;
  }
  KespRef(const KespRef&) = delete;
  KespRef& operator=(const KespRef&) = delete;
  ~KespRef() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Drops the reference now.
  void reset() {
    if (object_) kesp_object_release(GTK_OBJECT(object_));
    object_ = nullptr;
  }
  // Gives the reference to the caller.
  [[nodiscard]] T* release() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  explicit KespRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};
