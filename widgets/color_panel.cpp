/*
 * Draws a colour swatch and lets a click edit it through a colour notebook. The drawing area
 * carries a pointer to its panel as user data, and color_panel_events uses it both to paint and to
 * open the notebook. The notebook is built at the first click and then reused; its answer arrives
 * in color_panel_select_callback, which changes the stored colour only on OK. Frame and panel may
 * be freed in either order, so the link between them is cut when one of them goes.
 */
#include "widgets/color_panel.h"

#include "widgets/color_notebook.h"
#include "widgets/widgets_ports.h"

namespace {

void color_panel_draw(ColorPanel* panel) {
  ColorPanelPrivate* p = panel->private_part;
  GtkWidget* widget = p->drawing_area;
  // Without a graphics context there has been no exposure yet; the first one creates it and paints
  // the colour stored by then.
  if (!p->gc) return;
  GdkColor fg = {};
  fg.pixel = kesp_widgets_colour_pixel(panel->color[0], panel->color[1], panel->color[2]);
  gdk_gc_set_foreground(p->gc, &fg);
  gdk_draw_rectangle(widget->window, p->gc, TRUE, 0, 0, widget->allocation.width,
                     widget->allocation.height);
}

void color_panel_select_callback(int r, int g, int b, int state, gpointer client_data) {
  auto* panel = static_cast<ColorPanel*>(client_data);
  ColorPanelPrivate* p = panel->private_part;
  // Ignores a report that arrives before color_notebook_new has returned and the pointer is
  // stored.
  if (!p->color_notebook) return;
  switch (state) {
    case NOTEBOOK_STATE_OK:
      panel->color[0] = (guchar)r;
      panel->color[1] = (guchar)g;
      panel->color[2] = (guchar)b;
      color_panel_draw(panel);
      color_notebook_hide(p->color_notebook);
      p->color_notebook_active = FALSE;
      break;
    case NOTEBOOK_STATE_CANCEL:
      color_notebook_hide(p->color_notebook);
      p->color_notebook_active = FALSE;
      break;
    default: break;
  }
}

gboolean color_panel_events(GtkWidget* widget, GdkEvent* event, gpointer) {
  auto* panel = static_cast<ColorPanel*>(gtk_object_get_user_data(GTK_OBJECT(widget)));
  if (!panel) return FALSE;  // the panel was freed before its frame
  ColorPanelPrivate* p = panel->private_part;
  switch (event->type) {
    case GDK_EXPOSE:
      // Made here because the context needs the area's window, which exists once the area is
      // exposed.
      if (!p->gc) p->gc = gdk_gc_new(widget->window);
      color_panel_draw(panel);
      break;
    case GDK_BUTTON_PRESS:
      if (event->button.button != 1) break;
      if (!p->color_notebook) {
        // Gives null when no selector is registered; the pointer then stays null and the next
        // click tries again.
        p->color_notebook = color_notebook_new(panel->color[0], panel->color[1], panel->color[2],
                                               color_panel_select_callback, panel, FALSE);
        p->color_notebook_active = TRUE;
      } else {
        // A click while the notebook is open resets it to the panel's colour, old and current
        // alike, dropping a choice not yet confirmed.
        if (!p->color_notebook_active) color_notebook_show(p->color_notebook);
        color_notebook_set_color(p->color_notebook, panel->color[0], panel->color[1],
                                 panel->color[2], TRUE);
      }
      break;
    default: break;
  }
  return FALSE;
}

void color_panel_area_destroyed(GtkWidget*, gpointer data) {
  static_cast<ColorPanelPrivate*>(data)->drawing_area = nullptr;
}

}  // namespace

ColorPanel* color_panel_new(const guchar* color, int width, int height) {
  auto* panel = g_new0(ColorPanel, 1);
  panel->private_part = g_new0(ColorPanelPrivate, 1);
  if (color) {
    panel->color[0] = color[0];
    panel->color[1] = color[1];
    panel->color[2] = color[2];
  }
  panel->widget = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(panel->widget), GTK_SHADOW_IN);
  GtkWidget* area = gtk_drawing_area_new();
  panel->private_part->drawing_area = area;
  gtk_drawing_area_size(GTK_DRAWING_AREA(area), width, height);
  gtk_widget_set_events(area, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK);
  gtk_object_set_user_data(GTK_OBJECT(area), panel);
  gtk_signal_connect(GTK_OBJECT(area), "event", GTK_SIGNAL_FUNC(color_panel_events), nullptr);
  gtk_signal_connect(GTK_OBJECT(area), "destroy", GTK_SIGNAL_FUNC(color_panel_area_destroyed),
                     panel->private_part);
  gtk_container_add(GTK_CONTAINER(panel->widget), area);
  gtk_widget_show(area);
  return panel;
}

void color_panel_free(ColorPanel* panel) {
  if (!panel) return;
  ColorPanelPrivate* p = panel->private_part;
  if (p->color_notebook) {
    color_notebook_hide(p->color_notebook);
    color_notebook_free(p->color_notebook);
  }
  if (p->gc) gdk_gc_unref(p->gc);
  // The frame is the dialog's and may outlive the panel.
  if (p->drawing_area) {
    // Later events on the surviving area then find no panel and return early, and its destroy
    // handler, disconnected next, cannot write to the freed private part.
    gtk_object_set_user_data(GTK_OBJECT(p->drawing_area), nullptr);
    gtk_signal_disconnect_by_func(GTK_OBJECT(p->drawing_area),
                                  GTK_SIGNAL_FUNC(color_panel_area_destroyed), p);
  }
  g_free(p);
  g_free(panel);
}
