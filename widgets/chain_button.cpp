/*
 * A two-state button with a linked or a broken chain as its picture, set between two drawn lines
 * that reach out from it like a bracket. The instance initializer makes the children and connects
 * the handlers, and kesp_chain_button_new lays them out for a position. The pictures need a
 * window, so they are made when the widget is realized; until then a change of state is only
 * recorded in active. Afterwards clicks and kesp_chain_button_set_active both swap the picture
 * through show_picture.
 */
#include "widgets/chain_button.h"

#include <utility>

#include "base/check.h"
#include "widgets/chain_button_xpm.h"

namespace {

void show_picture(KespChainButton* button) {
  // The realize handler can return without making the pictures, so a realized widget may still
  // have none.
  if (!button->pixmap) return;
  if (button->active)
    gtk_pixmap_set(GTK_PIXMAP(button->pixmap), button->chain, button->chain_mask);
  else
    gtk_pixmap_set(GTK_PIXMAP(button->pixmap), button->broken, button->broken_mask);
}

void kesp_chain_button_realize(GtkWidget* widget, gpointer data) {
  auto* button = KESP_CHAIN_BUTTON(data);
  GtkWidget* parent = widget->parent;
  // The pictures are created for the parent's window and use its background colour where they are
  // transparent, so the parent must be realized first.
  if (!parent || !GTK_WIDGET_REALIZED(parent)) return;
  // A widget realized again (after a reparent) keeps its pictures.
  if (button->pixmap) return;
  GdkColor* background = &parent->style->bg[GTK_STATE_NORMAL];
  // Odd positions stack the parts vertically; kesp_chain_button_new makes the same test for its
  // layout.
  const bool vertical = button->position % 2 != 0;
  button->chain = gdk_pixmap_create_from_xpm_d(
      parent->window, &button->chain_mask, background,
      (gchar**)(vertical ? chain_ver_xpm : chain_hor_xpm));
  button->broken = gdk_pixmap_create_from_xpm_d(
      parent->window, &button->broken_mask, background,
      (gchar**)(vertical ? broken_ver_xpm : broken_hor_xpm));
  button->pixmap = button->active ? gtk_pixmap_new(button->chain, button->chain_mask)
                                  : gtk_pixmap_new(button->broken, button->broken_mask);
  gtk_container_add(GTK_CONTAINER(button->button), button->pixmap);
  gtk_widget_show(button->pixmap);
  // kesp_chain_button_new shows only the lines. The button appears here, together with its
  // picture, and so is not seen empty.
  gtk_widget_show(button->button);
}

// The pictures stay ours besides the reference the picture widget takes.
void kesp_chain_button_destroyed(GtkWidget*, gpointer data) {
  auto* button = static_cast<KespChainButton*>(data);
  // Each pointer is cleared once released, because GTK may emit "destroy" more than once and a
  // second run must find nothing to release.
  for (GdkPixmap** p : {&button->chain, &button->chain_mask, &button->broken,
                        &button->broken_mask})
    if (*p) {
      gdk_pixmap_unref(*p);
      *p = nullptr;
    }
  button->pixmap = nullptr;
}

void kesp_chain_button_init(GTypeInstance* instance, gpointer) {
  auto* button = reinterpret_cast<KespChainButton*>(instance);
  // Only a starting value: the initializer runs inside gtk_type_new, before kesp_chain_button_new
  // can store the position asked for.
  button->position = KESP_CHAIN_TOP;
  button->button = gtk_button_new();
  button->line1 = gtk_drawing_area_new();
  button->line2 = gtk_drawing_area_new();
  button->pixmap = nullptr;
  button->broken = button->chain = nullptr;
  button->broken_mask = button->chain_mask = nullptr;
  button->active = FALSE;
  gtk_signal_connect(GTK_OBJECT(button->button), "clicked",
                     GTK_SIGNAL_FUNC(kesp_chain_button_callback), button);
  gtk_signal_connect(GTK_OBJECT(button), "realize", GTK_SIGNAL_FUNC(kesp_chain_button_realize),
                     button);
  gtk_signal_connect(GTK_OBJECT(button), "destroy", GTK_SIGNAL_FUNC(kesp_chain_button_destroyed),
                     button);
  gtk_signal_connect(GTK_OBJECT(button->line1), "expose_event",
                     GTK_SIGNAL_FUNC(kesp_chain_button_draw_lines), button);
  gtk_signal_connect(GTK_OBJECT(button->line2), "expose_event",
                     GTK_SIGNAL_FUNC(kesp_chain_button_draw_lines), button);
}

}  // namespace

GtkType kesp_chain_button_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespChainButton");
    info.object_size = sizeof(KespChainButton);
    info.class_size = sizeof(KespChainButtonClass);
    info.object_init_func = kesp_chain_button_init;
    type = gtk_type_unique(gtk_table_get_type(), &info);
  }
  return type;
}

GtkWidget* kesp_chain_button_new(int position) {
  auto* button = KESP_CHAIN_BUTTON(gtk_type_new(KESP_TYPE_CHAIN_BUTTON));
  GtkTable* table = GTK_TABLE(button);
  button->position = position;
  const GtkAttachOptions shrink = GTK_SHRINK;
  // The button keeps its own size in the middle cell while the lines expand and fill the rest.
  // line1 has to be the upper or left one, as kesp_chain_button_draw_lines works out from it which
  // edge touches the button.
  if (position % 2) {
    gtk_table_resize(table, 3, 1);
    gtk_table_attach(table, button->button, 0, 1, 1, 2, shrink, shrink, 0, 0);
    gtk_table_attach_defaults(table, button->line1, 0, 1, 0, 1);
    gtk_table_attach_defaults(table, button->line2, 0, 1, 2, 3);
  } else {
    gtk_table_resize(table, 1, 3);
    gtk_table_attach(table, button->button, 1, 2, 0, 1, shrink, shrink, 0, 0);
    gtk_table_attach_defaults(table, button->line1, 0, 1, 0, 1);
    gtk_table_attach_defaults(table, button->line2, 2, 3, 0, 1);
  }
  gtk_widget_show(button->line1);
  gtk_widget_show(button->line2);
  gtk_button_set_relief(GTK_BUTTON(button->button), GTK_RELIEF_NONE);
  return GTK_WIDGET(button);
}

void kesp_chain_button_set_active(KespChainButton* button, gboolean is_active) {
  kesp_return_if_fail(KESP_IS_CHAIN_BUTTON(button));
  // Reduces any non-zero value to 1, so that setting 5 on an active button counts as no change.
  is_active = is_active != FALSE;
  if (button->active == is_active) return;
  button->active = is_active;
  if (GTK_WIDGET_REALIZED(button)) show_picture(button);
}

gboolean kesp_chain_button_get_active(KespChainButton* button) {
  kesp_return_val_if_fail(KESP_IS_CHAIN_BUTTON(button), FALSE);
  return button->active;
}

// Connected in the initializer, ahead of handlers added to the button later, so those already read
// the new state.
void kesp_chain_button_callback(GtkWidget*, gpointer data) {
  kesp_return_if_fail(KESP_IS_CHAIN_BUTTON(data));
  auto* button = KESP_CHAIN_BUTTON(data);
  button->active = !button->active;
  if (GTK_WIDGET_REALIZED(button)) show_picture(button);
}

gboolean kesp_chain_button_draw_lines(GtkWidget* widget, GdkEventExpose*, gpointer data) {
  kesp_return_val_if_fail(KESP_IS_CHAIN_BUTTON(data), FALSE);
  auto* button = KESP_CHAIN_BUTTON(data);
  gdk_window_clear(widget->window);
  const int w = widget->allocation.width, h = widget->allocation.height;
  const GdkPoint c = {gint(w / 2), gint(h / 2)};
  // 1 for the line before the button, which runs to its far edge, and -1 for the line after it,
  // which runs to edge 0. On the right side, with an area of 20 by 40, line1 goes from (6,20) over
  // (10,20) to (10,39), and line2 joins (6,20), (10,20) and (10,0).
  const int s = widget == button->line1 ? 1 : -1;
  GdkPoint p[3];
  GtkShadowType shadow;
  switch (button->position) {
    case KESP_CHAIN_LEFT:
      p[0] = {gint(c.x + 4), c.y};
      p[2] = {c.x, gint(s == 1 ? h - 1 : 0)};
      shadow = GTK_SHADOW_ETCHED_IN;
      break;
    case KESP_CHAIN_RIGHT:
      p[0] = {gint(c.x - 4), c.y};
      p[2] = {c.x, gint(s == 1 ? h - 1 : 0)};
      shadow = GTK_SHADOW_ETCHED_OUT;
      break;
    case KESP_CHAIN_TOP:
      p[0] = {c.x, gint(c.y + 4)};
      p[2] = {gint(s == 1 ? w - 1 : 0), c.y};
      shadow = GTK_SHADOW_ETCHED_OUT;
      break;
    case KESP_CHAIN_BOTTOM:
      p[0] = {c.x, gint(c.y - 4)};
      p[2] = {gint(s == 1 ? w - 1 : 0), c.y};
      shadow = GTK_SHADOW_ETCHED_IN;
      break;
    default: return FALSE;
  }
  p[1] = c;
  // GTK shades each segment by its direction, so both halves must be drawn the same way round. On
  // the right side line2 is reversed and, like line1, runs downwards; on the left line1 is
  // reversed and both run upwards.
  if ((shadow == GTK_SHADOW_ETCHED_OUT && s == -1) || (shadow == GTK_SHADOW_ETCHED_IN && s == 1))
    std::swap(p[0], p[2]);
  gtk_draw_polygon(widget->style, widget->window, GTK_STATE_NORMAL, shadow, p, 3, FALSE);
  return FALSE;
}
