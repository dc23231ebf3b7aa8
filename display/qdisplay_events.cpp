#include "display/qdisplay_events.h"

#include "base/settings.h"
#include "display/display_ports.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_scroll.h"
#include "display/qdisplay_update.h"
#include "display/selection_outline.h"


void qdisplay_complete(QDisplay* d, GdkWindow* window, int width, int height) {
  d->select = selection_outline_new(window, d, marching_speed);
  d->disp_width = width;
  d->disp_height = height;
  if (window) {
    d->scroll_gc = gdk_gc_new(window);
    gdk_gc_set_exposures(d->scroll_gc, TRUE);
  }
  if (d->hsbdata)
    g_signal_connect(d->hsbdata, "value_changed", G_CALLBACK(qdisplay_hscrollbar_update), d);
  if (d->vsbdata)
    g_signal_connect(d->vsbdata, "value_changed", G_CALLBACK(qdisplay_vscrollbar_update), d);
  // A new view may come with offsets of another: bounded before any block
  // is rendered from them.
  qdisplay_bound_offsets(d);
  qdisplay_setup_scrollbars_and_rulers(d);
}

gboolean qdisplay_canvas_event(GtkWidget* canvas, GdkEvent* event) {
  auto* d = static_cast<QDisplay*>(gtk_object_get_user_data(GTK_OBJECT(canvas)));
  if (!d || !canvas->window) return FALSE;
  if (!d->select)
    qdisplay_complete(d, canvas->window, canvas->allocation.width, canvas->allocation.height);

  switch (event->type) {
    case GDK_EXPOSE: {
      const GdkRectangle& r = event->expose.area;
      qdisplay_expose_clamped(d, r.x, r.y, r.width, r.height);
      // Drawn now: waiting for some unrelated flush would leave a new or
      // uncovered window blank.
      qdisplay_flush(d);
      break;
    }
    case GDK_CONFIGURE:
      if (canvas->allocation.width != d->disp_width || canvas->allocation.height != d->disp_height) {
        d->disp_width = canvas->allocation.width;
        d->disp_height = canvas->allocation.height;
        qdisplay_resize(d, FALSE, FALSE);
        // The centring may have moved the image: nothing else redraws it.
        qdisplay_expose_full(d);
        qdisplay_flush(d);
      }
      break;
    case GDK_BUTTON_PRESS:
      if (event->button.button == 3 && d->popup) {
        gtk_menu_popup(GTK_MENU(d->popup), nullptr, nullptr, nullptr, nullptr, 3,
                       event->button.time);
        return TRUE;
      }
      break;
    case GDK_KEY_RELEASE:
      return TRUE;
    default:
      break;  // STAND-IN: the tools and scrolling take the other events later
  }
  return FALSE;
}

gboolean qdisplay_shell_event(GtkWidget*, GdkEvent* event, QDisplay* d) {
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_KEY_PRESS)
    qdisplay_shell_port().set_context_display(d);
  return FALSE;
}

gboolean qdisplay_origin_press(GtkWidget* w, GdkEventButton* event, QDisplay* d) {
  if (event->button == 1 && d->popup)
    gtk_menu_popup(GTK_MENU(d->popup), nullptr, nullptr, nullptr, nullptr, 1, event->time);
  g_signal_stop_emission_by_name(w, "button_press_event");
  return FALSE;
}

// STAND-IN: pixels with no unit, until the pointer readout is built.
void qdisplay_resize_cursor_label(QDisplay* d) {
  g_strlcpy(d->cursor_format_str, "%s%d%s%d", sizeof d->cursor_format_str);
  if (d->cursor_label) gtk_widget_set_size_request(d->cursor_label, 80, -1);
}
