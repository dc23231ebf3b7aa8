// The "Palette" group of internal procedures. Declared as in
// pdb/procs/proc_decl.h. None of them can fail.
#include "pdb/procs/palette_cmds.h"

#include "pdb/procs/proc_decl.h"
#include "resources/palettes.h"

namespace {

// Lets procedure callers read, set, reset and swap the program's two current colors, and reload
// its palettes. The colors are held behind the palette_ functions, and nothing is cached here, so
// a read sees whatever the last set, reset or swap left. Each invoker moves values between the
// numbered slots of its ProcCall and one palette_ function, then reports success. An argument
// table, an invoker and a ProcDecl together make one procedure, and the registration at the end of
// the file hands the seven records over.
constexpr ProcArg get_foreground_outargs[] = {out::color("foreground", "The foreground color")};
bool get_foreground_invoker(ProcCall& c) {
  // The getter fills these three bytes through the pointers, so they need no initial value; the
  // array is then passed on whole as the single color result in slot 0.
  guchar rgb[3];
  palette_get_foreground(&rgb[0], &rgb[1], &rgb[2]);
  c.set_color(0, rgb);
  return true;
}
constexpr ProcDecl get_foreground_proc = {
    "kesp_palette_get_foreground", "Get the current KESP foreground color",
    "This procedure retrieves the current KESP foreground color. The foreground color is used "
    "in a variety of tools such as paint tools, blending, and bucket fill.",
    "1995-1996", {}, get_foreground_outargs, get_foreground_invoker};

constexpr ProcArg get_background_outargs[] = {out::color("background", "The background color")};
bool get_background_invoker(ProcCall& c) {
  // Same steps as for the foreground: three separate bytes are fetched, then returned as one color
  // value.
  guchar rgb[3];
  palette_get_background(&rgb[0], &rgb[1], &rgb[2]);
  c.set_color(0, rgb);
  return true;
}
constexpr ProcDecl get_background_proc = {
    "kesp_palette_get_background", "Get the current KESP background color",
    "This procedure retrieves the current KESP background color. The background color is used "
    "in a variety of tools such as blending, erasing (with non-alpha images), and image "
    "filling.",
    "1995-1996", {}, get_background_outargs, get_background_invoker};

constexpr ProcArg set_foreground_inargs[] = {arg::color("foreground", "The foreground color")};
bool set_foreground_invoker(ProcCall& c) {
  // One color argument arrives as consecutive bytes, which are split into the three separate
  // parameters the palette function takes. Slot 0 is the position in set_foreground_inargs, so the
  // table and this index must change together.
  const guint8* rgb = c.color(0);
  palette_set_foreground(rgb[0], rgb[1], rgb[2]);
  return true;
}
constexpr ProcDecl set_foreground_proc = {
    "kesp_palette_set_foreground", "Set the current KESP foreground color",
    "This procedure sets the current KESP foreground color. After this is set, operations "
    "which use foreground such as paint tools, blending, and bucket fill will use the new "
    "value.",
    "1995-1996", set_foreground_inargs, {}, set_foreground_invoker};

constexpr ProcArg set_background_inargs[] = {arg::color("background", "The background color")};
bool set_background_invoker(ProcCall& c) {
  // Slot 0 is the sole entry of set_background_inargs.
  const guint8* rgb = c.color(0);
  palette_set_background(rgb[0], rgb[1], rgb[2]);
  return true;
}
constexpr ProcDecl set_background_proc = {
    "kesp_palette_set_background", "Set the current KESP background color",
    "This procedure sets the current KESP background color. After this is set, operations "
    "which use background such as blending, filling images, clearing, and erasing (in non-alpha "
    "images) will use the new value.",
    "1995-1996", set_background_inargs, {}, set_background_invoker};

// Takes no arguments and returns no values, so the call object is left unnamed and both argument
// lists in the record are empty.
bool set_default_colors_invoker(ProcCall&) {
  palette_set_default_colors();
  return true;
}
constexpr ProcDecl set_default_colors_proc = {
    "kesp_palette_set_default_colors", "Set the current KESP foreground and background colors to black and white",
    "This procedure sets the current KESP foreground and background colors to their initial "
    "default values, black and white.",
    "1995-1996", {}, {}, set_default_colors_invoker};

bool swap_colors_invoker(ProcCall&) {
  palette_swap_colors();
  return true;
}
constexpr ProcDecl swap_colors_proc = {
    "kesp_palette_swap_colors", "Swap the current KESP foreground and background colors",
    "This procedure swaps the current KESP foreground and background colors, so that the new "
    "foreground color becomes the old background color and vice versa.",
    "1995-1996", {}, {}, swap_colors_invoker};

// Changed palettes are written before the list is emptied, so an edit
// survives the reload; the palette windows let go of every palette first
// and are refilled afterwards.
bool refresh_invoker(ProcCall&) {
  // The call runs to its end before the procedure answers, so a caller that gets its reply can go
  // on to use the reloaded palettes.
  palettes_refresh();
  return true;
}
constexpr ProcDecl refresh_proc = {
    "kesp_palette_refresh", "Refreshes current palettes",
    "This procedure incorporates all palettes currently in the users palette path.", "1998", {},
    {}, refresh_invoker};

}  // namespace

void palette_procedures_register() {
  // The records are template arguments, which is why they are constexpr objects at namespace
  // scope. A new procedure must be added to this list, since nothing else refers to its record.
  proc_register_group<get_foreground_proc, get_background_proc, set_foreground_proc,
                      set_background_proc, set_default_colors_proc, swap_colors_proc,
                      refresh_proc>();
}
