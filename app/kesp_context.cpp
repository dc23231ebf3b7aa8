/*
 * Keeps the values a user works with in context objects that can inherit each value separately
 * from a parent. Getters and setters first replace a context of none by the current one, then walk
 * the parent chain to the context that holds the attribute, and read or write there. Setters emit
 * their signal on that holder, so a listener has to be connected to the holder and not to a child
 * that inherits from it. The current, user, default and standard contexts are kept in file-level
 * pointers that hold no extra reference.
 */
#include "app/kesp_context.h"

#include "base/check.h"
#include "model/kesp_signal.h"
#include "model/model_ports.h"

// The check of kesp_new's template parameter names it as the interface does;
// a C++ parameter cannot carry that name.
#define context_check_val(expr, text, val)                                          \
  do {                                                                               \
    if (!(expr)) {                                                                   \
      g_log(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL,                                      \
            "file %s: line %d (%s): assertion `%s' failed.", __FILE__, __LINE__,     \
            KESP_CHECK_FUNC, text);                                                  \
      return (val);                                                                  \
    }                                                                                \
  } while (0)

// A context argument of none is the current context; what is then still
// none or no context fails the check.
#define CONTEXT_OR_CURRENT(context)                                                  \
  do {                                                                               \
    if (!(context)) (context) = current_context;                                     \
  } while (0)

// Expands to two separate statements, so it must stand on its own in a block and never as the body
// of an if without braces. It belongs after CONTEXT_OR_CURRENT, otherwise none would be refused
// before the current context is tried.
#define context_return_if_fail(context)                                              \
  kesp_return_if_fail((context) != NULL);                                            \
  kesp_return_if_fail(KESP_IS_CONTEXT (context))

#define context_return_val_if_fail(context, val)                                     \
  kesp_return_val_if_fail((context) != NULL, val);                                   \
  kesp_return_val_if_fail(KESP_IS_CONTEXT (context), val)

namespace {

// Indexes into context_signals, with LAST_SIGNAL as the array's size; a new signal goes before it.
enum { OPACITY_CHANGED, PAINT_MODE_CHANGED, IMAGE_CHANGED, DISPLAY_CHANGED, LAST_SIGNAL };
guint context_signals[LAST_SIGNAL];

// ARG_0 only takes up the number 0, since the toolkit wants argument ids above zero.
enum { ARG_0, ARG_OPACITY, ARG_PAINT_MODE, ARG_IMAGE, ARG_DISPLAY };

// Filled in by kesp_context_class_init and needed by kesp_context_destroy to pass the call on.
KespObjectClass* parent_class = nullptr;

// The only one of the four that replaces a context argument of none. As no reference is held, a
// context must be taken out of its slot before it goes away.
KespContext* current_context = nullptr;
KespContext* user_context = nullptr;
KespContext* default_context = nullptr;
KespContext* standard_context = nullptr;

// The context that holds the attribute for `context`: the first on the
// chain that defines it, or the last one.
template <gboolean KespContext::*defined>
KespContext* holder(KespContext* context) {
  while (!(context->*defined) && context->parent) context = context->parent;
  // Never nullptr for a valid context. If neither a child nor its parentless parent defines the
  // attribute, the parent is returned and its stored field counts all the same.
  return context;
}

// Goes through the public setters, so setting an argument may write to a parent and emits the same
// signals as a direct call.
void kesp_context_set_arg(GtkObject* object, GtkArg* arg, guint arg_id) {
  KespContext* context = KESP_CONTEXT(object);
  switch (arg_id) {
    case ARG_OPACITY: kesp_context_set_opacity(context, GTK_VALUE_DOUBLE(*arg)); break;
    case ARG_PAINT_MODE: kesp_context_set_paint_mode(context, GTK_VALUE_INT(*arg)); break;
    case ARG_IMAGE:
      kesp_context_set_image(context, static_cast<KespImage*>(GTK_VALUE_POINTER(*arg)));
      break;
    case ARG_DISPLAY:
      kesp_context_set_display(context, static_cast<QDisplay*>(GTK_VALUE_POINTER(*arg)));
      break;
    default: break;
  }
}

void kesp_context_get_arg(GtkObject* object, GtkArg* arg, guint arg_id) {
  KespContext* context = KESP_CONTEXT(object);
  switch (arg_id) {
    case ARG_OPACITY: GTK_VALUE_DOUBLE(*arg) = kesp_context_get_opacity(context); break;
    case ARG_PAINT_MODE: GTK_VALUE_INT(*arg) = kesp_context_get_paint_mode(context); break;
    case ARG_IMAGE: GTK_VALUE_POINTER(*arg) = kesp_context_get_image(context); break;
    case ARG_DISPLAY: GTK_VALUE_POINTER(*arg) = kesp_context_get_display(context); break;
    // Marks the argument as invalid, so the asker can tell an unknown id from a real value.
    default: arg->type = GTK_TYPE_INVALID; break;
  }
}

// May run twice under the toolkit: the name is freed once.
void kesp_context_destroy(GtkObject* object) {
  KespContext* context = KESP_CONTEXT(object);
  g_free(context->name);
  context->name = nullptr;
  // The parent class comes last, after this class has let go of its own data. Parent, image and
  // display need no release because they were never referenced.
  if (GTK_OBJECT_CLASS(parent_class)->destroy) GTK_OBJECT_CLASS(parent_class)->destroy(object);
}

void kesp_context_class_init(KespContextClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  parent_class = static_cast<KespObjectClass*>(gtk_type_class(KESP_TYPE_OBJECT));

  gtk_object_add_arg_type("KespContext::opacity", GTK_TYPE_DOUBLE, GTK_ARG_READWRITE, ARG_OPACITY);
  gtk_object_add_arg_type("KespContext::paint_mode", GTK_TYPE_INT, GTK_ARG_READWRITE,
                          ARG_PAINT_MODE);
  gtk_object_add_arg_type("KespContext::image", GTK_TYPE_POINTER, GTK_ARG_READWRITE, ARG_IMAGE);
  gtk_object_add_arg_type("KespContext::display", GTK_TYPE_POINTER, GTK_ARG_READWRITE,
                          ARG_DISPLAY);

  GtkType type = G_TYPE_FROM_CLASS(klass);
  // Each signal's type must match what its setter hands to gtk_signal_emit. That call takes
  // variable arguments, so the compiler would not notice a double emitted where an int was
  // registered.
  context_signals[OPACITY_CHANGED] =
      kesp_signal_new("opacity_changed", GTK_RUN_FIRST, type,
                      GTK_SIGNAL_OFFSET(KespContextClass, opacity_changed), kesp_sigtype_double);
  context_signals[PAINT_MODE_CHANGED] =
      kesp_signal_new("paint_mode_changed", GTK_RUN_FIRST, type,
                      GTK_SIGNAL_OFFSET(KespContextClass, paint_mode_changed), kesp_sigtype_int);
  context_signals[IMAGE_CHANGED] =
      kesp_signal_new("image_changed", GTK_RUN_FIRST, type,
                      GTK_SIGNAL_OFFSET(KespContextClass, image_changed), kesp_sigtype_pointer);
  context_signals[DISPLAY_CHANGED] =
      kesp_signal_new("display_changed", GTK_RUN_FIRST, type,
                      GTK_SIGNAL_OFFSET(KespContextClass, display_changed), kesp_sigtype_pointer);

  object_class->set_arg = kesp_context_set_arg;
  object_class->get_arg = kesp_context_get_arg;
  object_class->destroy = kesp_context_destroy;

  // There is no default handling; a derived class may put its own handlers here.
  klass->opacity_changed = nullptr;
  klass->paint_mode_changed = nullptr;
  klass->image_changed = nullptr;
  klass->display_changed = nullptr;
}

// Opacity and paint mode start as defined, image and display as inherited. A new context under a
// parent with opacity 0.3 and an image therefore reads 1.0 for its own opacity but shows the
// parent's image.
void kesp_context_init(KespContext* context) {
  context->name = nullptr;
  context->parent = nullptr;
  context->opacity_defined = TRUE;
  context->opacity = 1.0;
  context->paint_mode_defined = TRUE;
  context->paint_mode = 0;
  context->image_defined = FALSE;
  context->image = nullptr;
  context->display_defined = FALSE;
  context->display = nullptr;
}

}  // namespace

GtkType kesp_context_get_type() {
  // Registered once, on the first call, and remembered. Both structs must keep the parent's struct
  // as their first member, because the toolkit's casts treat a context as its base type.
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespContext");
    info.object_size = sizeof(KespContext);
    info.class_size = sizeof(KespContextClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_context_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_context_init);
    type = gtk_type_unique(KESP_TYPE_OBJECT, &info);
  }
  return type;
}

KespContext* kesp_context_new(const char* name, KespContext* template_, KespContext* parent) {
  // Both arguments are checked before anything is allocated, so a refused call leaves nothing
  // behind.
  context_check_val(!template_ || KESP_IS_CONTEXT(template_),
                    "!template || KESP_IS_CONTEXT (template)", nullptr);
  kesp_return_val_if_fail(!parent || KESP_IS_CONTEXT (parent), nullptr);

  KespContext* context = KESP_CONTEXT(gtk_type_new(kesp_context_get_type()));
  kesp_object_sink(GTK_OBJECT(context));
  context->name = g_strdup(name ? name : "Unnamed");
  context->parent = parent;
  // Values are copied as resolved, flags as they are. Say the template inherits opacity 0.5: the
  // new context stores 0.5 but stays undefined, so under a parent with 0.8 it reads 0.8, and
  // without a parent it is the end of its chain and reads 0.5. The template's parent is not taken
  // over.
  if (template_) {
    context->opacity = kesp_context_get_opacity(template_);
    context->paint_mode = kesp_context_get_paint_mode(template_);
    context->image = kesp_context_get_image(template_);
    context->display = kesp_context_get_display(template_);
    context->opacity_defined = template_->opacity_defined;
    context->paint_mode_defined = template_->paint_mode_defined;
    context->image_defined = template_->image_defined;
    context->display_defined = template_->display_defined;
  }
  return context;
}

const char* kesp_context_get_name(KespContext* context) {
  CONTEXT_OR_CURRENT(context);
  context_return_val_if_fail(context, nullptr);
  // The string still belongs to the context and is gone once that is destroyed.
  return context->name;
}

KespContext* kesp_context_get_parent(KespContext* context) {
  CONTEXT_OR_CURRENT(context);
  context_return_val_if_fail(context, nullptr);
  return context->parent;
}

// A parent of none is taken literally and makes this context the end of its chain. The chain must
// stay free of cycles, since holder follows it until a context defines the attribute or has no
// parent. Inherited values can change here without any signal.
void kesp_context_set_parent(KespContext* context, KespContext* parent) {
  CONTEXT_OR_CURRENT(context);
  context_return_if_fail(context);
  kesp_return_if_fail(!parent || KESP_IS_CONTEXT (parent));
  context->parent = parent;
}

// ---- opacity

double kesp_context_get_opacity(KespContext* context) {
  CONTEXT_OR_CURRENT(context);
  context_return_val_if_fail(context, 1.0);
  return holder<&KespContext::opacity_defined>(context)->opacity;
}

void kesp_context_set_opacity(KespContext* context, double opacity) {
  CONTEXT_OR_CURRENT(context);
  context_return_if_fail(context);
  // If the context inherits its opacity, the value lands in an ancestor, and every other context
  // that inherits from there sees it too. To change one context alone, define the attribute on it
  // first.
  KespContext* h = holder<&KespContext::opacity_defined>(context);
  h->opacity = opacity;
  gtk_signal_emit(GTK_OBJECT(h), context_signals[OPACITY_CHANGED], opacity);
}

gboolean kesp_context_opacity_defined(KespContext* context) {
  CONTEXT_OR_CURRENT(context);
  context_return_val_if_fail(context, FALSE);
  // Tells about this context's own flag only; FALSE does not mean there is no value, as the getter
  // still finds one along the chain.
  return context->opacity_defined;
}

void kesp_context_define_opacity(KespContext* context, gboolean defined) {
  CONTEXT_OR_CURRENT(context);
  context_return_if_fail(context);
  // Has to come before the flag is set: with the flag already on, the getter would stop at this
  // context and return its old field. With 0.4 inherited, defining stores 0.4 here, and later
  // changes in the parent no longer show.
  if (defined) context->opacity = kesp_context_get_opacity(context);
  context->opacity_defined = defined;
}

// ---- paint mode

gint32 kesp_context_get_paint_mode(KespContext* context) {
  CONTEXT_OR_CURRENT(context);
  context_return_val_if_fail(context, 0);
  return holder<&KespContext::paint_mode_defined>(context)->paint_mode;
}

void kesp_context_set_paint_mode(KespContext* context, gint32 paint_mode) {
  CONTEXT_OR_CURRENT(context);
  context_return_if_fail(context);
  KespContext* h = holder<&KespContext::paint_mode_defined>(context);
  h->paint_mode = paint_mode;
  // Emitted without comparing old and new, so a handler that sets the paint mode again would call
  // itself without end.
  gtk_signal_emit(GTK_OBJECT(h), context_signals[PAINT_MODE_CHANGED], paint_mode);
}

gboolean kesp_context_paint_mode_defined(KespContext* context) {
  CONTEXT_OR_CURRENT(context);
  context_return_val_if_fail(context, FALSE);
  return context->paint_mode_defined;
}

void kesp_context_define_paint_mode(KespContext* context, gboolean defined) {
  CONTEXT_OR_CURRENT(context);
  context_return_if_fail(context);
  if (defined) context->paint_mode = kesp_context_get_paint_mode(context);
  context->paint_mode_defined = defined;
}

// ---- image

KespImage* kesp_context_get_image(KespContext* context) {
  CONTEXT_OR_CURRENT(context);
  context_return_val_if_fail(context, nullptr);
  // No reference is added for the caller.
  return holder<&KespContext::image_defined>(context)->image;
}

void kesp_context_set_image(KespContext* context, KespImage* image) {
  CONTEXT_OR_CURRENT(context);
  context_return_if_fail(context);
  KespContext* h = holder<&KespContext::image_defined>(context);
  // Compared with the holder's image and not with the context's own field, which may be out of
  // date while the attribute is inherited.
  if (image == h->image) return;
  h->image = image;
  gtk_signal_emit(GTK_OBJECT(h), context_signals[IMAGE_CHANGED], image);
}

gboolean kesp_context_image_defined(KespContext* context) {
  CONTEXT_OR_CURRENT(context);
  context_return_val_if_fail(context, FALSE);
  return context->image_defined;
}

void kesp_context_define_image(KespContext* context, gboolean defined) {
  CONTEXT_OR_CURRENT(context);
  context_return_if_fail(context);
  if (defined) context->image = kesp_context_get_image(context);
  // Undefining leaves the copied pointer in the field. It is read again if this context is the
  // last of its chain.
  context->image_defined = defined;
}

// ---- display

QDisplay* kesp_context_get_display(KespContext* context) {
  CONTEXT_OR_CURRENT(context);
  context_return_val_if_fail(context, nullptr);
  return holder<&KespContext::display_defined>(context)->display;
}

void kesp_context_set_display(KespContext* context, QDisplay* display) {
  KespContext* asked = context;  // the image is set through the same argument
  CONTEXT_OR_CURRENT(context);
  context_return_if_fail(context);
  // Image and display can have different holders. If a child defines its display but inherits its
  // image, the display is stored in the child and the image in the parent; this is why the image
  // setter is given the context asked for and not this holder.
  KespContext* h = holder<&KespContext::display_defined>(context);
  // Setting the same display again also leaves the image alone, even if that was changed
  // separately in the meantime.
  if (display == h->display) return;
  h->display = display;
  // The new display is already stored at this point, so "image_changed" handlers that ask for it
  // get the new one. Clearing the display keeps the image that was set.
  if (display) kesp_context_set_image(asked, kesp_display_image(display));
  gtk_signal_emit(GTK_OBJECT(h), context_signals[DISPLAY_CHANGED], display);
}

gboolean kesp_context_display_defined(KespContext* context) {
  CONTEXT_OR_CURRENT(context);
  context_return_val_if_fail(context, FALSE);
  return context->display_defined;
}

void kesp_context_define_display(KespContext* context, gboolean defined) {
  CONTEXT_OR_CURRENT(context);
  context_return_if_fail(context);
  // Only the display is copied; the image keeps its own flag and value.
  if (defined) context->display = kesp_context_get_display(context);
  context->display_defined = defined;
}

// ---- slots

KespContext* kesp_context_get_current() { return current_context; }
// Affects every later call that passes none as its context. With none stored here, those calls
// fail their check.
void kesp_context_set_current(KespContext* context) { current_context = context; }
KespContext* kesp_context_get_user() { return user_context; }
// This slot and the default one are just stored and handed back; no lookup here falls back on
// them.
void kesp_context_set_user(KespContext* context) { user_context = context; }
KespContext* kesp_context_get_default() { return default_context; }
void kesp_context_set_default(KespContext* context) { default_context = context; }

KespContext* kesp_context_get_standard() {
  if (!standard_context) {
    // Without template or parent it starts with the values from kesp_context_init: opacity 1.0,
    // paint mode 0, no image and no display.
    standard_context = kesp_context_new("Standard", nullptr, nullptr);
    gtk_quit_add_destroy(1, GTK_OBJECT(standard_context));
  }
  return standard_context;
}
