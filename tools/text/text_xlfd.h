// Window-system font names (-foundry-family-weight-slant-setwidth-style-
// pixelsize-pointsize-resx-resy-spacing-averagewidth-registry-encoding):
// finding a field and rewriting the size and resolution fields, for the
// text tool's supersampling and the image's resolution. Fields count from 0
// after the leading "-". Names too short for a field are kept in bounds:
// the missing fields read as empty at the end of the name.
#pragma once

#include <glib.h>

// Where field n lies in name: from *start (just after the (n + 1)-th "-",
// or the end of the name) to *end (the next "-" or the end).
void text_field_edges(const char* name, int n, int* start, int* end);
// Multiplies the pixel and point sizes by factor; "*" stays "*". Replaces
// *name (g_free'd) with the new name.
void text_resize_font(char** name, int factor);
// Rewrites the point size and the resolutions so that the y resolution is
// whole and the pixel size stays; nothing when either resolution is below
// 1/65536 or the point size is "*". Replaces *name likewise.
void text_set_resolution(char** name, double xres, double yres);

// The size the text tool gives a scalable font named without one: 24
// points (240 tenths), so at the image's resolution (24 pixels at 72 dpi).
constexpr int TEXT_DEFAULT_DECIPOINTS = 240;
// A name whose pixel and point sizes are both 0 (the server lists its
// scalable fonts so; loaded as it is, such a font comes out a few pixels
// high) gets the point size decipoints; the server works out the pixels
// from it and the resolution fields. TRUE when *name was such a name and
// was replaced (g_free'd); any other name stays as it is.
gboolean text_size_unsized(char** name, int decipoints);

// Size types of the text procedures.
enum { TEXT_SIZE_PIXELS = 0, TEXT_SIZE_POINTS = 1 };

// A new name (g_free it) "-foundry-family-weight-slant-setwidth-*-*-*-*-*-
// spacing-*-registry-encoding": the style, sizes, resolutions and average
// width match any.
char* text_xlfd_create(const char* foundry, const char* family, const char* weight,
                       const char* slant, const char* set_width, const char* spacing,
                       const char* registry, const char* encoding);
// A new copy of name (g_free it) with the size written into the pixel-size
// field (TEXT_SIZE_PIXELS) or the point-size field (TEXT_SIZE_POINTS), and
// for points the resolutions (when above 0) into theirs; none for a size of
// 0 or less. Without a resolution a point size is written as given, not in
// tenths (what scripts pass today). With antialias the size is three times
// as large: the text tool renders at that size and reduces. Numbers are
// whole, cut toward zero, and held to what the field can name (at most
// 10^9); a name ending inside a replaced field ends there.
char* text_xlfd_insert_size(const char* name, double size, int size_type, double xres,
                            double yres, gboolean antialias);
