/*
 * Draws the toolbox's two-colour patch and turns clicks on it into palette changes or an edit in
 * the colour notebook. A click is mapped to a zone by color_area_target; the notebook answers
 * through color_area_select_callback, which writes to the palette. Drawing goes to an off-screen
 * pixmap that is then copied to the window, and it does nothing until a configure event has made
 * the pixmap and an expose event the graphics context. The state is file-wide, so there is one
 * area and one notebook at a time.
 */
#include "app/color_area.h"

#include <string.h>

#include <initializer_list>

#include "resources/palettes.h"
#include "widgets/color_notebook.h"

int active_color = FOREGROUND;

namespace {
GtkWidget* color_area = nullptr;
GdkPixmap* color_area_pixmap = nullptr;
GdkGC* color_area_gc = nullptr;
GdkPixmap* default_pixmap = nullptr;
GdkPixmap* swap_pixmap = nullptr;
ColorNotebook* color_notebook = nullptr;
gboolean edit_active = FALSE;
// The colour the open notebook writes to. It is kept apart from active_color so that activating
// the other square during an edit does not redirect the edit.
int edit_color = FOREGROUND;
guchar revert_fg[3], revert_bg[3];
// Scratch pixels for color_area_draw_rect, a whole image rather than one row; it grows on demand
// and color_area_free releases it.
guchar* row_buffer = nullptr;
gsize row_buffer_size = 0;

// Each square takes 65% of the area, rounded down: 54 by 42 gives 35 by 27. The background square
// then starts at x = 54 - 35 = 19, so the two overlap and leave two free corners of 19 by 15 for
// the icons.
void square_size(int width, int height, int* w, int* h) {
  *w = int(width * 0.65);
  *h = int(height * 0.65);
}

void color_area_draw() {
  if (!color_area_pixmap || !color_area_gc || !color_area || !color_area->window) return;
  int width, height;
  gdk_drawable_get_size(color_area_pixmap, &width, &height);
  int w, h;
  square_size(width, height, &w, &h);
  GtkStyle* style = color_area->style;

  gdk_gc_set_foreground(color_area_gc, &style->bg[GTK_STATE_NORMAL]);
  gdk_draw_rectangle(color_area_pixmap, color_area_gc, TRUE, 0, 0, width, height);

  // The background goes first so that the foreground square covers the overlap, as
  // color_area_target expects. The sunken shadow marks the active colour.
  guchar r, g, b;
  palette_get_background(&r, &g, &b);
  color_area_draw_rect(color_area_pixmap, color_area_gc, width - w, height - h, w, h, r, g, b);
  gtk_paint_shadow(style, color_area_pixmap, GTK_STATE_NORMAL,
                   active_color == BACKGROUND ? GTK_SHADOW_IN : GTK_SHADOW_OUT, nullptr,
                   color_area, nullptr, width - w, height - h, w, h);

  palette_get_foreground(&r, &g, &b);
  color_area_draw_rect(color_area_pixmap, color_area_gc, 0, 0, w, h, r, g, b);
  gtk_paint_shadow(style, color_area_pixmap, GTK_STATE_NORMAL,
                   active_color == FOREGROUND ? GTK_SHADOW_IN : GTK_SHADOW_OUT, nullptr,
                   color_area, nullptr, 0, 0, w, h);

  int iw, ih;
  if (default_pixmap) {
    gdk_drawable_get_size(default_pixmap, &iw, &ih);
    gdk_draw_drawable(color_area_pixmap, color_area_gc, default_pixmap, 0, 0, 0, height - ih, iw,
                      ih);
  }
  if (swap_pixmap) {
    gdk_drawable_get_size(swap_pixmap, &iw, &ih);
    gdk_draw_drawable(color_area_pixmap, color_area_gc, swap_pixmap, 0, 0, width - iw, 0, iw, ih);
  }
  gdk_draw_drawable(color_area->window, color_area_gc, color_area_pixmap, 0, 0, 0, 0, width,
                    height);
}

void set_edited(int which, int r, int g, int b) {
  if (which == FOREGROUND)
    palette_set_foreground(r, g, b);
  else
    palette_set_background(r, g, b);
}

// Live updates have already changed the palette, so Cancel has to write the saved colours back. It
// restores both, which also undoes a swap made during the edit. A call that arrives before
// color_notebook_new has returned finds no notebook stored and is ignored.
void color_area_select_callback(int r, int g, int b, int state, gpointer) {
  if (!color_notebook) return;
  switch (state) {
    case 0:  // OK
      color_notebook_hide(color_notebook);
      edit_active = FALSE;
      set_edited(edit_color, r, g, b);
      break;
    case 1:  // Cancel
      color_notebook_hide(color_notebook);
      edit_active = FALSE;
      palette_set_foreground(revert_fg[0], revert_fg[1], revert_fg[2]);
      palette_set_background(revert_bg[0], revert_bg[1], revert_bg[2]);
      break;
    case 2:  // a live update
      set_edited(edit_color, r, g, b);
      break;
    default:
      break;
  }
}

void color_area_edit() {
  // The colours for Cancel are saved only when no edit is open. Clicking the other square's colour
  // into an open notebook changes the target but keeps the first saved pair.
  if (!edit_active) {
    palette_get_foreground(&revert_fg[0], &revert_fg[1], &revert_fg[2]);
    palette_get_background(&revert_bg[0], &revert_bg[1], &revert_bg[2]);
  }
  guchar r, g, b;
  if (active_color == FOREGROUND)
    palette_get_foreground(&r, &g, &b);
  else
    palette_get_background(&r, &g, &b);
  // Set before the notebook gets its new colour, so that an update caused by that already goes to
  // the right target.
  edit_color = active_color;

  if (!color_notebook) {
    color_notebook = color_notebook_new(r, g, b, color_area_select_callback, nullptr, TRUE);
    edit_active = color_notebook != nullptr;
    return;
  }
  if (edit_active) {
    gdk_window_raise(color_notebook->shell->window);
  } else {
    color_notebook_show(color_notebook);
    edit_active = TRUE;
  }
  color_notebook_set_color(color_notebook, r, g, b, TRUE);
}

gboolean color_area_events(GtkWidget* widget, GdkEvent* event, gpointer) {
  switch (event->type) {
    case GDK_CONFIGURE:
      // The pixmap must match the new allocation, so it is replaced rather than reused; its
      // content is undefined until the next draw.
      if (color_area_pixmap) g_object_unref(color_area_pixmap);
      color_area_pixmap = gdk_pixmap_new(widget->window, widget->allocation.width,
                                         widget->allocation.height, -1);
      break;
    case GDK_EXPOSE:
      if (GTK_WIDGET_DRAWABLE(widget)) {
        if (!color_area_gc) color_area_gc = gdk_gc_new(widget->window);
        color_area_draw();
      }
      break;
    case GDK_BUTTON_PRESS: {
      if (event->button.button != 1 || !color_area_pixmap) break;
      int width, height;
      gdk_drawable_get_size(color_area_pixmap, &width, &height);
      ColorAreaTarget zone =
          color_area_target(int(event->button.x), int(event->button.y), width, height);
      switch (zone) {
        case COLOR_AREA_FOREGROUND:
        case COLOR_AREA_BACKGROUND: {
          int target = zone == COLOR_AREA_FOREGROUND ? FOREGROUND : BACKGROUND;
          if (active_color == target) {
            color_area_edit();
          } else {
            active_color = target;
            color_area_draw();
          }
          break;
        }
        case COLOR_AREA_SWAP:
          palette_swap_colors();
          color_area_draw();
          break;
        case COLOR_AREA_DEFAULT:
          palette_set_default_colors();
          color_area_draw();
          break;
        case COLOR_AREA_NONE:
          break;
      }
      break;
    }
    default:
      break;
  }
  return FALSE;
}

// Clearing the pointers turns later color_area_update calls into no-ops. The icons and the
// notebook stay until color_area_free.
void color_area_destroyed(GtkWidget*, gpointer) {
  color_area = nullptr;
  if (color_area_pixmap) g_object_unref(color_area_pixmap);
  if (color_area_gc) g_object_unref(color_area_gc);
  color_area_pixmap = nullptr;
  color_area_gc = nullptr;
}
}  // namespace

// The comparisons are strict, so border pixels belong to no zone. In a 54 by 42 area, (25, 20)
// lies in both squares and gives the foreground, (10, 35) the reset icon, (45, 5) the swap icon
// and (35, 5) nothing.
ColorAreaTarget color_area_target(int x, int y, int width, int height) {
  int w, h;
  square_size(width, height, &w, &h);
  if (x > 0 && x < w && y > 0 && y < h) return COLOR_AREA_FOREGROUND;
  if (x > width - w && x < width && y > height - h && y < height) return COLOR_AREA_BACKGROUND;
  if (x > 0 && x < width - w && y > h && y < height) return COLOR_AREA_DEFAULT;
  if (x > w && x < width && y > 0 && y < height - h) return COLOR_AREA_SWAP;
  return COLOR_AREA_NONE;
}

GtkWidget* color_area_create(int width, int height, GdkPixmap* default_pix, GdkPixmap* swap_pix) {
  color_area = gtk_drawing_area_new();
  gtk_widget_set_size_request(color_area, width, height);
  // Configure events need no mask here, because GtkDrawingArea sends them itself when it is
  // realized or resized.
  gtk_widget_set_events(color_area, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK |
                                        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(color_area, "event", G_CALLBACK(color_area_events), nullptr);
  g_signal_connect(color_area, "destroy", G_CALLBACK(color_area_destroyed), nullptr);
  for (GdkPixmap** slot : {&default_pixmap, &swap_pixmap})
    if (*slot) g_object_unref(*slot);
  default_pixmap = default_pix ? GDK_PIXMAP(g_object_ref(default_pix)) : nullptr;
  swap_pixmap = swap_pix ? GDK_PIXMAP(g_object_ref(swap_pix)) : nullptr;
  return color_area;
}

void color_area_update() { color_area_draw(); }

// Rows are padded to a multiple of four pixels: a width of 35 gives 36 * 3 = 108 bytes per row.
// The first row is filled pixel by pixel and then copied to the others without the padding. An
// empty or negative size draws nothing.
void color_area_draw_rect(GdkDrawable* drawable, GdkGC* gc, int x, int y, int width, int height,
                          guchar r, guchar g, guchar b) {
  if (width <= 0 || height <= 0) return;
  gsize rowstride = gsize((width + 3) / 4 * 4) * 3;
  gsize needed = gsize(height) * rowstride;
  if (row_buffer_size < needed) {
    row_buffer = static_cast<guchar*>(g_realloc(row_buffer, needed));
    row_buffer_size = needed;
  }
  for (int i = 0; i < width; i++) {
    row_buffer[i * 3] = r;
    row_buffer[i * 3 + 1] = g;
    row_buffer[i * 3 + 2] = b;
  }
  for (int j = 1; j < height; j++)
    memcpy(row_buffer + gsize(j) * rowstride, row_buffer, gsize(width) * 3);
  gdk_draw_rgb_image(drawable, gc, x, y, width, height, GDK_RGB_DITHER_MAX, row_buffer,
                     int(rowstride));
}

// An edit still open is dropped without restoring anything, so the palette keeps the last live
// update. The reset pointers let a new area and notebook be made later.
void color_area_free() {
  if (color_notebook) color_notebook_free(color_notebook);
  color_notebook = nullptr;
  edit_active = FALSE;
  for (GdkPixmap** slot : {&default_pixmap, &swap_pixmap}) {
    if (*slot) g_object_unref(*slot);
    *slot = nullptr;
  }
  g_free(row_buffer);
  row_buffer = nullptr;
  row_buffer_size = 0;
}

ColorNotebook* color_area_notebook() { return color_notebook; }
gboolean color_area_edit_active() { return edit_active; }
