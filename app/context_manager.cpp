/*
 * Sets up the default and user contexts at start and releases them at the end. In between, two
 * signal handlers keep menu sensitivity in step with the user context's display and drop its image
 * once that leaves the image set.
 */
#include "app/context_manager.h"

#include "app/kesp_context.h"
#include "display/qdisplay_ops.h"
#include "model/kesp_image.h"

namespace {
// Zero means not connected, since GTK handler ids start at 1.
gulong display_handler = 0;
gulong image_remove_handler = 0;

void user_display_changed(GtkObject*, gpointer display, gpointer) {
  qdisplay_set_menu_sensitivity(static_cast<QDisplay*>(display));
}

void image_set_remove(GtkObject*, gpointer image, gpointer user) {
  auto* context = static_cast<KespContext*>(user);
  // Removing some other image leaves the context alone.
  if (kesp_context_get_image(context) == image) kesp_context_set_image(context, nullptr);
}
}  // namespace

void context_manager_init() {
  kesp_context_get_standard();
  kesp_context_set_default(kesp_context_new("Default", nullptr, nullptr));
  KespContext* user = kesp_context_new("User", nullptr, nullptr);
  kesp_context_set_user(user);
  // The user context is also the current one, so context_manager_free clears both.
  kesp_context_set_current(user);

  display_handler = gtk_signal_connect(GTK_OBJECT(user), "display_changed",
                                       GTK_SIGNAL_FUNC(user_display_changed), nullptr);
  if (image_set)
    image_remove_handler = gtk_signal_connect(GTK_OBJECT(image_set), "remove",
                                              GTK_SIGNAL_FUNC(image_set_remove), user);
}

void context_manager_free() {
  // The image set outlives the contexts: its handler must not keep a
  // released context as its data.
  if (image_remove_handler && image_set)
    gtk_signal_disconnect(GTK_OBJECT(image_set), image_remove_handler);
  image_remove_handler = 0;
  if (KespContext* user = kesp_context_get_user()) {
    // Disconnected before the unref, which may destroy the object.
    if (display_handler) gtk_signal_disconnect(GTK_OBJECT(user), display_handler);
    gtk_object_unref(GTK_OBJECT(user));
  }
  display_handler = 0;
  kesp_context_set_user(nullptr);
  kesp_context_set_current(nullptr);
  if (KespContext* def = kesp_context_get_default()) gtk_object_unref(GTK_OBJECT(def));
  kesp_context_set_default(nullptr);
}
