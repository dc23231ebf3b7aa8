// The "Convert" group of internal procedures: whole images between RGB,
// grayscale and indexed, each conversion one undo step. Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/convert_cmds.h"

#include <string.h>

#include "color/convert/convert.h"
#include "model/kesp_image.h"
#include "pdb/procs/proc_decl.h"
#include "resources/palettes.h"

namespace {

// Exposes the image mode conversions as callable procedures. Each invoker reads its arguments from
// the ProcCall by their position in the matching argument table, refuses an image that already has
// the target type, and hands the work to convert_image, whose result becomes the procedure's
// result. The indexed variant with a palette type first checks that type and, for a custom
// palette, looks it up by name and sets it before converting. convert_procedures_register makes
// the declarations known to the procedure database.
constexpr ProcArg image_inargs[] = {arg::image("image", "The image")};

bool convert_rgb_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  // The type test comes first, so an image that is already RGB gives false and convert_image is
  // not called. The three zeros fill the color count, dither and palette parameters, which matter
  // for INDEXED.
  return image->base_type != RGB && convert_image(image, RGB, 0, 0, 0);
}
constexpr ProcDecl convert_rgb_proc = {
    "kesp_convert_rgb", "Convert specified image to RGB color",
    "This procedure converts the specified image to RGB color. This process requires an image "
    "of type GRAY or INDEXED. No image content is lost in this process aside from the "
    "colormap for an indexed image.",
    "1995-1996", image_inargs, {}, convert_rgb_invoker};

bool convert_grayscale_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  return image->base_type != GRAY && convert_image(image, GRAY, 0, 0, 0);
}
constexpr ProcDecl convert_grayscale_proc = {
    "kesp_convert_grayscale", "Convert specified image to grayscale (256 intensity levels)",
    "This procedure converts the specified image to grayscale with 8 bits per pixel (256 "
    "intensity levels). This process requires an image of type RGB or INDEXED.",
    "1995-1996", image_inargs, {}, convert_grayscale_invoker};

// The order fixes the indices the invoker uses: 0 is the image, 1 the dither flag, 2 the color
// count. The range of 1 to 256 is declared here, so the invoker has no test of its own.
constexpr ProcArg convert_indexed_inargs[] = {
    arg::image("image", "The image"),
    arg::flag("dither", "Floyd-Steinberg dithering"),
    arg::range("num_cols", "the number of colors to quantize to", 1, 256)};
bool convert_indexed_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  return image->base_type != INDEXED &&
         convert_image(image, INDEXED, c.int32(2), c.flag(1), MAKE_PALETTE);
}
constexpr ProcDecl convert_indexed_proc = {
    "kesp_convert_indexed", "Convert specified image to indexed color",
    "This procedure converts the specified image to indexed color. This process requires an "
    "image of type GRAY or RGB. The 'num_cols' arguments specifies how many colors the "
    "resulting image should be quantized to (1-256).",
    "1995-1996", convert_indexed_inargs, {}, convert_indexed_invoker};

// num_cols is a plain int32 here, unlike in the simpler procedure, because a caller who picks
// another palette type may pass a number outside 1 to 256. The invoker checks it where it counts.
constexpr ProcArg convert_indexed_palette_inargs[] = {
    arg::image("image", "The image"),
    arg::flag("dither", "Floyd-Steinberg dithering"),
    arg::int32("palette_type",
               "The type of palette to use: { MAKE_PALETTE (0), REUSE_PALETTE (1), WEB_PALETTE "
               "(2), MONO_PALETTE (3), CUSTOM_PALETTE (4) }"),
    arg::int32("num_cols", "the number of colors to quantize to, ignored unless (palette_type "
               "== MAKE_PALETTE)"),
    arg::string_non_null("palette", "The name of the custom palette to use, ignored unless "
                         "(palette_type == CUSTOM_PALETTE)")};
bool convert_indexed_palette_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  const int type = c.int32(2), num_cols = c.int32(3);
  // Tested before the switch, so a refused image neither loads the palettes nor replaces the
  // custom palette.
  if (image->base_type == INDEXED) return false;
  switch (type) {
    case MAKE_PALETTE:
      // With MAKE_PALETTE, 0 and 257 are refused, while 1 and 256 pass.
      if (num_cols < 1 || num_cols > 256) return false;
      break;
    case REUSE_PALETTE:
    case WEB_PALETTE:
    case MONO_PALETTE:
      break;
    case CUSTOM_PALETTE: {
      // The palette list is loaded on first need, so a custom palette can be found even when
      // nothing has read the palettes yet.
      if (!palettes_list) palettes_init(FALSE);
      Palette* chosen = nullptr;
      // The comparison is exact and case-sensitive, and the loop stops at the first match, so of
      // two palettes with the same name the earlier one is used. An empty list leaves chosen null.
      for (GSList* l = palettes_list; l && !chosen; l = l->next)
        if (strcmp(static_cast<Palette*>(l->data)->name, c.string(4)) == 0)
          chosen = static_cast<Palette*>(l->data);
      if (!chosen) return false;
      // convert_image receives just the palette type, not the palette, so the choice must be set
      // before the call below.
      convert_set_custom_palette(chosen);
      break;
    }
    // Numbers outside the five known types end here, as the argument declaration sets no range.
    default:
      return false;
  }
  return convert_image(image, INDEXED, num_cols, c.flag(1), type);
}
constexpr ProcDecl convert_indexed_palette_proc = {
    "kesp_convert_indexed_palette", "Convert specified image to indexed color",
    "This procedure converts the specified image to indexed color. This process requires an "
    "image of type GRAY or RGB. The 'palette_type' specifies what kind of palette to use, A "
    "type of '0' means to use an optimal palette of 'num_cols' generated from the colors in the "
    "image. A type of '1' means to re-use the previous palette. A type of '2' means to use the "
    "WWW-optimized palette. Type '3' means to use only black and white colors. A type of '4' "
    "means to use a palette from the kesp palettes directories.",
    "1995-1996", convert_indexed_palette_inargs, {}, convert_indexed_palette_invoker};

}  // namespace

// A new declaration must be added to this list as well, or this call does not register it.
void convert_procedures_register() {
  proc_register_group<convert_rgb_proc, convert_grayscale_proc, convert_indexed_proc,
                      convert_indexed_palette_proc>();
}
