// Start-up registration of the internal procedure groups: the table of
// places, written out in full.
#include "pdb/procs/internal_procs.h"

#include "base/intl.h"
#include "base/startup_status.h"
#include "pdb/procs/brushes_cmds.h"
#include "pdb/procs/channel_cmds.h"
#include "pdb/procs/channel_ops_cmds.h"
#include "pdb/procs/color_cmds.h"
#include "pdb/procs/convert_cmds.h"
#include "pdb/procs/drawable_cmds.h"
#include "pdb/procs/edit_cmds.h"
#include "pdb/procs/floating_sel_cmds.h"
#include "pdb/procs/gradients_cmds.h"
#include "pdb/procs/guides_cmds.h"
#include "pdb/procs/interface_cmds.h"
#include "pdb/procs/kesprc_cmds.h"
#include "pdb/procs/fileops_cmds.h"
#include "pdb/procs/layer_cmds.h"
#include "pdb/procs/misc_cmds.h"
#include "pdb/procs/palette_cmds.h"
#include "pdb/procs/parasite_cmds.h"
#include "pdb/procs/paths_cmds.h"
#include "pdb/procs/patterns_cmds.h"
#include "pdb/procs/plug_in_cmds.h"
#include "pdb/procs/procedural_db_cmds.h"
#include "pdb/procs/qdisplay_cmds.h"
#include "pdb/procs/qimage_cmds.h"
#include "pdb/procs/qimage_mask_cmds.h"
#include "pdb/procs/text_cmds.h"
#include "pdb/procs/tools_cmds.h"
#include "pdb/procs/undo_cmds.h"
#include "pdb/procs/unit_cmds.h"

namespace {

using GroupRegisterFunc = void (*)();

struct GroupPlace {
  // Marked with N_ in the table, which only tags the text for the message catalogue; the lookup
  // happens through _() when the name is shown.
  const char* name;                  // shown through message translation
  // Literal, not computed: 177 of 297 records precede "Interface", giving 0.596, and its three
  // records bring "Layer" to 180 / 297 = 0.606. A procedure added to one group shifts the total
  // and so the fractions of the other places.
  double fraction;                   // progress shown before the group registers (fixed)
  GroupRegisterFunc register_group;  // nullptr: the group is not built yet
};

// The fixed order; each fraction is the share of the 297 internal records
// registered before the group.
const GroupPlace places[] = {
    {N_("Brush UI"), 0.000, brush_ui_procedures_register},
    {N_("Brushes"), 0.010, brushes_procedures_register},
    {N_("Channel"), 0.047, channel_procedures_register},
    {N_("Channel Ops"), 0.094, channel_ops_procedures_register},
    {N_("Color"), 0.101, color_procedures_register},
    {N_("Convert"), 0.141, convert_procedures_register},
    {N_("Drawable procedures"), 0.155, drawable_procedures_register},
    {N_("Edit procedures"), 0.229, edit_procedures_register},
    {N_("File Operations"), 0.249, file_operations_procedures_register},
    {N_("Floating selections"), 0.269, floating_selections_procedures_register},
    {N_("QDisplay procedures"), 0.290, qdisplay_procedures_register},
    {N_("Image"), 0.300, image_procedures_register},
    {N_("Image mask"), 0.481, image_mask_procedures_register},
    {N_("Kesprc procedures"), 0.539, kesprc_procedures_register},
    {N_("Gradients"), 0.545, gradients_procedures_register},
    {N_("Gradient UI"), 0.562, gradient_ui_procedures_register},
    {N_("Guide procedures"), 0.576, guide_procedures_register},
    {N_("Interface"), 0.596, interface_procedures_register},
    {N_("Layer"), 0.606, layer_procedures_register},
    {N_("Miscellaneous"), 0.707, miscellaneous_procedures_register},
    {N_("Palette"), 0.714, palette_procedures_register},
    {N_("Parasite procedures"), 0.737, parasite_procedures_register},
    {N_("Paths"), 0.781, paths_procedures_register},
    {N_("Pattern UI"), 0.811, pattern_ui_procedures_register},
    {N_("Patterns"), 0.822, patterns_procedures_register},
    {N_("Plug-in"), 0.835, plug_in_procedures_register},
    {N_("Procedural database"), 0.848, procedural_db_procedures_register},
    {N_("Text procedures"), 0.875, text_procedures_register},
    {N_("Tool procedures"), 0.889, tool_procedures_register},
    {N_("Undo"), 0.956, undo_procedures_register},
    {N_("Units"), 0.963, units_procedures_register},
};

// Taken from the table itself, so the loop below and the group count follow it without a second
// number to maintain.
constexpr int n_places = sizeof places / sizeof places[0];
// Stops the build when a place is added or removed without a matching change here, a reminder that
// the fractions depend on the table as well.
static_assert(n_places == 31, "the order has 31 places");

}  // namespace

// Walks the table from first to last, so the order of its entries is the order of registration.
void internal_procedures_init() {
  for (int i = 0; i < n_places; i++) {
    // Shown before the group registers, so the name on screen is that of the group being worked
    // on. The heading goes along with the first place only; later calls pass nullptr for it. The
    // last fraction is 0.963, so this loop does not itself report completion.
    startup_update_status(i == 0 ? _("Internal Procedures") : nullptr, _(places[i].name),
                          places[i].fraction);
    // Tested after the status update, so a place without a function still shows its name and
    // fraction.
    if (places[i].register_group) places[i].register_group();
  }
}

// Counts places whether or not they have a function; internal_procedures_groups_present counts
// only those that do.
int internal_procedures_group_count() { return n_places; }

// Counted from the table on each call, independent of whether internal_procedures_init has run.
// With a function in all 31 places it equals the group count.
int internal_procedures_groups_present() {
  int n = 0;
  for (const GroupPlace& place : places)
    if (place.register_group) n++;
  return n;
}
