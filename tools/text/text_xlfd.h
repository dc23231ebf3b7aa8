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
