// The "Gradients" and "Gradient UI" groups of internal procedures. Declared
// as in pdb/procs/proc_decl.h.
#include "pdb/procs/gradients_cmds.h"

#include <string.h>

#include <vector>

#include "pdb/procs/proc_decl.h"
#include "pdb/procs/resource_popups.h"
#include "resources/gradient_select.h"
#include "resources/gradients.h"

namespace {

// The most samples one call takes: 4 doubles each stay far below what one
// allocation and an INT32 count of values hold.
constexpr int kMaxSamples = 1 << 20;

// Compares names exactly, case included, and returns the first match in list order. The name must
// not be null, which the callers ensure by declaring their arguments as string_non_null. The
// result still belongs to gradients_list.
Gradient* gradient_named(const char* name) {
  for (GSList* l = gradients_list; l; l = l->next) {
    auto* grad = static_cast<Gradient*>(l->data);
    if (strcmp(grad->name, name) == 0) return grad;
  }
  return nullptr;
}

// n samples of the current gradient at k / (n - 1), one at 0.0 when n is 1,
// as red, green, blue, alpha; a new block of 4n doubles.
double* sample_current(int n) {
  // The size is computed in gsize, not int. At the largest count, 1048576 samples, the block holds
  // 4194304 doubles, or 32 MiB. The caller takes over the block.
  double* out = g_new(double, gsize(n) * 4);
  for (int k = 0; k < n; k++) {
    // For n = 3 the positions are 0.0, 0.5 and 1.0. The cast avoids an integer division that would
    // give 0 for every k but the last, and the test on n avoids dividing 0 by 0 for a single
    // sample.
    const double pos = n > 1 ? double(k) / (n - 1) : 0.0;
    // Sample k fills slots 4k to 4k + 3, so sample 2 lands in slots 8 to 11. No gradient is
    // passed: the lookup works on the global current_gradient, which a caller must set first if it
    // wants another one.
    grad_get_color_at(pos, &out[4 * k], &out[4 * k + 1], &out[4 * k + 2], &out[4 * k + 3]);
  }
  return out;
}

constexpr ProcArg get_list_outargs[] = {
    out::int32("num_gradients", "The number of loaded gradients"),
    out::stringarray("gradient_names", "The list of gradient names")};
// Collects the name pointers first because the answer needs their count and one contiguous array.
// The names keep the order of gradients_list and are not duplicated here. An empty list is
// reported as failure, not as a count of 0.
bool get_list_invoker(ProcCall& c) {
  std::vector<const char*> names;
  for (GSList* l = gradients_list; l; l = l->next) names.push_back(static_cast<Gradient*>(l->data)->name);
  if (names.empty()) return false;
  c.set_int32(0, gint32(names.size()));
  c.set_strings(1, names.data(), names.size());
  return true;
}
constexpr ProcDecl get_list_proc = {
    "kesp_gradients_get_list", "Retrieve the list of loaded gradients",
    "This procedure returns a list of the gradients that are currently loaded in the gradient "
    "editor. You can later use the kesp_gradients_set_active function to set the active "
    "gradient.",
    "1997", {}, get_list_outargs, get_list_invoker};

constexpr ProcArg get_active_outargs[] = {out::string("name", "The name of the active gradient")};
// Having no active gradient is a failure; the test also keeps the name from being read through a
// null pointer.
bool get_active_invoker(ProcCall& c) {
  if (!current_gradient) return false;
  c.set_string(0, current_gradient->name);
  return true;
}
constexpr ProcDecl get_active_proc = {
    "kesp_gradients_get_active", "Retrieve the name of the active gradient",
    "This procedure returns the name of the active gradient in the gradient editor.", "1997", {},
    get_active_outargs, get_active_invoker};

constexpr ProcArg set_active_inargs[] = {
    arg::string_non_null("name", "The name of the gradient to set")};
// Success or failure is simply whether the name could be made active.
bool set_active_invoker(ProcCall& c) { return gradients_set_active_by_name(c.string(0)); }
constexpr ProcDecl set_active_proc = {
    "kesp_gradients_set_active", "Sets the specified gradient as the active gradient",
    "This procedure lets you set the specified gradient as the active or \"current\" one. The "
    "name is simply a string which corresponds to one of the loaded gradients in the gradient "
    "editor. If no matching gradient is found, this procedure will return an error. Otherwise, "
    "the specified gradient will become active and will be used for subsequent custom gradient "
    "operations.",
    "1997", set_active_inargs, {}, set_active_invoker};

// Shared by both sampling procedures. The length counts doubles, not samples: 3 samples give an
// array_length of 12.
constexpr ProcArg sample_outargs[] = {
    out::int32("array_length", "Length of the color_samples array (4 * num_samples)"),
    out::value(PDB_FLOATARRAY, "color_samples", "Color samples: { R1, G1, B1, A1, ..., Rn, Gn, Bn, An }")};

// The minimum of 2 guarantees that both ends of the gradient are sampled. The maximum keeps 4 * n,
// at most 4194304, well inside an INT32.
constexpr ProcArg sample_uniform_inargs[] = {
    arg::range("num_samples", "The number of samples to take", 2, kMaxSamples)};
bool sample_uniform_invoker(ProcCall& c) {
  const int n = c.int32(0);
  c.set_int32(0, 4 * n);
  // The block from sample_current is handed over to the results and must not be freed here.
  c.take_pointer(1, sample_current(n));
  return true;
}
constexpr ProcDecl sample_uniform_proc = {
    "kesp_gradients_sample_uniform", "Sample the active gradient in uniform parts",
    "This procedure samples the active gradient from the gradient editor in the specified "
    "number of uniform parts. It returns a list of floating-point values which correspond to "
    "the RGBA values for each sample. The minimum number of samples to take is 2, in which case "
    "the returned colors will correspond to the { 0.0, 1.0 } positions in the gradient. For "
    "example, if the number of samples is 3, the procedure will return the colors at positions "
    "{ 0.0, 0.5, 1.0 }.",
    "1997", sample_uniform_inargs, sample_outargs, sample_uniform_invoker};

// One sample is allowed here, unlike in the uniform variant, because the caller gives the
// positions and no spacing is derived from the count. The invoker reads num_samples entries of the
// array, so the two arguments belong together.
constexpr ProcArg sample_custom_inargs[] = {
    arg::range("num_samples", "The number of samples to take", 1, kMaxSamples),
    arg::clamped_array("positions", "The list of positions to sample along the gradient")};
bool sample_custom_invoker(ProcCall& c) {
  const int n = c.int32(0);
  // The lookup clamps each position to 0 .. 1 (an infinite one too); NaN
  // was refused as a calling error.
  const double* positions = c.reals(1);
  // Uses the same layout as sample_current, four doubles for each sample in the order of the given
  // positions. Positions need not be sorted or distinct; a repeated one is just sampled again.
  double* out = g_new(double, gsize(n) * 4);
  for (int k = 0; k < n; k++)
    grad_get_color_at(positions[k], &out[4 * k], &out[4 * k + 1], &out[4 * k + 2], &out[4 * k + 3]);
  c.set_int32(0, 4 * n);
  c.take_pointer(1, out);
  return true;
}
constexpr ProcDecl sample_custom_proc = {
    "kesp_gradients_sample_custom", "Sample the active gradient in custom positions",
    "This procedure samples the active gradient from the gradient editor in the specified "
    "number of points. The procedure will sample the gradient in the specified positions from "
    "the list. The left endpoint of the gradient corresponds to position 0.0, and the right "
    "endpoint corresponds to 1.0. The procedure returns a list of floating-point values which "
    "correspond to the RGBA values for each sample.",
    "1997", sample_custom_inargs, sample_outargs, sample_custom_invoker};

// ---- Gradient UI

// Outside 1 to 10000 the sample size is 40.
int sample_size(int size) { return size >= 1 && size <= 10000 ? size : 40; }

// The first opened popup of that callback (the list is newest first).
GradientSelect* gradient_popup_find(const char* callback) {
  // A callback that is not registered as a procedure counts as having no popup, even if a dialog
  // still carries its name.
  if (!procedural_db_lookup(callback)) return nullptr;
  GradientSelect* found = nullptr;
  for (GSList* l = gradient_select_active_dialogs; l; l = l->next) {
    auto* gsp = static_cast<GradientSelect*>(l->data);
    // The loop does not stop at a match, so the last one wins. If popup A and then popup B were
    // opened for one callback, the list reads B, A and the answer is A. Dialogs without a callback
    // name are skipped before strcmp could meet a null.
    if (gsp->callback_name && strcmp(gsp->callback_name, callback) == 0) found = gsp;
  }
  return found;
}

constexpr ProcArg popup_inargs[] = {
    arg::string_non_null("gradients_callback", "The callback PDB proc to call when gradient selection is made"),
    arg::string_non_null("popup_title", "Title to give the gradient popup window"),
    arg::string("initial_gradient", "The name of the gradient to set as the first selected"),
    arg::int32("sample_size", "Size of the sample to return when the gradient is changed (0 < sample_size <= 10000)")};
// Asks popup_may_open about the callback before any window is built, so a refusal leaves nothing
// to undo. The dialog is then created, given its callback and sample size, and entered in the list
// of active dialogs.
bool popup_invoker(ProcCall& c) {
  if (!popup_may_open(c.string(0))) return false;
  const char* initial = c.string(2);
  // A null and an empty initial name mean the same: the dialog is created without a requested
  // gradient.
  GradientSelect* gsp = gradient_select_new(c.string(1), initial && *initial ? initial : nullptr);
  // The dialog outlives this call, so it keeps its own copy of the callback name.
  // gradient_popup_find later matches against this copy.
  gsp->callback_name = g_strdup(c.string(0));
  gsp->sample_size = sample_size(c.int32(3));
  // Prepending keeps the list newest first, the order gradient_popup_find depends on to settle on
  // the oldest match.
  gradient_select_active_dialogs = g_slist_prepend(gradient_select_active_dialogs, gsp);
  return true;
}
constexpr ProcDecl popup_proc = {
    "kesp_gradients_popup", "Invokes the Kesp gradients selection",
    "This procedure popups the gradients selection dialog", "1998", popup_inargs, {},
    popup_invoker};

constexpr ProcArg close_popup_inargs[] = {
    arg::string_non_null("gradients_callback", "The name of the callback registered for this popup")};
// No final report: the plug-in asked for the close itself.
bool close_popup_invoker(ProcCall& c) {
  GradientSelect* gsp = gradient_popup_find(c.string(0));
  if (!gsp) return false;
  // Taken off the list before anything is released, so that no later search can come upon a dialog
  // that is gone.
  gradient_select_active_dialogs = g_slist_remove(gradient_select_active_dialogs, gsp);
  popup_hide(gsp->shell);
  // The shared gradient_select_dialog is only hidden and stays allocated; other popups are freed
  // and their windows destroyed.
  if (gsp == gradient_select_dialog) return true;
  // The window pointer is saved first because gsp must not be read once gradient_select_free has
  // run.
  GtkWidget* shell = gsp->shell;
  gradient_select_free(gsp);
  gtk_widget_destroy(shell);
  return true;
}
constexpr ProcDecl close_popup_proc = {
    "kesp_gradients_close_popup", "Popdown the Kesp gradient selection",
    "This procedure closes an opened gradient selection dialog", "1998", close_popup_inargs, {},
    close_popup_invoker};

constexpr ProcArg set_popup_inargs[] = {
    arg::string_non_null("gradients_callback", "The name of the callback registered for this popup"),
    arg::string_non_null("gradient_name", "The name of the gradient to set as selected")};
// The row's selection reports it as a user's choice would; the row then
// stands at the top of the list.
bool set_popup_invoker(ProcCall& c) {
  GradientSelect* gsp = gradient_popup_find(c.string(0));
  Gradient* grad = gradient_named(c.string(1));
  // The tests run from left to right, so the selection is touched only once both the popup and the
  // gradient are known to exist.
  if (!gsp || !grad || !gradient_select_set_gradient(gsp, c.string(1))) return false;
  // The gradient's index in gradients_list serves as the row number, so the rows must stand in the
  // same order as that list. The first 0.0 aligns the row with the top edge.
  gtk_clist_moveto(GTK_CLIST(gsp->clist), g_slist_index(gradients_list, grad), 0, 0.0, 0.0);
  return true;
}
constexpr ProcDecl set_popup_proc = {
    "kesp_gradients_set_popup", "Sets the current gradient selection in a popup",
    "Sets the current gradient selection in a popup", "1998", set_popup_inargs, {},
    set_popup_invoker};

// The name may be empty but not null: the invoker looks at its first character to choose between
// the named and the active gradient.
constexpr ProcArg gradient_data_inargs[] = {
    arg::string_non_null("name", "The gradient name (\"\" means current active gradient)"),
    arg::int32("sample_size", "Size of the sample to return when the gradient is changed (0 < sample_size <= 10000)")};
constexpr ProcArg gradient_data_outargs[] = {
    out::string("name", "The gradient name"),
    out::int32("width", "The gradient sample width (r,g,b,a)"),
    out::value(PDB_FLOATARRAY, "grad_data", "The gradient sample data")};
bool gradient_data_invoker(ProcCall& c) {
  const char* name = c.string(0);
  // An unknown name does not fall back to the active gradient. The null test that follows covers
  // both that case and an empty name while no gradient is active.
  Gradient* grad = *name ? gradient_named(name) : current_gradient;
  if (!grad) return false;
  // A size out of range is no error: 0 or 20000 gives 40 samples, and the reported width is then
  // 160.
  const int n = sample_size(c.int32(1));
  // Made current only while it is sampled.
  Gradient* previous = current_gradient;
  // sample_current has no gradient parameter and reads the global, hence the swap. There must be
  // no return between here and the restoring line, or the user's active gradient would stay
  // changed.
  current_gradient = grad;
  double* samples = sample_current(n);
  current_gradient = previous;
  // Gives back the gradient's own name, so a caller that passed an empty string learns which
  // gradient was sampled.
  c.set_string(0, grad->name);
  c.set_int32(1, 4 * n);
  c.take_pointer(2, samples);
  return true;
}
constexpr ProcDecl gradient_data_proc = {
    "kesp_gradients_get_gradient_data", "Retrieve information about the specified gradient (including data)",
    "This procedure retrieves information about the gradient. This includes the gradient name, "
    "and the sample data for the gradient.",
    "1998", gradient_data_inargs, gradient_data_outargs, gradient_data_invoker};

}  // namespace

void gradients_procedures_register() {
  proc_register_group<get_list_proc, get_active_proc, set_active_proc, sample_uniform_proc,
                      sample_custom_proc>();
}

void gradient_ui_procedures_register() {
  // The data query belongs to this group although it opens no dialog; it uses the same sample_size
  // rule as the popups.
  proc_register_group<popup_proc, close_popup_proc, set_popup_proc, gradient_data_proc>();
}
