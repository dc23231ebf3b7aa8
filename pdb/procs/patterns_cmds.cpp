// The "Pattern UI" and "Patterns" groups of internal procedures. Declared
// as in pdb/procs/proc_decl.h.
#include "pdb/procs/patterns_cmds.h"

#include <vector>

#include "pdb/procs/proc_decl.h"
#include "pdb/procs/resource_popups.h"
#include "resources/pattern_select.h"
#include "resources/patterns.h"

namespace {

// Serves two groups of procedures: one opens, steers and closes pattern selection popups on behalf
// of a caller, the other reads, sets and lists the patterns themselves. Popups are kept in the
// shared pattern_popups list and are known by the name of their callback procedure, so a popup
// must be opened before it can be set or closed under that name. Patterns are looked up by name in
// patterns_list, and an unknown name fails the call. The current pattern is held by the resources
// code and reached through patterns_get_active and patterns_set_active.
Pattern* pattern_named(const char* name) { return pattern_list_find_by_name(patterns_list, name); }

// ---- Pattern UI

constexpr ProcArg popup_inargs[] = {
    arg::string_non_null("pattern_callback", "The callback PDB proc to call when pattern selection is made"),
    arg::string_non_null("popup_title", "Title to give the pattern popup window"),
    arg::string("initial_pattern", "The name of the pattern to set as the first selected")};
bool popup_invoker(ProcCall& c) {
  // Asked first, with the callback name, so that a refused call leaves no dialog behind and adds
  // nothing to the list.
  if (!popup_may_open(c.string(0))) return false;
  const char* initial = c.string(2);
  // A missing and an empty initial name are both passed on as NULL, so pattern_select_new has one
  // form of "no choice given" to handle. The pointer is tested before it is read, because this
  // argument may be NULL.
  PatternSelect* psp = pattern_select_new(c.string(1), initial && *initial ? initial : nullptr);
  // The popup outlives the call, so it needs its own copy of the name. The copy is made before the
  // popup joins the list, where the later procedures look for it by this name.
  psp->callback_name = g_strdup(c.string(0));
  pattern_popups = g_list_append(pattern_popups, psp);
  return true;
}
constexpr ProcDecl popup_proc = {
    "kesp_patterns_popup", "Invokes the Kesp pattern selection",
    "This procedure popups the pattern selection dialog", "1998", popup_inargs, {}, popup_invoker};

constexpr ProcArg close_popup_inargs[] = {
    arg::string_non_null("pattern_callback", "The name of the callback registered for this popup")};
bool close_popup_invoker(ProcCall& c) {
  // Takes the address of the list, not its value, because removing the first popup changes the
  // head. The two functions passed along are what fit this shared helper to pattern popups.
  return popup_close_quietly(&pattern_popups, c.string(0), pattern_select_dialog,
                             pattern_select_free);
}
constexpr ProcDecl close_popup_proc = {
    "kesp_patterns_close_popup", "Popdown the Kesp pattern selection",
    "This procedure closes an opened pattern selection dialog", "1998", close_popup_inargs, {},
    close_popup_invoker};

constexpr ProcArg set_popup_inargs[] = {
    arg::string_non_null("pattern_callback", "The name of the callback registered for this popup"),
    arg::string_non_null("pattern_name", "The name of the pattern to set as selected")};
bool set_popup_invoker(ProcCall& c) {
  auto* psp = popup_find<PatternSelect>(pattern_popups, c.string(0));
  // Both lookups come before any change, so an unknown callback or pattern name fails the call and
  // leaves the popup's selection as it was.
  if (!psp) return false;
  Pattern* pattern = pattern_named(c.string(1));
  if (!pattern) return false;
  // The popup owns its pattern name: the old string is freed, and a fresh copy keeps it
  // independent of the pattern's own string.
  g_free(psp->pattern);
  psp->pattern = g_strdup(pattern->name);
  // The stored name and the selection shown are separate, so both have to be updated. The index is
  // the one kept in the pattern that was found.
  pattern_select_select_index(psp, pattern->index);
  return true;
}
constexpr ProcDecl set_popup_proc = {
    "kesp_patterns_set_popup", "Sets the current pattern selection in a popup",
    "Sets the current pattern selection in a popup", "1998", set_popup_inargs, {},
    set_popup_invoker};

// ---- Patterns

constexpr ProcArg get_pattern_outargs[] = {out::string("name", "The pattern name"),
                                           out::int32("width", "The pattern width"),
                                           out::int32("height", "The pattern height")};
bool get_pattern_invoker(ProcCall& c) {
  Pattern* pattern = patterns_get_active();
  // There may be no active pattern, or one without a mask; the size is read from the mask, so
  // either case fails the call.
  if (!pattern || !pattern->mask) return false;
  c.set_string(0, pattern->name);
  c.set_int32(1, pattern->mask->width);
  c.set_int32(2, pattern->mask->height);
  return true;
}
constexpr ProcDecl get_pattern_proc = {
    "kesp_patterns_get_pattern", "Retrieve information about the currently active pattern",
    "This procedure retrieves information about the currently active pattern. This includes "
    "the pattern name, and the pattern extents (width and height). All clone and bucket-fill "
    "operations with patterns will use this pattern to control the application of paint to the "
    "image.",
    "1995-1996", {}, get_pattern_outargs, get_pattern_invoker};

constexpr ProcArg set_pattern_inargs[] = {arg::string_non_null("name", "The pattern name")};
bool set_pattern_invoker(ProcCall& c) {
  Pattern* pattern = pattern_named(c.string(0));
  // An unknown name fails here and the active pattern stays as it was.
  if (!pattern) return false;
  patterns_set_active(pattern);
  return true;
}
constexpr ProcDecl set_pattern_proc = {
    "kesp_patterns_set_pattern", "Set the specified pattern as the active pattern",
    "This procedure allows the active pattern mask to be set by specifying its name. The name "
    "is simply a string which corresponds to one of the names of the installed patterns. If "
    "there is no matching pattern found, this procedure will return an error. Otherwise, the "
    "specified pattern becomes active and will be used in all subsequent paint operations.",
    "1995-1996", set_pattern_inargs, {}, set_pattern_invoker};

constexpr ProcArg list_outargs[] = {
    out::int32("num_patterns", "The number of patterns in the pattern list"),
    out::stringarray("pattern_list", "The list of pattern names")};
bool list_invoker(ProcCall& c) {
  // Holds borrowed pointers to the patterns' own names, and the vector frees its storage on
  // return. That is why the result goes through set_strings and not take_pointer, which would hand
  // the array over.
  std::vector<const char*> names;
  for (GSList* l = patterns_list; l; l = l->next) names.push_back(static_cast<Pattern*>(l->data)->name);
  // With no patterns the call fails, unlike the path and parasite listings, which succeed with a
  // count of 0.
  if (names.empty()) return false;
  c.set_int32(0, gint32(names.size()));
  c.set_strings(1, names.data(), names.size());
  return true;
}
constexpr ProcDecl list_proc = {
    "kesp_patterns_list", "Retrieve a complete listing of the available patterns",
    "This procedure returns a complete listing of available KESP patterns. Each name returned "
    "can be used as input to the 'kesp_patterns_set_pattern'.",
    "1995-1996", {}, list_outargs, list_invoker};

constexpr ProcArg get_pattern_data_inargs[] = {
    arg::string_non_null("name", "the pattern name (\"\" means currently active pattern)")};
constexpr ProcArg get_pattern_data_outargs[] = {
    out::string("name", "The pattern name"), out::int32("width", "The pattern width"),
    out::int32("height", "The pattern height"),
    out::int32("mask_bpp", "Pattern bytes per pixel"),
    out::int32("length", "Length of pattern mask data"),
    out::int8array("mask_data", "The pattern mask data")};
bool get_pattern_data_invoker(ProcCall& c) {
  const char* name = c.string(0);
  // An empty name selects the active pattern, any other name is looked up. The first character can
  // be read without a NULL test because the argument is declared non-null.
  Pattern* pattern = *name ? pattern_named(name) : patterns_get_active();
  if (!pattern || !pattern->mask) return false;
  const TempBuf* mask = pattern->mask;
  // Each factor is widened before multiplying, so the product is not formed in int. A mask 64 wide
  // and 64 high with 3 bytes per pixel gives 12288 bytes.
  const gsize length = gsize(mask->width) * gsize(mask->height) * gsize(mask->bytes);
  c.set_string(0, pattern->name);
  c.set_int32(1, mask->width);
  c.set_int32(2, mask->height);
  c.set_int32(3, mask->bytes);
  // The length is returned in its own slot because the byte array that follows does not mark its
  // own end.
  c.set_int32(4, gint32(length));
  c.set_bytes(5, temp_buf_data(pattern->mask), length);
  return true;
}
constexpr ProcDecl get_pattern_data_proc = {
    "kesp_patterns_get_pattern_data", "Retrieve information about the currently active pattern (including data)",
    "This procedure retrieves information about the currently active pattern. This includes "
    "the pattern name, and the pattern extents (width and height). It also returns the pattern "
    "data.",
    "1998", get_pattern_data_inargs, get_pattern_data_outargs, get_pattern_data_invoker};

}  // namespace

void pattern_ui_procedures_register() {
  // The popup procedures form a group of their own, registered separately from the pattern
  // procedures below.
  proc_register_group<popup_proc, close_popup_proc, set_popup_proc>();
}

void patterns_procedures_register() {
  // Records from both halves of the file share one namespace, so take care to name each in the
  // group it belongs to; one that is in neither list is not registered.
  proc_register_group<get_pattern_proc, set_pattern_proc, list_proc, get_pattern_data_proc>();
}
