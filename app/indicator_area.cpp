/*
 * Draws the active brush and the active pattern into two small fixed-size previews and, while a
 * button is held, into larger popups. Both kinds go through convert_row, which turns one buffer
 * row into preview bytes; the `mask` argument chooses gray brush output or RGB pattern output all
 * the way down. The widgets are kept in file-level slots that indicator_area_create fills and
 * indicator_area_free clears, and the update functions do nothing while the table slot is null.
 * The popups are made on first use and then reused.
 */
#include "app/indicator_area.h"

#include <string.h>

#include <vector>

#include "base/flags.h"
#include "pixel/temp_buf.h"
#include "resources/brush.h"
#include "resources/brushes.h"
#include "resources/patterns.h"

namespace {
const int PREVIEW = INDICATOR_PREVIEW_SIZE;

GtkWidget* indicator_table = nullptr;
GtkWidget* brush_preview = nullptr;
GtkWidget* pattern_preview = nullptr;
GtkWidget* brush_popup = nullptr;
GtkWidget* brush_popup_preview = nullptr;
GtkWidget* pattern_popup = nullptr;
GtkWidget* pattern_popup_preview = nullptr;

TempBuf* active_brush_mask() {
  KespBrush* brush = brushes_get_active();
  return brush ? kesp_brush_get_mask(brush) : nullptr;
}
TempBuf* active_pattern_pixels() {
  Pattern* pattern = patterns_get_active();
  return pattern ? pattern->mask : nullptr;
}

// One row of the buffer at full width as preview pixels.
void convert_row(TempBuf* buf, bool mask, int row, int width, guchar* out) {
  // Rows are packed without padding: row 2 of a 30 pixel wide RGB buffer starts at byte 2 * 30 * 3
  // = 180. The gsize casts keep the product from overflowing an int.
  const guchar* src = temp_buf_data(buf) + gsize(row) * gsize(buf->width) * gsize(buf->bytes);
  for (int x = 0; x < width; x++) {
    if (mask) {
      // Inverted so that the brush appears dark on white: mask value 255 gives 0 (black), and 0
      // gives 255, the same white as the background.
      out[x] = guchar(255 - src[x]);
    } else if (buf->bytes == 1) {
      out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = src[x];
    } else {
      memcpy(out + x * 3, src + x * buf->bytes, 3);
    }
  }
}

void draw_preview(GtkWidget* preview, TempBuf* buf, bool mask) {
  // Sized for three bytes a pixel, which also covers the one-byte brush case. The row stride below
  // follows `bpp`: 23 bytes for a brush, 69 for a pattern.
  std::vector<guchar> pixels(PREVIEW * PREVIEW * 3);
  indicator_preview_pixels(buf, mask, pixels.data());
  int bpp = mask ? 1 : 3;
  for (int y = 0; y < PREVIEW; y++)
    gtk_preview_draw_row(GTK_PREVIEW(preview), pixels.data() + y * PREVIEW * bpp, 0, y, PREVIEW);
  gtk_widget_queue_draw(preview);
  gtk_widget_show(preview);
}

GtkWidget* make_popup(bool mask, GtkWidget** preview) {
  GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_policy(GTK_WINDOW(popup), FALSE, FALSE, TRUE);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_OUT);
  gtk_container_add(GTK_CONTAINER(popup), frame);
  gtk_widget_show(frame);
  *preview = gtk_preview_new(mask ? GTK_PREVIEW_GRAYSCALE : GTK_PREVIEW_COLOR);
  gtk_container_add(GTK_CONTAINER(frame), *preview);
  gtk_widget_show(*preview);
  return popup;
}

// Shows the whole buffer in the brush or pattern popup. The two references select the matching
// pair of slots, so make_popup's results are stored for the next call. An existing popup is hidden
// first, so that it is resized and moved out of sight.
void popup_open(GtkWidget* small, TempBuf* buf, bool mask, int px, int py) {
  GtkWidget*& popup = mask ? brush_popup : pattern_popup;
  GtkWidget*& preview = mask ? brush_popup_preview : pattern_popup_preview;
  if (!popup)
    popup = make_popup(mask, &preview);
  else
    gtk_widget_hide(popup);

  // The pointer position is relative to the small preview, so the preview's screen origin is
  // needed to place a top-level window. The preview must be realized, as it is when it receives a
  // button press.
  int ox = 0, oy = 0;
  gdk_window_get_origin(small->window, &ox, &oy);
  int x = indicator_popup_position(ox, px, buf->width, gdk_screen_width());
  int y = indicator_popup_position(oy, py, buf->height, gdk_screen_height());

  gtk_preview_size(GTK_PREVIEW(preview), buf->width, buf->height);
  gtk_window_move(GTK_WINDOW(popup), x, y);
  gtk_widget_show(popup);

  std::vector<guchar> row(gsize(buf->width) * 3);
  for (int r = 0; r < buf->height; r++) {
    convert_row(buf, mask, r, buf->width, row.data());
    gtk_preview_draw_row(GTK_PREVIEW(preview), row.data(), 0, r, buf->width);
  }
  gtk_widget_queue_draw(preview);
}

gboolean brush_preview_events(GtkWidget* widget, GdkEvent* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS && event->button.button == 1) {
    brush_dialog_create();
    TempBuf* mask = active_brush_mask();
    // One oversized side is enough: a 40 × 10 brush opens the popup, a 23 × 23 one already fits
    // the preview and does not.
    if (mask && (mask->width > PREVIEW || mask->height > PREVIEW))
      popup_open(widget, mask, true, int(event->button.x), int(event->button.y));
  } else if (event->type == GDK_BUTTON_RELEASE) {
    // The popup slot is still null if no large brush has been pressed yet. The preview is redrawn
    // on each release, whether or not a popup was open.
    if (brush_popup) gtk_widget_hide(brush_popup);
    brush_area_update();
  }
  return FALSE;
}

gboolean pattern_preview_events(GtkWidget* widget, GdkEvent* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS && event->button.button == 1) {
    // Grabbed, so that a release outside the preview still ends the popup.
    gdk_pointer_grab(widget->window, FALSE,
                     GdkEventMask(GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK |
                                  GDK_POINTER_MOTION_HINT_MASK),
                     nullptr, nullptr, event->button.time);
    pattern_dialog_create();
    TempBuf* pixels = active_pattern_pixels();
    if (pixels && (pixels->width > PREVIEW || pixels->height > PREVIEW))
      popup_open(widget, pixels, false, int(event->button.x), int(event->button.y));
  } else if (event->type == GDK_BUTTON_RELEASE) {
    // Only button 1 took the grab on press, so only its release gives the pointer back.
    if (event->button.button == 1) gdk_display_pointer_ungrab(gdk_display_get_default(),
                                                              event->button.time);
    if (pattern_popup) gtk_widget_hide(pattern_popup);
    patt_area_update();
  }
  return FALSE;
}

// Attaches the new preview to indicator_table, which must therefore exist already. The event mask
// has to include button presses and releases, since the popups open and close on them.
GtkWidget* make_preview(GtkPreviewType type, GCallback handler, int column) {
  GtkWidget* preview = gtk_preview_new(type);
  gtk_preview_size(GTK_PREVIEW(preview), PREVIEW, PREVIEW);
  gtk_widget_set_events(preview, GDK_EXPOSURE_MASK | GDK_BUTTON1_MOTION_MASK |
                                     GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(preview, "event", handler, nullptr);
  gtk_table_attach_defaults(GTK_TABLE(indicator_table), preview, guint(column),
                            guint(column + 1), 0, 1);
  return preview;
}

// An update may be asked for before the area is made or after it is freed; the null table slot
// then turns it into a no-op.
bool area_usable() { return !no_interface && !no_data && indicator_table; }
}  // namespace

void indicator_preview_pixels(TempBuf* buf, bool mask, guchar* out) {
  int bpp = mask ? 1 : 3;
  memset(out, 255, gsize(PREVIEW) * PREVIEW * gsize(bpp));
  if (!buf) return;
  int w = MIN(buf->width, PREVIEW), h = MIN(buf->height, PREVIEW);
  // Half the spare space goes before the picture: a 9 × 5 buffer gets x0 = (23 - 9) / 2 = 7 and y0
  // = 9. For a 40 × 40 buffer w and h are cut to 23 and both offsets are 0, so its top-left corner
  // fills the preview.
  int x0 = (PREVIEW - w) / 2, y0 = (PREVIEW - h) / 2;
  std::vector<guchar> row(gsize(buf->width) * 3);
  for (int r = 0; r < h; r++) {
    convert_row(buf, mask, r, w, row.data());
    memcpy(out + (gsize(y0 + r) * PREVIEW + gsize(x0)) * gsize(bpp), row.data(),
           gsize(w) * gsize(bpp));
  }
}

int indicator_popup_position(int origin, int pointer, int size, int screen) {
  // With origin 1000, pointer 10, size 64 and screen 1024 this gives 978, which the last line
  // pulls back to 960. With origin 5 it gives -17, which becomes 0.
  int v = origin + pointer - size / 2;
  v = MAX(v, 0);
  return MIN(v, screen - size);
}

GtkWidget* indicator_area_create(int, int) {
  // The table comes first because make_preview attaches to it, and both previews must exist before
  // the updates draw into them. The third column is left empty here.
  indicator_table = gtk_table_new(1, 3, FALSE);
  brush_preview = make_preview(GTK_PREVIEW_GRAYSCALE, G_CALLBACK(brush_preview_events), 0);
  pattern_preview = make_preview(GTK_PREVIEW_COLOR, G_CALLBACK(pattern_preview_events), 1);
  brush_area_update();
  patt_area_update();
  gtk_widget_show(indicator_table);
  return indicator_table;
}

void brush_area_update() {
  if (!area_usable()) return;
  if (!brushes_get_active()) {
    g_warning("No kesp brush found\n");
    return;
  }
  draw_preview(brush_preview, active_brush_mask(), true);
}

void patt_area_update() {
  // Without an active pattern the preview keeps what it last showed.
  if (!area_usable()) return;
  TempBuf* pixels = active_pattern_pixels();
  if (!pixels) return;
  draw_preview(pattern_preview, pixels, false);
}

void indicator_area_free() {
  // The popups are top-level windows outside the toolbox's widget tree, so they are destroyed
  // here; the table and the previews are only forgotten.
  for (GtkWidget** popup : {&brush_popup, &pattern_popup}) {
    if (*popup) gtk_widget_destroy(*popup);
    *popup = nullptr;
  }
  brush_popup_preview = pattern_popup_preview = nullptr;
  indicator_table = brush_preview = pattern_preview = nullptr;
}

GtkWidget* indicator_brush_popup() { return brush_popup; }
GtkWidget* indicator_pattern_popup() { return pattern_popup; }
GtkWidget* indicator_brush_preview() { return brush_preview; }
GtkWidget* indicator_pattern_preview() { return pattern_preview; }
