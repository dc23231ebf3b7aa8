/*
 * Builds one object type with five signals and the single object that emits them: the first
 * paint_context() call registers the type and makes the object, and paint_context_changed turns an
 * enum value into the signal to emit.
 */
#include "resources/paint_context.h"

#include "model/kesp_object.h"
#include "model/kesp_signal.h"

namespace {

struct KespPaintContext {
  KespObject object;
};

struct KespPaintContextClass {
  KespObjectClass parent_class;
};

// In the order of PaintContextChange.
const char* const signal_names[] = {"brush_changed", "pattern_changed", "foreground_changed",
                                    "background_changed", "tool_changed"};
guint signals[G_N_ELEMENTS(signal_names)];

void class_init(KespPaintContextClass* klass) {
  const GtkType type = G_TYPE_FROM_CLASS(klass);
  for (size_t i = 0; i < G_N_ELEMENTS(signal_names); i++)
    signals[i] = kesp_signal_new(signal_names[i], GTK_RUN_FIRST, type, 0, kesp_sigtype_void);
}

GtkType paint_context_get_type() {
  static const GtkType type = kesp_type_register(
      KESP_TYPE_OBJECT, "KespPaintContext", sizeof(KespPaintContext),
      sizeof(KespPaintContextClass), reinterpret_cast<GtkClassInitFunc>(class_init));
  return type;
}

}  // namespace

GtkObject* paint_context() {
  static GtkObject* const context = kesp_object_new(paint_context_get_type());
  return context;
}

// The enum value is the index into signals, so PAINT_CONTEXT_PATTERN (1) emits "pattern_changed";
// a new value needs its name at the same place in signal_names.
void paint_context_changed(PaintContextChange change) {
  GtkObject* context = paint_context();  // registers the signals first
  gtk_signal_emit(context, signals[change]);
}
