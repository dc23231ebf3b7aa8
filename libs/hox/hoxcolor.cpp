// Display colours on the X display: the record of the system visual, its
// colour cube, and the conversions that need GDK objects (colours, graphics
// contexts, images). The pixel arithmetic itself is in hoxcolor_pixels.
#include <stdlib.h>
#include <string.h>

#include "libs/hox/hox_check.h"
#include "libs/hox/hoxcolor_pixels.h"

namespace {

// Makes the record of the system visual and turns RGB triples into what GDK draws with. On a
// pseudo-colour visual the record is built in a fixed order: cells are allocated, the tables are
// filled from their pixels, and the colours are then stored in the colormap. Colour requests
// derive a pixel format from the visual on each call and hand it to the pixel code; image requests
// add the image's own layout first. The graphics context setters go through the shared static
// results.
constexpr const char* kModule = "hoxcolor";

HoxPixelFormat format_of(const HoxVisualRecord* visinfo) {
  return hox_format_of_visual(visinfo->visual);
}

}  // namespace

extern "C" {

HoxVisualRecord* hox_visualinfo_new(void) {
  HoxVisualRecord* visinfo = static_cast<HoxVisualRecord*>(calloc(1, sizeof(HoxVisualRecord)));
  if (!visinfo) return nullptr;
  visinfo->visual = gdk_visual_get_system();
  visinfo->colormap = gdk_colormap_new(visinfo->visual, FALSE);
  visinfo->dither = 1;
  // Other visuals need no cube; their tables keep the zeros from calloc.
  if (visinfo->visual->type == GDK_VISUAL_PSEUDO_COLOR) {
    if (!hox_allocate_color_cube(visinfo, 6, 6, 6)) {
      g_object_unref(visinfo->colormap);
      free(visinfo);
      return nullptr;
    }
    hox_create_8bit_rgb(visinfo);
    gdk_colors_store(visinfo->colormap, visinfo->colors, visinfo->color_count);
  }
  return visinfo;
}

void hox_visualinfo_destroy(HoxVisualRecord* visinfo) {
  HOX_CHECK(kModule, visinfo!=NULL);
  // The visual is GDK's own and is not released here.
  if (visinfo->colormap) g_object_unref(visinfo->colormap);
  free(visinfo);
}

gint hox_visualinfo_get_dither(HoxVisualRecord* visinfo) {
  HOX_CHECK(kModule, visinfo!=NULL);
  return visinfo->dither;
}

// The value is stored unchecked: with anything but 0 or 1, images of 8, 15 and 16 bits are not
// converted, while 24 and 32 bits ignore it.
void hox_visualinfo_set_dither(HoxVisualRecord* visinfo, gint dither) {
  HOX_CHECK(kModule, visinfo!=NULL);
  visinfo->dither = dither;
}

// Two entries are kept for black and white, so 7, 7, 7 (345 colours) shrinks to 7, 7, 6 (296) and
// then 6, 7, 6 (254), which fits.
gboolean hox_allocate_color_cube(HoxVisualRecord* visinfo, gint r, gint g, gint b) {
  HOX_CHECK(kModule, visinfo!=NULL);
  // The cube table has seven shades a side.
  r = MIN(r, 7);
  g = MIN(g, 7);
  b = MIN(b, 7);
  while (r * g * b + 2 > 256) hox_cube_shrink(&r, &g, &b);
  // A request below two shades a side is no cube: nothing is allocated.
  if (r < 2 || g < 2 || b < 2) return FALSE;
  gboolean allocated =
      gdk_colors_alloc(visinfo->colormap, FALSE, nullptr, 0, visinfo->allocated_pixels,
                       r * g * b + 2);
  while (!allocated) {
    hox_cube_shrink(&r, &g, &b);
    // Retries end once a side is down to 2; allocated is still FALSE then, so the call fails.
    if (r <= 2 || g <= 2 || b <= 2) break;
    allocated = gdk_colors_alloc(visinfo->colormap, FALSE, nullptr, 0,
                                 visinfo->allocated_pixels, r * g * b + 2);
  }
  if (!allocated) return FALSE;
  // The counts are stored only after success, because the tables and the entry numbers are
  // computed from them.
  visinfo->shades_r = r;
  visinfo->shades_g = g;
  visinfo->shades_b = b;
  visinfo->color_count = r * g * b + 2;
  return TRUE;
}

GdkColor* hox_rgb_to_gdkcolor(HoxVisualRecord* visinfo, gint r, gint g, gint b) {
  HOX_CHECK(kModule, visinfo!=NULL);
  // One result per depth class, as callers of the separate depth functions
  // may hold on to the colour of another depth meanwhile.
  static GdkColor color8, color16, color24, color32;
  HoxPixelFormat f = format_of(visinfo);
  GdkColor* slot = f.depth == 8 ? &color8 : f.depth == 24 ? &color24 : f.depth == 32 ? &color32
                                                                                     : &color16;
  // Converting into a local first leaves the static colour untouched when the visual is
  // unsupported.
  GdkColor result;
  if (!hox_color_for_format(visinfo, f, r, g, b, &result)) return nullptr;
  *slot = result;
  return slot;
}

GdkColor* hox_rgb_to_gdkcolor_r(HoxVisualRecord* visinfo, gint r, gint g, gint b) {
  HOX_CHECK(kModule, visinfo!=NULL);
  GdkColor result;
  if (!hox_color_for_format(visinfo, format_of(visinfo), r, g, b, &result)) return nullptr;
  GdkColor* color = static_cast<GdkColor*>(malloc(sizeof(GdkColor)));
  if (color) *color = result;
  return color;
}

void hox_gc_set_foreground(HoxVisualRecord* visinfo, GdkGC* gc, gint r, gint g, gint b) {
  HOX_CHECK(kModule, visinfo!=NULL);
  HOX_CHECK(kModule, gc!=NULL);
  // On an unsupported visual the context silently keeps its old colour.
  if (GdkColor* color = hox_rgb_to_gdkcolor(visinfo, r, g, b)) gdk_gc_set_foreground(gc, color);
}

void hox_gc_set_background(HoxVisualRecord* visinfo, GdkGC* gc, gint r, gint g, gint b) {
  HOX_CHECK(kModule, visinfo!=NULL);
  HOX_CHECK(kModule, gc!=NULL);
  if (GdkColor* color = hox_rgb_to_gdkcolor(visinfo, r, g, b)) gdk_gc_set_background(gc, color);
}

void hox_rgb_to_gdkimage(HoxVisualRecord* visinfo, guchar* RGB_data, GdkImage* image, gint width,
                         gint height) {
  HOX_CHECK(kModule, visinfo!=NULL);
  HOX_CHECK(kModule, RGB_data!=NULL);
  HOX_CHECK(kModule, image!=NULL);
  HoxPixelFormat f = format_of(visinfo);
  // The visual gives the depth but not the storage size: depth 24 may take 3 or 4 bytes a pixel. A
  // failed conversion is not reported and leaves the image unchanged.
  f.bpp = image->bpp;
  f.bpl = image->bpl;
  f.width = image->width;
  f.height = image->height;
  (void)hox_convert_rgb(visinfo, f, RGB_data, width, height, static_cast<guchar*>(image->mem));
}

}  // extern "C"
