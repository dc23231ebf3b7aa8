// The "Text procedures" group: text rendered into an image and measured in
// the window system's fonts. Two procedures take a whole font name and set
// its size; the other two build the name from its properties and hand over
// to them. The rendering and measuring are the text tool's. Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/text_cmds.h"

#include <glib.h>

#include "base/glib_ptr.h"
#include "model/drawable.h"
#include "model/layer.h"
#include "pdb/procs/proc_decl.h"
#include "tools/text/text_xlfd.h"
#include "tools/text_tool.h"

namespace {

// Turns a procedure call's argument list into a call of the text tool, with the font given either
// whole or as eight properties. The two invokers that take a whole font name do the work: they
// write the size into the name, then render or measure with it. The two relays build the name from
// its properties, put it where the matching invoker expects it and run that procedure's marshal,
// so its checks and return values serve both forms. This works only while the leading arguments of
// a relay and of its target keep the same order and kinds.
constexpr const char* size_type_desc = "The units of the specified size: { PIXELS (0), POINTS (1) }";

// The arguments below are shared by several lists, and both the invokers and the relays read them
// by position. Moving one within a list therefore means changing the indexes in the code that
// reads that list.
constexpr ProcArg image_arg = arg::image("image", "The image");
// Declared as an ID rather than as a drawable, because -1 has to reach the invoker. The invoker
// does the lookup itself and takes a failed one as the request for a new layer.
constexpr ProcArg drawable_arg =
    arg::drawable_id("drawable", "The affected drawable: (-1 for a new text layer)");
constexpr ProcArg x_arg = arg::coord("x", "The x coordinate for the left side of text bounding box");
constexpr ProcArg y_arg = arg::coord("y", "The y coordinate for the top of text bounding box");
constexpr ProcArg text_arg = arg::string_non_null("text", "The text to generate");
// A border as large as a layer's side is the most that can be made.
constexpr ProcArg border_arg =
    arg::range("border", "The size of the border: -1 <= border", -1, PROC_MAX_SIZE);
constexpr ProcArg antialias_arg = arg::flag("antialias", "Generate antialiased text");
constexpr ProcArg size_arg = arg::coord("size", "The size of text in either pixels or points");
// The range check leaves just 0 and 1, so the invokers hand the number on without testing it
// again.
constexpr ProcArg size_type_arg = arg::range("size_type", size_type_desc, 0, 1);
constexpr ProcArg text_layer_outargs[] = {out::layer("text_layer", "The new text layer")};
// Both extents procedures return these four values. The order is the order of the set_int32 calls
// in text_get_extents_fontname_invoker, and the relayed form gets it from there as well.
constexpr ProcArg extents_outargs[] = {
    out::int32("width", "The width of the specified font"),
    out::int32("height", "The height of the specified font"),
    out::int32("ascent", "The ascent of the specified font"),
    out::int32("descent", "The descent of the specified font")};

// The eight properties the name is built from ("*" matches any).
#define FONT_PROPERTY_ARGS                                                                    \
  arg::string_non_null("foundry", "The font foundry, \"*\" for any"),                        \
      arg::string_non_null("family", "The font family, \"*\" for any"),                      \
      arg::string_non_null("weight", "The font weight, \"*\" for any"),                      \
      arg::string_non_null("slant", "The font slant, \"*\" for any"),                        \
      arg::string_non_null("set_width", "The font set-width parameter, \"*\" for any"),      \
      arg::string_non_null("spacing", "The font spacing, \"*\" for any"),                    \
      arg::string_non_null("registry", "The font registry, \"*\" for any"),                  \
      arg::string_non_null("encoding", "The font encoding, \"*\" for any")

// The name with the procedure's size, or none for a size of 0 or less.
char* sized_name(const char* fontname, double size, int size_type, int antialias) {
  // The result is a new string that the caller owns, which is why both callers wrap it in a
  // GCharPtr and test it for null before use.
  return text_xlfd_insert_size(fontname, size, size_type, 0, 0, antialias);
}

// The font name must stay at index 9, straight after the nine arguments shared with text_inargs,
// since text_relay has it written there.
constexpr ProcArg text_fontname_inargs[] = {
    image_arg, drawable_arg, x_arg, y_arg, text_arg, border_arg, antialias_arg, size_arg,
    size_type_arg, arg::string_non_null("fontname", "The fontname (conforming to the X Logical "
                                        "Font Description Conventions)")};
// A drawable that is no drawable means a new layer; one of another image
// is refused (the text would float over an image it does not belong to).
bool text_fontname_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  KespDrawable* drawable = kesp_drawable_get_by_ID(c.int32(1));
  // Tested before the name is built or anything is rendered, so a refused call leaves the image as
  // it was. A null drawable skips the test, as it has no image to compare.
  if (drawable && kesp_drawable_qimage(drawable) != image) return false;
  // The antialias flag goes into the name as well as into text_render below, so both steps work
  // from the same setting.
  GCharPtr name(sized_name(c.string(9), c.real(7), c.int32(8), c.flag(6)));
  if (!name) return false;
  // The coordinates are cut toward zero, not rounded: 10.9 becomes 10 and -0.5 becomes 0. What
  // set_drawable answers for the rendered layer is also the success of the whole call.
  return c.set_drawable(0, text_render(image, drawable, int(c.real(2)), int(c.real(3)),
                                       name.get(), c.string(4), c.int32(5), c.flag(6)));
}
constexpr ProcDecl text_fontname_proc = {
    "kesp_text_fontname", "Add text at the specified location as a floating selection or a new "
    "layer.",
    "This tool requires font information as a fontname conforming to the 'X Logical Font "
    "Description Conventions'. You can specify the fontsize in units of pixels or points, and "
    "the appropriate metric is specified using the size_type argument. The x and y parameters "
    "together control the placement of the new text by specifying the upper left corner of the "
    "text bounding box. If the antialias parameter is non-zero, the generated text will blend "
    "more smoothly with underlying layers. This option requires more time and memory to "
    "compute than non-antialiased text; the resulting floating selection or layer, however, "
    "will require the same amount of memory with or without antialiasing. If the specified "
    "drawable parameter is valid, the text will be created as a floating selection attached to "
    "the drawable. If the drawable parameter is not valid (-1), the text will appear as a new "
    "layer. Finally, a border can be specified around the final rendered text. The border is "
    "measured in pixels; -1 keeps the measured size. A size in points is written into the "
    "font name's point-size field as given: that field counts tenths of a point, so 12 asks "
    "the server for 1.2 points (pass 120 for 12 points).",
    "1998", text_fontname_inargs, text_layer_outargs, text_fontname_invoker};

constexpr ProcArg text_get_extents_fontname_inargs[] = {
    text_arg, size_arg, size_type_arg,
    arg::string_non_null("fontname", "The fontname (conforming to the X Logical Font "
                         "Description Conventions)")};
bool text_get_extents_fontname_invoker(ProcCall& c) {
  // Measuring has no antialias argument, so the name is always sized with FALSE here, while
  // text_fontname_invoker passes the caller's flag.
  GCharPtr name(sized_name(c.string(3), c.real(1), c.int32(2), FALSE));
  if (!name) return false;
  int width = 0, height = 0, ascent = 0, descent = 0;
  // The four values are set only after the measuring succeeded, so a failed call never reports the
  // zeros they start from.
  if (!text_get_extents(name.get(), c.string(0), &width, &height, &ascent, &descent))
    return false;
  c.set_int32(0, width);
  c.set_int32(1, height);
  c.set_int32(2, ascent);
  c.set_int32(3, descent);
  return true;
}
constexpr ProcDecl text_get_extents_fontname_proc = {
    "kesp_text_get_extents_fontname", "Get extents of the bounding box for the specified text",
    "This tool returns the width and height of a bounding box for the specified text string "
    "with the specified font information. Ascent and descent for the specified font are "
    "returned as well.",
    "1998", text_get_extents_fontname_inargs, extents_outargs,
    text_get_extents_fontname_invoker};

// Hands the first `keep` arguments and the built name (as the next STRING)
// to the marshal of `target`, whose values are returned as they are.
Argument* hand_over(ProcedureRecord* target, Argument* args, int keep, int first_property) {
  // Reads eight consecutive arguments from first_property on, in the order of FONT_PROPERTY_ARGS:
  // for kesp_text these are indexes 9 to 16, for kesp_text_get_extents 3 to 10. The order of that
  // macro and of this call must change together.
  GCharPtr name(text_xlfd_create(
      static_cast<const char*>(args[first_property].value.pdb_pointer),
      static_cast<const char*>(args[first_property + 1].value.pdb_pointer),
      static_cast<const char*>(args[first_property + 2].value.pdb_pointer),
      static_cast<const char*>(args[first_property + 3].value.pdb_pointer),
      static_cast<const char*>(args[first_property + 4].value.pdb_pointer),
      static_cast<const char*>(args[first_property + 5].value.pdb_pointer),
      static_cast<const char*>(args[first_property + 6].value.pdb_pointer),
      static_cast<const char*>(args[first_property + 7].value.pdb_pointer)));
  // Only the first keep + 1 entries are filled, which is as many as the target's own list
  // declares: 10 for kesp_text_fontname and 4 for kesp_text_get_extents_fontname. The copies are
  // shallow, so strings in them still belong to the incoming arguments.
  Argument passed[PROC_MAX_ARGS];
  for (int i = 0; i < keep; i++) passed[i] = args[i];
  passed[keep].arg_type = PDB_STRING;
  // The name is only lent: the GCharPtr frees it when this function returns, which is after the
  // marshal has run. The target must therefore not keep the pointer.
  passed[keep].value.pdb_pointer = name.get();
  return target->exec.marshal(passed);
}

// The first nine entries repeat text_fontname_inargs one for one, and the eight properties stand
// in place of its font name. That match is what lets text_relay copy them unchanged.
constexpr ProcArg text_inargs[] = {image_arg,     drawable_arg,  x_arg,     y_arg,
                                   text_arg,      border_arg,    antialias_arg, size_arg,
                                   size_type_arg, FONT_PROPERTY_ARGS};
// Nine arguments are kept and the properties begin at index 9, directly behind them. The record
// passed in is the relay's own and is not needed, because the target is found through its
// declaration.
Argument* text_relay(ProcedureRecord*, Argument* args) {
  return hand_over(proc_record<text_fontname_proc>(), args, 9, 9);
}
// Has no invoker: the null stands in its place and the relay follows it. A relay receives the raw
// argument array and returns the raw values, while an invoker works through a ProcCall.
constexpr ProcDecl text_proc = {
    "kesp_text", "Add text at the specified location as a floating selection or a new layer.",
    "This tool requires font information in the form of eight parameters: {foundry, family, "
    "weight, slant, set_width, spacing, registry, encoding}. The font size can either be "
    "specified in units of pixels or points, and the appropriate metric is specified using the "
    "size_type argument. The x and y parameters together control the placement of the new text "
    "by specifying the upper left corner of the text bounding box. If the antialias parameter "
    "is non-zero, the generated text will blend more smoothly with underlying layers. If the "
    "specified drawable parameter is valid, the text will be created as a floating selection "
    "attached to the drawable. If the drawable parameter is not valid (-1), the text will appear "
    "as a new layer. Finally, a border can be specified around the final rendered text. The "
    "border is measured in pixels.",
    "1995-1996", text_inargs, text_layer_outargs, nullptr, text_relay};

// Text, size and size type stand at indexes 0 to 2 as in text_get_extents_fontname_inargs, so the
// relay can keep those three and put the built name at index 3.
constexpr ProcArg text_get_extents_inargs[] = {text_arg, size_arg, size_type_arg,
                                               FONT_PROPERTY_ARGS};
Argument* text_get_extents_relay(ProcedureRecord*, Argument* args) {
  return hand_over(proc_record<text_get_extents_fontname_proc>(), args, 3, 3);
}
constexpr ProcDecl text_get_extents_proc = {
    "kesp_text_get_extents", "Get extents of the bounding box for the specified text",
    "This tool returns the width and height of a bounding box for the specified text string "
    "with the specified font information. Ascent and descent for the specified font are "
    "returned as well.",
    "1995-1996", text_get_extents_inargs, extents_outargs, nullptr, text_get_extents_relay};

#undef FONT_PROPERTY_ARGS

}  // namespace

// A declaration takes effect only by being named here. The two relay targets must stay in the
// list, as the other two procedures look up their records on each call.
void text_procedures_register() {
  proc_register_group<text_fontname_proc, text_get_extents_fontname_proc, text_proc,
                      text_get_extents_proc>();
}
