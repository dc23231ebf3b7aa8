/*
 * Keeps one visual and ten named pixels for all displays. Setup takes the visual and colormap from
 * the preview code, then converts each fixed colour through GdkRGB. The pixels are zero until
 * then, and a later display_colours_alloc_named resets them all, with the foreground back to black
 * and the background to white.
 */
#include "display/display_colours.h"

#include <gtk/gtk.h>

#include "base/settings.h"

guint32 black_pixel, gray_pixel, white_pixel, yellow_pixel;
guint32 guide_normal_pixel, guide_highlight_pixel;
guint32 foreground_pixel, background_pixel;
guint32 selector_black_pixel, selector_white_pixel;

namespace {
GdkVisual* visual = nullptr;
}  // namespace

void display_colours_setup() {
  // GTK 2's set-default-visual is a no-op; the preview visual is the
  // system's anyway, so keeping it is what matters.
  visual = gtk_preview_get_visual();
  // Widgets created after this call use the colormap by default.
  gtk_widget_set_default_colormap(gtk_preview_get_cmap());
  display_colours_alloc_named();
}

void display_colours_alloc_named() {
  cycled_marching_ants = FALSE;
  display_colour_store(&black_pixel, 0, 0, 0);
  display_colour_store(&gray_pixel, 127, 127, 127);
  display_colour_store(&white_pixel, 255, 255, 255);
  display_colour_store(&yellow_pixel, 255, 255, 0);
  display_colour_store(&guide_normal_pixel, 0, 127, 255);
  display_colour_store(&guide_highlight_pixel, 255, 0, 0);
  display_colour_store(&foreground_pixel, 0, 0, 0);
  display_colour_store(&background_pixel, 255, 255, 255);
  display_colour_store(&selector_black_pixel, 0, 0, 0);
  display_colour_store(&selector_white_pixel, 255, 255, 255);
}

guint32 display_colour_pixel(int red, int green, int blue) {
  // Packs the components as 0xRRGGBB, so (0, 127, 255) becomes 0x007fff. The masks keep the low
  // eight bits: 256 wraps to 0 instead of spilling into the next component.
  return (guint32)gdk_rgb_xpixel_from_rgb(((guint32)(red & 0xff) << 16) |
                                          ((guint32)(green & 0xff) << 8) | (guint32)(blue & 0xff));
}

void display_colour_store(guint32* pixel, int red, int green, int blue) {
  *pixel = display_colour_pixel(red, green, blue);
}

GdkVisual* display_visual() { return visual; }

guint32 qdisplay_black_pixel(QDisplay*) { return black_pixel; }
guint32 qdisplay_gray_pixel(QDisplay*) { return gray_pixel; }
guint32 qdisplay_white_pixel(QDisplay*) { return white_pixel; }
guint32 qdisplay_yellow_pixel(QDisplay*) { return yellow_pixel; }
