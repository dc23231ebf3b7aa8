// The "Brush UI" and "Brushes" groups of internal procedures. Declared as
// in pdb/procs/proc_decl.h.
#include "pdb/procs/brushes_cmds.h"

#include <vector>

#include "model/kesp_object.h"
#include "pdb/procs/proc_decl.h"
#include "pdb/procs/resource_popups.h"
#include "resources/brush_select.h"
#include "resources/brushes.h"
#include "tools/tool_options.h"

namespace {

// Lets scripts open, update and close brush selection popups, and read or change the active brush,
// its spacing and the global paint settings. A procedure here joins argument tables, an invoker
// and a record; the invoker reads inputs and writes outputs by their position in the tables, and
// returns false to fail the call. The popup procedures share the brush_popups list and identify an
// entry by its callback name. The rest work on brush_list, the active brush and the global paint
// options. The two functions at the end register the records.
#define PAINT_MODES                                                                           \
  "NORMAL (0), DISSOLVE (1), BEHIND (2), MULTIPLY/BURN (3), SCREEN (4), OVERLAY (5), "        \
  "DIFFERENCE (6), ADDITION (7), SUBTRACT (8), DARKEN_ONLY (9), LIGHTEN_ONLY (10), HUE (11), " \
  "SATURATION (12), COLOR (13), VALUE (14), DIVIDE/DODGE (15)"

// The list pointer itself can be null, so it is tested before the lookup. Callers treat a null
// result as an unknown brush and fail without changing anything.
KespBrush* brush_named(const char* name) {
  return brush_list ? kesp_brush_list_find_by_name(brush_list, name) : nullptr;
}

// ---- Brush UI

constexpr ProcArg popup_inargs[] = {
    arg::string_non_null("brush_callback", "The callback PDB proc to call when brush selection is made"),
    arg::string_non_null("popup_title", "Title to give the popup window"),
    arg::string("initial_brush", "The name of the brush to set as the first selected"),
    arg::real("opacity", "The initial opacity of the brush"),
    arg::int32("spacing", "The initial spacing of the brush (if < 0 then use brush default spacing)"),
    arg::range("paint_mode", "The initial paint mode: { " PAINT_MODES " }", 0, 15)};
// The callback name is checked before a dialog is built, so a refused call leaves nothing to undo.
bool popup_invoker(ProcCall& c) {
  if (!popup_may_open(c.string(0))) return false;
  // The initial brush is declared as a plain string, not a non-null one, so both null and "" are
  // tested here. In either case the dialog is created with a null name and zeros, and the caller's
  // opacity, spacing and mode are not used: "" with opacity 0.5 still passes 0.0.
  const char* initial = c.string(2);
  BrushSelect* bsp = initial && *initial
                         ? brush_select_new(c.string(1), initial, c.real(3), c.int32(4), c.int32(5))
                         : brush_select_new(c.string(1), nullptr, 0.0, 0, 0);
  // The popup gets its own copy of the name, because it stays open after this call and its
  // arguments are finished. The close and set procedures are later given this same name to pick
  // out the popup.
  bsp->callback_name = g_strdup(c.string(0));
  // g_list_append returns the head of the list, which changes when the list was empty, so the
  // result must be stored back.
  brush_popups = g_list_append(brush_popups, bsp);
  return true;
}
// The empty braces mean that no values are returned: the selection reaches the script later,
// through the callback procedure it named.
constexpr ProcDecl popup_proc = {
    "kesp_brushes_popup", "Invokes the Kesp brush selection",
    "This procedure popups the brush selection dialog", "1998", popup_inargs, {}, popup_invoker};

constexpr ProcArg close_popup_inargs[] = {
    arg::string_non_null("brush_callback", "The name of the callback registered for this popup")};
// The shared helper gets the address of the list head so that it can update the list, and the
// brush-specific dialog and free functions. Its result becomes the result of the procedure.
bool close_popup_invoker(ProcCall& c) {
  return popup_close_quietly(&brush_popups, c.string(0), brush_select_dialog, brush_select_free);
}
constexpr ProcDecl close_popup_proc = {
    "kesp_brushes_close_popup", "Popdown the Kesp brush selection",
    "This procedure closes an opened brush selection dialog", "1998", close_popup_inargs, {},
    close_popup_invoker};

// There is no title here, so the later positions are one lower than in popup_inargs: opacity is 2,
// spacing 3 and paint mode 4, against 3, 4 and 5 there.
constexpr ProcArg set_popup_inargs[] = {
    arg::string_non_null("brush_callback", "The name of the callback registered for this popup"),
    arg::string_non_null("brush_name", "The name of the brush to set as selected"),
    arg::real("opacity", "The initial opacity of the brush"),
    arg::int32("spacing", "The initial spacing of the brush (if < 0 then use brush default spacing)"),
    arg::range("paint_mode", "The initial paint mode: { " PAINT_MODES " }", 0, 15)};
// Both lookups come before the first change, so an unknown callback or brush name leaves the popup
// as it was.
bool set_popup_invoker(ProcCall& c) {
  auto* bsp = popup_find<BrushSelect>(brush_popups, c.string(0));
  if (!bsp) return false;
  KespBrush* brush = brush_named(c.string(1));
  if (!brush) return false;
  // The new reference is taken before the old one is dropped. If the popup already shows this
  // brush, a count of 2 goes to 3 and back to 2; in the opposite order a brush held by the popup
  // alone would be destroyed and then used again.
  auto held = KespRef<KespBrush>::ref(brush);
  // Adopting takes over the reference the popup already owns without adding another, so the reset
  // gives up exactly that one.
  KespRef<KespBrush>::adopt(bsp->brush).reset();
  // Releasing moves the reference into the popup's raw pointer. Without it, held would drop the
  // reference at the end of the function and leave the popup with a pointer it does not own.
  bsp->brush = held.release();
  // The selection works by position. The brush was found in this same brush_list a few lines
  // above, so it has an index there.
  brush_select_select(bsp, kesp_brush_list_index_of(brush_list, brush));
  // The record is filled in before the sliders are moved, so handlers run by their signals already
  // see the new values.
  bsp->opacity_value = c.real(2);
  bsp->spacing_value = c.int32(3);
  bsp->paint_mode = c.int32(4);
  // The sliders' signals report the change as a user's would (the
  // spacing's only when its value changed, which the record already has).
  for (auto [adj, value] : {std::pair{bsp->spacing_scale_data, double(c.int32(3))},
                            std::pair{bsp->opacity_data, 100.0 * c.real(2)}}) {
    // Writing the field directly emits no signal in GTK, hence the explicit call on the next line.
    // The opacity argument is a fraction and its slider a percentage, so 0.5 sets the slider to
    // 50; the spacing goes in unscaled.
    GTK_ADJUSTMENT(adj)->value = value;
    gtk_adjustment_value_changed(GTK_ADJUSTMENT(adj));
  }
  // The paint mode number is used as the position in the menu, so the menu entries must stay in
  // mode order. A popup without a menu has the mode in its record alone.
  if (bsp->option_menu) gtk_option_menu_set_history(GTK_OPTION_MENU(bsp->option_menu), c.int32(4));
  return true;
}
constexpr ProcDecl set_popup_proc = {
    "kesp_brushes_set_popup", "Sets the current brush selection in a popup",
    "Sets the current brush selection in a popup", "1998", set_popup_inargs, {},
    set_popup_invoker};

// ---- Brushes

bool refresh_invoker(ProcCall&) {
  // Nothing is checked after the reload, so this procedure reports success whatever was found.
  brushes_init(FALSE);
  return true;
}
constexpr ProcDecl refresh_proc = {
    "kesp_brushes_refresh", "Refresh current brushes",
    "This procedure retrieves all brushes currently in the user's brush path and updates the "
    "brush dialog accordingly.",
    "1997", {}, {}, refresh_invoker};

constexpr ProcArg get_brush_outargs[] = {
    out::string("name", "The brush name"), out::int32("width", "The brush width"),
    out::int32("height", "The brush height"),
    out::int32("spacing", "The brush spacing: 0 <= spacing <= 1000")};
// No active brush and a brush without a mask both end as a null mask, and the call fails before
// any output is written.
bool get_brush_invoker(ProcCall& c) {
  KespBrush* brush = brushes_get_active();
  TempBuf* mask = brush ? kesp_brush_get_mask(brush) : nullptr;
  if (!mask) return false;
  c.set_string(0, kesp_brush_get_name(brush));
  c.set_int32(1, mask->width);
  c.set_int32(2, mask->height);
  c.set_int32(3, kesp_brush_get_spacing(brush));
  return true;
}
constexpr ProcDecl get_brush_proc = {
    "kesp_brushes_get_brush", "Retrieve information about the currently active brush mask",
    "This procedure retrieves information about the currently active brush mask. This includes "
    "the brush name, the width and height, and the brush spacing paramter. All paint operations "
    "and stroke operations use this mask to control the application of paint to the image.",
    "1995-1996", {}, get_brush_outargs, get_brush_invoker};

constexpr ProcArg set_brush_inargs[] = {arg::string_non_null("name", "The brush name")};
// A name that matches nothing fails the call and leaves the current brush active.
bool set_brush_invoker(ProcCall& c) {
  KespBrush* brush = brush_named(c.string(0));
  if (!brush) return false;
  brushes_set_active(brush);
  return true;
}
constexpr ProcDecl set_brush_proc = {
    "kesp_brushes_set_brush", "Set the specified brush as the active brush",
    "This procedure allows the active brush mask to be set by specifying its name. The name is "
    "simply a string which corresponds to one of the names of the installed brushes. If there "
    "is no matching brush found, this procedure will return an error. Otherwise, the specified "
    "brush becomes active and will be used in all subsequent paint operations.",
    "1995-1996", set_brush_inargs, {}, set_brush_invoker};

constexpr ProcArg get_opacity_outargs[] = {
    out::real("opacity", "The brush opacity: 0 <= opacity <= 100")};
// The global opacity is stored as a fraction and reported as a percentage: 0.25 is returned as 25.
// The popup procedures differ, as their opacity argument is itself a fraction.
bool get_opacity_invoker(ProcCall& c) {
  c.set_real(0, 100.0 * paint_options_get_global_opacity());
  return true;
}
constexpr ProcDecl get_opacity_proc = {
    "kesp_brushes_get_opacity", "Get the brush opacity",
    "This procedure returns the opacity setting for brushes. This value is set globally and "
    "will remain the same even if the brush mask is changed. The return value is a floating "
    "point number between 0 and 100.",
    "1995-1996", {}, get_opacity_outargs, get_opacity_invoker};

constexpr ProcArg set_opacity_inargs[] = {
    arg::real_range("opacity", "The brush opacity: 0 <= opacity <= 100", 0, 100)};
// The reverse of the getter: 25 is stored as 0.25. The declared range of 0 to 100 is what keeps
// the stored value between 0 and 1.
bool set_opacity_invoker(ProcCall& c) {
  paint_options_set_global_opacity(c.real(0) / 100.0);
  return true;
}
constexpr ProcDecl set_opacity_proc = {
    "kesp_brushes_set_opacity", "Set the brush opacity",
    "This procedure modifies the opacity setting for brushes. This value is set globally and "
    "will remain the same even if the brush mask is changed. The value should be a floating "
    "point number between 0 and 100.",
    "1995-1996", set_opacity_inargs, {}, set_opacity_invoker};

constexpr ProcArg get_spacing_outargs[] = {
    out::int32("spacing", "The brush spacing: 0 <= spacing <= 1000")};
// Without an active brush this returns 0 and still succeeds, whereas kesp_brushes_get_brush fails
// in that case.
bool get_spacing_invoker(ProcCall& c) {
  KespBrush* brush = brushes_get_active();
  c.set_int32(0, brush ? kesp_brush_get_spacing(brush) : 0);
  return true;
}
constexpr ProcDecl get_spacing_proc = {
    "kesp_brushes_get_spacing", "Get the brush spacing",
    "This procedure returns the spacing setting for brushes. This value is set per brush and "
    "will change if a different brush is selected. The return value is an integer between 0 "
    "and 1000 which represents percentage of the maximum of the width and height of the mask.",
    "1995-1996", {}, get_spacing_outargs, get_spacing_invoker};

constexpr ProcArg set_spacing_inargs[] = {
    arg::range("spacing", "The brush spacing: 0 <= spacing <= 1000", 0, 1000)};
// The value is written to the brush itself, so it is still there when that brush is selected again
// later. Without an active brush the call does nothing and succeeds.
bool set_spacing_invoker(ProcCall& c) {
  if (KespBrush* brush = brushes_get_active()) kesp_brush_set_spacing(brush, c.int32(0));
  return true;
}
constexpr ProcDecl set_spacing_proc = {
    "kesp_brushes_set_spacing", "Set the brush spacing",
    "This procedure modifies the spacing setting for the current brush. This value is set on a "
    "per-brush basis and will change if a different brush mask is selected. The value should "
    "be a integer between 0 and 1000.",
    "1995-1996", set_spacing_inargs, {}, set_spacing_invoker};

constexpr ProcArg get_paint_mode_outargs[] = {
    out::int32("paint_mode", "The paint mode: { " PAINT_MODES " }")};
bool get_paint_mode_invoker(ProcCall& c) {
  c.set_int32(0, paint_options_get_global_paint_mode());
  return true;
}
constexpr ProcDecl get_paint_mode_proc = {
    "kesp_brushes_get_paint_mode", "Get the brush paint_mode",
    "This procedure returns the paint-mode setting for brushes. This value is set globally and "
    "will not change if a different brush is selected. The return value is an integer which "
    "corresponds to the values listed in the argument description.",
    "1995-1996", {}, get_paint_mode_outargs, get_paint_mode_invoker};

// The bounds must agree with the numbers in PAINT_MODES, since the invoker passes the mode on
// without a test of its own.
constexpr ProcArg set_paint_mode_inargs[] = {
    arg::range("paint_mode", "The paint mode: { " PAINT_MODES " }", 0, 15)};
bool set_paint_mode_invoker(ProcCall& c) {
  paint_options_set_global_paint_mode(c.int32(0));
  return true;
}
constexpr ProcDecl set_paint_mode_proc = {
    "kesp_brushes_set_paint_mode", "Set the brush paint_mode",
    "This procedure modifies the paint_mode setting for the current brush. This value is set "
    "globally and will not change if a different brush mask is selected.",
    "1995-1996", set_paint_mode_inargs, {}, set_paint_mode_invoker};

constexpr ProcArg list_outargs[] = {
    out::int32("num_brushes", "The number of brushes in the brush list"),
    out::stringarray("brush_list", "The list of brush names")};
// A missing list and an empty one both fail, so a successful call returns at least one name.
bool list_invoker(ProcCall& c) {
  const int n = brush_list ? kesp_brush_list_length(brush_list) : 0;
  if (n == 0) return false;
  // The vector holds pointers to names that belong to the brushes; just the array of pointers is
  // local to this call.
  std::vector<const char*> names;
  for (int i = 0; i < n; i++) names.push_back(kesp_brush_get_name(kesp_brush_list_nth(brush_list, i)));
  c.set_int32(0, n);
  c.set_strings(1, names.data(), names.size());
  return true;
}
constexpr ProcDecl list_proc = {
    "kesp_brushes_list", "Retrieve a complete listing of the available brushes",
    "This procedure returns a complete listing of available KESP brushes. Each name returned "
    "can be used as input to the 'kesp_brushes_set_brush'",
    "1995-1996", {}, list_outargs, list_invoker};

constexpr ProcArg get_brush_data_inargs[] = {
    arg::string_non_null("name", "the brush name (\"\" means current active brush)")};
constexpr ProcArg get_brush_data_outargs[] = {
    out::string("name", "The brush name"), out::real("opacity", "The brush opacity"),
    out::int32("spacing", "The brush spacing"),
    out::int32("paint_mode", "The paint mode: { " PAINT_MODES " }"),
    out::int32("width", "The brush width"), out::int32("height", "The brush height"),
    out::int32("length", "Length of brush mask data"),
    out::int8array("mask_data", "The brush mask data")};
// The name can be read without a null test because it is declared non-null. An empty name selects
// the active brush and any other is looked up, and either way a missing brush or mask fails the
// call.
bool get_brush_data_invoker(ProcCall& c) {
  const char* name = c.string(0);
  KespBrush* brush = *name ? brush_named(name) : brushes_get_active();
  TempBuf* mask = brush ? kesp_brush_get_mask(brush) : nullptr;
  if (!mask) return false;
  // The mask is taken as one byte per pixel, so a mask of 13 by 7 gives 91 bytes. Both sides are
  // widened before the multiplication, so the product is not computed in int.
  const gsize length = gsize(mask->width) * gsize(mask->height);
  c.set_string(0, kesp_brush_get_name(brush));
  // Fixed: the brush carries no paint options of its own.
  c.set_real(1, 1.0);
  c.set_int32(2, kesp_brush_get_spacing(brush));
  // Mode 0 is NORMAL in the list above, and it is returned for every brush.
  c.set_int32(3, 0);
  c.set_int32(4, mask->width);
  c.set_int32(5, mask->height);
  c.set_int32(6, gint32(length));
  // The byte count passed here is the length reported in the output before it, so the script can
  // rely on the two agreeing.
  c.set_bytes(7, temp_buf_data(mask), length);
  return true;
}
constexpr ProcDecl get_brush_data_proc = {
    "kesp_brushes_get_brush_data", "Retrieve information about the currently active brush (including data)",
    "This procedure retrieves information about the currently active brush. This includes the "
    "brush name, and the brush extents (width and height). It also returns the brush data.",
    "1998", get_brush_data_inargs, get_brush_data_outargs, get_brush_data_invoker};

}  // namespace

// Declaring a record is not enough to make it callable: it also has to be listed here.
void brush_ui_procedures_register() {
  proc_register_group<popup_proc, close_popup_proc, set_popup_proc>();
}

void brushes_procedures_register() {
  proc_register_group<refresh_proc, get_brush_proc, set_brush_proc, get_opacity_proc,
                      set_opacity_proc, get_spacing_proc, set_spacing_proc, get_paint_mode_proc,
                      set_paint_mode_proc, list_proc, get_brush_data_proc>();
}
