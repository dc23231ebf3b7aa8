// KespContext: what the user works with — opacity, paint mode, image and
// display — as a toolkit object with change signals.
//
// Each of the four attributes is either defined on the context or taken
// from its parent chain. The holder of an attribute is the first context on
// the chain (starting with the one asked) that defines it, or the last one
// when none does; getters read the holder and setters write it, and the
// signals are emitted on the holder.
//
// Signals (run first, no return value), emitted only by the setters:
//   "opacity_changed" (double)     every set, also to the same value
//   "paint_mode_changed" (int)     every set, also to the same value
//   "image_changed" (pointer)      only on a change
//   "display_changed" (pointer)    only on a change; a new display that is not
//                                  none first sets the image to the display's
//                                  image ("image_changed" comes first)
//
// Ownership: a context owns its name; the parent, image and display are not
// referenced (whoever sets them keeps them alive or clears them). A new
// context is sunk: the creator holds one plain reference (gtk_object_unref).
//
// A context argument of none means the current context. A context that is
// still none, or is no KespContext, fails a check with the standard critical
// message; getters then answer 1.0 (opacity) or 0 / none, setters do nothing.
// Context objects need no display.
#pragma once

#include "model/kesp_object.h"

struct KespImage;
struct QDisplay;

struct KespContext {
  KespObject object;

  char* name;
  KespContext* parent;

  gboolean opacity_defined;
  double opacity;
  gboolean paint_mode_defined;
  gint32 paint_mode;
  gboolean image_defined;
  KespImage* image;
  gboolean display_defined;
  QDisplay* display;
};

struct KespContextClass {
  KespObjectClass parent_class;

  void (*opacity_changed)(KespContext* context, double opacity);
  void (*paint_mode_changed)(KespContext* context, gint32 paint_mode);
  void (*image_changed)(KespContext* context, KespImage* image);
  void (*display_changed)(KespContext* context, QDisplay* display);
};

#define KESP_TYPE_CONTEXT (kesp_context_get_type())
#define KESP_CONTEXT(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_CONTEXT, KespContext))
#define KESP_IS_CONTEXT(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_CONTEXT))

// Object arguments, readable and writable: "KespContext::opacity" (double),
// "KespContext::paint_mode" (int), "KespContext::image" and
// "KespContext::display" (pointers); they call the setters and getters.
GtkType kesp_context_get_type();

// A new context named name ("Unnamed" for none) with the parent; with a
// template, the four values as the template resolves them and the template's
// own defined flags. None when the template or the parent is no context.
KespContext* kesp_context_new(const char* name, KespContext* template_, KespContext* parent);

const char* kesp_context_get_name(KespContext* context);
KespContext* kesp_context_get_parent(KespContext* context);
void kesp_context_set_parent(KespContext* context, KespContext* parent);

double kesp_context_get_opacity(KespContext* context);
void kesp_context_set_opacity(KespContext* context, double opacity);
gboolean kesp_context_opacity_defined(KespContext* context);
// Defining copies the value resolved at that moment first, so it reads the
// same; undefining only clears the flag. Neither emits a signal.
void kesp_context_define_opacity(KespContext* context, gboolean defined);

gint32 kesp_context_get_paint_mode(KespContext* context);
void kesp_context_set_paint_mode(KespContext* context, gint32 paint_mode);
gboolean kesp_context_paint_mode_defined(KespContext* context);
void kesp_context_define_paint_mode(KespContext* context, gboolean defined);

KespImage* kesp_context_get_image(KespContext* context);
void kesp_context_set_image(KespContext* context, KespImage* image);
gboolean kesp_context_image_defined(KespContext* context);
void kesp_context_define_image(KespContext* context, gboolean defined);

QDisplay* kesp_context_get_display(KespContext* context);
void kesp_context_set_display(KespContext* context, QDisplay* display);
gboolean kesp_context_display_defined(KespContext* context);
void kesp_context_define_display(KespContext* context, gboolean defined);

// The four slots, read and written without references or signals.
KespContext* kesp_context_get_current();
void kesp_context_set_current(KespContext* context);
KespContext* kesp_context_get_user();
void kesp_context_set_user(KespContext* context);
KespContext* kesp_context_get_default();
void kesp_context_set_default(KespContext* context);
// "Standard", made on the first call and destroyed when the outermost main
// loop quits.
KespContext* kesp_context_get_standard();
