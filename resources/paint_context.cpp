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
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespPaintContext");
    info.object_size = sizeof(KespPaintContext);
    info.class_size = sizeof(KespPaintContextClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(class_init);
    type = gtk_type_unique(KESP_TYPE_OBJECT, &info);
  }
  return type;
}

}  // namespace

GtkObject* paint_context() {
  static GtkObject* context = nullptr;
  if (!context) {
    context = GTK_OBJECT(gtk_type_new(paint_context_get_type()));
    kesp_object_sink(context);
  }
  return context;
}

void paint_context_changed(PaintContextChange change) {
  GtkObject* context = paint_context();  // registers the signals first
  gtk_signal_emit(context, signals[change]);
}
