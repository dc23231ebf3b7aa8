// The display-pixel conversion of hoxcolor without the display: the tables,
// the colour of one pixel and the conversion of an RGB buffer, all written
// against a plain description of the pixel format. The exported functions
// describe the record's visual and the GdkImage this way and call these;
// tests call them directly with a buffer of their own.
#pragma once

#include "libs/hox/hoxcolor.h"

struct HoxPixelFormat {
  GdkVisualType type;
  int depth;
  int red_shift, red_prec;
  int green_shift, green_prec;
  int blue_shift, blue_prec;
  int bpp;     // bytes per pixel of the image
  int bpl;     // bytes per line of the image (at least width * bpp)
  int width;   // the image's size in pixels
  int height;
};

// The format of a visual alone (bpp, bpl and size 0), for the colours.
HoxPixelFormat hox_format_of_visual(const GdkVisual* visual);

// Applies the shrink rule once: blue when it is the largest (ties included),
// else red when it is, else green.
void hox_cube_shrink(int* r, int* g, int* b);

// The colour of r, g, b on the format into *out; FALSE (out untouched) on a
// format the library cannot convert to. The 8-bit colour comes from the
// record's tables. It picks one of the four below (only the low 8 bits of
// r, g and b count).
gboolean hox_color_for_format(const HoxVisualRecord* visinfo, const HoxPixelFormat& format, int r,
                              int g, int b, GdkColor* out);
// The colour entry of the cube cell; FALSE when the cell lies outside the
// record's colours.
gboolean hox_rgb_to_color8(const HoxVisualRecord* visinfo, int r, int g, int b, GdkColor* out);
// True colour: the pixel from the format's shifts and precisions (15, 16 and
// 32 bits) or R << 16 | G << 8 | B (24 bits); the components value * 256.
void hox_rgb_to_color16(const HoxPixelFormat& format, int r, int g, int b, GdkColor* out);
void hox_rgb_to_color24(int r, int g, int b, GdkColor* out);
void hox_rgb_to_color32(const HoxPixelFormat& format, int r, int g, int b, GdkColor* out);

// Which conversion an image of the format gets with the dither mode.
enum class HoxImageConversion { none, image8, image8_fs, image16, image16_fs, image24, image32 };
HoxImageConversion hox_image_conversion(const HoxPixelFormat& format, int dither);

// Converts width x height RGB pixels into mem, laid out as the format says;
// pixels outside the image are skipped, image pixels outside the input are
// left untouched. FALSE when the format has no conversion (nothing written)
// or the error rows of a dithered conversion could not be allocated.
gboolean hox_convert_rgb(const HoxVisualRecord* visinfo, const HoxPixelFormat& format,
                         const guchar* rgb, int width, int height, guchar* mem);

// The conversions hox_convert_rgb picks (it has checked the sizes): each
// writes the area the input and the image share. The dithered ones are
// FALSE when their error rows could not be allocated (nothing written).
void hox_rgb_to_image8(const HoxVisualRecord* visinfo, const HoxPixelFormat& format,
                       const guchar* rgb, int width, int height, guchar* mem);
gboolean hox_rgb_to_image8_fs_dither(const HoxVisualRecord* visinfo, const HoxPixelFormat& format,
                                     const guchar* rgb, int width, int height, guchar* mem);
void hox_rgb_to_image16(const HoxVisualRecord* visinfo, const HoxPixelFormat& format,
                        const guchar* rgb, int width, int height, guchar* mem);
gboolean hox_rgb_to_image16_fs_dither(const HoxVisualRecord* visinfo, const HoxPixelFormat& format,
                                      const guchar* rgb, int width, int height, guchar* mem);
void hox_rgb_to_image24(const HoxVisualRecord* visinfo, const HoxPixelFormat& format,
                        const guchar* rgb, int width, int height, guchar* mem);
void hox_rgb_to_image32(const HoxVisualRecord* visinfo, const HoxPixelFormat& format,
                        const guchar* rgb, int width, int height, guchar* mem);
